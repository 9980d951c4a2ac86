// `tinctor settings save FILE` and `tinctor settings show FILE`: settings files (.vxs) hold
// the eight sliders and the four formulas.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "hosts/cli/formulas/formula_options.h"
#include "hosts/common/module_loader.h"
#include "hosts/common/status.h"

struct SettingsOptions {
    std::string savePath;
    std::string showPath;
    FormulaOptions formulas;
    CLI::App* save = nullptr;
    CLI::App* show = nullptr;
};

CLI::App* addSettingsCommand(CLI::App* app, SettingsOptions* options);

int runSettingsCommand(const Module& module, const SettingsOptions& options, Status* status);
