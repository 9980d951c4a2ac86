// Sets up a filter state for one benchmark workload: the state created without setup, the
// trigonometry tables loaded, the source filled with fixed noise, the formulas compiled.
#pragma once

#include <cstring>
#include <random>

#include "benchmarks/workloads.h"
#include "compiler/channel.h"
#include "engine/entry.h"
#include "ops/trig_tables.h"
#include "tests/support/formula_fixture.h"
#include "tests/support/host_fixture.h"

inline void prepareWorkload(TestHost& host, const BenchWorkload& w) {
    std::mt19937 random(1080);
    for (uint8_t& byte : host.srcPixels) byte = static_cast<uint8_t>(random());
    xFilter(kSelectorCreateState, host.video);
    FilterState* state = host.state();
    loadTrigTables(state);
    ParamBlock& params = state->params;
    for (int i = 0; i < 4; ++i) setFormula(params, i, w.formulas[i]);
    params.singleExpression = w.single ? 1 : 0;
    compileAll(state, &params);
}
