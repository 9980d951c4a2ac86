#include "hosts/common/module_loader.h"

#include <dlfcn.h>

#include <cstring>

#include "hosts/common/install_layout.h"

namespace {

constexpr const char* kModuleFileName = "tinctor.so";
constexpr int32_t kMaxParamsOffset = 1 << 20;  // a sane bound on what FLTD may claim

int32_t readInt32LittleEndian(const uint8_t* bytes) {
    const uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                           static_cast<uint32_t>(bytes[2]) << 16 |
                           static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(value);
}

}  // namespace

Module::~Module() {
    if (library_ != nullptr) dlclose(library_);
}

Status Module::load(const std::string& path) {
    path_ = path.empty() ? programFolder() + "/" + kModuleFileName : path;
    // dlopen searches the library path for a bare name; a module is always a file.
    const std::string file = path_.find('/') == std::string::npos ? "./" + path_ : path_;
    library_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char* why = dlerror();
        return failure("cannot load the module '%s': %s", path_.c_str(), why ? why : "unknown");
    }
    // POSIX gives symbols as object pointers; the function types are fixed by the exports.
    xFilter_ = reinterpret_cast<XFilterFunction>(dlsym(library_, "xFilter"));
    findResource_ = reinterpret_cast<FindResourceFunction>(dlsym(library_, "tinctorFindResource"));
    checkFormula_ = reinterpret_cast<CheckFormulaFunction>(dlsym(library_, "tinctorCheckFormula"));
    const auto stateSize = reinterpret_cast<StateSizeFunction>(dlsym(library_, "tinctorStateSize"));
    setRenderThreads_ =
        reinterpret_cast<SetRenderThreadsFunction>(dlsym(library_, "tinctorSetRenderThreads"));
    if (xFilter_ == nullptr || findResource_ == nullptr || checkFormula_ == nullptr ||
        stateSize == nullptr) {
        return failure(
            "'%s' is not a Tinctor module: it lacks xFilter, tinctorFindResource, "
            "tinctorStateSize or tinctorCheckFormula",
            path_.c_str());
    }
    stateSize_ = stateSize();

    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (findResource_("FLTD", 0, nullptr, 1, &data, &size) == 0 || size < 8) {
        return failure("the module '%s' has no usable FLTD resource", path_.c_str());
    }
    paramsOffset_ = readInt32LittleEndian(data + 4);
    if (paramsOffset_ < 0 || paramsOffset_ > kMaxParamsOffset) {
        return failure("the module '%s' gives an impossible parameter position %d", path_.c_str(),
                       paramsOffset_);
    }

    // As the module does on its first call: zeros, then the PARM resource cut to the block.
    std::memset(&defaultParams_, 0, sizeof defaultParams_);
    if (findResource_("PARM", 0, nullptr, 16000, &data, &size) != 0) {
        std::memcpy(&defaultParams_, data,
                    size < sizeof defaultParams_ ? size : sizeof defaultParams_);
    }
    return Status::success();
}
