/*
 * Builds a section 1 manual page as one string of roff source from the parsed help pages. The
 * first page supplies the name, description and general options, and each later page becomes a
 * subsection under COMMANDS. Rows go out as tagged paragraphs, a macro line followed by a tag line
 * and a text line, with the roff helpers escaping whatever came from the help. An option group
 * that repeats under several commands is written in full once and referred to afterwards. A fixed
 * block of closing sections ends the page.
 */
#include "tools/manual/man_page.h"

#include "tools/manual/roff.h"

namespace {

// What the help cannot say: where the files lie, what the environment changes, where to read on.
constexpr const char* kClosingSections = R"(.SH ENVIRONMENT
.TP
.B TINCTOR_MODULE
The module to load when \fB\-\-module\fR is not given.
.TP
.B TINCTOR_INTERPRET
When it is 1, the frames are rendered by the interpreter instead of machine code translated
from the formulas (the results are the same).
.SH FILES
The paths are those of the Debian package; an installation under another prefix has them there.
.TP
.I /usr/lib/tinctor/tinctor.so
The module, found from the folder of the command (\fI../lib/tinctor/\fR) unless a
\fItinctor.so\fR lies beside the command.
.TP
.I /usr/share/tinctor/tinctor.mtx
The Windows module, when the package carries it: \fBtinctor build\fR builds from it when
given no module, and writes the custom filter into the current folder.
.TP
.I /usr/lib/frei0r\-1/tinctor.so
The frei0r filter, with its module in \fItinctor\-module/\fR beside it: \fBffmpeg \-vf
frei0r=tinctor:...\fR and \fBmelt ... \-filter frei0r.tinctor\fR find it there.
.TP
.I /usr/share/doc/tinctor/
The language page with its pictures, and example settings files in \fIexamples/\fR.
.SH SEE ALSO
.BR tinctor\-language (7),
.BR ffmpeg (1),
.BR melt (1)
)";

// The tag of one row, already escaped. An option's names are bold and its value italic, so
// "-o,--output" with FILE becomes \fB\-o\fR, \fB\-\-output\fR \fIFILE\fR. A positional shows its
// name alone, in italics, and its value is left out.
std::string optionTag(const HelpRow& row, bool positional) {
    if (positional) return "\\fI" + roffLiteral(row.names) + "\\fR";
    std::string tag;
    for (const std::string& name : optionNames(row)) {
        tag += (tag.empty() ? "" : ", ") + roffCode(name);
    }
    if (!row.value.empty()) tag += " \\fI" + roffLiteral(row.value) + "\\fR";
    return tag;
}

// .TP takes the next input line as the tag and what follows as the indented text, so the three
// calls for a row must stay in this order. skipHelp drops only a row whose names are exactly
// "-h,--help".
void addRows(std::string* page, const HelpSection& section, bool skipHelp) {
    const bool positional = section.title == "Positionals";
    for (const HelpRow& row : section.rows) {
        if (skipHelp && row.names == "-h,--help") continue;
        addMacro(page, ".TP");
        addText(page,
                section.title == "Subcommands" ? roffCode(row.names) : optionTag(row, positional));
        addText(page, roffText(row.text));
    }
}

// Titles and rows must all match, in the same order. Comparing the row counts first keeps the
// index valid for both sections.
bool sameSection(const HelpSection& a, const HelpSection& b) {
    if (a.title != b.title || a.rows.size() != b.rows.size()) return false;
    for (size_t i = 0; i < a.rows.size(); ++i) {
        if (a.rows[i].names != b.rows[i].names || a.rows[i].value != b.rows[i].value ||
            a.rows[i].text != b.rows[i].text) {
            return false;
        }
    }
    return true;
}

// The name line: "tinctor \- what it is", from "Tinctor: what it is".
std::string nameLine(const HelpPage& top) {
    // Two characters are skipped past the colon's position, the colon and its space. A description
    // without ": " is used whole.
    const size_t colon = top.description.find(": ");
    const std::string what =
        colon == std::string::npos ? top.description : top.description.substr(colon + 2);
    return "tinctor \\- " + roffText(what);
}

