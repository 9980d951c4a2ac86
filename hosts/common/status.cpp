#include "hosts/common/status.h"

#include <cstdarg>
#include <cstdio>

Status failure(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return {false, text};
}
