// `tinctor edit [INPUT]`: the editor over any input that render decodes (or the test pattern),
// in a window of the editor plug-in, which alone needs Qt. OK prints the parameters as a
// `tinctor render` command line, and with -o renders the input with them first.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "hosts/cli/formulas/formula_options.h"
#include "hosts/common/module_loader.h"
#include "hosts/common/status.h"

struct EditOptions {
    std::string input;
    std::string output;
    std::string windowsModule;
    int64_t frame = 0;
    FormulaOptions formulas;
};

CLI::App* addEditCommand(CLI::App* app, EditOptions* options);

// Exit status: 0 after OK, 1 after Cancel or a failure (the reason in *status), 2 when no window
// can be opened.
int runEditCommand(const Module& module, const EditOptions& options, Status* status);
