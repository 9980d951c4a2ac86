// `tinctor help language` and `tinctor help NAME`: the formula language for its users, written
// from the operation table (every name with its arguments and meaning) and the parser's
// precedence levels, so the help and docs/language.md cannot drift from the compiler.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "hosts/common/status.h"

struct HelpOptions {
    std::string topic;  // "language", a name of the language, or empty
};

CLI::App* addHelpCommand(CLI::App* app, HelpOptions* options);

int runHelpCommand(const CLI::App& app, const HelpOptions& options, Status* status);

// The whole reference, in Markdown: what docs/language.md holds.
void printLanguage(std::FILE* out);

// What one name (a variable, a function or an operator) means; false when no row has it.
bool printName(std::FILE* out, const std::string& name);

// Every name a formula may use (internal rows left out), in table order.
std::vector<std::string> languageNames();

// A function's expected arguments as "min takes 2 arguments (a, b)"; empty for other names.
std::string describeArguments(const std::string& name);
