// The parser through compileChannel: one table of formulas with the expected outcome, error
// span, code length, reason and emitted row sequence; then the argument counts of every
// function, every variable, the internal rows, and rows that share a template.
#include "compiler/parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/compiler/program_rows.h"

namespace {

using compiler_test::canonicalRows;
using compiler_test::compile;
using compiler_test::Compiled;
using compiler_test::namesOf;
using compiler_test::operations;
using R = CompileReason;

// One row of the table: a formula and the result compileChannel must give for it. On success start
// and end both equal the length of the text. On failure they bound the offending token as a
// half-open byte range, which is empty when the text ended too early: "x + foo" spans 4 to 7,
// while "1 +" gives 3 and 3.
struct Case {
    const char* text;
    int32_t failed;
    int32_t start;
    int32_t end;
    // Bytes up to the end of the epilog, checked after a failure too, because a failed compilation
    // still leaves a program. "1 << 2 < 3" costs prolog 10, three literals of 6, < 12, << 4 and
    // epilog 7, so 51. An error drops the rows before it: "x + min(1)" leaves error 3, + 3 and
    // epilog 7, so 13.
    int32_t codeLength;
    R reason;
    // Any of a row's names will do here, since canonicalRows turns it into the name that
    // decodeProgram prints. A name without a row becomes "<no row ...>" and fails the comparison.
    const char* rows;  // the whole program, row by row; a literal as number:value
};

// Costs: prolog 10, epilog 7, a literal 6 (number 2 and its value 4), error 3; x 3, y 8, r 12,
// g 12, a 12, b 11, c 17, X 4; + 3, - 5, * 3, / 9, % 11, ! 10, ~ 2, negate 2, & 3, | 3, ^ 3,
// << 4, >> 4, == 13, != 11, < <= > >= 12, && || 19, "," 1, ? 8; min 7, sin 30, get 18, put 17.
// clang-format off
const Case kCases[] = {
    // Precedence traps: comparisons bind more tightly than shifts, equality and ordering share
    // a level, bitwise or and exclusive or share a level.
    {"1 << 2 < 3",        0, 10, 10, 51, R::None, "prolog number:1 number:2 number:3 < << epilog"},
    {"(1 << 2) < 3",      0, 12, 12, 51, R::None, "prolog number:1 number:2 << number:3 < epilog"},
    {"x >> 1 > 0",        0, 10, 10, 48, R::None, "prolog x number:1 number:0 > >> epilog"},
    {"a == b < c",        0, 10, 10, 82, R::None, "prolog a b == c < epilog"},
    {"a == b == c",       0, 11, 11, 83, R::None, "prolog a b == c == epilog"},
    {"x >= y != r",       0, 11, 11, 63, R::None, "prolog x y >= r != epilog"},
    {"7 | 2 ^ 3",         0,  9,  9, 41, R::None, "prolog number:7 number:2 | number:3 ^ epilog"},
    {"7 ^ 2 | 3",         0,  9,  9, 41, R::None, "prolog number:7 number:2 ^ number:3 | epilog"},
    {"x | y & r",         0,  9,  9, 46, R::None, "prolog x y r & | epilog"},
    {"x & y << r",        0, 10, 10, 47, R::None, "prolog x y r << & epilog"},
    {"x << y + r",        0, 10, 10, 47, R::None, "prolog x y r + << epilog"},
    {"x < y + r",         0,  9,  9, 55, R::None, "prolog x y r + < epilog"},
    {"x || y && r",       0, 11, 11, 78, R::None, "prolog x y r && || epilog"},
    {"x && y | r",        0, 10, 10, 62, R::None, "prolog x y r | && epilog"},
    {"x + y * 2",         0,  9,  9, 40, R::None, "prolog x y number:2 * + epilog"},
    {"x * y + 2",         0,  9,  9, 40, R::None, "prolog x y * number:2 + epilog"},
    {"1 - 2 - 3",         0,  9,  9, 45, R::None, "prolog number:1 number:2 - number:3 - epilog"},
    {"x % y / 2",         0,  9,  9, 54, R::None, "prolog x y % number:2 / epilog"},
    // Conditional: nests to the right, both branches compiled.
    {"c ? a : b",         0,  9,  9, 65, R::None, "prolog c a b ? epilog"},
    {"x ? y : r ? g : b", 0, 17, 17, 79, R::None, "prolog x y r g b ? ? epilog"},
    {"x ? y ? r : g : b", 0, 17, 17, 79, R::None, "prolog x y r g ? b ? epilog"},
    {"x || y ? r : g",    0, 14, 14, 79, R::None, "prolog x y || r g ? epilog"},
    // Prefix operators bind more tightly than every infix operator.
    {"-x",                0,  2,  2, 22, R::None, "prolog x negate epilog"},
    {"+x",                0,  2,  2, 20, R::None, "prolog x epilog"},
    {"--x",               0,  3,  3, 24, R::None, "prolog x negate negate epilog"},
    {"!!x",               0,  3,  3, 40, R::None, "prolog x ! ! epilog"},
    {"-+~!x",             0,  5,  5, 34, R::None, "prolog x ! ~ negate epilog"},
    {"-x * y",            0,  6,  6, 33, R::None, "prolog x negate y * epilog"},
    {"!x == y",           0,  7,  7, 51, R::None, "prolog x ! y == epilog"},
    {"~x & y",            0,  6,  6, 33, R::None, "prolog x ~ y & epilog"},
    {"x - -1",            0,  6,  6, 33, R::None, "prolog x number:1 negate - epilog"},
    // Calls and sequences.
    {"min(x, y)",         0,  9,  9, 35, R::None, "prolog x y min epilog"},
    {"sin (x)",           0,  7,  7, 50, R::None, "prolog x sin epilog"},
    {"min(x ? y : r, 1)", 0, 17, 17, 61, R::None, "prolog x y r ? number:1 min epilog"},
    {"put(x, 0), get(0)", 0, 17, 17, 68, R::None,
     "prolog x number:0 put , number:0 get epilog"},
    {"1, 2",              0,  4,  4, 30, R::None, "prolog number:1 , number:2 epilog"},
    {"x, y, r",           0,  7,  7, 42, R::None, "prolog x , y , r epilog"},
    {"((x))",             0,  5,  5, 20, R::None, "prolog x epilog"},
    {"r",                 0,  1,  1, 29, R::None, "prolog r epilog"},
    {"X",                 0,  1,  1, 21, R::None, "prolog X epilog"},
    // The sequence operator only at the top.
    {"(1, 2)",            1,  2,  3, 10, R::MissingParen, "error epilog"},
    {"min((1, 2), 3)",    1,  6,  7, 10, R::MissingParen, "error epilog"},
    {"x ? 1, 2 : 3",      1,  5,  6, 10, R::MissingColon, "error epilog"},
    // Argument counts.
    {"min(1)",            1,  5,  6, 10, R::WrongArgCount, "error epilog"},
    {"min(1, 2, 3)",      1,  8,  9, 10, R::WrongArgCount, "error epilog"},
    {"min 1",             1,  4,  5, 10, R::WrongArgCount, "error epilog"},
    {"sin",               1,  3,  3, 10, R::WrongArgCount, "error epilog"},
    {"sin()",             1,  4,  5, 10, R::MissingOperand, "error epilog"},
    {"min(1 2)",          1,  6,  7, 10, R::MissingComma, "error epilog"},
    {"min(1, 2",          1,  8,  8, 10, R::MissingParen, "error epilog"},
    {"min(1, 2 3)",       1,  9, 10, 10, R::MissingParen, "error epilog"},
    {"x + min(1)",        1,  9, 10, 13, R::WrongArgCount, "error + epilog"},
    // Stopped: a complete program, but the compilation fails at the token that continues no
    // rule.
    {"1 2",               1,  2,  3, 23, R::UnexpectedToken, "prolog number:1 epilog"},
    {"x(1)",              1,  1,  2, 20, R::UnexpectedToken, "prolog x epilog"},
    {"x = 1",             1,  2,  3, 20, R::UnexpectedToken, "prolog x epilog"},
    {"a : b",             1,  2,  3, 29, R::UnexpectedToken, "prolog a epilog"},
    {"x)",                1,  1,  2, 20, R::UnexpectedToken, "prolog x epilog"},
    {"(x))",              1,  3,  4, 20, R::UnexpectedToken, "prolog x epilog"},
    {"x $ y",             1,  2,  3, 20, R::UnexpectedToken, "prolog x epilog"},
    {"1 ? 2 : 3 : 4",     1, 10, 11, 43, R::UnexpectedToken,
     "prolog number:1 number:2 number:3 ? epilog"},
    {"12x",               1,  2,  3, 23, R::UnexpectedToken, "prolog number:12 epilog"},
    {"0xg",               1,  2,  3, 23, R::UnexpectedToken, "prolog number:0 epilog"},
    {"x\v+1",             1,  1,  2, 20, R::UnexpectedToken, "prolog x epilog"},
    {"x\x7f",             1,  1,  2, 20, R::UnexpectedToken, "prolog x epilog"},
    {"x \xff",            1,  2,  3, 20, R::UnexpectedToken, "prolog x epilog"},
    // Errors: the error program, then what the enclosing rules still append.
    {"",                  1,  0,  0, 10, R::MissingOperand, "error epilog"},
    {"   ",               1,  3,  3, 10, R::MissingOperand, "error epilog"},
    {"// only a comment", 1, 17, 17, 10, R::MissingOperand, "error epilog"},
    {"1 +",               1,  3,  3, 13, R::MissingOperand, "error + epilog"},
    {"1 + $",             1,  4,  5, 13, R::MissingOperand, "error + epilog"},
    {"x * (y - )",        1,  9, 10, 13, R::MissingOperand, "error * epilog"},
    {"-",                 1,  1,  1, 12, R::MissingOperand, "error negate epilog"},
    {")",                 1,  0,  1, 10, R::MissingOperand, "error epilog"},
    {"(x",                1,  2,  2, 10, R::MissingParen, "error epilog"},
    {"a ? b",             1,  5,  5, 10, R::MissingColon, "error epilog"},
    {"x ? y r",           1,  6,  7, 10, R::MissingColon, "error epilog"},
    {"1,",                1,  2,  2, 10, R::MissingOperand, "error epilog"},
    {"foo(1)",            1,  0,  3, 10, R::UnknownName, "error epilog"},
    {"x + foo",           1,  4,  7, 13, R::UnknownName, "error + epilog"},
    {"x1y2",              1,  0,  4, 10, R::UnknownName, "error epilog"},
    {"e",                 1,  0,  1, 10, R::UnknownName, "error epilog"},
    // Lexer cases as the parser meets them.
    {"a<<=b",             1,  3,  4, 14, R::MissingOperand, "error << epilog"},
    {"!==",               1,  0,  2, 10, R::MissingOperand, "error epilog"},
    {"x / /y",            1,  4,  5, 19, R::MissingOperand, "error / epilog"},
    {"x//y",              0,  4,  4, 20, R::None, "prolog x epilog"},
    {"x // note\r\n+1",   0, 13, 13, 29, R::None, "prolog x number:1 + epilog"},
    {"x // note\n+1",     0, 12, 12, 20, R::None, "prolog x epilog"},
    {"_x",                1,  0,  1, 10, R::MissingOperand, "error epilog"},
    {"\x7f",              1,  0,  1, 10, R::MissingOperand, "error epilog"},
    {"\x80",              1,  0,  1, 10, R::MissingOperand, "error epilog"},
    {"\v",                1,  0,  1, 10, R::MissingOperand, "error epilog"},
    // Numbers.
    {"0",                 0,  1,  1, 23, R::None, "prolog number:0 epilog"},
    {"0x",                0,  2,  2, 23, R::None, "prolog number:0 epilog"},
    {"017",               0,  3,  3, 23, R::None, "prolog number:15 epilog"},
    {"0x1F",              0,  4,  4, 23, R::None, "prolog number:31 epilog"},
    {"0X1f",              0,  4,  4, 23, R::None, "prolog number:31 epilog"},
    {"4294967295",        0, 10, 10, 23, R::None, "prolog number:-1 epilog"},
    {"0xFFFFFFFF",        0, 10, 10, 23, R::None, "prolog number:-1 epilog"},
    {"4294967296",        0, 10, 10, 23, R::None, "prolog number:0 epilog"},
    {"2147483648",        0, 10, 10, 23, R::None, "prolog number:-2147483648 epilog"},
    {"-2147483648",       0, 11, 11, 25, R::None, "prolog number:-2147483648 negate epilog"},
    {"12ab",              1,  0,  4, 10, R::BadNumber, "error epilog"},
    {"08",                1,  0,  2, 10, R::BadNumber, "error epilog"},
    {"1e5",               1,  0,  3, 10, R::BadNumber, "error epilog"},
    {"x + 09",            1,  4,  6, 13, R::BadNumber, "error + epilog"},
    // Case sensitivity.
    {"Sin(1)",            1,  0,  3, 10, R::UnknownName, "error epilog"},
    {"XMIN",              1,  0,  4, 10, R::UnknownName, "error epilog"},
    {"Min(1, 2)",         1,  0,  3, 10, R::UnknownName, "error epilog"},
    // The internal rows cannot be named.
    {"prolog",            1,  0,  6, 10, R::UnknownName, "error epilog"},
    {"epilog",            1,  0,  6, 10, R::UnknownName, "error epilog"},
    {"number",            1,  0,  6, 10, R::UnknownName, "error epilog"},
    {"negate",            1,  0,  6, 10, R::UnknownName, "error epilog"},
    {"error",             1,  0,  5, 10, R::UnknownName, "error epilog"},
    {"x + number",        1,  4, 10, 13, R::UnknownName, "error + epilog"},
    {"number 5",          1,  0,  6, 10, R::UnknownName, "error epilog"},
    // Positions count bytes: a CR LF line break is two.
    {"x +\r\nfoo",        1,  5,  8, 13, R::UnknownName, "error + epilog"},
    {"x\r\n$",            1,  3,  4, 20, R::UnexpectedToken, "prolog x epilog"},
    {"x +\r\n\r\n",       1,  7,  7, 13, R::MissingOperand, "error + epilog"},
};
// clang-format on

TEST(Parser, Formulas) {
    for (const Case& c : kCases) {
        // PrintToString quotes and escapes the formula, so that rows such as "\v" or "x \xff" stay
        // readable in a failure message.
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        const Compiled out = compile(c.text);
        // These are expectations, not assertions: a wrong row reports all of its mismatches and
        // the loop still reaches the rows after it.
        EXPECT_EQ(out.failed, c.failed);
        EXPECT_EQ(out.start, c.start);
        EXPECT_EQ(out.end, c.end);
        EXPECT_EQ(out.codeLength, c.codeLength);
        EXPECT_EQ(out.reason, c.reason);
        // Decoding compares whole templates byte for byte, so a program of the right length with
        // wrong bytes shows up here as <bad@position>.
        EXPECT_EQ(out.rows(), canonicalRows(c.rows));
    }
}

// "name(1, 1, ...)" with `count` arguments.
std::string call(const std::string& name, int count) {
    // The literal 1 is used for the arguments because its cost is fixed at 6 bytes. call("min", 2)
    // gives "min(1, 1)", and a count of 0 gives "min()".
    std::string text = name + "(";
    for (int i = 0; i < count; ++i) text += i == 0 ? "1" : ", 1";
    return text + ")";
}

// The expected values come from the operation table itself, so a new function is covered as soon
// as it has a row there. Each name is tried with the exact count, one argument more, one fewer,
// and no parentheses.
TEST(Parser, EveryFunctionTakesExactlyItsArgumentCount) {
    int functions = 0;
    for (const Operation& op : operations()) {
        if (op.kind != OpKind::Function) continue;
        for (const std::string& name : namesOf(op)) {
            SCOPED_TRACE(name);
            ++functions;
            const int n = op.argCount;
            const Compiled exact = compile(call(name, n));
            EXPECT_EQ(exact.failed, 0);
            // Prolog, n literals, the function's own template and the epilog; the commas between
            // arguments emit nothing, unlike the sequence operator. For min, with a length of 7,
            // that is 10 + 12 + 7 + 7 = 36.
            EXPECT_EQ(exact.codeLength, 10 + 6 * n + op.length + 7);
            std::string rows = "prolog";
            for (int i = 0; i < n; ++i) rows += " number:1";
            EXPECT_EQ(exact.rows(), canonicalRows(rows + " " + name + " epilog"));

            // One too many: the comma after the last argument does not fit.
            const std::string more = call(name, n + 1);
            const Compiled tooMany = compile(more);
            EXPECT_EQ(tooMany.failed, 1);
            EXPECT_EQ(tooMany.reason, CompileReason::WrongArgCount);
            // The first comma that does not fit is the last one in the text: in "min(1, 1, 1)" it
            // is at 8, so the span is 8 to 9. This relies on a function taking at least one
            // argument, since otherwise the text would hold no comma to find.
            const int32_t lastComma = static_cast<int32_t>(more.rfind(','));
            EXPECT_EQ(tooMany.start, lastComma);
            EXPECT_EQ(tooMany.end, lastComma + 1);
            // The literals compiled before the error are gone, and so is the function's row: a
            // call that fails in its argument list does not append its own template.
            EXPECT_EQ(tooMany.rows(), "error epilog");

            // One too few: the closing parenthesis comes where a comma should.
            if (n >= 2) {
                // Tried only from two arguments up. With one argument fewer, a function of one
                // argument would read "sin()", which fails earlier, as a MissingOperand at the
                // parenthesis.
                const std::string fewer = call(name, n - 1);
                const Compiled tooFew = compile(fewer);
                EXPECT_EQ(tooFew.failed, 1);
                EXPECT_EQ(tooFew.reason, CompileReason::WrongArgCount);
                // The closing parenthesis is the last byte of the text: "min(1)" has 6 bytes, so
                // the span is 5 to 6.
                EXPECT_EQ(tooFew.start, static_cast<int32_t>(fewer.size()) - 1);
                EXPECT_EQ(tooFew.end, static_cast<int32_t>(fewer.size()));
            }

            // No argument list at all.
            const Compiled bare = compile(name + " + 1");
            EXPECT_EQ(bare.failed, 1);
            // The error is placed on the token found instead of the parenthesis, not on the name:
            // in "sin + 1" the plus is at 4, one space after the three letters.
            EXPECT_EQ(bare.start, static_cast<int32_t>(name.size()) + 1);
            EXPECT_EQ(bare.end, static_cast<int32_t>(name.size()) + 2);
        }
    }
    // Without this check a table that lost its function rows, or a changed kind, would let the
    // loop pass with nothing tested.
    EXPECT_GT(functions, 0);
}

// Variables are taken from the table too, with every alias compiled on its own and then again with
// an argument list it must not accept.
TEST(Parser, EveryVariableCompilesAndTakesNoArguments) {
    for (const Operation& op : operations()) {
        if (op.kind != OpKind::Variable) continue;
        for (const std::string& name : namesOf(op)) {
            SCOPED_TRACE(name);
            const Compiled alone = compile(name);
            EXPECT_EQ(alone.failed, 0);
            EXPECT_EQ(alone.codeLength, 10 + op.length + 7);
            EXPECT_EQ(alone.rows(), canonicalRows("prolog " + name + " epilog"));
            // A variable followed by a parenthesis stops there with a complete program.
            const Compiled called = compile(name + "(1)");
            EXPECT_EQ(called.failed, 1);
            EXPECT_EQ(called.reason, CompileReason::UnexpectedToken);
            // The variable is complete when the parenthesis is met, so the error sits right behind
            // the name. Nothing started the program over, and the rows therefore equal those of
            // the variable alone.
            EXPECT_EQ(called.start, static_cast<int32_t>(name.size()));
            EXPECT_EQ(called.rows(), alone.rows());
        }
    }
}

// The internal rows stand in the same table as the public ones, so the name lookup has to refuse
// them. The failure must look exactly like that of a name the table does not have.
TEST(Parser, InternalRowsAreRejectedLikeUnknownNames) {
    for (const Operation& op : operations()) {
        if (op.kind != OpKind::Internal) continue;
        for (const std::string& name : namesOf(op)) {
            SCOPED_TRACE(name);
            // The name stands in the middle of an expression to show both sides of the error: the
            // literal before it is dropped, the pending + is still appended, and "* 2" behind it
            // adds nothing.
            const Compiled out = compile("1 + " + name + " * 2");
            EXPECT_EQ(out.failed, 1);
            EXPECT_EQ(out.reason, CompileReason::UnknownName);
            // The prefix "1 + " is 4 bytes long, and the span covers the whole name: "negate"
            // gives 4 to 10.
            EXPECT_EQ(out.start, 4);
            EXPECT_EQ(out.end, 4 + static_cast<int32_t>(name.size()));
            EXPECT_EQ(out.rows(), "error + epilog");
        }
    }
}

// Aliases of one operation must compile to the same bytes, so the first name serves as the
// reference for the others.
TEST(Parser, RowsSharingATemplateGiveIdenticalPrograms) {
    for (const Operation& op : operations()) {
        const std::vector<std::string> names = namesOf(op);
        if (names.size() < 2) continue;
        // A function needs its full argument list to compile, while a variable stands alone.
        // Internal rows are not filtered out here, so one with two names would fail to compile and
        // stop the test at the assertion below.
        const auto text = [&](const std::string& name) {
            return op.kind == OpKind::Function ? "x + " + call(name, op.argCount) : "x + " + name;
        };
        const Compiled first = compile(text(names[0]));
        // The remaining names are compared with this program, so the test stops here if it did not
        // compile; two equal error programs would prove nothing.
        ASSERT_EQ(first.failed, 0);
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const Compiled other = compile(text(name));
            EXPECT_EQ(other.failed, 0);
            ASSERT_EQ(other.codeLength, first.codeLength);
            // The vectors hold the whole storage, not just codeLength bytes. Both start with the
            // same fill, so this also compares what lies behind the epilog.
            EXPECT_EQ(other.code, first.code);
        }
    }
}

