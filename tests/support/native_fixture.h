// Shared pieces of the tests of translated code: hand-assembled programs, a host whose state is
// ready to compile and render, a scope in which the renderer interprets, and the comparison of a
// frame rendered both ways.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/operations.h"
#include "compiler/channel.h"
#include "engine/entry.h"
#include "engine/render.h"
#include "ops/trig_tables.h"
#include "tests/support/formula_fixture.h"
#include "tests/support/host_fixture.h"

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

// Renders the host's prepared frame with native code, then again from the same state, into a
// cleared destination, interpreted; the destinations and every byte of the states must agree.
// The state is left as the interpreter left it.
inline testing::AssertionResult rendersAsInterpreted(TestHost& host) {
    FilterState* s = host.state();
    const auto bytes = [](const FilterState* state) {
        const auto* p = reinterpret_cast<const uint8_t*>(state);
        return std::vector<uint8_t>(p, p + sizeof(FilterState));
    };
    const std::vector<uint8_t> before = bytes(s);
    std::fill(host.dstPixels.begin(), host.dstPixels.end(), uint8_t{0});
    const bool renderedNatively = renderFrame(host.record(), s, &s->params);
    const std::vector<uint8_t> nativeDst = host.dstPixels;
    const std::vector<uint8_t> nativeState = bytes(s);
    std::memcpy(static_cast<void*>(s), before.data(), sizeof(FilterState));
    std::fill(host.dstPixels.begin(), host.dstPixels.end(), uint8_t{0});
    bool interpreted;
    {
        const InterpretOnly interpret;
        interpreted = renderFrame(host.record(), s, &s->params);
    }
    const std::vector<uint8_t> interpretedState = bytes(s);
    const auto differs =
        std::mismatch(nativeState.begin(), nativeState.end(), interpretedState.begin());
    if (renderedNatively && interpreted && nativeDst == host.dstPixels &&
        differs.first == nativeState.end()) {
        return testing::AssertionSuccess();
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    if (!renderedNatively) failure << "the render with native code failed; ";
    if (!interpreted) failure << "the interpreted render failed; ";
    if (nativeDst != host.dstPixels) failure << "the pixels differ; ";
    if (differs.first != nativeState.end()) {
        failure << "the state differs after the frame, from byte "
                << differs.first - nativeState.begin();
    }
    return failure;
}
