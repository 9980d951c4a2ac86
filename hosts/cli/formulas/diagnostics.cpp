/*
 * Runs the module's compiler over the four formulas of a parameter block and shows its findings,
 * as terminal lines with a caret or as JSON. checkFormulas fills one ChannelCheck per channel, the
 * reason already worded by explainReason; the functions that describe and print read those checks
 * but take the formula text from the ParamBlock again. Both must therefore come from the same
 * parameters, since the error offsets are byte positions in that text.
 */
#include "hosts/cli/formulas/diagnostics.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "hosts/cli/formulas/language_help.h"
#include "hosts/cli/formulas/suggest.h"

const char* const kChannelNames[4] = {"blue", "green", "red", "alpha"};

namespace {

constexpr int kReasonCapacity = 128;

// A formula that fills its field to the last byte has no NUL, so the length is bounded by the
// capacity.
std::string formulaText(const ParamBlock& params, int channel) {
    return std::string(params.formula[channel], strnlen(params.formula[channel], kFormulaCapacity));
}

bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

// Columns a byte takes on a terminal: continuation bytes of UTF-8 none, control bytes the four
// of their \xHH escape, others one.
size_t columnsOf(char c) {
    if (isEscapedByte(c)) return 4;
    // Top bits of binary 10 mark a continuation byte: é, the bytes C3 A9, takes 1 + 0 columns.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
}

// Where an error starts: its byte, the start and end of its line, and the line's number.
struct ErrorPlace {
    size_t start, lineStart, lineEnd;
    int line;
};

// Widens the clamped offset to both sides up to the nearest line breaks. With "a\nb+" and
// errorStart 3 the line spans 2 to 4 and, after the one break before it, has number 2.
ErrorPlace errorPlace(const std::string& text, const ChannelCheck& check) {
    ErrorPlace p{};
    // Negative offsets go to 0 before the cast: as a size_t, -1 would be huge and end up at the
    // end of the text.
    p.start = std::min<size_t>(static_cast<size_t>(std::max(check.errorStart, 0)), text.size());
    p.lineStart = p.start;
    while (p.lineStart > 0 && !isLineBreak(text[p.lineStart - 1])) --p.lineStart;
    p.lineEnd = p.start;
    while (p.lineEnd < text.size() && !isLineBreak(text[p.lineEnd])) ++p.lineEnd;
    p.line = 1;
    for (size_t i = 0; i < p.lineStart; ++i) {
        // CR LF is one line break (of two bytes); a lone CR or LF is one too.
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++p.line;
        }
    }
    return p;
}

// The column is a byte count from 1, not a screen column: after a leading é, two bytes long, the
// next character is in column 3.
std::string headline(const std::string& text, const ChannelCheck& check, const char* name) {
    const ErrorPlace p = errorPlace(text, check);
    return std::string(name) + ":" + std::to_string(p.line) + ":" +
           std::to_string(p.start - p.lineStart + 1) + ": " +
           (check.reason.empty() ? "error" : check.reason);
}

void printCaret(std::FILE* out, const std::string& text, const ChannelCheck& check,
                const char* name) {
    const ErrorPlace place = errorPlace(text, check);
    const size_t start = place.start, lineStart = place.lineStart, lineEnd = place.lineEnd;
    std::fprintf(out, "%s\n", headline(text, check, name).c_str());
    std::string caret;
    for (size_t i = lineStart; i < start; ++i) {
        // A tab's width depends on where it stands, so the caret line repeats the tab; a fixed
        // number of spaces would not line up.
        if (text[i] == '\t')
            caret += '\t';
        else
            caret.append(columnsOf(text[i]), ' ');
    }
    // The marks stop at the end of the first line of the error, and an end before the start gives
    // an empty span.
    const size_t end =
        std::clamp<size_t>(static_cast<size_t>(std::max(check.errorEnd, 0)), start, lineEnd);
    size_t marks = 0;
    for (size_t i = start; i < end; ++i) marks += columnsOf(text[i]);
    // An empty span, as at the end of the text, still gets one caret.
    caret.append(std::max<size_t>(marks, 1), '^');
    const std::string shown = escapeControlBytes(text.substr(lineStart, lineEnd - lineStart));
    std::fprintf(out, "    %s\n    %s\n", shown.c_str(), caret.c_str());
}

