// A FIFO that nothing writes to, for tests of inputs that must be files: code that waits in
// open() on it would wait for ever. While the watchdog lives, it opens the FIFO's writing end
// now and then, which ends such a wait at once (the reader then sees an empty file), so that a
// test of code that still waits fails on what it reports instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class FifoWatchdog {
  public:
    explicit FifoWatchdog(std::string path) : path_(std::move(path)) {
        made_ = mkfifo(path_.c_str(), 0644) == 0;
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            while (
                !wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return done_; })) {
                // Succeeds only while a reader has the FIFO open or is waiting to.
                const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) close(fd);
            }
        });
    }
    ~FifoWatchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
        unlink(path_.c_str());
    }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    bool made() const { return made_; }

  private:
    std::string path_;
    bool made_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};
