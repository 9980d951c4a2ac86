// The build dialog's view of the module-name checks: the name becomes a path,
// "<module folder><name>.mtx", so it must be a file name that stays in the folder.
#include "ui/module_name.h"

#include "host/platform.h"
#include "params/module_name.h"
#include "params/module_paths.h"
#include "resources/h/resource.h"

namespace {

constexpr int kPathCapacity = 256;
constexpr char kModuleExtension[] = "mtx";

}  // namespace

uint32_t moduleNameProblem(const char* name) {
    if (name[0] == 0) return IDS_NAME_EMPTY;
    char path[kPathCapacity];
    const bool havePath = moduleFolderPath(path, sizeof path, name, kModuleExtension);
    switch (checkModuleName(name, platform::moduleLoaded(name), havePath ? path : nullptr)) {
        case ModuleNameCheck::Usable:
            return havePath ? 0 : IDS_NAME_NOT_A_FILE;  // no path in the folder fits it
        case ModuleNameCheck::NotAFileName:
            return isDeviceName(name) ? IDS_NAME_DEVICE : IDS_NAME_NOT_A_FILE;
        case ModuleNameCheck::Reserved:
            return IDS_RESERVED_NAME;
        case ModuleNameCheck::Exists:
            return IDS_NAME_EXISTS;
    }
    return IDS_NAME_NOT_A_FILE;
}
