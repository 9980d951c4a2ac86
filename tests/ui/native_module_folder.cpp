// The module folder of a dialog case on the Linux ports: a fresh folder of the case's own, which
// the module's path is pointed into while the case runs.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/native/native_hooks.h"
#include "tests/ui/dialog_driver.h"

namespace {

namespace fs = std::filesystem;

std::string gModulePath;

}  // namespace

std::string enterModuleFolder(const std::string& caseName) {
    const fs::path folder =
        fs::temp_directory_path() / ("tinctor-cases-" + std::to_string(getpid()) + "-" + caseName);
    fs::remove_all(folder);
    fs::create_directories(folder);
    gModulePath = (folder / "tinctor.so").string();
    native::setModulePathOverride(gModulePath.c_str());
    return folder.string();
}

void leaveModuleFolder(const std::string& folder) {
    native::setModulePathOverride(nullptr);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
