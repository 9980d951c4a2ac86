// Test helpers: walk the operations, compile a formula, and read a program back as its row
// sequence. Programs are decoded with kTemplateLength alone (one operation byte per template) and
// named by the first row of the operation table that uses each template, so rows that share a
// template read alike.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/operations.h"
#include "compiler/channel.h"
#include "compiler/op_table.h"

namespace compiler_test {

// The operations in opcode order, None left out. The tests walk the live rows; what the rows are
// is held by the golden file (golden/op_rows.txt).
inline std::span<const Operation> operations() {
    return std::span<const Operation>(kOperations).subspan(1);
}

// The names of an operation ("sqr sqrt" gives sqr and sqrt).
inline std::vector<std::string> namesOf(const Operation& op) {
    std::istringstream words(op.names);
    std::vector<std::string> names;
    for (std::string word; words >> word;) names.push_back(word);
    return names;
}

// The row called `name`, or nullptr.
inline const OpEntry* findRow(const char* name) {
    const int row = rowIndex(kOpTable, name);
    return row < 0 ? nullptr : &kOpTable[static_cast<std::size_t>(row)];
}

// The name of the first row that uses the template of operation byte `op`.
inline std::string templateName(int op) {
    for (const OpEntry& row : kOpTable) {
        if (row.name[0] == '\0') break;
        if (row.templateOffset == kTemplateOffset[op]) return row.name;
    }
    return "?";
}

// "prolog x number:2 * epilog": each template by name, a literal with its value. Bytes that are
// not a whole template of the block show as <bad@position>, an unfinished one as <truncated>.
inline std::string decodeProgram(const uint8_t* code, int32_t length) {
    std::string out;
    int32_t at = 0;
    while (at < length) {
        if (!out.empty()) out += ' ';
        const int op = code[at];
        if (op <= 0 || op >= kOpCount) return out + "<bad@" + std::to_string(at) + ">";
        const int32_t size = kTemplateLength[op];
        if (at + size > length) return out + "<truncated>";
        if (std::memcmp(code + at, templateOf(static_cast<Op>(op)), size) != 0) {
            return out + "<bad@" + std::to_string(at) + ">";
        }
        out += templateName(op);
        at += size;
        if (static_cast<Op>(op) == Op::Number) {
            if (at + 4 > length) return out + "<truncated>";
            const uint32_t bits = code[at] | code[at + 1] << 8 | code[at + 2] << 16 |
                                  static_cast<uint32_t>(code[at + 3]) << 24;
            out += ':' + std::to_string(static_cast<int32_t>(bits));
            at += 4;
        }
    }
    return out;
}

// An expected row sequence written with any of the names of each row, in the form that
// decodeProgram gives ("prolog r epilog" reads "prolog r0 epilog").
inline std::string canonicalRows(const std::string& rows) {
    std::istringstream words(rows);
    std::string word;
    std::string out;
    while (words >> word) {
        if (!out.empty()) out += ' ';
        const std::size_t colon = word.find(':', 1);  // the row ":" has no value
        const std::string name = colon == std::string::npos ? word : word.substr(0, colon);
        const OpEntry* row = findRow(name.c_str());
        if (row == nullptr) {
            out += "<no row " + name + ">";
            continue;
        }
        out += templateName(kTemplateBlock[row->templateOffset]);
        if (colon != std::string::npos) out += word.substr(colon);
    }
    return out;
}

struct Compiled {
    int32_t failed;
    int32_t start;
    int32_t end;
    int32_t codeLength;
    CompileReason reason;
    std::vector<uint8_t> code;  // the whole storage, capacity bytes
    std::string rows() const { return decodeProgram(code.data(), codeLength); }
};

// compileChannel on the whole text into fresh storage filled with `fill`.
inline Compiled compile(const std::string& text, int32_t capacity = kProgramCapacity,
                        uint8_t fill = 0xEE) {
    Compiled out{};
    out.code.assign(static_cast<std::size_t>(capacity > 0 ? capacity : 1), fill);
    int32_t start = 0;
    int32_t end = static_cast<int32_t>(text.size());
    int32_t length = capacity;
    out.failed = compileChannel(text.data(), &start, &end, out.code.data(), &length, &out.reason);
    out.start = start;
    out.end = end;
    out.codeLength = length;
    return out;
}

// A sequence of variables, "x,x,...", whose rows cost exactly `cost` bytes (at least 11): x
// costs 3, xmin 4 and each comma 1.
inline std::string sequenceCosting(int cost) {
    const int count = (cost + 1) / 4;
    const int wider = (cost + 1) % 4;
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += i < wider ? "xmin" : "x";
    }
    return text;
}

}  // namespace compiler_test
