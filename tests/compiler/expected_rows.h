// The rows of the language, one line per template: names, argument count, length and kind.
// Transcribed apart from the table of operations (base/operations.h), to check it.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace compiler_test {

// Gives tests a constant list of the language's templates as plain data, in which one line may
// carry several names for the same template. namesOf turns the names string of a line into single
// names, in the order they are written. Nothing here compares the list with the live table, so a
// wrong number shows only when a test sets the two side by side.
enum class Kind { Variable, Function, Internal, Operator };

// One template with all its names. "sqr sqrt" is a single line because both names stand for the
// same 33 bytes, while "rad rad0" and "rad1" are two lines although each has length 171. The list
// fills the fields by position, so their order must stay as it is.
struct ExpectedRow {
    const char* names;  // separated by spaces
    // Counts the arguments of a function call, up to 10 for cnv. Operators have 0 here although
    // they work on operands, so 0 does not mean that a template needs no input.
    int16_t argCount;
    // Size of the template in bytes. Lengths add up when templates are appended: prolog, sqr, <<
    // and epilog take 10 + 33 + 4 + 7 = 54 bytes.
    int32_t length;
    // Internal marks prolog, number, negate, error and epilog; debug counts as a Variable.
    Kind kind;
};

// clang-format off
inline constexpr ExpectedRow kExpectedRows[] = {
    {"prolog", 0, 10, Kind::Internal},
    {"x", 0, 3, Kind::Variable},
    {"xmin", 0, 4, Kind::Variable},
    {"xmax", 0, 4, Kind::Variable},
    {"X", 0, 4, Kind::Variable},
    {"y", 0, 8, Kind::Variable},
    {"ymin", 0, 4, Kind::Variable},
    {"ymax", 0, 4, Kind::Variable},
    {"Y", 0, 4, Kind::Variable},
    {"p", 0, 4, Kind::Variable},
    {"pmin", 0, 4, Kind::Variable},
    {"pmax", 0, 4, Kind::Variable},
    {"P", 0, 4, Kind::Variable},
    {"t", 0, 4, Kind::Variable},
    {"tmin", 0, 4, Kind::Variable},
    {"tmax", 0, 4, Kind::Variable},
    {"total", 0, 4, Kind::Variable},
    {"T", 0, 4, Kind::Variable},
    {"a0 a", 0, 12, Kind::Variable},
    {"r0 r", 0, 12, Kind::Variable},
    {"g0 g", 0, 12, Kind::Variable},
    {"b0 b", 0, 11, Kind::Variable},
    {"c0 c", 0, 17, Kind::Variable},
    {"a1", 0, 12, Kind::Variable},
    {"r1", 0, 12, Kind::Variable},
    {"g1", 0, 12, Kind::Variable},
    {"b1", 0, 11, Kind::Variable},
    {"c1", 0, 17, Kind::Variable},
    {"number", 0, 2, Kind::Internal},
    {"R G B C", 0, 6, Kind::Variable},
    {"dmin", 0, 6, Kind::Variable},
    {"mmin", 0, 3, Kind::Variable},
    {"D dmax", 0, 6, Kind::Variable},
    {"d", 0, 116, Kind::Variable},
    {"M mmax", 0, 69, Kind::Variable},
    {"m", 0, 84, Kind::Variable},
    {"i i0", 0, 48, Kind::Variable},
    {"u u0", 0, 38, Kind::Variable},
    {"v v0", 0, 39, Kind::Variable},
    {"i1", 0, 48, Kind::Variable},
    {"u1", 0, 38, Kind::Variable},
    {"v1", 0, 39, Kind::Variable},
    {"negate", 0, 2, Kind::Internal},
    {"min", 2, 7, Kind::Function},
    {"max", 2, 7, Kind::Function},
    {"abs", 1, 9, Kind::Function},
    {"add", 3, 10, Kind::Function},
    {"sub", 3, 10, Kind::Function},
    {"dif", 2, 12, Kind::Function},
    {"ctl", 1, 15, Kind::Function},
    {"val", 3, 26, Kind::Function},
    {"map", 2, 25, Kind::Function},
    {"scl", 5, 29, Kind::Function},
    {"sqr sqrt", 1, 33, Kind::Function},
    {"get", 1, 18, Kind::Function},
    {"put", 2, 17, Kind::Function},
    {"rnd", 2, 71, Kind::Function},
    {"rad rad0", 3, 171, Kind::Function},
    {"src src0", 3, 82, Kind::Function},
    {"rad1", 3, 171, Kind::Function},
    {"src1", 3, 82, Kind::Function},
    {"mix", 4, 28, Kind::Function},
    {"cnv0 cnv", 10, 202, Kind::Function},
    {"cnv1", 10, 202, Kind::Function},
    {"c2m", 2, 57, Kind::Function},
    {"c2d", 2, 92, Kind::Function},
    {"r2y", 2, 35, Kind::Function},
    {"r2x", 2, 29, Kind::Function},
    {"tan", 1, 59, Kind::Function},
    {"sin", 1, 30, Kind::Function},
    {"cos", 1, 25, Kind::Function},
    {"debug", 0, 4, Kind::Variable},
    {"error", 0, 3, Kind::Internal},
    {"epilog", 0, 7, Kind::Internal},
    {"+", 0, 3, Kind::Operator},
    {"-", 0, 5, Kind::Operator},
    {"*", 0, 3, Kind::Operator},
    {"/", 0, 9, Kind::Operator},
    {"%", 0, 11, Kind::Operator},
    {"&&", 0, 19, Kind::Operator},
    {"||", 0, 19, Kind::Operator},
    {"!", 0, 10, Kind::Operator},
    {"~", 0, 2, Kind::Operator},
    {"&", 0, 3, Kind::Operator},
    {"|", 0, 3, Kind::Operator},
    {"^", 0, 3, Kind::Operator},
    {"<<", 0, 4, Kind::Operator},
    {">>", 0, 4, Kind::Operator},
    {"==", 0, 13, Kind::Operator},
    {"!=", 0, 11, Kind::Operator},
    {"<", 0, 12, Kind::Operator},
    {"<=", 0, 12, Kind::Operator},
    {">", 0, 12, Kind::Operator},
    {">=", 0, 12, Kind::Operator},
    {",", 0, 1, Kind::Operator},
    {"?", 0, 8, Kind::Operator},
};
// clang-format on

inline std::vector<std::string> namesOf(const ExpectedRow& line) {
    std::istringstream words(line.names);
    std::vector<std::string> names;
    // Extraction skips runs of white space and fails at the end of the string, which ends the
    // loop. "a0 a" gives "a0" and "a", and an empty string gives an empty vector.
    for (std::string word; words >> word;) names.push_back(word);
    return names;
}

}  // namespace compiler_test
