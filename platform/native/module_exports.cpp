// What the native module exports beside xFilter: the resource lookup a host uses to read FLTD
// and TEXT, the size of the filter state it creates, the abort-test hook a host may set, the
// threads an instance's frames may be rendered on, and a formula check for diagnostics.
#include <cstdint>
#include <cstring>

#include "base/filter_state.h"
#include "compiler/channel.h"
#include "engine/bands.h"
#include "engine/entry.h"
#include "host/platform.h"
#include "params/param_block.h"
#include "platform/native/native_hooks.h"

// xFilter lives in the engine's static library, which gives the linker no reason to keep it in
// the module; this reference does.
[[gnu::used]] static auto* const kKeepXFilter = &xFilter;

extern "C" {

// Finds resource (type, name) of the module. A name or type given as text is used when not
// nullptr, else the numeric id. Returns 1 and the data when found, 0 otherwise.
TINCTOR_EXPORT int32_t tinctorFindResource(const char* typeText, uint16_t typeId,
                                           const char* nameText, uint16_t nameId,
                                           const uint8_t** data, uint32_t* size) {
    const platform::ResName type{typeText, typeId};
    const platform::ResName name{nameText, nameId};
    return platform::findModuleResource(type, name, data, size) ? 1 : 0;
}

// The size in bytes of the filter state block that the module creates in specsHandle, so that a
// host can check where it may write parameters without knowing how the block was allocated.
TINCTOR_EXPORT int32_t tinctorStateSize() {
    return kFilterStateSize;
}

// Lets the frames of the instance behind `video` be rendered on up to `threads` threads, in
// bands of rows (1: on the calling thread alone, as an instance starts). The module caps the
// count at the processors the process may use and at TINCTOR_THREADS; the count it set is
// returned, 0 when the instance has no state yet (xFilter creates it on the first call).
TINCTOR_EXPORT int32_t tinctorSetRenderThreads(HostHandle video, int32_t threads) {
    if (video == nullptr || *video == nullptr) return 0;
    const HostLock videoLock(video);
    HostHandle stateHandle = static_cast<HostVideoRecord*>(*video)->specsHandle;
    if (stateHandle == nullptr || *stateHandle == nullptr) return 0;
    const HostLock stateLock(stateHandle);
    return setRenderThreads(static_cast<FilterState*>(*stateHandle), threads);
}

// Sets the module's abort test: the callback answers whether user input is waiting.
TINCTOR_EXPORT void tinctorSetInputWaitingHook(int32_t (*hook)()) {
    static int32_t (*gHook)() = nullptr;
    gHook = hook;
    native::setInputWaitingHook(gHook ? +[] { return gHook() != 0; } : nullptr);
}

// Compiles one formula with the module's own compiler into a scratch program and reports what
// compileAll would record for it: the result (1 failed), the error span, the code length, and
// the reason as text (empty on success) in reason[0..reasonCapacity).
TINCTOR_EXPORT int32_t tinctorCheckFormula(const char* text, int32_t* errorStart, int32_t* errorEnd,
                                           int32_t* codeLength, char* reason,
                                           int32_t reasonCapacity) {
    ChannelProgram program{};
    int32_t start = 0;
    int32_t end = static_cast<int32_t>(strnlen(text, kFormulaCapacity - 1));
    int32_t capacity = kProgramCapacity;
    CompileReason why = CompileReason::None;
    const int32_t failed = compileChannel(text, &start, &end, program.code, &capacity, &why);
    *errorStart = start;
    *errorEnd = end;
    *codeLength = capacity;
    if (reason != nullptr && reasonCapacity > 0) {
        const char* phrase = failed != 0 ? compileReasonText(why) : "";
        const size_t n = strnlen(phrase, static_cast<size_t>(reasonCapacity) - 1);
        std::memcpy(reason, phrase, n);
        reason[n] = 0;
    }
    return failed;
}

}  // extern "C"
