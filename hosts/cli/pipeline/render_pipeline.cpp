#include "hosts/cli/pipeline/render_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "hosts/cli/pipeline/progress.h"
#include "hosts/common/filter_instance.h"

namespace {

constexpr size_t kMemoryBudget = size_t{1} << 30;  // for the frames in flight

// A frame in flight is its source and its destination.
size_t slotBytes(int width, int height) {
    return size_t{2} * static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

struct Slot {
    Frame source;
    Frame destination;
    int32_t part = 0;
    bool rendered = false;
};

// Frame i lives in slot i % slots.size(); the reader waits while the slots are all taken, so
// the indexes in flight (nextWrite .. nextRead - 1) never share a slot.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Slot> slots;
    int64_t nextRead = 0;    // frames published for rendering
    int64_t nextRender = 0;  // frames taken by a worker
    int64_t nextWrite = 0;   // frames written
    bool inputDone = false;
    bool stop = false;
    Status error;

    Slot& slot(int64_t index) { return slots[static_cast<size_t>(index) % slots.size()]; }

    void fail(Status status) {
        std::lock_guard lock(mutex);
        if (error.ok) error = std::move(status);
        stop = true;
        changed.notify_all();
    }
};

// Memory that runs out in a thread of the render stops the render with the message the program
// gives for it elsewhere, instead of ending the program with its output half written.
template <typename Step>
Status unlessOutOfMemory(Step step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return failure("out of memory");
    }
}

// A worker: the frame developed from its source's picture, filtered, and packed for the sink.
struct Worker {
    std::unique_ptr<FilterInstance> instance;
    std::unique_ptr<FrameStage> developer;  // null: frames arrive developed
    std::unique_ptr<FrameStage> packer;     // null: the sink takes the pixels
};

Status renderSlot(Slot& slot, Worker& worker, int32_t total) {
    if (worker.developer && slot.source.picture) {
        slot.source.allocateOnce();
        Status developed = worker.developer->run(&slot.source);
        if (!developed.ok) return developed;
    }
    slot.destination.allocateOnce();
    // Whatever the module leaves unwritten is the same for every run.
    std::memset(slot.destination.pixels.data(), 0, slot.destination.byteCount());
    Status status = worker.instance->render(slot.source.pixels.data(),
                                            slot.destination.pixels.data(), slot.part, total);
    if (!status.ok) return status;
    slot.destination.pts = slot.source.pts;
    slot.destination.duration = slot.source.duration;
    return worker.packer ? worker.packer->run(&slot.destination) : Status::success();
}

void renderLoop(Shared* shared, Worker* worker, int32_t total) {
    for (;;) {
        int64_t index;
        {
            std::unique_lock lock(shared->mutex);
            shared->changed.wait(lock, [&] {
                return shared->stop || shared->nextRender < shared->nextRead || shared->inputDone;
            });
            if (shared->stop || shared->nextRender == shared->nextRead) return;
            index = shared->nextRender++;
        }
        Slot& slot = shared->slot(index);
        Status status = unlessOutOfMemory([&] { return renderSlot(slot, *worker, total); });
        if (!status.ok) {
            shared->fail(std::move(status));
            return;
        }
        std::lock_guard lock(shared->mutex);
        slot.rendered = true;
        shared->changed.notify_all();
    }
}

void writeLoop(Shared* shared, FrameSink* sink, Progress* progress) {
    for (;;) {
        int64_t index;
        {
            std::unique_lock lock(shared->mutex);
            shared->changed.wait(lock, [&] {
                return shared->stop ||
                       (shared->nextWrite < shared->nextRead &&
                        shared->slot(shared->nextWrite).rendered) ||
                       (shared->inputDone && shared->nextWrite == shared->nextRead);
            });
            if (shared->stop || shared->nextWrite == shared->nextRead) return;
            index = shared->nextWrite;
        }
        Status status =
            unlessOutOfMemory([&] { return sink->write(shared->slot(index).destination); });
        if (!status.ok) {
            shared->fail(std::move(status));
            return;
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->slot(index).rendered = false;
            ++shared->nextWrite;
            shared->changed.notify_all();
        }
        progress->advance(index + 1);
    }
}

}  // namespace

Status checkFrameBudget(int width, int height, const char* what) {
    if (slotBytes(width, height) <= kMemoryBudget) return Status::success();
    return failure(
        "%s: a %dx%d frame needs %zu MiB for its source and destination, more than the %zu MiB "
        "that frames in flight may take (a frame of at most %zu pixels fits, such as 16384x8192)",
        what, width, height, slotBytes(width, height) >> 20, kMemoryBudget >> 20,
        kMemoryBudget / slotBytes(1, 1));
}

