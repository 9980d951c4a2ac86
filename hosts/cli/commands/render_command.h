// `tinctor render [INPUT] -o OUTPUT`: the input (a file, raw BGRA or the test pattern) through
// the module into the output, frame by frame on several cores.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "hosts/cli/formulas/formula_options.h"
#include "hosts/common/module_loader.h"
#include "hosts/common/status.h"

struct RenderOptions {
    std::string input;
    std::string output;
    std::string inputFormat;
    std::string format;
    std::string codec;
    std::string start;
    std::string duration;
    std::string chunk;      // K/N
    std::string numbering;  // cut or clip; empty: cut, or clip with --chunk
    std::string loglevel = "quiet";
    int crf = -1;
    int quality = -1;
    bool noAudio = false;
    bool noOverwrite = false;
    bool overwrite = false;  // -y: what happens anyway
    std::string size;
    std::string rate;
    int64_t length = 50;
    int64_t frame = 0;
    int64_t total = 1;
    int jobs = 0;
    bool quiet = false;
    bool force = false;
    bool strict = false;
    bool autorotate = false;
    bool noAutorotate = false;
    FormulaOptions formulas;
    CLI::Option* sizeGiven = nullptr;
    CLI::Option* lengthGiven = nullptr;
    CLI::Option* frameGiven = nullptr;
    CLI::Option* totalGiven = nullptr;
};

CLI::App* addRenderCommand(CLI::App* app, RenderOptions* options);

// Exit status: 0 rendered, 1 a user error or a formula that does not compile (diagnostics on
// standard error) or a failure on the way (its message in *status).
int runRenderCommand(const Module& module, const RenderOptions& options, Status* status);
