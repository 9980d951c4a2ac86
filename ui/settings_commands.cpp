// Load and Save of the editor. Every outcome is shown to the user; a failed load puts back
// what the controls still show.
#include "ui/settings_commands.h"

#include "compiler/channel.h"
#include "params/module_paths.h"
#include "params/settings.h"
#include "resources/h/resource.h"
#include "ui/error_box.h"

namespace {

constexpr int kPathCapacity = 256;

// The chosen path, or false when the user cancelled.
bool chooseFile(DialogPort& port, FileDialogKind kind, char (&path)[kPathCapacity]) {
    char filters[kPathCapacity];
    const bool haveFilters = loadFilterString(filters, IDS_FILE_FILTER, sizeof filters);
    char folder[kPathCapacity];
    const bool haveFolder = moduleFolderPath(folder, sizeof folder);
    const FileDialogRequest request = {haveFilters ? filters : nullptr,
                                       haveFolder ? folder : nullptr, kSettingsExtension,
                                       kFileDialogFlags};
    path[0] = 0;
    return port.fileDialog(kind, request, path, kPathCapacity) && path[0] != 0;
}

}  // namespace

void saveSettings(DialogPort& port, EditorSession& session) {
    const DialogBinding& b = session.binding;
    char path[kPathCapacity];
    if (!chooseFile(port, FileDialogKind::Save, path)) return;
    // The timer reads an edited formula only at its next tick; the file keeps what the fields show.
    getFormulaTexts(port, b.params);
    const int32_t message = saveSettingsFile(path, *b.params);
    if (message != 0) {
        showErrorBox(port, b.params, static_cast<uint32_t>(message));
    } else {
        markSaved(session);
    }
}

void loadSettings(DialogPort& port, EditorSession& session) {
    const DialogBinding& b = session.binding;
    char path[kPathCapacity];
    if (!chooseFile(port, FileDialogKind::Open, path)) return;
    // A formula that the fields cannot hold whole is not cut: the file is refused.
    const int32_t message = loadSettingsFile(path, b.params, LongFormulas::Refuse);
    if (message == IDS_OPEN_ERROR || message == IDS_LONG_FORMULA_FILE) {
        showErrorBox(port, b.params, static_cast<uint32_t>(message));
        return;
    }
    if (message == 0) {
        setFormulaTexts(port, b.params);
        setSliderControls(port, b.params);
        markSaved(session);
    } else {
        getFormulaTexts(port, b.params);
        getSliderValues(port, b.params);
    }
    compileAll(b.state, b.params);
    updateErrorButtons(port, b);
    if (message != 0) showErrorBox(port, b.params, IDS_READ_ERROR);
}
