// A filter instance in a test host with the module's default parameters, and the sessions of
// an editor or slider dialog and a build dialog over it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/filter_state.h"
#include "params/param_block.h"
#include "resources/h/resource.h"
#include "tests/support/formula_fixture.h"
#include "tests/support/host_fixture.h"
#include "tests/ui/memory_port.h"
#include "ui/build_dialog.h"
#include "ui/editor_dialog.h"

struct DialogInstance {
    TestHost host;
    DialogBinding binding{};
    EditorSession editor{};  // a run of the editor or slider dialog over the binding
    BuildSession build{};    // a run of the build dialog over it

    explicit DialogInstance(int width = 80, int height = 60) : host(width, height) {
        HostHandle state = MtNewHandle(sizeof(FilterState));
        std::memset(*state, 0, sizeof(FilterState));
        host.record()->specsHandle = state;
        host.record()->total = 80;
        params() = makeDefaultParams();
        binding = {0, host.record(), host.state(), &host.state()->params};
        editor = makeEditorSession(binding);
        build = makeBuildSession(binding);
    }
    FilterState& state() { return *host.state(); }
    ParamBlock& params() { return host.state()->params; }
};

inline void setField(char (&field)[kTextCapacity], const std::string& text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}
