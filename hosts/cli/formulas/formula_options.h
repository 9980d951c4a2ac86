// The options every command shares that say what the filter computes: the four formulas or a
// single expression, the sliders, and a settings file underneath them all.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "hosts/common/module_loader.h"
#include "hosts/common/settings_status.h"
#include "hosts/common/status.h"
#include "params/param_block.h"

struct FormulaOptions {
    std::string formula[4];             // -b, -g, -r, -a
    std::string single;                 // -e
    std::string all;                    // --formula: the same text in every channel
    std::vector<std::string> controls;  // --ctl N=V
    std::string settings;
    std::string paramsFrom;  // a custom filter module
    CLI::Option* given[4] = {};
    CLI::Option* singleGiven = nullptr;
    CLI::Option* allGiven = nullptr;
};

void addFormulaOptions(CLI::App* command, FormulaOptions* options);

// The module's embedded parameters (or those of the module file of --params-from), then the
// settings file's sliders and formulas, then the options (--formula, then -b -g -r -a over
// it); channels not given keep what they had (by default "b", "g", "r", "a").
Status buildParams(const Module& module, const FormulaOptions& options, ParamBlock* params);

// The same over the parameters already in *params (for --params-from, those of its module).
Status applyFormulaOptions(const FormulaOptions& options, ParamBlock* params);
