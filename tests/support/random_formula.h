// Random formulas over the whole vocabulary of the operation table, and the edge values that
// the comparisons of translated code with the interpreter use. Shared by the native tests and the
// Windows tests under Wine.
#pragma once

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "compiler/channel.h"
#include "compiler/op_table.h"

constexpr int32_t kEdgeValues[] = {0, 1, -1, 2, 3, 7, -7, 255, 256, 1000, -65536, INT_MIN, INT_MAX};
constexpr int kEdgeCount = static_cast<int>(sizeof kEdgeValues / sizeof kEdgeValues[0]);

// An operand as formula text: a literal (known while translating) or a cell that holds the
// value (known only when the code runs), so that both kinds of code are checked.
inline std::string operand(int index, bool literal) {
    if (!literal) return "get(" + std::to_string(index) + ")";
    const int32_t v = kEdgeValues[index];
    if (v == INT_MIN) return "(-2147483647 - 1)";
    if (v < 0) return "(-" + std::to_string(-static_cast<int64_t>(v)) + ")";
    return std::to_string(v);
}

inline bool isInternal(const char* name) {
    for (const char* internal : {"prolog", "epilog", "number", "error", "negate"}) {
        if (std::strcmp(name, internal) == 0) return true;
    }
    return false;
}

struct Vocabulary {
    std::vector<std::string> variables;
    std::vector<std::pair<std::string, int>> functions;
    std::vector<std::string> binary;

    Vocabulary() {
        for (const OpEntry& entry : kOpTable) {
            const char* name = entry.name;
            if (name[0] == '\0') break;
            if (isInternal(name) || std::strcmp(name, ",") == 0 || std::strcmp(name, "?") == 0 ||
                std::strcmp(name, "!") == 0 || std::strcmp(name, "~") == 0) {
                continue;
            }
            if (entry.argCount > 0) {
                functions.emplace_back(name, entry.argCount);
            } else if (std::isalpha(static_cast<unsigned char>(name[0]))) {
                variables.emplace_back(name);
            } else {
                binary.emplace_back(name);
            }
        }
    }
};

inline std::string randomFormula(std::mt19937& random, const Vocabulary& v, int depth) {
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    if (depth == 0 || pick(10) < 3) {
        switch (pick(4)) {
            case 0:
                return operand(static_cast<int>(pick(kEdgeCount)), true);
            case 1:
                return std::to_string(pick(300));
            default:
                return v.variables[pick(v.variables.size())];
        }
    }
    const auto sub = [&] { return randomFormula(random, v, depth - 1); };
    switch (pick(8)) {
        case 0:
        case 1:
        case 2: {
            const auto& [name, args] = v.functions[pick(v.functions.size())];
            std::string text = name + "(";
            for (int k = 0; k < args; ++k) text += (k > 0 ? ", " : "") + sub();
            return text + ")";
        }
        case 3:
        case 4:
        case 5:
            return "(" + sub() + " " + v.binary[pick(v.binary.size())] + " " + sub() + ")";
        case 6: {
            static const char* const kPrefix[] = {"-", "!", "~"};
            return kPrefix[pick(3)] + ("(" + sub() + ")");
        }
        default:
            return "(" + sub() + " ? " + sub() + " : " + sub() + ")";
    }
}

inline bool compiles(const std::string& text) {
    ChannelProgram program{};
    int32_t start = 0, end = static_cast<int32_t>(text.size()), capacity = kProgramCapacity;
    return compileChannel(text.c_str(), &start, &end, program.code, &capacity) == 0;
}
