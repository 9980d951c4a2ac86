// `tinctor join OUTPUT CHUNK...`: the chunks of `tinctor render --chunk K/N` put together into
// one file, with the source's sound and other streams, as a render of the whole clip writes it.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "hosts/common/status.h"

struct JoinOptions {
    std::string output;
    std::vector<std::string> chunks;
    std::string source;
    std::string format;
    bool noAudio = false;
    bool noOverwrite = false;
    bool quiet = false;
};

CLI::App* addJoinCommand(CLI::App* app, JoinOptions* options);

// Exit status: 0 joined, 1 refused or failed (the reason in *status); nothing is written then.
int runJoinCommand(const JoinOptions& options, Status* status);