TEST(Parser, NestingAsDeepAsAFormulaAllows) {
    // 1023 characters, the longest formula of a parameter block.
    const Compiled nested = compile(std::string(511, '(') + "x" + std::string(511, ')'));
    EXPECT_EQ(nested.failed, 0);
    // Parentheses only group and append no row, so 511 pairs leave the same program as a plain x.
    EXPECT_EQ(nested.rows(), canonicalRows("prolog x epilog"));

    // The 200 openers come first and their parentheses are all closed at the end, which makes each
    // abs the argument of the one before it.
    std::string calls;
    for (int i = 0; i < 200; ++i) calls += "abs(";
    calls += "x" + std::string(200, ')');
    const Compiled deep = compile(calls);
    EXPECT_EQ(deep.failed, 0);
    // An abs call costs 9 bytes, and its row is appended after its argument: 10 + 3 + 1800 + 7 =
    // 1820, which still fits.
    EXPECT_EQ(deep.codeLength, 10 + 3 + 200 * 9 + 7);

    const Compiled negated = compile(std::string(500, '-') + "x");
    EXPECT_EQ(negated.failed, 0);
    // Each minus adds a negate of 2 bytes and pairs do not cancel out: 10 + 3 + 1000 + 7 = 1020.
    EXPECT_EQ(negated.codeLength, 10 + 3 + 500 * 2 + 7);
}

