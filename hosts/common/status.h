// Errors as values for the hosts: a status is success or one line of text that names the file
// or option at fault, shown once by the host.
#pragma once

#include <string>
#include <utility>

struct Status {
    bool ok = true;
    std::string message;  // empty on success

    static Status success() { return {}; }
};

// printf-style message of a failed status.
Status failure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text for a terminal: control bytes (all but the tab) and DEL as \xHH, so that a value echoed
// in a message can neither drive the terminal nor break the line.
std::string escapeControlBytes(const std::string& text);

// Is this byte shown as \xHH by escapeControlBytes?
bool isEscapedByte(char c);
