// What the Qt windows get from the program that runs them: the questions and messages they put
// to the user, the clip's rate and shape, the words for a compile error, and what OK does
// besides ending the editor. The tests give their own, which answer without a window.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/param_block.h"
#include "ui/dialog_port.h"

// The questions and messages of the windows, one call each.
class QtPrompts {
  public:
    virtual ~QtPrompts() = default;
    virtual void message(QWidget* owner, const QString& text, const QString& caption) = 0;
    virtual void information(QWidget* owner, const QString& text, const QString& caption) = 0;
    // The chosen path, empty when cancelled. `suggested` is the name offered, may be empty.
    virtual QString file(QWidget* owner, FileDialogKind kind, const QString& filters,
                         const QString& suggested, const QString& extension) = 0;
    // True when the user chose to discard the edits and close.
    virtual bool discardEdits(QWidget* owner) = 0;
    virtual void beep() = 0;
};

// The prompts as Qt's own dialogs (not the desktop's: they behave the same everywhere).
class QtDialogPrompts final : public QtPrompts {
  public:
    void message(QWidget* owner, const QString& text, const QString& caption) override;
    void information(QWidget* owner, const QString& text, const QString& caption) override;
    QString file(QWidget* owner, FileDialogKind kind, const QString& filters,
                 const QString& suggested, const QString& extension) override;
    bool discardEdits(QWidget* owner) override;
    void beep() override;
};

// Rendering the clip with the editor's parameters when OK is given an output: progress(done,
// total) as frames are written (total 0 when not known), cancelled() asked between them. Empty
// on success, else why it failed; "cancelled" ends it with the output left as it was.
struct RenderJob {
    std::function<std::string(const ParamBlock& params,
                              const std::function<void(int64_t, int64_t)>& progress,
                              const std::function<bool()>& cancelled)>
        run;
    QString output;  // what is rendered, for the window
};

struct QtEnvironment {
    QtPrompts* prompts = nullptr;
    int32_t frameInterval = 0;   // milliseconds a frame of the clip lasts; 0: the Windows animation
    int32_t pixelAspectNum = 1;  // the shape of one pixel, width:height
    int32_t pixelAspectDen = 1;
    QString inputName;  // shown in the caption beside the title
    // The compile error of a channel in words; empty: the port words it from the reason.
    std::function<std::string(const ParamBlock& params, int channel)> describeError;
    QString buildUnavailable;  // why Build cannot run here; empty when it can
    RenderJob render;          // run by OK before the editor closes, when it has a `run`
    // The timer ticks only when the tests say (they tick by hand, as the logic's tests do).
    bool ticksByHand = false;
};
