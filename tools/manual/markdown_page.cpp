/*
 * Converts a Markdown text to man page source in one pass over its lines. The main loop recognises
 * each block by how its line begins and hands it to a Writer, which appends the matching macros
 * and escaped text to a single growing page. Paragraph and list item lines are gathered first and
 * written when another block, a blank line or the end of the text closes them. Inline text has its
 * Markdown escapes removed before roff escapes are added, an order that matters because both use
 * the backslash.
 */
#include "tools/manual/markdown_page.h"

#include <cctype>
#include <vector>

#include "tools/manual/roff.h"

namespace {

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

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Markdown's backslash before punctuation stands for the punctuation itself.
std::string unescaped(const std::string& text) {
    // The character after a dropped backslash is copied without being looked at again, so two
    // backslashes give one. A backslash before a letter, a space or the end of the text stays.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() &&
            std::ispunct(static_cast<unsigned char>(text[i + 1])) != 0) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

// Inline Markdown: `code` in bold, everything else as running text.
std::string inlineText(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find('`', at);
        // With no backtick left, or one that is never closed, the rest is running text, and a lone
        // backtick is printed as it is.
        if (open == std::string::npos) {
            out += roffText(unescaped(text.substr(at)));
            break;
        }
        const size_t close = text.find('`', open + 1);
        if (close == std::string::npos) {
            out += roffText(unescaped(text.substr(at)));
            break;
        }
        out += roffText(unescaped(text.substr(at, open - at)));
        // Code is unescaped too, so that `a \| b` inside a table cell shows a plain bar.
        out += roffCode(unescaped(text.substr(open + 1, close - open - 1)));
        at = close + 1;
    }
    return out;
}

// The cells of a table row "| a | b \| c |": split at bars that no backslash escapes.
std::vector<std::string> cellsOf(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    // Starts at 1 to pass over the leading bar. A cell is stored when its closing bar is reached,
    // so a row is expected to end with one.
    for (size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size()) {
            // Both characters of an escape are kept, so an escaped bar does not split the cell;
            // inlineText takes the backslash out later. "| a | b \| c |" gives "a" and "b \| c".
            cell += row.substr(i, 2);
            ++i;
        } else if (row[i] == '|') {
            const size_t first = cell.find_first_not_of(' ');
            cells.push_back(first == std::string::npos
                                ? std::string()
                                : cell.substr(first, cell.find_last_not_of(' ') + 1 - first));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return cells;
}

// The cast to unsigned char keeps bytes above 127 within what toupper accepts.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Collects the page. Each method appends one whole block that opens with its own macro, so blocks
// appear in the order of the calls. The header is held by reference and must outlive the writer.
struct Writer {
    const ManHeader& header;
    std::string page;

    // Levels 1 and 2 become sections and deeper ones subsections, because man pages have just
    // these two kinds of heading.
    void heading(const std::string& text, int level) {
        if (level <= 2) {
            // Section names are in capitals, unless that would change a name of the language.
            const bool code = text.find('`') != std::string::npos;
            addMacro(&page, ".SH " + roffArgument(inlineText(code ? text : upper(text))));
        } else {
            addMacro(&page, ".SS " + roffArgument(inlineText(text)));
        }
    }
    void paragraph(const std::string& text) {
        addMacro(&page, ".PP");
        addText(&page, inlineText(text));
    }
    void item(const std::string& text) {
        addMacro(&page, ".IP \\(bu 2");
        addText(&page, inlineText(text));
    }
    // .nf turns off filling so that line breaks survive, and .fi and .RE undo .nf and .RS for the
    // text after it. The lines skip inlineText, since backslashes and backticks in a fenced block
    // stand for themselves.
    void code(const std::vector<std::string>& lines) {
        addMacro(&page, ".PP");
        addMacro(&page, ".RS 4");
        addMacro(&page, ".nf");
        for (const std::string& line : lines) addText(&page, roffLiteral(line));
        addMacro(&page, ".fi");
        addMacro(&page, ".RE");
    }
    // The header row names the columns; each later row is the first cell as a tag and the
    // others, joined, as its text.
    void table(const std::vector<std::string>& rows) {
        // Rows 0 and 1 are the column names and the dashes beneath them, so a table of two rows or
        // fewer writes nothing. "| a | b | c |" becomes the tag "a" with the text "b", an em dash
        // and "c".
        for (size_t r = 2; r < rows.size(); ++r) {
            const std::vector<std::string> cells = cellsOf(rows[r]);
            if (cells.empty()) continue;
            std::string text;
            for (size_t c = 1; c < cells.size(); ++c) {
                text += (text.empty() ? "" : " \\(em ") + inlineText(cells[c]);
            }
            addMacro(&page, ".TP");
            addText(&page, inlineText(cells[0]));
            addText(&page, text);
        }
    }
    // The caller has checked that the line starts with "![", contains "](" and ends with ")". In
    // "![A](b.png)", 11 characters long, close is 3: the alt text is 1 character from index 2, and
    // the file name is 11 - 3 - 3 = 5 characters from index 5.
    void picture(const std::string& line) {
        const size_t close = line.find("](");
        const std::string alt = line.substr(2, close - 2);
        const std::string file = line.substr(close + 2, line.size() - close - 3);
        addMacro(&page, ".PP");
        addText(&page, "[Picture: " + inlineText(alt) + ", \\fI" + roffLiteral(file) + "\\fR]");
    }
};

}  // namespace

