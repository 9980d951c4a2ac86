// Shared pieces of the tests of translated code: hand-assembled programs, a host whose state is
// ready to compile and render, and a scope in which the renderer interprets.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/operations.h"
#include "compiler/channel.h"
#include "engine/entry.h"
#include "engine/render.h"
#include "ops/trig_tables.h"
#include "tests/support/host_fixture.h"
#include "tests/support/random_formula.h"

// Programs written template by template, as the emitter writes them.
struct ProgramAssembler {
    ChannelProgram program{};
    int at = 0;

    ProgramAssembler& op(Op o) {
        const int length = kTemplateLength[static_cast<int>(o)];
        for (int i = 0; i < length && at < kProgramCapacity; ++i) {
            program.code[at++] = templateOf(o)[i];
        }
        return *this;
    }
    ProgramAssembler& repeat(Op o, int n) {
        for (int i = 0; i < n; ++i) op(o);
        return *this;
    }
};

// Creates the host's state with the trigonometry tables loaded.
inline FilterState* preparedState(TestHost& host) {
    xFilter(2, host.video);  // an unknown selector only creates the state
    FilterState* s = host.state();
    loadTrigTables(s);
    return s;
}

inline void setFormula(ParamBlock& params, int channel, const std::string& text) {
    std::memset(params.formula[channel], 0, kFormulaCapacity);
    std::strncpy(params.formula[channel], text.c_str(), kFormulaCapacity - 1);
}

// While it lives, the renderer interprets (TINCTOR_INTERPRET=1).
struct InterpretOnly {
#ifdef _WIN32
    InterpretOnly() {
        _putenv_s("TINCTOR_INTERPRET", "1");
    }
    ~InterpretOnly() {
        _putenv_s("TINCTOR_INTERPRET", "");
    }
#else
    InterpretOnly() {
        setenv("TINCTOR_INTERPRET", "1", 1);
    }
    ~InterpretOnly() {
        unsetenv("TINCTOR_INTERPRET");
    }
#endif
    InterpretOnly(const InterpretOnly&) = delete;
    InterpretOnly& operator=(const InterpretOnly&) = delete;
};

// One round of the comparison: a frame of a random shape and bounds, random bytes, sliders and
// formulas (sometimes in single-expression mode), rendered from the same prepared state once
// with native code and once interpreted.
struct RandomRound {
    bool rendered = false;
    bool samePixels = false;
    bool sameState = false;
    size_t stateDifference = 0;  // the first byte of the state that differs
    std::string description;     // the mode and the formulas, for a failure message
};

inline RandomRound renderRandomRound(std::mt19937& random, const Vocabulary& vocabulary) {
    struct Shape {
        int width, height, left, top;
    };
    static constexpr Shape kShapes[] = {
        {1, 1, 0, 0}, {2, 2, 0, 0},  {3, 3, 0, 0},   {1, 7, 0, 0},   {7, 1, 0, 0},
        {5, 4, 3, 2}, {17, 9, 0, 0}, {16, 12, 0, 0}, {33, 5, -4, 7}, {9, 11, 100, -3}};
    const Shape shape = kShapes[random() % (sizeof kShapes / sizeof kShapes[0])];
    TestHost host(shape.width, shape.height);
    for (uint8_t& byte : host.srcPixels) byte = static_cast<uint8_t>(random());
    HostPixMap* source = host.sourceMap();
    source->bounds = {shape.left, shape.top, shape.left + shape.width, shape.top + shape.height};
    host.destinationMap()->bounds = source->bounds;
    FilterState* s = preparedState(host);
    ParamBlock& params = s->params;
    const bool single = random() % 4 == 0;
    params.singleExpression = single ? 1 : 0;
    for (int i = 0; i < 8; ++i) params.sliderValue[i] = static_cast<int32_t>(random() % 256);
    RandomRound round;
    round.description = single ? " (single expression)" : "";
    for (int c = 0; c < 4; ++c) {
        // A sequence is written only at the top of a formula. Formulas beyond the budget are
        // drawn again: the error program is tested elsewhere.
        std::string text;
        do {
            text = randomFormula(random, vocabulary, 1 + static_cast<int>(random() % 4));
            if (random() % 5 == 0) text = randomFormula(random, vocabulary, 2) + ", " + text;
        } while (text.size() >= kFormulaCapacity || !compiles(text));
        setFormula(params, c, text);
        round.description += "\n  " + text;
    }
    compileAll(s, &params);
    host.record()->part = static_cast<int32_t>(random() % 40000);
    prepareFrame(host.record(), s, &params);
    const auto bytes = [](const FilterState* state) {
        const auto* p = reinterpret_cast<const uint8_t*>(state);
        return std::vector<uint8_t>(p, p + sizeof(FilterState));
    };
    const std::vector<uint8_t> before = bytes(s);
    bool rendered = renderFrame(host.record(), s, &params);
    const std::vector<uint8_t> nativeDst = host.dstPixels;
    const std::vector<uint8_t> nativeState = bytes(s);
    std::memcpy(static_cast<void*>(s), before.data(), sizeof(FilterState));
    std::fill(host.dstPixels.begin(), host.dstPixels.end(), uint8_t{0});
    {
        const InterpretOnly interpret;
        rendered = renderFrame(host.record(), s, &params) && rendered;
    }
    round.rendered = rendered;
    round.samePixels = nativeDst == host.dstPixels;
    const std::vector<uint8_t> interpretedState = bytes(s);
    round.sameState = nativeState == interpretedState;
    while (!round.sameState &&
           nativeState[round.stateDifference] == interpretedState[round.stateDifference]) {
        ++round.stateDifference;
    }
    return round;
}
