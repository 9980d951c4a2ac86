/*
 * Builds failure messages and makes control bytes visible for output.
 */
#include "hosts/common/status.h"

#include <cstdarg>
#include <cstdio>

Status failure(const char* format, ...) {
    // vsnprintf cuts longer messages to 1023 characters.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return {false, text};
}

bool isEscapedByte(char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass as below 0x20;
    // unsigned it is 195 and is left alone.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
}

std::string escapeControlBytes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (isEscapedByte(c)) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}