Status runRenderPlan(const RenderPlan& plan, int64_t* framesWritten) {
    const SourceInfo& info = plan.source->info();
    // A source that cannot tell its length is taken to be as long as the filter is told.
    const int64_t length = info.frameCount > 0 ? info.frameCount : plan.total;
    const int64_t lastKnown = std::min(plan.last, length - 1);
    const int64_t expected = std::max<int64_t>(1, lastKnown - plan.first + 1);
    Status budget = checkFrameBudget(info.width, info.height, "the input");
    if (!budget.ok) return budget;
    // Frames this large go one at a time: the reader waits for the writer.
    const size_t affordable = kMemoryBudget / slotBytes(info.width, info.height);
    const int workers = static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(plan.jobs, expected),
                                                             1, static_cast<int64_t>(affordable)));
    const size_t slotCount = std::min<size_t>(2 * static_cast<size_t>(workers) + 2, affordable);
    // One budget of threads, --jobs, for both ways of sharing the work: frames at once first, as
    // they share nothing; what is left (fewer frames than jobs, or frames too large to hold many
    // in flight) renders each frame in bands. The module keeps a frame whose formulas store in
    // cells on one thread.
    const int frameThreads = std::max(1, plan.jobs / workers);

    // A slot's frames get their memory from the thread that first fills them: the workers,
    // side by side, rather than this thread before the first frame is read.
    Shared shared;
    shared.slots.resize(slotCount);
    for (Slot& slot : shared.slots) {
        slot.source.setSize(info.width, info.height);
        slot.destination.setSize(info.width, info.height);
    }

    // The frame callback: the module asks for a frame by its part number.
    const FrameSource* source = plan.source;
    const int64_t offset = plan.partOffset;
    FrameFetch fetch = [source, offset](int32_t part, uint8_t* pixels) {
        return source->readAt(part - offset, pixels);
    };
    std::vector<Worker> crew(static_cast<size_t>(workers));
    for (Worker& worker : crew) {
        worker.instance = std::make_unique<FilterInstance>();
        Status opened =
            worker.instance->open(*plan.module, *plan.params, info.width, info.height, fetch);
        if (!opened.ok) return opened;
        worker.instance->setFrameThreads(frameThreads);
        worker.developer = plan.source->developer();
        worker.packer = plan.sink->packer();
    }

    const bool developed = crew.front().developer != nullptr;  // frames arrive as pictures

    Progress progress(plan.quiet, plan.totalUnknown ? 0 : expected);
    std::vector<std::thread> threads;
    try {
        for (Worker& worker : crew) threads.emplace_back(renderLoop, &shared, &worker, plan.total);
        threads.emplace_back(writeLoop, &shared, plan.sink, &progress);
    } catch (const std::system_error&) {
        shared.fail(failure("cannot start %d render threads", workers));
    }

    // This thread reads: frames before `first` are skipped where the source can seek, else
    // decoded into a free slot and dropped.
    const int64_t start = plan.first > 0 && plan.source->skip(plan.first) ? plan.first : 0;
    for (int64_t index = start; index <= plan.last; ++index) {
        {
            std::unique_lock lock(shared.mutex);
            shared.changed.wait(lock, [&] {
                return shared.stop ||
                       shared.nextRead - shared.nextWrite < static_cast<int64_t>(slotCount);
            });
            if (shared.stop) break;
        }
        Slot& slot = shared.slot(shared.nextRead);
        bool end = false;
        Status status = unlessOutOfMemory([&] {
            if (!developed) slot.source.allocateOnce();
            return plan.source->read(&slot.source, &end);
        });
        if (!status.ok) {
            shared.fail(std::move(status));
            break;
        }
        if (end) break;
        if (index < plan.first) continue;
        slot.part = static_cast<int32_t>(index + plan.partOffset);
        std::lock_guard lock(shared.mutex);
        ++shared.nextRead;
        shared.changed.notify_all();
    }
    {
        std::lock_guard lock(shared.mutex);
        shared.inputDone = true;
        shared.changed.notify_all();
    }
    for (std::thread& thread : threads) thread.join();
    if (framesWritten != nullptr) *framesWritten = shared.nextWrite;
    if (!shared.error.ok) return shared.error;
    if (shared.nextWrite == 0) return failure("the input ended before the first frame to render");
    return plan.sink->finish();
}
