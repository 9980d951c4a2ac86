// A small check harness for the programs that run under Wine (the test framework of the native
// build is not there for mingw-w64): named groups of checks, failures printed with where they
// came from, and the count at the end.
#pragma once

#include <cstdio>
#include <string>

struct Checks {
    int passed = 0;
    int failed = 0;
    std::string group;
};

inline Checks& checks() {
    static Checks c;
    return c;
}

inline bool checkThat(bool ok, const std::string& what, const char* file, int line) {
    Checks& c = checks();
    if (ok) {
        ++c.passed;
    } else {
        ++c.failed;
        std::printf("%s:%d: [%s] FAILED %s\n", file, line, c.group.c_str(), what.c_str());
        std::fflush(stdout);
    }
    return ok;
}

#define CHECK(condition, what) checkThat((condition), (what), __FILE__, __LINE__)
#define CHECK_EQ(actual, expected, what) \
    checkEqual((actual), (expected), (what), __FILE__, __LINE__)

// Each side is evaluated once.
template <typename A, typename E>
bool checkEqual(const A& actual, const E& expected, const std::string& what, const char* file,
                int line) {
    return checkThat(
        actual == expected,
        what + ": got " + std::to_string(actual) + ", expected " + std::to_string(expected), file,
        line);
}

using TestGroup = void (*)();

// Runs the groups in order and prints the closing count; the exit code is 0 when all passed.
inline int runGroups(std::initializer_list<std::pair<const char*, TestGroup>> groups) {
    for (const auto& [name, run] : groups) {
        checks().group = name;
        run();
    }
    std::printf("%d passed, %d failed\n", checks().passed, checks().failed);
    return checks().failed == 0 ? 0 : 1;
}
