// The build dialog's logic: filling it from the parameter block, the check-box exclusions of a
// map and its two sliders, validating the module name, and storing the fields on OK.
#include "ui/build_dialog.h"

#include <cstdio>
#include <cstring>

#include "params/builder.h"
#include "resources/h/resource.h"
#include "ui/build_report.h"
#include "ui/editor_session.h"
#include "ui/error_box.h"
#include "ui/field_text.h"
#include "ui/module_name.h"
#include "ui/settings_commands.h"

namespace {

constexpr int kMaps = 4;
constexpr int kSliders = 8;
constexpr int kModuleNameTyped = 8;  // characters the name field accepts from the keyboard
constexpr char kModuleFilters[] = "Custom filter modules (*.mtx)\0*.mtx\0All Files (*.*)\0*.*\0";

// The file the user chooses for the module, offered as its module name with ".mtx"; false when
// cancelled.
bool chooseModuleFile(DialogPort& editor, const ParamBlock& p, char (&path)[kBuildPathCapacity]) {
    std::snprintf(path, sizeof path, "%.*s.mtx",
                  static_cast<int>(strnlen(p.moduleName, sizeof p.moduleName)), p.moduleName);
    const FileDialogRequest request = {kModuleFilters, nullptr, "mtx", kFileDialogFlags};
    return editor.fileDialog(FileDialogKind::Save, request, path, sizeof path) && path[0] != 0;
}

}  // namespace

bool runBuildDialog(DialogPort& editor, const DialogBinding& b) {
    const DialogBinding build = {0, b.video, b.state, b.params};
    return editor.runDialog(IDD_BUILD, build) == 1;
}

// The fields are read first: the timer reads an edited formula only at its next tick, and the
// module must carry what the editor shows.
void onBuildConfirmed(DialogPort& editor, const DialogBinding& b) {
    getFormulaTexts(editor, b.params);
    if (editor.buildTarget() == BuildTarget::ModuleFolder) {
        reportBuild(buildCustomFilter(*b.params), *b.params);
        return;
    }
    char path[kBuildPathCapacity];
    if (chooseModuleFile(editor, *b.params, path)) {
        reportBuild(buildCustomFilterAt(*b.params, path), *b.params);
    }
}

void initBuildDialog(DialogPort& port, BuildSession& session) {
    const ParamBlock* p = session.binding.params;
    setFieldText(port, IDC_BUILD_TITLE, p->title);
    setFieldText(port, IDC_BUILD_AUTHOR, p->author);
    setFieldText(port, IDC_BUILD_MODULE, p->moduleName);
    port.limitText(IDC_BUILD_MODULE, kModuleNameTyped);
    for (int i = 0; i < kMaps; ++i) {
        setFieldText(port, IDC_BUILD_MAP_NAME0 + i, p->mapName[i]);
        port.setCheck(IDC_BUILD_MAP_CHECK0 + i, p->mapEnabled[i] != 0);
    }
    for (int j = 0; j < kSliders; ++j) {
        setFieldText(port, IDC_BUILD_SLIDER_NAME0 + j, p->sliderName[j]);
        port.setCheck(IDC_BUILD_SLIDER_CHECK0 + j, p->sliderEnabled[j] != 0);
    }
    session.nameEdited = 0;
}

// The whole field is checked, as it is stored: every character of it becomes part of the path.
bool validateModuleName(DialogPort& port, const DialogBinding& b) {
    char name[kTextCapacity - 1];
    port.getText(IDC_BUILD_MODULE, name, sizeof name);
    const uint32_t problem = moduleNameProblem(name);
    if (problem == 0) return true;
    showErrorBox(port, b.params, problem);
    port.focus(IDC_BUILD_MODULE);
    port.select(IDC_BUILD_MODULE, 0, 999);
    return false;
}

void storeBuildFields(DialogPort& port, ParamBlock* p) {
    port.getText(IDC_BUILD_TITLE, p->title, kTextCapacity - 2);
    port.getText(IDC_BUILD_AUTHOR, p->author, kTextCapacity - 1);
    port.getText(IDC_BUILD_MODULE, p->moduleName, kTextCapacity - 1);
    p->copyright[0] = 0;
    p->hasControls = 0;
    for (int i = 0; i < 3; ++i) p->reserved[i] = 0;
    for (int i = 0; i < kMaps; ++i) {
        port.getText(IDC_BUILD_MAP_NAME0 + i, p->mapName[i], kTextCapacity - 1);
        p->mapEnabled[i] = port.isChecked(IDC_BUILD_MAP_CHECK0 + i) ? 1 : 0;
        p->hasControls |= p->mapEnabled[i];
    }
    for (int j = 0; j < kSliders; ++j) {
        port.getText(IDC_BUILD_SLIDER_NAME0 + j, p->sliderName[j], kTextCapacity - 1);
        p->sliderEnabled[j] = port.isChecked(IDC_BUILD_SLIDER_CHECK0 + j) ? 1 : 0;
        p->hasControls |= p->sliderEnabled[j];
    }
}

void onBuildCommand(DialogPort& port, BuildSession& session, int id, int notification) {
    const DialogBinding& b = session.binding;
    if (id == kIdOk) {
        // OK checks the name itself: a check still due from the focus leaving the field would
        // only show the same message a second time.
        session.nameEdited = 0;
        if (!validateModuleName(port, b)) return;
        storeBuildFields(port, b.params);
        port.endDialog(1);
    } else if (id == kIdCancel) {
        port.endDialog(2);
    } else if (id == IDC_BUILD_MODULE) {
        if (notification == kEditChanged) {
            session.nameEdited = 1;
        } else if (notification == kEditLostFocus && session.nameEdited == 1) {
            validateModuleName(port, b);
            session.nameEdited = 0;
        }
    } else if (id >= IDC_BUILD_MAP_CHECK0 && id < IDC_BUILD_MAP_CHECK0 + kMaps) {
        const int i = id - IDC_BUILD_MAP_CHECK0;
        if (port.isChecked(id)) {
            port.setCheck(IDC_BUILD_SLIDER_CHECK0 + 2 * i, false);
            port.setCheck(IDC_BUILD_SLIDER_CHECK0 + 2 * i + 1, false);
        }
    } else if (id >= IDC_BUILD_SLIDER_CHECK0 && id < IDC_BUILD_SLIDER_CHECK0 + kSliders) {
        const int j = id - IDC_BUILD_SLIDER_CHECK0;
        if (port.isChecked(id)) port.setCheck(IDC_BUILD_MAP_CHECK0 + j / 2, false);
    }
}
