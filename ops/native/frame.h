// The native frame of translated code and the fields of the state that it reads, as offsets.
#pragma once

#include <cstddef>

#include "base/filter_state.h"
#include "ops/machine.h"
#include "ops/native/form.h"

namespace x86 {

// ---- The frame, as offsets from the stack pointer; the saved registers lie above it.
constexpr int kArgsOffset = 0;         // up to 10 helper arguments
constexpr int kScratchOffset = 40;     // 32-bit: a value that a row holds for want of a register
constexpr int kWindowSumsOffset = 48;  // a pixel's 3 x 3 sums of all four channels
constexpr int kCountOffset = 64;       // pixels left in the row; x86-64: the end of the source row
static_assert(
    kArgsOffset + 4 * 10 <= kScratchOffset && kScratchOffset + 4 <= kWindowSumsOffset &&
        kWindowSumsOffset + 16 <= kCountOffset,
    "the scratch value and the window sums lie between the helper arguments and the count");
constexpr int kStepOffset = 72;    // destination step
constexpr int kPolarMOffset = 80;  // `m` of the current pixel
constexpr int kWindowOffset = 88;  // first byte of the current pixel's 3 x 3 window
constexpr int kSlotOffset = 96;    // stack values that have no register
constexpr int kMemorySlots = kStackCapacity + 1 - kRegisterSlots;
// Values that a pixel's programs compute more than once, kept from their first computation.
constexpr int kHomes = 160;
constexpr int kHomeOffset = kSlotOffset + 4 * kMemorySlots;
// Sized so that the saved registers, the return address and the frame keep calls aligned to 16.
constexpr int kEntryBytes = (kSavedRegisters + 1) * kPointerSize;
constexpr int kFrameSize = (kHomeOffset + 4 * kHomes + kEntryBytes + 15) / 16 * 16 - kEntryBytes;
static_assert(kFrameSize >= kHomeOffset + 4 * kHomes, "the homes lie inside the frame");
static_assert((kFrameSize + kEntryBytes) % 16 == 0, "calls need a 16-byte aligned stack");
static_assert(kFrameSize < 4096, "the frame stays within one page: no stack probes needed");

constexpr int at(size_t offset) {
    return static_cast<int>(offset);
}
constexpr int kColumn = at(offsetof(FilterState, column));
constexpr int kRow = at(offsetof(FilterState, row));
constexpr int kChannel = at(offsetof(FilterState, channel));
constexpr int kFrame = at(offsetof(FilterState, frame));
constexpr int kCtl = at(offsetof(FilterState, ctl));
constexpr int kCells = at(offsetof(FilterState, cells));
constexpr int kSine = at(offsetof(FilterState, sineTable));
constexpr int kSrcPixel = at(offsetof(FilterState, srcPixel));
constexpr int kSrcBase = at(offsetof(FilterState, srcBase));
constexpr int kSrcRowBytes = at(offsetof(FilterState, srcRowBytes));
constexpr int kVector = at(offsetof(FilterState, vectorTable));

}  // namespace x86
