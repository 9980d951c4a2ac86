/*
 * Runs a program with --help for itself and for each command found below it, and turns every
 * printed text into a HelpPage. readHelpPages drives the work: it builds a quoted shell command,
 * captures the output through a pipe, parses it and queues the subcommands the parsed page names.
 * The parser goes by layout alone: a line's first column tells headings from rows, and a fixed
 * column splits names from text. Parents therefore come before their children in the result, and
 * the program's own page is first.
 */
#include "tools/manual/help_page.h"

#include <sys/wait.h>

#include <cstdio>

namespace {

constexpr size_t kNameColumn = 30;  // CLI11's two spaces of indent and 28 of names

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// A newline at the very end adds no empty line, but blank lines inside the text are kept:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// "names value" of a row's first column.
HelpRow rowOf(const std::string& column) {
    // The first space ends the names, and the value keeps any later spaces: "  -o,--output FILE"
    // gives "-o,--output" and "FILE". Without a space the whole text is the name and the value
    // stays empty.
    HelpRow row;
    const std::string text = trimmed(column);
    const size_t space = text.find(' ');
    row.names = text.substr(0, space);
    if (space != std::string::npos) row.value = trimmed(text.substr(space));
    return row;
}

// A word for the shell between single quotes.
std::string quoted(const std::string& word) {
    // A quote cannot be escaped inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool runProgram(const std::string& command, std::string* out) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out->append(buffer, n);
    // The pipe has been read to its end by now, so the child cannot block on a full pipe while
    // pclose waits for it. A child ended by a signal counts as failed, like a nonzero exit status.
    const int status = pclose(pipe);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

HelpPage parseHelpPage(const std::string& command, const std::string& text) {
    HelpPage page;
    page.command = command;
    // Points into page.sections, whose push_back may move the elements, so it is set again after
    // each new section. It is null until the first heading.
    HelpSection* section = nullptr;
    for (const std::string& line : linesOf(text)) {
        if (line.rfind("Usage: ", 0) == 0) {
            page.usage = line.substr(7);
        } else if (trimmed(line).empty()) {
            // Blank lines have to be gone before the next tests, which read line[0] and
            // line.back().
            continue;
        } else if (line[0] != ' ' && line.back() == ':') {
            page.sections.push_back({line.substr(0, line.size() - 1), {}});
            section = &page.sections.back();
        } else if (line[0] != ' ') {
            page.description += (page.description.empty() ? "" : " ") + line;
        } else if (section != nullptr && line.size() > kNameColumn &&
                   line.find_first_not_of(' ') >= kNameColumn && !section->rows.empty()) {
            // Text that starts at column 30 or later has no name of its own, so it belongs to the
            // row before.
            section->rows.back().text = trimmed(line);  // after a name too long for its column
        } else if (section != nullptr) {
            HelpRow row = rowOf(line.substr(0, kNameColumn));
            // A space in the last name column (index 29) shows that the names ended in time and
            // the text starts at index 30. Otherwise the names run past the column, so the whole
            // line is read as names and value, and the text is left for the following line.
            if (line.size() > kNameColumn && line[kNameColumn - 1] == ' ') {
                row.text = trimmed(line.substr(kNameColumn));
            } else {
                row = rowOf(line);
            }
            section->rows.push_back(row);
        }
    }
    return page;
}

std::vector<std::string> subcommandsOf(const HelpPage& page) {
    std::vector<std::string> names;
    for (const HelpSection& section : page.sections) {
        if (section.title != "Subcommands") continue;
        for (const HelpRow& row : section.rows) names.push_back(row.names);
    }
    return names;
}

bool readHelpPages(const std::string& program, std::vector<HelpPage>* pages, std::string* error) {
    // Commands still to be read, next one first; "" is the program itself.
    std::vector<std::string> pending = {""};
    while (!pending.empty()) {
        const std::string command = pending.front();
        pending.erase(pending.begin());
        std::string words = quoted(program);
        size_t start = 0;
        // Each word is quoted by itself, so "settings save" reaches the program as two arguments,
        // while a program path with spaces stays one.
        while (start < command.size()) {
            size_t end = command.find(' ', start);
            if (end == std::string::npos) end = command.size();
            words += " " + quoted(command.substr(start, end - start));
            start = end + 1;
        }
        std::string text;
        if (!runProgram(words + " --help", &text) || text.empty()) {
            *error = "cannot read the help of '" + words + "'";
            return false;
        }
        pages->push_back(parseHelpPage(command, text));
        std::vector<std::string> below;
        for (const std::string& name : subcommandsOf(pages->back())) {
            below.push_back(command.empty() ? name : command + " " + name);
        }
        // Children go in front of the commands already waiting, in the order shown. With "render"
        // and "settings" pending, reading "settings" puts "settings save" ahead of whatever
        // follows "settings", which makes the walk depth first.
        pending.insert(pending.begin(), below.begin(), below.end());
    }
    return true;
}

std::vector<std::string> optionNames(const HelpRow& row) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= row.names.size()) {
        size_t end = row.names.find(',', start);
        if (end == std::string::npos) end = row.names.size();
        // Empty pieces between commas are skipped, so an empty name column gives an empty list.
        if (end > start) names.push_back(row.names.substr(start, end - start));
        start = end + 1;
    }
    return names;
}
