// `tinctor check`: compiles the formulas with the module's compiler and shows where each
// failed channel stopped, for people (a caret under the span) or programs (--json).
#pragma once

#include <CLI/CLI.hpp>

#include "hosts/cli/formulas/formula_options.h"
#include "hosts/common/module_loader.h"
#include "hosts/common/status.h"

struct CheckOptions {
    FormulaOptions formulas;
    bool json = false;
};

CLI::App* addCheckCommand(CLI::App* app, CheckOptions* options);

// Exit status: 0 when every channel that runs compiles, 1 otherwise or on a user error.
int runCheckCommand(const Module& module, const CheckOptions& options, Status* status);
