// The raw values of `rnd` in bulk: a frame's draws as one sequence, produced block by block
// ahead of the pixels that take them, and a jump to any later place in it. The generator's step
// is x[k] = x[k - 55] - x[k - 24], so 24 values at a time come from earlier ones alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/filter_state.h"

constexpr int kRandomHistory = 55;  // the values a step reads back to: the generator's table

class RandomStream {
  public:
    // Starts at the state's next draw. False, and nothing started, when the state's indexes do not
    // run 31 apart as drawing keeps them (only a damaged state has such); one-by-one drawing is
    // then the only way to follow it.
    bool startAt(const FilterState& s);

    // The next n raw values, in the order drawRandom would give them, valid until the next call.
    // Another `padding` values can be read after them (what they hold is not said).
    const int32_t* next(size_t n, size_t padding = 0);
    // Passes over n values, in time independent of n for large n.
    void skip(uint64_t n);
    // Draws taken since startAt.
    uint64_t taken() const { return taken_; }

    // Writes the generator's table and indexes as drawing one by one from startAt would have left
    // them after taken() draws (the state is left alone when none were taken).
    void storeInto(FilterState& s) const;

  private:
    int32_t startIndex_ = 1;  // table entry of the first draw after startAt, 1..55
    uint64_t taken_ = 0;
    // The last kRandomHistory values (the oldest first), then the values handed out by next().
    std::vector<int32_t> values_ = std::vector<int32_t>(kRandomHistory);
    size_t handedOut_ = 0;  // values after the history that the last next() gave
};
