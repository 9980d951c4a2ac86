/*
 * Builds the reference of the formula language, the help on a single name and the answers of the
 * help command. Names, meanings and arguments come from the table kOperations; the precedence
 * levels, the examples and the introduction are written out here and have to be kept in step with
 * the language by hand. printLanguage joins the sections into one Markdown text, while printName
 * and describeArguments look up one name through findOperation. runHelpCommand tries a topic in a
 * fixed order: none, language, a command, the comment sign, a name of the language, and last a
 * suggestion.
 */
#include "hosts/cli/formulas/language_help.h"

#include <cstring>
#include <string_view>

#include "base/operations.h"
#include "compiler/op_table.h"
#include "hosts/cli/formulas/suggest.h"

namespace {

// The parser's precedence levels, from the tightest binding to the loosest.
struct PrecedenceRow {
    const char* tokens;  // the operator rows of the level, separated by single spaces
    const char* grouping;
};
// The place of a row is its level, counted from 1 by printOperators and precedenceOf, so a row put
// in between renumbers those after it. The tokens are cut apart by splitNames.
constexpr PrecedenceRow kPrecedence[] = {
    {"! ~ -", "prefix, nests to the right (`-` before a value negates it, `+` does nothing)"},
    {"* / %", "left to right"},
    {"+ -", "left to right"},
    {"== != < <= > >=", "left to right; one shared level, which binds tighter than the shifts"},
    {"<< >>", "left to right: `1 << 2 < 3` is `1 << (2 < 3)`, which is 2"},
    {"&", "left to right"},
    {"| ^", "left to right; one shared level: `a | b ^ c` is `(a | b) ^ c`"},
    {"&&", "left to right"},
    {"||", "left to right"},
    {"?", "`c ? a : b`, nests to the right: `a ? b : c ? d : e` is `a ? b : (c ? d : e)`"},
    {",", "left to right, only at the top of a formula: not inside parentheses or arguments"},
};

// Worked examples, each rendered from the built-in test pattern into docs/images.
struct Example {
    const char* title;
    const char* image;    // file name in docs/images
    const char* options;  // the formula options, as typed in a shell
    const char* text;
};
// The texts state results of the options beside them, so both change together. Ripple: y * 32
// passes 1024, a full turn, every 32 rows, and 512 / 64 moves a row by up to 8 pixels. Polar: 128
// + 512 / 4 is 256, just above the clamp at 255. Blur: the nine weights add up to 16, the divisor,
// so an even area keeps its value.
constexpr Example kExamples[] = {
    {"The test pattern", "pattern.png", "",
     "The input when none is given: colour bars, a square that crosses the picture over the "
     "clip, colour ramps, and an alpha ramp at the bottom (shown here over a checkerboard by "
     "most viewers)."},
    {"A negative", "negative.png", "--formula '255 - c' -a a",
     "`--formula` puts the same text into all four channels, and each channel reads its own "
     "value through `c`; `-a a` then gives alpha back its own formula, so it is kept instead of "
     "inverted."},
    {"Single-expression mode", "single.png", "-e '255 - c'",
     "`-e` runs one formula per pixel and stores its one value in all four bytes: blue, green, "
     "red and alpha alike, and `c` is the blue byte. So the picture is grey and its alpha is "
     "the same grey: opaque white where the pattern has no blue, transparent where it is "
     "fully blue."},
    {"y counts up from the bottom", "gradient.png",
     "-r 'y * 255 / (Y - 1)' -g 'x * 255 / (X - 1)' -b 0 -a 255",
     "Red grows from the bottom row (y = 0) to the top, green from the left column to the "
     "right."},
    {"Directions and distances", "polar.png",
     "-r '128 + cos(d) / 4' -g '128 + sin(d) / 4' -b '255 - m * 512 / M' -a 255",
     "`d` is the direction of the pixel seen from the centre, in 1024ths of a turn (0 to the "
     "right, 256 up); `sin` and `cos` give -512..512; `m` is the distance from the centre and "
     "`M` the length of the diagonal."},
    {"A ripple", "ripple.png", "--formula 'src(x + sin(y * 32) / 64, y, p)' -a a",
     "`src(x, y, z)` reads channel z of any source pixel (outside the frame the nearest edge "
     "pixel); `p` is the channel being computed. Every 32 rows make a full turn of the sine, "
     "which moves the rows up to 8 pixels sideways."},
    {"A blur", "blur.png", "--formula 'cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16)'",
     "`cnv` weights the 3 x 3 neighbourhood of the pixel in its own channel and divides the sum "
     "by its last argument."},
    {"Random noise on the picture", "noise.png", "--formula 'c + rnd(-40, 40)' -a a",
     "`rnd(a, b)` draws a number from a to b; each frame has its own sequence, the same every "
     "time the frame is rendered."},
};

// The names of one operation, as the table lists them ("sqr sqrt").
std::vector<std::string> splitNames(const char* names) {
    // Two spaces in a row would give an empty name, so the tables must separate names by exactly
    // one; the last name has no space after it and is added behind the loop.
    std::vector<std::string> out;
    std::string current;
    for (const char* c = names; *c != '\0'; ++c) {
        if (*c == ' ') {
            out.push_back(current);
            current.clear();
        } else {
            current += *c;
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

// Operations in opcode order that users can name, each once.
template <typename Visit>
void forEachOperation(OpKind kind, Visit visit) {
    // Opcode 0 is left out here and in the two other loops over the table.
    for (int op = 1; op < kOpCount; ++op) {
        const Operation& o = kOperations[op];
        if (o.kind == kind) visit(o);
    }
}

// Operations marked Internal are passed over, so a name that only they have counts as unknown. The
// first match in opcode order wins, and the pointer is into the table itself, so nobody frees it.
const Operation* findOperation(const std::string& name) {
    for (int op = 1; op < kOpCount; ++op) {
        const Operation& o = kOperations[op];
        if (o.kind == OpKind::Internal) continue;
        for (const std::string& n : splitNames(o.names)) {
            if (n == name) return &o;
        }
    }
    return nullptr;
}

// "min(a, b)", or the bare name of a variable.
std::string signature(const std::string& name, const Operation& o) {
    if (o.kind != OpKind::Function) return name;
    return name + "(" + o.arguments + ")";
}

// Each name gets the arguments: names "sqr sqrt" with arguments "a" become sqr(a) and sqrt(a),
// each in its own code span.
std::string joinedNames(const Operation& o) {
    std::string out;
    for (const std::string& n : splitNames(o.names)) {
        if (!out.empty()) out += ", ";
        out += "`" + signature(n, o) + "`";
    }
    return out;
}

// *level is written only on a match and counts the rows from 1; the returned text belongs to
// kPrecedence.
const char* precedenceOf(const std::string& name, int* level) {
    int i = 0;
    for (const PrecedenceRow& row : kPrecedence) {
        ++i;
        for (const std::string& token : splitNames(row.tokens)) {
            if (token == name) {
                *level = i;
                return row.grouping;
            }
        }
    }
    return nullptr;
}

// A Markdown table cell: a vertical bar inside it would end the cell.
std::string cell(const std::string& text) {
    // Inside a code span the bar has to be escaped too: the operator || goes out as \|\|.
    std::string out;
    for (char c : text) {
        if (c == '|')
            out += "\\|";
        else
            out += c;
    }
    return out;
}

// Also the answer of `help //`.
constexpr const char* kComments =
    "`//` starts a comment that runs to the next carriage return (the line end of a Windows "
    "text) or to the end of the formula; a line feed alone does not end it, so on the command "
    "line a comment goes last.";

void printIntroduction(std::FILE* out) {
    // Written with fputs because the text holds percent signs, as in x % 0, which fprintf would
    // take for conversions.
    std::fputs(
        "# The formula language\n"
        "\n"
        "A Tinctor filter is four small formulas, one for each channel of a pixel: blue, green, "
        "red and alpha (`-b`, `-g`, `-r`, `-a`). Each formula is evaluated for every pixel of "
        "every frame, and its result, clamped to 0..255, becomes that channel of the output "
        "pixel. A channel without a formula keeps its source value (`b`, `g`, `r`, `a`).\n"
        "\n"
        "```sh\n"
        "tinctor render clip.mp4 -o out.mp4 -r '255 - r' -g '255 - g' -b '255 - b'\n"
        "tinctor render clip.mp4 -o out.mp4 --formula '255 - c' -a a   # the same for every "
        "channel\n"
        "tinctor check -r 'min(x, 255'                              # where and why it fails\n"
        "tinctor help sin                                           # one name\n"
        "```\n"
        "\n"
        "## Numbers\n"
        "\n"
        "All arithmetic is on 32-bit signed integers and wraps around: `2147483647 + 1` is "
        "-2147483648. There are no fractions: `g * 1.5` is an error, write `g * 3 / 2`. Division "
        "rounds toward zero (`-7 / 2` is -3), and dividing by 0 gives 0: `x / 0` and `x % 0` "
        "are 0. Literals are decimal (`255`), hexadecimal (`0xFF`) or, with a leading 0, octal "
        "(`017` is 15). Comparisons and logical operators give 1 or 0, and every operand is "
        "always evaluated (nothing short-circuits).\n"
        "\n"
        "## Coordinates and directions\n"
        "\n"
        "`x` is the column, 0 at the left edge, up to `X - 1`. `y` counts upward from the "
        "bottom row: 0 on the last row of the picture, `Y - 1` on the first. Directions are in "
        "1024ths of a full turn, counter-clockwise from the positive x direction: 0 points "
        "right, 256 up, 512 (and -512) left, -256 down. `sin` and `cos` take a direction and "
        "return -512..512 (the sine or cosine times 512), `tan` is scaled by 1024. Distances are "
        "in pixels.\n"
        "\n"
        "## Comments and line breaks\n"
        "\n",
        out);
    // The same text answers help //; the part after it starts with a space because it goes on in
    // the same paragraph.
    std::fputs(kComments, out);
    std::fputs(
        " Spaces, tabs and line breaks between tokens are free.\n"
        "\n"
        "## One formula for every channel\n"
        "\n"
        "- `--formula EXPR` sets all four formulas to the same text. Each channel runs it on "
        "its own, and `c` (and `p`) tell it which channel it computes: `--formula '255 - c'` "
        "inverts every channel.\n"
        "- `-e EXPR` is the module's single-expression mode: one formula runs once per pixel "
        "and its one value is stored in all four bytes, blue, green, red and alpha alike. There "
        "`p` is 0 and `c` is the blue byte, so `-e '255 - c'` gives a grey picture whose alpha "
        "is that same grey.\n"
        "\n"
        "## Sliders, maps and cells\n"
        "\n"
        "Eight sliders (0..255, set with `--ctl N=V` or a settings file) reach a formula through "
        "`ctl`, `val` and `map`. 256 cells, all 0 at the start of every frame, carry values "
        "between pixels and channels of one frame through `put` and `get`. Random numbers "
        "(`rnd`) follow a sequence that starts again for every frame from its number.\n",
        out);
}

// Two tables from two sources: the levels from kPrecedence, the meanings from kOperations. An
// operator new to the second appears in the first only when a row there names it.
void printOperators(std::FILE* out) {
    std::fputs(
        "\n## Operators\n"
        "\n"
        "From the tightest binding to the loosest; parentheses group as usual.\n"
        "\n"
        "| Level | Operators | Grouping |\n"
        "|---|---|---|\n",
        out);
    int level = 0;
    for (const PrecedenceRow& row : kPrecedence) {
        std::string tokens;
        // Split and joined again to put each token in a code span of its own; cell comes last, so
        // it escapes the bars of the finished text.
        for (const std::string& token : splitNames(row.tokens)) {
            if (!tokens.empty()) tokens += " ";
            tokens += "`" + token + "`";
        }
        std::fprintf(out, "| %d | %s | %s |\n", ++level, cell(tokens).c_str(),
                     cell(row.grouping).c_str());
    }
    std::fputs("\n| Operator | Meaning |\n|---|---|\n", out);
    forEachOperation(OpKind::Operator, [&](const Operation& o) {
        std::fprintf(out, "| `%s` | %s |\n", cell(o.names).c_str(), cell(o.meaning).c_str());
    });
}

// One row per operation: names that share an operation share the row, unlike languageNames, which
// lists them singly.
void printRows(std::FILE* out, OpKind kind, const char* heading, const char* intro) {
    std::fprintf(out, "\n## %s\n\n%s\n\n| Name | Meaning |\n|---|---|\n", heading, intro);
    forEachOperation(kind, [&](const Operation& o) {
        std::fprintf(out, "| %s | %s |\n", cell(joinedNames(o)).c_str(), cell(o.meaning).c_str());
    });
}

void printExamples(std::FILE* out) {
    std::fputs(
        "\n## Examples\n"
        "\n"
        "Each picture is frame 12 of the built-in test pattern at 240 x 180, rendered by the "
        "command above it (`scripts/make-docs.sh` renders them again).\n",
        out);
    for (const Example& e : kExamples) {
        std::string_view options = e.options;
        // The space before the options is written only when there are some, so the first command
        // ends right after the frame number. The size and frame repeat the sentence above and have
        // to change with it.
        std::fprintf(out,
                     "\n### %s\n\n```sh\ntinctor render -o %s --size 240x180 --frame 12%s%s\n```"
                     "\n\n![%s](images/%s)\n\n%s\n",
                     e.title, e.image, options.empty() ? "" : " ", e.options, e.title, e.image,
                     e.text);
    }
}

}  // namespace

// Alternative names are entries of their own, so a misspelt name can be matched with any of them;
// the operators are in the list as well.
std::vector<std::string> languageNames() {
    std::vector<std::string> names;
    for (int op = 1; op < kOpCount; ++op) {
        const Operation& o = kOperations[op];
        if (o.kind == OpKind::Internal) continue;
        for (const std::string& n : splitNames(o.names)) names.push_back(n);
    }
    return names;
}

// Empty for an unknown name, a variable or an operator, which explainReason takes as the sign to
// keep the plain reason. For a function of two arguments: "min takes 2 arguments (a, b)".
std::string describeArguments(const std::string& name) {
    const Operation* o = findOperation(name);
    if (o == nullptr || o->kind != OpKind::Function) return {};
    return name + " takes " + std::to_string(o->argCount) +
           (o->argCount == 1 ? " argument (" : " arguments (") + o->arguments + ")";
}

void printLanguage(std::FILE* out) {
    printIntroduction(out);
    printOperators(out);
    printRows(out, OpKind::Variable, "Variables",
              "Names that stand for a value; rows on one line are the same value.");
    printRows(out, OpKind::Function, "Functions",
              "Every argument is evaluated, from left to right, before the function computes.");
    printExamples(out);
}

// False means nothing was written, so runHelpCommand can go on to a suggestion.
bool printName(std::FILE* out, const std::string& name) {
    const Operation* o = findOperation(name);
    if (o == nullptr) return false;
    std::fprintf(out, "%s: %s\n", signature(name, *o).c_str(), o->meaning);
    std::fprintf(out, "  %s", opKindName(o->kind));
    if (o->kind == OpKind::Function) {
        std::fprintf(out, ", %d argument%s (%s)", o->argCount, o->argCount == 1 ? "" : "s",
                     o->arguments);
    }
    std::fputc('\n', out);
    const std::vector<std::string> names = splitNames(o->names);
    // For an operation named "sqr sqrt", help sqrt adds "the same as: sqr".
    if (names.size() > 1) {
        std::string others;
        for (const std::string& n : names) {
            if (n == name) continue;
            if (!others.empty()) others += ", ";
            others += n;
        }
        std::fprintf(out, "  the same as: %s\n", others.c_str());
    }
    int level = 0;
    if (o->kind == OpKind::Operator) {
        // An operator without a row in kPrecedence gets no precedence line. For '*' the second row
        // matches: level 2 of 11.
        if (const char* grouping = precedenceOf(name, &level); grouping != nullptr) {
            std::fprintf(out, "  precedence level %d of %zu (1 binds tightest): %s\n", level,
                         std::size(kPrecedence), grouping);
        }
    }
    return true;
}

// TOPIC is not required: without it runHelpCommand shows the general help. CLI11 stores into
// options->topic during the parse, so *options must still exist then.
CLI::App* addHelpCommand(CLI::App* app, HelpOptions* options) {
    CLI::App* help = app->add_subcommand(
        "help", "The formula language (help language), one of its names (help sin), or a command");
    help->add_option("TOPIC", options->topic, "language, a name of the language, or a command");
    return help;
}

// Returns 0 when an answer was printed and leaves *status alone; otherwise 1, with a failure in
// *status and nothing printed.
int runHelpCommand(const CLI::App& app, const HelpOptions& options, Status* status) {
    const std::string& topic = options.topic;
    if (topic.empty()) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    }
    if (topic == "language") {
        printLanguage(stdout);
        return 0;
    }
    // With nullptr as the filter CLI11 returns all subcommands, not just those on the command
    // line. They are tried before the language, so a command hides a name spelt the same.
    for (const CLI::App* command : app.get_subcommands(nullptr)) {
        if (command->get_name() == topic) {
            std::fputs(command->help().c_str(), stdout);
            return 0;
        }
    }
    if (topic == "//") {
        std::fprintf(stdout, "//: comment\n  %s\n", kComments);
        return 0;
    }
    if (printName(stdout, topic)) return 0;
    // Suggestions cover the names of the language and the word language itself, but no commands: a
    // misspelt command gets the nearest of these or none.
    std::vector<std::string> candidates = languageNames();
    candidates.push_back("language");
    const std::string near = nearestName(topic, candidates);
    *status = near.empty() ? failure(
                                 "help: '%s' is no name of the language (see tinctor help "
                                 "language)",
                                 topic.c_str())
                           : failure("help: '%s' is no name of the language (did you mean '%s'?)",
                                     topic.c_str(), near.c_str());
    return 1;
}
