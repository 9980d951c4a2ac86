// The formula escapes: every byte class of the writer, the reader's octal and letter rules,
// and the buffer limits of both.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "params/settings.h"

namespace {

// The text goes over as a C string, so a case cannot hold byte 0. The length check shows that the
// returned count leaves out the terminator.
std::string escaped(const std::string& text) {
    char out[1024];
    const size_t n = escapeFormulaText(out, sizeof out, text.c_str());
    EXPECT_EQ(n, std::strlen(out));
    return out;
}

// Comparing the count with strlen also covers a decoded byte 0: the count must stop there, not run
// on to later characters.
std::string unescaped(const std::string& line) {
    char out[kSettingsLineCapacity];
    const size_t n = unescapeFormulaText(out, sizeof out, line.c_str());
    EXPECT_EQ(n, std::strlen(out));
    return out;
}

// The escape test reads the fields as named. The unescape test swaps their roles: text holds the
// escaped line and escaped the plain bytes expected from it.
struct TextCase {
    const char* name;
    std::string text;
    std::string escaped;
};

TEST(EscapeFormulaText, WritesEachByteClassAsItsEscape) {
    const TextCase cases[] = {
        {"letter escapes", "\b\t\n\v\f\r", "\\b\\t\\n\\v\\f\\r"},
        {"low control bytes", "\x01\x07\x0e\x1b\x1f", "\\001\\007\\016\\033\\037"},
        {"quotes and backslash", "\"'\\", "\\\"\\'\\\\"},
        {"printable and 127 as they are", " ~az09+-*/%()?:\x7f", " ~az09+-*/%()?:\x7f"},
        {"high bytes", "\x80\xe9\xff", "\\200\\351\\377"},
        {"empty", "", ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escaped(c.text), c.escaped);
    }
}

TEST(EscapeFormulaText, EveryByteTravelsAndTheWorstPieceFitsALine) {
    for (int byte = 1; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const std::string text(1, static_cast<char>(byte));
        const std::string line = escaped(text);
        EXPECT_LE(line.size(), 4u);
        EXPECT_EQ(unescaped(line), text);
    }
    // A high byte grows to four characters, the longest escape, so a full piece of 63 becomes 63 *
    // 4 = 252.
    const std::string worst(kFormulaPieceLength, '\xff');
    char out[kEscapedPieceCapacity];
    EXPECT_EQ(escapeFormulaText(out, sizeof out, worst.c_str()), 252u);
    EXPECT_EQ(unescaped(out), worst);
}

TEST(EscapeFormulaText, StoresOnlyWholeEscapes) {
    char out[5];
    // With no zero byte in the buffer beforehand, the terminator that EXPECT_STREQ needs must come
    // from the call itself.
    std::memset(out, '#', sizeof out);
    // After "a", four of the five bytes are left, but the escape needs four plus the terminator,
    // so none of it is stored.
    EXPECT_EQ(escapeFormulaText(out, sizeof out, "a\xff"), 1u);  // "\377" needs 4 more
    EXPECT_STREQ(out, "a");
    EXPECT_EQ(escapeFormulaText(out, sizeof out, "\xff"), 4u);  // exactly fills it
    EXPECT_STREQ(out, "\\377");
}

TEST(UnescapeFormulaText, ReadsOctalLetterAndPlainEscapes) {
    // Octal 777 is 511, and 511 modulo 256 is 255. The expected "\x01" "8x" is split because a C++
    // hex escape would otherwise take the 8 as another digit.
    const TextCase cases[] = {
        {"one octal digit", "\\7", "\x07"},
        {"three octal digits", "\\101", "A"},
        {"octal modulo 256", "\\777", "\xff"},
        {"at most three digits", "\\1012", "A2"},
        {"octal ends at a non-octal digit", "\\18x",
         "\x01"
         "8x"},
        {"letters", "\\b\\f\\n\\r\\t\\v", "\b\f\n\r\t\v"},
        {"any other character stands for itself", "\\a\\\\\\\"\\'\\9", "a\\\"'9"},
        {"a final backslash stands for nothing", "ab\\", "ab"},
        {"a lone backslash", "\\", ""},
        {"byte 0 ends the text", "x\\000y", "x"},
        {"only byte 0", "\\000", ""},
        {"\\400 is 256, byte 0", "\\400", ""},
        {"plain bytes", "r/2 \x7f\x80\xff", "r/2 \x7f\x80\xff"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unescaped(c.text), c.escaped);
    }
}

TEST(UnescapeFormulaText, StopsAtTheCapacity) {
    char out[3];
    // The limit counts decoded bytes, not input characters: the four of "\101" give one "A", "B"
    // follows, and the third byte is kept for the terminator.
    EXPECT_EQ(unescapeFormulaText(out, sizeof out, "\\101BCD"), 2u);
    EXPECT_STREQ(out, "AB");
}

}  // namespace
