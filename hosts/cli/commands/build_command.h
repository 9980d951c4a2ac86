// `tinctor build SOURCE.mtx`: writes a custom filter module for Windows from the Windows module
// file, as the editor's Build does: title, author, module name, the maps and sliders it offers
// with their names, and the sliders and formulas it computes with.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "hosts/cli/formulas/formula_options.h"
#include "hosts/common/module_loader.h"
#include "hosts/common/status.h"

struct BuildOptions {
    std::string source;
    std::string output;  // empty: NAME.mtx beside the source
    std::string name;
    std::string title;
    std::string author;
    std::vector<std::string> maps;     // I or I=LABEL
    std::vector<std::string> sliders;  // J or J=LABEL
    bool replace = false;
    bool force = false;
    FormulaOptions formulas;
    CLI::Option* nameGiven = nullptr;
    CLI::Option* titleGiven = nullptr;
    CLI::Option* authorGiven = nullptr;
};

CLI::App* addBuildCommand(CLI::App* app, BuildOptions* options);

// Exit status: 0 built, 1 otherwise (the reason in *status, compiler diagnostics on stderr).
int runBuildCommand(const Module& module, const BuildOptions& options, Status* status);
