// The editor's parameters as a `tinctor render` command line: printed for the user after OK,
// and run in a child process for OK with -o, so that the frames it writes are those the
// command line gives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/common/status.h"
#include "params/param_block.h"

// The words after "tinctor": render, the input (none for the test pattern), -o and the output,
// and the formulas and sliders that differ from a render's defaults.
std::vector<std::string> renderWords(const std::string& input, const std::string& output,
                                     const ParamBlock& params);

// The words as one line a POSIX shell reads back into the same words.
std::string shellLine(const std::vector<std::string>& words);

enum class ChildOutcome { Done, Failed, Cancelled };

// Runs this program with `words` (after --module MODULE) on a terminal of its own, so that it
// draws its progress, which goes to progress(done, total). cancelled() is asked a few times a
// second; when it says so the child is stopped, and its output replaced whole or not at all
// stays as it was. *message gets the child's last words on failure.
ChildOutcome runRenderChild(const std::string& module, const std::vector<std::string>& words,
                            const std::function<void(int64_t, int64_t)>& progress,
                            const std::function<bool()>& cancelled, std::string* message);
