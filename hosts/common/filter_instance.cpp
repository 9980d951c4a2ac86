#include "hosts/common/filter_instance.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The frame callback gets only a 32-bit privateData, so instances are found by slot number.
std::mutex gSlotsMutex;
std::vector<FilterInstance*> gSlots;

int32_t takeSlot(FilterInstance* instance) {
    std::lock_guard lock(gSlotsMutex);
    for (size_t i = 0; i < gSlots.size(); ++i) {
        if (gSlots[i] == nullptr) {
            gSlots[i] = instance;
            return static_cast<int32_t>(i);
        }
    }
    gSlots.push_back(instance);
    return static_cast<int32_t>(gSlots.size() - 1);
}

void releaseSlot(int32_t slot) {
    std::lock_guard lock(gSlotsMutex);
    if (slot >= 0 && static_cast<size_t>(slot) < gSlots.size()) gSlots[slot] = nullptr;
}

}  // namespace

FilterInstance::~FilterInstance() {
    if (video_ != nullptr) {
        // The host owns the module's state and disposes of it with the instance.
        HostHandle state = hostBlock<HostVideoRecord>(video_)->specsHandle;
        if (state != nullptr) MtDisposeHandle(state);
        MtDisposeHandle(video_);
    }
    if (source_ != nullptr) MtDisposeHandle(source_);
    if (destination_ != nullptr) MtDisposeHandle(destination_);
    releaseSlot(slot_);
}

Status FilterInstance::open(const Module& module, const ParamBlock& params, int width, int height,
                            FrameFetch fetch) {
    xFilter_ = module.xFilter();
    setRenderThreads_ = module.setRenderThreads();
    fetch_ = std::move(fetch);
    slot_ = takeSlot(this);
    video_ = MtNewHandle(sizeof(HostVideoRecord));
    source_ = newHostPixMap(width, height, nullptr);
    destination_ = newHostPixMap(width, height, nullptr);
    if (video_ == nullptr || source_ == nullptr || destination_ == nullptr) {
        return failure("out of memory for a filter instance");
    }
    HostVideoRecord* record = hostBlock<HostVideoRecord>(video_);
    record->source = source_;
    record->destination = destination_;
    record->part = 0;
    record->total = 1;
    record->privateData = slot_;
    record->frameCallback = &FilterInstance::frameCallback;

    // The state with the embedded parameters, so that settings can be put in place before setup.
    const int16_t created = xFilter_(kSelectorCreateState, video_);
    if (record->specsHandle == nullptr) {
        return failure("the module could not create its filter state (result %d)", created);
    }
    // The parameters must lie inside the block the module says it creates before anything is
    // written there.
    void* block = *record->specsHandle;
    const int64_t paramsEnd = int64_t{module.paramsOffset()} + int64_t{sizeof(ParamBlock)};
    if (block == nullptr || module.stateSize() < paramsEnd) {
        return failure("the module's filter state cannot hold parameters at byte %d",
                       module.paramsOffset());
    }
    // Only the parts a settings file carries, and the single-expression flag, are the host's.
    uint8_t* where = static_cast<uint8_t*>(block) + module.paramsOffset();
    ParamBlock live;
    std::memcpy(&live, where, sizeof live);
    live.singleExpression = params.singleExpression;
    for (int i = 0; i < 8; ++i) live.sliderValue[i] = params.sliderValue[i];
    std::memcpy(live.formula, params.formula, sizeof live.formula);
    std::memcpy(where, &live, sizeof live);

    // Setup loads the trigonometry tables. An editor module then wants its dialog, which
    // cannot open without a window system; that "not confirmed" is expected here.
    const int16_t result = xFilter_(kSelectorSetup, video_);
    if (result != 0 && result != 1) return failure("the module's setup failed (result %d)", result);
    return Status::success();
}

int32_t FilterInstance::setFrameThreads(int32_t threads) {
    if (setRenderThreads_ == nullptr || video_ == nullptr) return 1;
    const int32_t set = setRenderThreads_(video_, threads);
    return set > 0 ? set : 1;
}

Status FilterInstance::render(uint8_t* source, uint8_t* destination, int32_t part, int32_t total) {
    HostVideoRecord* record = hostBlock<HostVideoRecord>(video_);
    record->part = part;
    record->total = total;
    hostBlock<HostPixMap>(source_)->pixels = source;
    hostBlock<HostPixMap>(destination_)->pixels = destination;
    const int16_t result = xFilter_(kSelectorExecute, video_);
    if (result != 0) return failure("the module failed on frame %d (result %d)", part, result);
    return Status::success();
}

int32_t FilterInstance::frameCallback(int32_t frame, HostHandle, HostPixMap* map,
                                      int32_t privateData) {
    FilterInstance* instance = nullptr;
    {
        std::lock_guard lock(gSlotsMutex);
        if (privateData >= 0 && static_cast<size_t>(privateData) < gSlots.size()) {
            instance = gSlots[privateData];
        }
    }
    if (instance == nullptr || !instance->fetch_ || map == nullptr || map->pixels == nullptr) {
        return 0;
    }
    return instance->fetch_(frame, map->pixels) ? 1 : 0;
}
