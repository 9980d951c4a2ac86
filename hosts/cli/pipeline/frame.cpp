#include "hosts/cli/pipeline/frame.h"

#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstring>

Status checkFrameSize(int64_t width, int64_t height, const char* what) {
    if (width < 1 || height < 1) {
        return failure("%s: a frame size of %" PRId64 "x%" PRId64 " has no pixels", what, width,
                       height);
    }
    if (width > kMaxFrameSide || height > kMaxFrameSide) {
        return failure("%s: a frame size of %" PRId64 "x%" PRId64 " is too large (at most %dx%d)",
                       what, width, height, kMaxFrameSide, kMaxFrameSide);
    }
    return Status::success();
}

bool parseFrameSize(const char* text, int64_t* width, int64_t* height) {
    const char* end = text + std::strlen(text);
    const char* x = std::strchr(text, 'x');
    if (x == nullptr) return false;
    // Digits only: from_chars would take a sign. Any number of digits is the right form; a
    // value beyond what an int64_t holds saturates, and the limits refuse it later.
    auto number = [](const char* from, const char* to, int64_t* out) {
        if (from == to) return false;
        for (const char* p = from; p < to; ++p) {
            if (*p < '0' || *p > '9') return false;
        }
        if (std::from_chars(from, to, *out).ec != std::errc{}) *out = INT64_MAX;
        return true;
    };
    return number(text, x, width) && number(x + 1, end, height);
}