// Length of the well-formed UTF-8 sequence at text[i] (shortest form, no surrogates, at most
// U+10FFFF), or 0 when the bytes there are not one.
size_t utf8Length(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t n;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    // C0, C1 and F5 to FF start no valid sequence, and 80 to BF only continue one; they all end in
    // the 0 below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        // After E0 a smaller second byte would make an overlong form; after ED a larger one would
        // make a surrogate.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        // After F0 a smaller second byte would be overlong; after F4 a larger one would pass
        // U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + n > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    return n;
}

// Well-formed UTF-8 stays as it is; a byte that is not part of it is written as the escape of
// the character with its value (0xE9 as \u00e9), so the output is valid JSON whatever the
// formula holds.
void printJsonString(std::FILE* out, const std::string& text) {
    std::fputc('"', out);
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            std::fprintf(out, "\\%c", c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            std::fprintf(out, "\\u%04x", c);
            ++i;
        } else if (c < 0x80) {
            std::fputc(c, out);
            ++i;
        } else if (const size_t n = utf8Length(text, i); n > 0) {
            std::fwrite(text.data() + i, 1, n, out);
            i += n;
        } else {
            std::fprintf(out, "\\u%04x", c);
            ++i;
        }
    }
    std::fputc('"', out);
}

bool isNameCharacter(char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) != 0;
}

// The function whose argument list holds position `at`: the name before the innermost opening
// parenthesis that is still open there.
std::string enclosingFunction(const std::string& text, size_t at) {
    // Counts the closed pairs on the way back. In "min(max(1, 2), x" from the x, the ')' raises
    // depth to 1, the '(' of max takes it back to 0, and the '(' of min, met at depth 0, is the
    // open one. A parenthesis that only groups yields an empty name.
    int depth = 0;
    for (size_t i = std::min(at, text.size()); i-- > 0;) {
        if (text[i] == ')') {
            ++depth;
        } else if (text[i] == '(' && depth-- == 0) {
            size_t end = i;
            while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) --end;
            size_t start = end;
            while (start > 0 && isNameCharacter(text[start - 1])) --start;
            return text.substr(start, end - start);
        }
    }
    return {};
}

}  // namespace

// The cases compare the compiler's exact wording, so a reason they do not know falls through to
// the last line and is returned as it came. Their order counts: '.' would also pass as a stray
// character, so the case for fractions stands before that one.
std::string explainReason(const std::string& text, int32_t errorStart, int32_t errorEnd,
                          const std::string& reason) {
    const size_t start = static_cast<size_t>(std::clamp<int32_t>(errorStart, 0, kFormulaCapacity));
    // Keeping the end at or after the start stops end - start from wrapping round to a huge
    // length.
    const size_t end =
        std::max(start, static_cast<size_t>(std::clamp<int32_t>(errorEnd, 0, kFormulaCapacity)));
    const std::string token = start < text.size() ? text.substr(start, end - start) : "";
    if (reason == "unknown name" && !token.empty()) {
        const std::string near = nearestName(token, languageNames());
        if (!near.empty()) return reason + " '" + token + "' (did you mean '" + near + "'?)";
        return reason + " '" + token + "' (see tinctor help language for every name)";
    }
    if (reason == "wrong number of arguments") {
        const std::string expected = describeArguments(enclosingFunction(text, start));
        if (!expected.empty()) return reason + ": " + expected;
    }
    if (token == "." && start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) {
        return "unexpected '.': the language has no fractions, only integers (for g * 1.5 "
               "write g * 3 / 2)";
    }
    // One printing character that is no letter or digit and occurs in no operator, such as '$'.
    const bool stray = token.size() == 1 && std::isgraph(static_cast<unsigned char>(token[0])) &&
                       !isNameCharacter(token[0]) &&
                       std::string_view("+-*/%&|^!~<>=?:,()").find(token[0]) == std::string::npos;
    if (stray && (reason == "unexpected token" || reason == "missing operand")) {
        return "unexpected '" + token + "': no name, number or operator starts with it";
    }
    if (reason == "unexpected token" && token == "=") {
        return "unexpected '=': there is no assignment (for a comparison write ==)";
    }
    if (reason == "unexpected token" && token == ")") {
        return "unexpected ')': no '(' is open before it";
    }
    if (reason == "unexpected token" && !token.empty() && isNameCharacter(token[0])) {
        return "unexpected '" + token + "': an operator is missing before it";
    }
    if (reason == "missing closing parenthesis" && token == ",") {
        return reason +
               ": a sequence (,) stands only at the top of a formula, not inside parentheses";
    }
    // 089 comes here: more than one digit, a leading 0 and an 8; 0x89 does not, because of its x.
    if (reason == "bad number" && token.size() > 1 && token[0] == '0' &&
        token.find_first_of("89") != std::string::npos &&
        token.find_first_of("xX") == std::string::npos) {
        return "bad number '" + token + "': a leading 0 makes it octal, with digits 0..7";
    }
    return reason;
}

