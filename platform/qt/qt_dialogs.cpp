// The dialog runs: commands, ticks and closing turned into calls of the dialog logic, the
// build dialog over the editor, and the render that OK starts when an output was given.
#include "platform/qt/qt_dialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <atomic>
#include <string>
#include <thread>

#include "host/settings_dialog.h"
#include "platform/qt/preview_view.h"
#include "resources/h/resource.h"
#include "ui/editor_dialog.h"
#include "ui/scrubber_scale.h"

namespace {

QtEnvironment* gEnvironment = nullptr;

}  // namespace

void setQtEnvironment(QtEnvironment* environment) {
    gEnvironment = environment;
}

QtEditorRun::QtEditorRun(QtEnvironment& environment, int templateId, const DialogBinding& binding,
                         QWidget* owner)
    : environment_(environment),
      window_(makeEditorWindow(templateId, environment, owner)),
      session_(makeEditorSession(binding)) {
    session_.frameInterval = environment.frameInterval;
    QtDialogPort& p = *window_->port;
    p.setParams(binding.params);
    p.onCommand = [this](int id, int notification) {
        onEditorCommand(port(), session_, id, notification);
        showFrameNumber();
    };
    p.onTick = [this] {
        onEditorTimer(port(), session_);
        showFrameNumber();
    };
    p.nestedDialog = [this](int, const DialogBinding& b) {
        QtBuildRun build(environment_, b, window_->window.get());
        build.open();
        return build.exec();
    };
    if (environment.render.run) p.beforeOk = [this] { return renderOutput(); };
    window_->window->onClose = [this] { close(); };
}

QtEditorRun::~QtEditorRun() {
    onEditorDestroy(port());
}

void QtEditorRun::open() {
    initEditorDialog(port(), session_);
    applyTabOrder(*window_);
    onEditorPaint(port(), session_);
    showFrameNumber();
}

int QtEditorRun::exec() {
    return window_->window->exec();
}

// Esc, the close box and Cancel: edits that were not saved are lost only when the user says so,
// asked once. The slider dialog of a custom filter has nothing to save.
void QtEditorRun::close() {
    if (rendering_) return;  // the render's own Cancel stops it
    if (session_.binding.sliderOnly == 0 && hasUnsavedEdits(port(), session_) &&
        !environment_.prompts->discardEdits(window_->window.get())) {
        return;
    }
    onEditorCommand(port(), session_, kIdCancel, 0);
}

void QtEditorRun::showFrameNumber() {
    const HostVideoRecord* video = session_.binding.video;
    window_->frameLabel->setText(QString("%1 / %2").arg(video->part).arg(lastFrame(video->total)));
}

// The clip rendered with the parameters that OK accepted, the window waiting with a progress
// bar and a Cancel of its own. A failure is shown and keeps the editor open; so does Cancel,
// which leaves the output as it was.
bool QtEditorRun::renderOutput() {
    QtWindow& w = *window_;
    rendering_ = true;
    w.content->setEnabled(false);
    w.renderRow->setVisible(true);
    w.renderLabel->setText("Rendering " + environment_.render.output);
    w.progress->setRange(0, 0);
    std::atomic<bool> cancel{false};
    const QMetaObject::Connection stop = QObject::connect(
        w.stopRender, &QPushButton::clicked, w.window.get(), [&cancel] { cancel = true; });
    QEventLoop loop;
    std::string error;
    const ParamBlock params = *session_.binding.params;
    QProgressBar* bar = w.progress;
    std::thread worker([&] {
        error = environment_.render.run(
            params,
            [bar](int64_t done, int64_t total) {
                QMetaObject::invokeMethod(bar, [bar, done, total] {
                    bar->setRange(0, total > 0 ? static_cast<int>(total) : 0);
                    bar->setValue(static_cast<int>(done));
                });
            },
            [&cancel] { return cancel.load(); });
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    QObject::disconnect(stop);
    w.renderRow->setVisible(false);
    w.content->setEnabled(true);
    rendering_ = false;
    if (error.empty()) return true;
    if (error != "cancelled") {
        environment_.prompts->message(w.window.get(), QString::fromLocal8Bit(error.c_str()),
                                      w.window->windowTitle());
    }
    return false;
}

QtBuildRun::QtBuildRun(QtEnvironment& environment, const DialogBinding& binding, QWidget* owner)
    : window_(makeBuildWindow(environment, owner)), session_(makeBuildSession(binding)) {
    port().onCommand = [this](int id, int notification) {
        onBuildCommand(port(), session_, id, notification);
    };
    window_->window->onClose = [this] { onBuildCommand(port(), session_, kIdCancel, 0); };
}

void QtBuildRun::open() {
    initBuildDialog(port(), session_);
    applyTabOrder(*window_);
}

int QtBuildRun::exec() {
    return window_->window->exec();
}

bool runSettingsDialog(HostVideoRecord* video, FilterState* state, ParamBlock* params,
                       int templateId) {
    if (gEnvironment == nullptr || QApplication::instance() == nullptr) return false;
    const DialogBinding binding = {templateId == IDD_SLIDERS ? 1 : 0, video, state, params};
    QtEditorRun run(*gEnvironment, templateId, binding);
    run.open();
    return run.exec() == kIdOk;
}
