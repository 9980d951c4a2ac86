// The native module as the host reaches it: loaded with the dynamic loader, used only through
// its exports (xFilter, the resource lookup, the state size, the formula check, the threads per
// frame where it has that) and its resources.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"
#include "hosts/common/status.h"
#include "params/param_block.h"

extern "C" {
using XFilterFunction = int16_t (*)(int16_t selector, HostHandle video);
using FindResourceFunction = int32_t (*)(const char* typeText, uint16_t typeId,
                                         const char* nameText, uint16_t nameId,
                                         const uint8_t** data, uint32_t* size);
using StateSizeFunction = int32_t (*)();
using SetRenderThreadsFunction = int32_t (*)(HostHandle video, int32_t threads);
using CheckFormulaFunction = int32_t (*)(const char* text, int32_t* errorStart, int32_t* errorEnd,
                                         int32_t* codeLength, char* reason, int32_t reasonCapacity);
}

class Module {
  public:
    Module() = default;
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Loads the module file at `path`, or, when it is empty, tinctor.so beside this program.
    Status load(const std::string& path);

    const std::string& path() const { return path_; }
    XFilterFunction xFilter() const { return xFilter_; }
    CheckFormulaFunction checkFormula() const { return checkFormula_; }
    // nullptr for a module that renders every frame on the calling thread alone.
    SetRenderThreadsFunction setRenderThreads() const { return setRenderThreads_; }

    // Where the ParamBlock lies inside the module's filter state, as its FLTD resource says.
    int32_t paramsOffset() const { return paramsOffset_; }

    // Size of the filter state block the module creates, as the module states it.
    int32_t stateSize() const { return stateSize_; }

    // The module's embedded parameters (its PARM resource over a zero block).
    const ParamBlock& defaultParams() const { return defaultParams_; }

  private:
    void* library_ = nullptr;
    std::string path_;
    XFilterFunction xFilter_ = nullptr;
    FindResourceFunction findResource_ = nullptr;
    CheckFormulaFunction checkFormula_ = nullptr;
    SetRenderThreadsFunction setRenderThreads_ = nullptr;
    int32_t paramsOffset_ = 0;
    int32_t stateSize_ = 0;
    ParamBlock defaultParams_{};
};