// "tinctor render [OPTIONS] [INPUT]": the command in bold, the rest as it is.
void addSynopsis(std::string* page, const HelpPage& help) {
    const std::string command = help.command.empty() ? "tinctor" : "tinctor " + help.command;
    // When the usage line starts with the command, the rest keeps the space that followed it:
    // "tinctor render [OPTIONS]" leaves " [OPTIONS]". Any other usage line is put whole after the
    // command, with a space added.
    std::string rest =
        help.usage.rfind(command, 0) == 0 ? help.usage.substr(command.size()) : " " + help.usage;
    // Without the break, roff would fill successive synopsis lines into one paragraph.
    addMacro(page, ".br");
    addText(page, roffCode(command) + roffText(rest));
}

}  // namespace

std::string manPage(const std::vector<HelpPage>& pages, const std::string& version) {
    std::string page;
    if (pages.empty()) return page;
    // The program's own page has to come first, as readHelpPages delivers it; the command loop
    // below starts at index 1 for the same reason.
    const HelpPage& top = pages.front();
    // The empty third argument is the date, which is left blank.
    addMacro(&page, ".TH TINCTOR 1 \"\" " + roffArgument("tinctor " + version) + " " +
                        roffArgument("User Commands"));
    addMacro(&page, ".SH NAME");
    addText(&page, nameLine(top));
    addMacro(&page, ".SH SYNOPSIS");
    for (const HelpPage& help : pages) {
        // A command that only groups others is left out of the synopsis, since its subcommands
        // have lines of their own; the program itself is listed regardless.
        if (subcommandsOf(help).empty() || help.command.empty()) addSynopsis(&page, help);
    }
    addMacro(&page, ".SH DESCRIPTION");
    // The full stop is added here, so descriptions are expected to come without one.
    addText(&page, roffText(top.description) + ".");
    addText(&page,
            "Each command has its own options, shown by \\fBtinctor\\fR \\fIcommand\\fR "
            "\\fB\\-\\-help\\fR and listed below.");
    addText(&page,
            "The formula language, with every variable, operator and function, is "
            "described in \\fBtinctor\\-language\\fR(7) and printed by \\fBtinctor help "
            "language\\fR; \\fBtinctor help\\fR \\fIname\\fR explains one name.");
    addMacro(&page, ".SH OPTIONS");
    for (const HelpSection& section : top.sections) {
        // The program's subcommands are left out because each gets its own subsection under
        // COMMANDS.
        if (section.title != "Subcommands") addRows(&page, section, false);
    }
    addMacro(&page, ".SH COMMANDS");
    // The pointers refer to sections inside `pages`, which does not change during the call.
    std::vector<std::pair<const HelpSection*, std::string>> shown;  // groups and where first
    for (size_t p = 1; p < pages.size(); ++p) {
        const HelpPage& help = pages[p];
        // roffText has to run first: roffArgument writes a double quote as \(dq, and that
        // backslash must not be escaped again.
        addMacro(&page, ".SS " + roffArgument(roffText(help.usage)));
        addText(&page, roffText(help.description) + ".");
        for (const HelpSection& section : help.sections) {
            const bool plain = section.title == "Options" || section.title == "Positionals" ||
                               section.title == "Subcommands";
            const std::pair<const HelpSection*, std::string>* before = nullptr;
            for (const auto& seen : shown) {
                // At most one entry can match, because a group is added to `shown` only when no
                // equal one is there. If "Formulas" was first listed under render, an identical
                // group of a later command reads "Formulas: as for tinctor render."
                if (!plain && sameSection(*seen.first, section)) before = &seen;
            }
            if (!plain) {
                addMacro(&page, ".PP");
                addText(&page,
                        "\\fI" + roffText(section.title) + ":\\fR" +
                            (before != nullptr ? " as for " + roffCode(before->second) + "." : ""));
                if (before != nullptr) continue;
                shown.push_back({&section, "tinctor " + help.command});
            }
            // The help option is skipped here, as the text under DESCRIPTION already mentions it
            // for every command.
            addRows(&page, section, true);
        }
    }
    // This block goes in as it stands, so its text carries its roff escapes already. It must start
    // on a fresh line for .SH to be read as a request, which the newline ending each earlier
    // addition ensures.
    page += kClosingSections;
    return page;
}
