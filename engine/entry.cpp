// xFilter: creates the filter state on the first call and dispatches setup and execute.
#include "engine/entry.h"

#include <cstring>

#include "compiler/channel.h"
#include "engine/render.h"
#include "host/settings_dialog.h"
#include "ops/trig_tables.h"
#include "params/param_block.h"
#include "resources/h/resource.h"

int16_t executeFilter(HostVideoRecord* video, FilterState* state) {
    if (!hasValidProgramMarker(state->program[0])) {
        compileAll(state, &state->params);
    }
    state->frame = video->part;  // the source map holds this frame: no callback needed
    prepareFrame(video, state, &state->params);
    renderFrame(video, state, &state->params);  // an early stop is not reported to the host
    return kResultOk;
}

int16_t setupFilter(HostVideoRecord* video, FilterState* state) {
    loadTrigTables(state);
    bool confirmed;
    if (state->params.standalone == 0) {
        confirmed = runSettingsDialog(video, state, &state->params, IDD_EDITOR);
    } else if (state->params.hasControls != 0) {
        confirmed = runSettingsDialog(video, state, &state->params, IDD_SLIDERS);
    } else {
        compileAll(state, &state->params);
        confirmed = true;
    }
    return confirmed ? kResultOk : kResultNotConfirmed;
}

extern "C" int16_t xFilter(int16_t selector, HostHandle videoHandle) {
    if (videoHandle == nullptr || *videoHandle == nullptr) return kResultUnknownSelector;
    const HostLock videoLock(videoHandle);
    auto* video = static_cast<HostVideoRecord*>(*videoHandle);
    if (video->specsHandle == nullptr) {
        HostHandle stateHandle = MtNewHandle(kFilterStateSize);
        // specsHandle stays 0: the next call tries again.
        if (stateHandle == nullptr) return kResultOutOfMemory;
        std::memset(*stateHandle, 0, kFilterStateSize);
        loadParamsFromModule(&static_cast<FilterState*>(*stateHandle)->params);
        video->specsHandle = stateHandle;
    }
    const HostLock stateLock(video->specsHandle);
    auto* state = static_cast<FilterState*>(*video->specsHandle);
    switch (selector) {
        case kSelectorExecute:
            return executeFilter(video, state);
        case kSelectorSetup:
            return setupFilter(video, state);
        case kSelectorCreateState:  // the state now exists, which is all that this one asks for
        default:
            return kResultUnknownSelector;
    }
}
