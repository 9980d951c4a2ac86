// `tinctor info FILE [--json]`: what a module file or a settings file holds: its kind and mode,
// the texts and names of a custom filter, the controls it offers, sliders and formulas.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "hosts/common/status.h"

struct InfoOptions {
    std::string path;
    bool json = false;
};

CLI::App* addInfoCommand(CLI::App* app, InfoOptions* options);

int runInfoCommand(const InfoOptions& options, Status* status);
