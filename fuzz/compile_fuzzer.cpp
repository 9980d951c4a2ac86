// Formula text of any bytes through compileChannel, with capacities down to nothing, and then
// compiled as the four formulas of a parameter block and rendered on a small frame.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "compiler/channel.h"
#include "fuzz/fuzz_frame.h"
#include "tests/support/formula_fixture.h"

// Bytes: the capacity (below 80: that many bytes; else a channel's 2048), the frame's
// configuration, then the text; NUL bytes divide the text into the block's four formulas.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHead = 1 + FuzzFrame::kConfigBytes;
    if (size < kHead || size - kHead > 1 << 20) return 0;
    const char* text = reinterpret_cast<const char*>(data + kHead);
    const auto length = static_cast<int32_t>(size - kHead);

    const int32_t capacity = data[0] < 80 ? data[0] : kProgramCapacity;
    // Storage of exactly the capacity: a write past it is a sanitizer report.
    const auto code = std::make_unique<uint8_t[]>(static_cast<size_t>(capacity > 0 ? capacity : 1));
    int32_t start = 0;
    int32_t end = length;
    int32_t written = capacity;
    CompileReason reason = CompileReason::None;
    const int32_t failed = compileChannel(text, &start, &end, code.get(), &written, &reason);
    fuzzCheck(failed == 0 || failed == 1);
    fuzzCheck(0 <= start && start <= end && end <= length);
    fuzzCheck(0 <= written && written <= std::max(capacity - 1, 0));
    fuzzCheck((failed == 0) == (reason == CompileReason::None));

    FuzzFrame frame(
        std::span<const uint8_t, FuzzFrame::kConfigBytes>(data + 1, FuzzFrame::kConfigBytes));
    ParamBlock& params = frame.state()->params;
    const char* piece = text;
    for (int i = 0; i < 4; ++i) {
        const char* limit = text + length;
        size_t n = 0;
        while (piece + n < limit && piece[n] != '\0' && n < kFormulaCapacity - 1) ++n;
        setFormula(params, i, std::string_view(piece, n));
        while (piece + n < limit && piece[n] != '\0') ++n;
        piece = piece + n < limit ? piece + n + 1 : limit;
    }
    compileAll(frame.state(), &params);
    for (int i = 0; i < 4; ++i) {
        const CompileStatus& status = frame.state()->status;
        fuzzCheck(status.codeLength[i] >= 0 && status.codeLength[i] < kProgramCapacity);
    }
    frame.fillSource({data + 1, FuzzFrame::kConfigBytes});
    frame.render();
    return 0;
}