FormulaChecks checkFormulas(const Module& module, const ParamBlock& params) {
    FormulaChecks checks;
    // All four are compiled, also those that will not run, so printJson can report them.
    for (int i = 0; i < 4; ++i) {
        char formula[kFormulaCapacity];
        std::memcpy(formula, params.formula[i], sizeof formula);
        formula[kFormulaCapacity - 1] = 0;  // compiled as the module would: up to the NUL
        char reason[kReasonCapacity] = {};
        ChannelCheck& c = checks[i];
        c.failed = module.checkFormula()(formula, &c.errorStart, &c.errorEnd, &c.codeLength, reason,
                                         kReasonCapacity);
        reason[kReasonCapacity - 1] = 0;
        c.reason = explainReason(formulaText(params, i), c.errorStart, c.errorEnd, reason);
        // In single-expression mode only the formula in the alpha place, index 3, runs.
        c.used = params.singleExpression == 0 || i == 3;
    }
    return checks;
}

std::string describeFailure(const ParamBlock& params, const FormulaChecks& checks, int channel) {
    const ChannelCheck& c = checks[static_cast<size_t>(channel)];
    // Whether the channel runs is not asked here: `used` is left to the caller.
    if (c.failed == 0) return {};
    return escapeControlBytes(headline(formulaText(params, channel), c, kChannelNames[channel]));
}

bool anyUsedChannelFailed(const FormulaChecks& checks) {
    for (const ChannelCheck& c : checks) {
        if (c.used && c.failed != 0) return true;
    }
    return false;
}

void printDiagnostics(std::FILE* out, const ParamBlock& params, const FormulaChecks& checks) {
    for (int i = 0; i < 4; ++i) {
        if (checks[i].used && checks[i].failed != 0) {
            printCaret(out, formulaText(params, i), checks[i], kChannelNames[i]);
        }
    }
}

void printJson(std::FILE* out, const ParamBlock& params, const FormulaChecks& checks) {
    std::fprintf(out, "{\"singleExpression\": %d, \"channels\": [", params.singleExpression != 0);
    for (int i = 0; i < 4; ++i) {
        const ChannelCheck& c = checks[i];
        std::fprintf(out, "%s\n  {\"channel\": \"%s\", \"used\": %s, \"formula\": ", i ? "," : "",
                     kChannelNames[i], c.used ? "true" : "false");
        printJsonString(out, formulaText(params, i));
        std::fprintf(out,
                     ", \"failed\": %d, \"errorStart\": %d, \"errorEnd\": %d, \"codeLength\": %d, "
                     "\"reason\": ",
                     c.failed, c.errorStart, c.errorEnd, c.codeLength);
        printJsonString(out, c.reason);
        std::fputc('}', out);
    }
    std::fputs("\n]}\n", out);
}
