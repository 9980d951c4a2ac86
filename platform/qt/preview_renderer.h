// The editor's preview rendered off the window's thread: each request is a copy of the filter
// state, its parameters and the frame; a render thread takes the newest. A request that changes
// what is computed stops the render under way through the abort test (that render is dropped);
// one that changes only the frame lets it finish and waits. Finished frames reach `deliver` on
// the window's thread, in order, and one overtaken by a change of what is computed is dropped.
#pragma once

#include <QImage>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/filter_state.h"

struct PreviewFrame {
    int32_t part = 0;
    QImage before;  // the source frame
    QImage after;   // the filtered frame
    uint64_t request = 0;
};

class PreviewRenderer {
  public:
    // `receiver` lives on the window's thread; deliver is called there.
    PreviewRenderer(QObject* receiver, std::function<void(const PreviewFrame&)> deliver);
    ~PreviewRenderer();
    PreviewRenderer(const PreviewRenderer&) = delete;
    PreviewRenderer& operator=(const PreviewRenderer&) = delete;

    // Asks for the preview of the binding's frame; a request equal to the last one asks nothing.
    void request(const DialogBinding& binding);
    // Requests made and frames delivered, for tests and the benchmark.
    uint64_t requests() const { return requested_; }
    uint64_t delivered() const { return delivered_; }
    // The request of the last frame delivered: equal to requests() once the newest is shown.
    uint64_t lastShown() const { return lastShown_; }

  private:
    struct Job;
    void run();
    bool render(Job& job, PreviewFrame* frame);
    static bool abortTest();

    QObject* receiver_;
    std::function<void(const PreviewFrame&)> deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<Job> pending_;
    std::unique_ptr<Job> last_;  // the last request taken, to tell what a new one changes
    uint64_t requested_ = 0;
    uint64_t lastChange_ = 0;  // the newest request that changed what is computed
    std::atomic<uint64_t> delivered_{0};
    uint64_t lastShown_ = 0;  // on the window's thread
    std::atomic<bool> abort_{false};
    bool stopping_ = false;
    // The render thread's own: the frame it holds, and its maps.
    std::vector<uint8_t> source_, destination_;
    int32_t heldFrame_ = -1;
    std::thread thread_;
};