std::string markdownManPage(const std::string& markdown, const ManHeader& header) {
    Writer out{header, {}};
    // The name goes in without quotes, so it must be a single word.
    addMacro(&out.page, ".TH " + upper(header.name) + " " + std::to_string(header.section) +
                            " \"\" " + roffArgument(header.version) + " " +
                            roffArgument(header.title));
    addMacro(&out.page, ".SH NAME");
    addText(&out.page, roffLiteral(header.name) + " \\- " + roffText(header.summary));
    addMacro(&out.page, ".SH DESCRIPTION");
    if (!header.preface.empty()) out.paragraph(header.preface);
    const std::vector<std::string> lines = linesOf(markdown);
    std::string text;  // the paragraph or list item being gathered
    bool isItem = false;
    // Writes out what has been gathered and starts afresh. Each block that follows must call it
    // first, or its macros would land ahead of the text before it. With nothing gathered it writes
    // nothing, so repeated blank lines are harmless.
    auto flush = [&] {
        if (!text.empty()) isItem ? out.item(text) : out.paragraph(text);
        text.clear();
        isItem = false;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (startsWith(line, "```")) {
            // The inner loop stops on the closing fence, which the outer loop's increment then
            // passes. A fence that is never closed takes the rest of the text as code.
            flush();
            std::vector<std::string> code;
            while (++i < lines.size() && !startsWith(lines[i], "```")) code.push_back(lines[i]);
            out.code(code);
        } else if (startsWith(line, "#")) {
            flush();
            const size_t level = line.find_first_not_of('#');
            if (level == 1) continue;  // the page's title is its NAME line
            // Skips the marks and the space after them: "## Names" has level 2, and its text
            // starts at index 3.
            out.heading(line.substr(level + 1), static_cast<int>(level));
        } else if (startsWith(line, "|")) {
            flush();
            std::vector<std::string> rows;
            for (; i < lines.size() && startsWith(lines[i], "|"); ++i) rows.push_back(lines[i]);
            // The inner loop ends on the first line after the table; stepping back lets the outer
            // increment land on that line instead of skipping it.
            --i;
            out.table(rows);
        } else if (startsWith(line, "![") && line.find("](") != std::string::npos &&
                   line.back() == ')') {
            flush();
            out.picture(line);
        } else if (startsWith(line, "- ")) {
            flush();
            text = line.substr(2);
            isItem = true;
        } else if (line.empty()) {
            flush();
        } else {
            // Wrapped source lines are joined with one space. After a "- " line they continue that
            // item until a blank line or another block.
            text += (text.empty() ? "" : " ") + line;
        }
    }
    // The text may end without a blank line, which would leave its last paragraph or item
    // unwritten.
    flush();
    return out.page;
}