// Shows that the error program resets the output but does not stop the callers that are still
// open: each of them appends its row as it returns, so the result is longer than a bare error and
// epilog.
TEST(Parser, RowsAppendedAfterAnOverflowLandBehindTheErrorProgram) {
    // 1022 prefix minus: the 1018th negate would end at 2049; it starts the error program over,
    // and the four negates and the epilog that are still pending land behind it.
    const Compiled out = compile(std::string(1022, '-') + "x");
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.reason, CompileReason::TooLong);
    // A negate is appended only after its operand has been read. The space therefore runs out when
    // the reader already stands at the end of the 1023 bytes, and the span is empty there.
    EXPECT_EQ(out.start, 1023);
    EXPECT_EQ(out.end, 1023);
    // Of the 1022 negates 1018 are used up by the overflow, which leaves 4: error 3, negates 8 and
    // epilog 7 make 18.
    EXPECT_EQ(out.codeLength, 3 + 4 * 2 + 7);
    EXPECT_EQ(out.rows(), canonicalRows("error negate negate negate negate epilog"));
}

// One way of nesting, built to any depth by nested(). The fields describe a single level, so the
// expected position can be worked out from the limit instead of being written down.
struct NestingCase {
    const char* name;
    const char* open;   // repeated once per level, before the innermost x
    const char* close;  // repeated once per level, after it
    // For "abs(" this is 3, the parenthesis, since the name alone does not open a level. The test
    // also expects this token to be one byte long.
    size_t opener;      // offset in `open` of the token that opens the level
    R atLimit;          // deep constructs that append code run out of budget first
};

