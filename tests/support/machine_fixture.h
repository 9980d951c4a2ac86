// Formulas compiled with the real compiler and run on a filter state that holds a small source
// frame (16 x 12, bounds from 0) with the module's trigonometry tables loaded.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/filter_state.h"
#include "compiler/channel.h"
#include "engine/render.h"
#include "ops/trig_tables.h"

inline ChannelProgram compileFormula(const char* text) {
    ChannelProgram program{};
    int32_t start = 0;
    int32_t end = static_cast<int32_t>(std::strlen(text));
    int32_t capacity = kProgramCapacity;
    const int32_t failed = compileChannel(text, &start, &end, program.code, &capacity);
    EXPECT_EQ(failed, 0) << "\"" << text << "\" stopped at " << start << ".." << end;
    return program;
}

class MachineTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 16;
    static constexpr int kHeight = 12;

    MachineTest() : pixels(kWidth * kHeight * 4) {
        // Every byte distinct enough that a wrong channel or pixel shows.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 11);
        FilterState& s = *state;
        loadTrigTables(&s);
        s.left = 0;
        s.top = 0;
        s.right = kWidth;
        s.bottom = kHeight;
        s.channelMin = 0;
        s.channelMax = 4;
        s.srcRowBytes = kWidth * 4;
        s.srcBase = pixels.data();
        at(5, 3, 1);
    }

    // Makes column, memory row and channel current.
    void at(int32_t column, int32_t row, int32_t channel) {
        FilterState& s = *state;
        s.column = column;
        s.row = row;
        s.channel = channel;
        s.srcRow = pixels.data() + row * kWidth * 4;
        s.srcPixel = s.srcRow + column * 4;
    }

    int32_t eval(const char* text) {
        const ChannelProgram program = compileFormula(text);
        return callProgram(&program, state.get());
    }

    std::unique_ptr<FilterState> state = std::make_unique<FilterState>();
    std::vector<uint8_t> pixels;
};

// A formula and the value it must give.
struct FormulaCase {
    const char* text;
    int32_t expected;
};
