// The render thread of the preview and its abort test.
#include "platform/qt/preview_renderer.h"

#include <cstring>

#include "engine/render.h"
#include "platform/native/native_hooks.h"

namespace {

// The one renderer whose requests the abort test looks at: the module's abort test is one for
// the process, and only the preview renders in the editor's process.
std::atomic<PreviewRenderer*> gActive{nullptr};

// What the programs compute, besides the frame: their code and the parameters they read.
bool sameComputation(const FilterState& a, const ParamBlock& pa, const FilterState& b,
                     const ParamBlock& pb) {
    return std::memcmp(a.program, b.program, sizeof a.program) == 0 &&
           std::memcmp(pa.sliderValue, pb.sliderValue, sizeof pa.sliderValue) == 0 &&
           pa.singleExpression == pb.singleExpression;
}

}  // namespace

struct PreviewRenderer::Job {
    FilterState state;
    ParamBlock params;
    HostVideoRecord video;  // part, total and the frame callback of the window's record
    int32_t width = 0, height = 0;
    uint64_t number = 0;
    // Without a frame callback the record's source map is the frame: taken as it stands.
    std::vector<uint8_t> sourcePixels;
};

PreviewRenderer::PreviewRenderer(QObject* receiver,
                                 std::function<void(const PreviewFrame&)> deliver)
    : receiver_(receiver), deliver_(std::move(deliver)) {
    gActive.store(this);
    native::setInputWaitingHook(&PreviewRenderer::abortTest);
    thread_ = std::thread([this] { run(); });
}

PreviewRenderer::~PreviewRenderer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        abort_ = true;
    }
    wake_.notify_all();
    thread_.join();
    native::setInputWaitingHook(nullptr);
    gActive.store(nullptr);
}

bool PreviewRenderer::abortTest() {
    const PreviewRenderer* r = gActive.load();
    return r != nullptr && r->abort_.load(std::memory_order_relaxed);
}

void PreviewRenderer::request(const DialogBinding& b) {
    const HostPixMap* source = hostBlock<HostPixMap>(b.video->source);
    if (source == nullptr) return;
    auto job = std::make_unique<Job>();
    std::memcpy(&job->state, b.state, sizeof job->state);
    std::memcpy(&job->params, b.params, sizeof job->params);
    job->video = *b.video;
    job->width = source->bounds.right - source->bounds.left;
    job->height = source->bounds.bottom - source->bounds.top;
    if (b.video->frameCallback == nullptr && source->pixels != nullptr) {
        for (int32_t y = 0; y < job->height; ++y) {
            const uint8_t* row = source->pixels + static_cast<ptrdiff_t>(y) * source->rowBytes;
            job->sourcePixels.insert(job->sourcePixels.end(), row, row + job->width * 4);
        }
    }
    std::lock_guard lock(mutex_);
    const Job* previous = pending_ ? pending_.get() : last_.get();
    const bool sameWork =
        previous != nullptr &&
        sameComputation(previous->state, previous->params, job->state, job->params) &&
        previous->width == job->width && previous->height == job->height;
    if (sameWork && previous->video.part == job->video.part &&
        previous->video.total == job->video.total && previous->sourcePixels == job->sourcePixels) {
        return;
    }
    job->number = ++requested_;
    if (!sameWork) {
        lastChange_ = job->number;
        abort_ = true;  // what is under way computes what is no longer wanted
    }
    pending_ = std::move(job);
    wake_.notify_one();
}

void PreviewRenderer::run() {
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || pending_ != nullptr; });
            if (stopping_) return;
            job = std::move(pending_);
            abort_ = false;
            last_ = std::make_unique<Job>(*job);
        }
        PreviewFrame frame;
        if (!render(*job, &frame)) continue;
        {
            std::lock_guard lock(mutex_);
            if (frame.request < lastChange_) continue;  // overtaken by a change
        }
        QMetaObject::invokeMethod(
            receiver_,
            [this, frame = std::move(frame)] {
                ++delivered_;
                lastShown_ = frame.request;
                deliver_(frame);
            },
            Qt::QueuedConnection);
    }
}

// The frame is fetched through the record's callback only when it is not the one held; the
// render's own frame number says which that is.
bool PreviewRenderer::render(Job& job, PreviewFrame* frame) {
    const size_t bytes = static_cast<size_t>(job.width) * job.height * 4;
    if (source_.size() != bytes) {
        source_.assign(bytes, 0);
        destination_.assign(bytes, 0);
        heldFrame_ = -1;
    }
    HostPixMap sourceMap{{0, 0, job.width, job.height}, job.width * 4, {0, 0}, source_.data()};
    HostPixMap destinationMap{
        {0, 0, job.width, job.height}, job.width * 4, {0, 0}, destination_.data()};
    void* sourceBlock = &sourceMap;
    void* destinationBlock = &destinationMap;
    job.video.source = &sourceBlock;
    job.video.destination = &destinationBlock;
    job.state.frame = heldFrame_ == job.video.part ? job.video.part : job.video.part - 1;
    if (!job.sourcePixels.empty()) {
        std::memcpy(source_.data(), job.sourcePixels.data(), bytes);
        job.state.frame = job.video.part;
    }
    prepareFrame(&job.video, &job.state, &job.params);
    const bool finished = renderFrame(&job.video, &job.state, &job.params);
    heldFrame_ = job.video.part;
    if (!finished) return false;
    frame->part = job.video.part;
    frame->request = job.number;
    const QImage before(source_.data(), job.width, job.height, job.width * 4, QImage::Format_RGB32);
    const QImage after(destination_.data(), job.width, job.height, job.width * 4,
                       QImage::Format_RGB32);
    frame->before = before.copy();
    frame->after = after.copy();
    return true;
}