// A conditional appends its condition before it nests, so its nesting runs out of the budget
// long before the limit (see the last test).

// clang-format off
const NestingCase kNestingCases[] = {
    {"parentheses",    "(",    ")",  0, R::None},
    {"prefix plus",    "+",    "",   0, R::None},
    {"prefix minus",   "-",    "",   0, R::TooLong},
    {"calls",          "abs(", ")",  3, R::TooLong},
    {"call arguments", "min(", ",x)", 3, R::TooLong},
};
// clang-format on

std::string nested(const NestingCase& c, int levels) {
    // All openers go before the x and all closers behind it. Two levels of "min(" and ",x)" give
    // "min(min(x,x),x)", so the nesting runs through the first argument.
    std::string text;
    for (int i = 0; i < levels; ++i) text += c.open;
    text += "x";
    for (int i = 0; i < levels; ++i) text += c.close;
    return text;
}

// Checks both sides of kMaxNesting: exactly that many levels must not be refused for their depth,
// and one more must be.
TEST(Parser, NestingStopsOnePastTheLimitAtTheTokenThatOpensTheLevel) {
    for (const NestingCase& c : kNestingCases) {
        SCOPED_TRACE(c.name);
        const Compiled atLimit = compile(nested(c, kMaxNesting));
        // Parentheses and prefix plus append nothing per level and so compile at the limit. The
        // other three get past the depth check and fail only when their pending rows no longer
        // fit.
        EXPECT_EQ(atLimit.reason, c.atLimit);
        EXPECT_EQ(atLimit.failed, c.atLimit == R::None ? 0 : 1);

        const std::string text = nested(c, kMaxNesting + 1);
        const Compiled past = compile(text);
        EXPECT_EQ(past.failed, 1);
        // TooDeep is expected even for the cases that were TooLong one level earlier. Their rows
        // are appended on the way back out, so the depth check on the way in is the first to fail.
        EXPECT_EQ(past.reason, R::TooDeep);
        // The accepted levels fill strlen(open) bytes each, and the refused token lies `opener`
        // bytes into the next one. With a limit of 2, "abs(abs(abs(" would fail at 4 * 2 + 3 = 11,
        // its third parenthesis.
        const auto opener = static_cast<int32_t>(std::strlen(c.open) * kMaxNesting + c.opener);
        EXPECT_EQ(past.start, opener);
        EXPECT_EQ(past.end, opener + 1);
        // Finding the prefix at position 0 means that the rows start with it. The rest depends on
        // the case: a prefix minus still appends its negate after an error, while a call with a
        // failed argument appends nothing.
        EXPECT_EQ(past.rows().rfind("error ", 0), 0u) << "the error program, pending rows behind";
    }
}

TEST(Parser, DeepNestingOfAnyLengthIsRefusedWithoutExhaustingTheStack) {
    // The last two entries differ in what runs out first. "x?" stores 3 bytes per repeat, so the
    // 680th x would end at 10 + 2040 = 2050 and overflow before the depth limit. "(x?" stores the
    // same but has to reach the depth limit first, so one repeat must count as more than one
    // level.
    const struct {
        const char* open;
        R reason;
    } cases[] = {{"(", R::TooDeep},    {"-", R::TooDeep},   {"!", R::TooDeep},
                 {"abs(", R::TooDeep}, {"(x?", R::TooDeep}, {"x?", R::TooLong}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open);
        std::string text;
        // No level is ever closed, and the text is far longer than a parameter block allows. A
        // parser that recursed for each opener without a limit would need 200000 levels of stack
        // here.
        for (int i = 0; i < 200000; ++i) text += c.open;
        // Only the first failure counts: the parentheses and colons missing at the end of the text
        // must not replace the reason.
        EXPECT_EQ(compile(text).reason, c.reason);
    }
}

}  // namespace
