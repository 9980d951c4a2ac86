/*
 * Keeps one status line current by overwriting it in place. A call to advance() first passes the
 * time gates, then works out the average rate since the object was built and, where the frame
 * count is known, the time left at that rate. The mutex covers both the draw state and the
 * printing.
 */
#include "hosts/cli/pipeline/progress.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>

namespace {
constexpr auto kQuietStart = std::chrono::milliseconds(500);  // "a moment"
constexpr auto kRedraw = std::chrono::milliseconds(200);
}  // namespace

Progress::Progress(bool quiet, int64_t frames)
    : enabled_(!quiet && isatty(STDERR_FILENO) == 1),
      frames_(frames),
      start_(Clock::now()),
      lastDraw_(start_) {}

Progress::~Progress() {
    if (drawn_) std::fputs("\r\033[K", stderr);
}

void Progress::advance(int64_t framesDone) {
    if (!enabled_) return;
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    // The first draw needs 500 ms since the start, later ones 200 ms since the last draw. The
    // first gate also keeps the divisor below at half a second or more, never zero.
    if (now - start_ < kQuietStart || (drawn_ && now - lastDraw_ < kRedraw)) return;
    lastDraw_ = now;
    drawn_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double fps = framesDone / seconds;
    if (frames_ <= 0) {  // a length not known: no count to go
        std::fprintf(stderr, "\r\033[Kframe %" PRId64 "  %.1f fps", framesDone, fps);
        std::fflush(stderr);
        return;
    }
    const int64_t left = frames_ > framesDone ? frames_ - framesDone : 0;
    // Rounded to the nearest second: 300 frames left at 4 fps give 75, shown as 1:15.
    const int64_t eta = fps > 0 ? static_cast<int64_t>(left / fps + 0.5) : 0;
    std::fprintf(stderr,
                 "\r\033[Kframe %" PRId64 "/%" PRId64 "  %.1f fps  %" PRId64 ":%02" PRId64 " left",
                 framesDone, frames_, fps, eta / 60, eta % 60);
    std::fflush(stderr);
}
