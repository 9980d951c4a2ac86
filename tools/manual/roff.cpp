/*
 * Escapes strings for roff and appends them to a page one input line at a time, with separate
 * paths for requests and for text so that only text is guarded against being read as a request.
 */
#include "tools/manual/roff.h"

#include <cctype>

namespace {

bool isWordByte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string roffText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-' && (i == 0 || !isWordByte(text[i - 1]))) {
            out += "\\-";  // -e, -512, --size; "single-expression" keeps its hyphen
        } else {
            out += c;
        }
    }
    return out;
}

// Unlike roffText, this turns every hyphen into a minus sign, even inside a word.
std::string roffLiteral(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

std::string roffCode(const std::string& text) {
    return "\\fB" + roffLiteral(text) + "\\fR";
}

// Backslashes pass through untouched, so the text must have its other escapes already.
std::string roffArgument(const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\\(dq") : std::string(1, c);
    return out + "\"";
}

void addMacro(std::string* page, const std::string& line) {
    *page += line;
    *page += '\n';
}

void addText(std::string* page, const std::string& text) {
    // \& prints nothing and takes no width. Only the first character is checked, so the text must
    // not contain a newline.
    if (!text.empty() && (text[0] == '.' || text[0] == '\'')) *page += "\\&";
    *page += text;
    *page += '\n';
}
