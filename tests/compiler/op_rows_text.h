// The operation table and its template block as text, one line per row: what the golden file
// golden/op_rows.txt holds and the test compares with the live table. The table and the block are
// part of the module's format, so every byte of both shows.
#pragma once

#include <cstdio>
#include <string>

#include "compiler/op_table.h"

namespace compiler_test {

// Template bytes in hex; a run of three or more equal bytes as "00*201".
inline std::string templateBytesText(const uint8_t* bytes, int32_t length) {
    std::string out;
    char hex[16];
    for (int32_t at = 0; at < length;) {
        int32_t run = 1;
        while (at + run < length && bytes[at + run] == bytes[at]) ++run;
        if (!out.empty()) out += ' ';
        if (run >= 3) {
            std::snprintf(hex, sizeof hex, "%02x*%d", bytes[at], static_cast<int>(run));
        } else {
            std::snprintf(hex, sizeof hex, "%02x", bytes[at]);
            run = 1;
        }
        out += hex;
        at += run;
    }
    return out;
}

inline std::string opRowsText() {
    std::string out =
        "# The operation table as the module holds it: one line per row in table order, then\n"
        "# the empty row that ends it. Columns: name, kind, arguments, template offset, template\n"
        "# length (the row's cost), template bytes in hex (\"00*9\" is nine zero bytes).\n"
        "# Written by: cmake --build build/native --target update_op_rows_golden\n";
    char line[128];
    std::snprintf(line, sizeof line, "# %d rows, template block of %d bytes\n", kOpRowCount,
                  kTemplateBlockSize);
    out += line;
    for (int i = 0; i < kOpRowCount; ++i) {
        const OpEntry& row = kOpTable[i];
        std::snprintf(line, sizeof line, "%-7s %-8s %2d %5d %4d  ", row.name,
                      opKindName(operationOf(opOfRow(row)).kind), row.argCount, row.templateOffset,
                      static_cast<int>(row.templateLength));
        out += line;
        out += templateBytesText(kTemplateBlock.data() + row.templateOffset, row.templateLength);
        out += '\n';
    }
    const OpEntry& end = kOpTable[kOpRowCount];
    std::snprintf(line, sizeof line, "%-7s %-8s %2d %5d %4d\n", "(end)", "-", end.argCount,
                  end.templateOffset, static_cast<int>(end.templateLength));
    out += line;
    return out;
}

}  // namespace compiler_test
