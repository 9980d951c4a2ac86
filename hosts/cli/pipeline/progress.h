// Progress of a render on the terminal: frames done, frames per second and time left, on one
// line of standard error that is redrawn a few times a second. Silent when standard error is
// not a terminal, when asked to be quiet, and for renders that end within a moment.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

class Progress {
  public:
    Progress(bool quiet, int64_t frames);  // frames 0: a length not known
    ~Progress();                           // ends the line if one was drawn

    void advance(int64_t framesDone);

  private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool drawn_ = false;
    int64_t frames_;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
    std::mutex mutex_;
};
