// Shared pieces of the tests of translated code: hand-assembled programs, a host whose state is
// ready to compile and render, and a scope in which the renderer interprets.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/operations.h"
#include "compiler/channel.h"
#include "engine/entry.h"
#include "engine/render.h"
#include "ops/trig_tables.h"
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

inline void setFormula(ParamBlock& params, int channel, const std::string& text) {
    std::memset(params.formula[channel], 0, kFormulaCapacity);
    std::strncpy(params.formula[channel], text.c_str(), kFormulaCapacity - 1);
}

// While it lives, the renderer interprets (TINCTOR_INTERPRET=1).
struct InterpretOnly {
    InterpretOnly() { setenv("TINCTOR_INTERPRET", "1", 1); }
    ~InterpretOnly() { unsetenv("TINCTOR_INTERPRET"); }
    InterpretOnly(const InterpretOnly&) = delete;
    InterpretOnly& operator=(const InterpretOnly&) = delete;
};
