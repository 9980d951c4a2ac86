// The help that tinctor prints, read back as records: what a command is for, its usage line and
// its sections of options, positionals and subcommands, as CLI11 lays them out. The manual page
// and the shell completion are written from these, so they say what the program says.
#pragma once

#include <string>
#include <vector>

struct HelpRow {
    std::string names;  // "-o,--output", "--json", "INPUT", or a subcommand's name
    std::string value;  // what an option takes ("FILE", "N=V"), or a positional's type and flags
    std::string text;
};

struct HelpSection {
    std::string title;  // "Options", "Positionals", "Subcommands", or a group such as "Formulas"
    std::vector<HelpRow> rows;
};

struct HelpPage {
    std::string command;  // "" for the program, "render", "settings save"
    std::string description;
    std::string usage;  // after "Usage: "
    std::vector<HelpSection> sections;
};

// Reads one help text. Rows whose names fill the name column continue on the next line, as
// CLI11 writes them.
HelpPage parseHelpPage(const std::string& command, const std::string& text);

// The names of a page's subcommands, in the order shown.
std::vector<std::string> subcommandsOf(const HelpPage& page);

// Runs `program [command...] --help` for the program and every command below it, depth first.
// False, with the reason in *error, when the program cannot be run or says nothing.
bool readHelpPages(const std::string& program, std::vector<HelpPage>* pages, std::string* error);

// The option names of a row, split at the commas: {"-o", "--output"}.
std::vector<std::string> optionNames(const HelpRow& row);
