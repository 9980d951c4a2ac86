// The lexer: token sequences of the tricky cases, the character classes, the 255-character
// token cap, the look-ahead position, and number conversion.
#include "compiler/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the lexer over short texts and checks the tokens, the look-ahead character and the cursor
// it leaves in a ParseContext. The Lexer struct owns the text and the context: a test either takes
// the whole sequence from tokens() as one string, or calls nextToken itself and reads the context
// after each step. Each nextToken replaces the token in the context, so checks on one token must
// come before the next call. kindName indexes its table with the token code, so the names must
// stay in the order that TokenCodesKeepTheirNumbers pins.
const char* kindName(TokenKind kind) {
    static const char* const kNames[] = {
        "NONE",  "END",    "ERROR", "IDENT",   "NUMBER", "COMMA", "QUESTION", "COLON",
        "NOT",   "ANDAND", "OROR",  "TILDE",   "AND",    "OR",    "XOR",      "EQ",
        "NE",    "LT",     "LE",    "GT",      "GE",     "SHL",   "SHR",      "PLUS",
        "MINUS", "STAR",   "SLASH", "PERCENT", "LPAREN", "RPAREN"};
    // The range check guards the index: the table has 30 names for the codes 0 to 29, and any
    // other value gives "?".
    return kind >= 0 && kind <= TK_RPAREN ? kNames[kind] : "?";
}

// The context is set up with pointers into text and code, so an object must stay where it was
// built. A copied or moved short string keeps its characters at a new address, which the context
// would not follow.
struct Lexer {
    std::string text;
    ParseContext ctx;
    uint8_t code[16];
    explicit Lexer(std::string t) : text(std::move(t)) {
        // The end is computed from size(), not from a terminator, so the text is bounded by its
        // length alone.
        initParseContext(&ctx, text.data(), text.data() + text.size(), code, sizeof code);
    }
    // "IDENT:a LE:<= IDENT:b END": every token up to the end of the text.
    std::string tokens() {
        std::string out;
        // The limit of 64 tokens keeps a lexer that never reaches TK_END from hanging the test;
        // the " <no end>" suffix then makes the comparison fail. Error tokens do not stop the
        // loop, so "a=b" still lists IDENT:b after ERROR:=.
        for (int i = 0; i < 64; ++i) {
            nextToken(&ctx);
            if (!out.empty()) out += ' ';
            out += kindName(ctx.token);
            // Returning before the text is added leaves END without a colon in the expected
            // strings.
            if (ctx.token == TK_END) return out;
            out += ':' + std::string(ctx.tokenText, static_cast<size_t>(ctx.tokenLength));
        }
        return out + " <no end>";
    }
};

TEST(Lexer, TokenCodesKeepTheirNumbers) {
    static_assert(TK_NONE == 0 && TK_END == 1 && TK_ERROR == 2 && TK_IDENT == 3);
    static_assert(TK_NUMBER == 4 && TK_COMMA == 5 && TK_QUESTION == 6 && TK_COLON == 7);
    static_assert(TK_NOT == 8 && TK_ANDAND == 9 && TK_OROR == 10 && TK_TILDE == 11);
    static_assert(TK_AND == 12 && TK_OR == 13 && TK_XOR == 14 && TK_EQ == 15 && TK_NE == 16);
    static_assert(TK_LT == 17 && TK_LE == 18 && TK_GT == 19 && TK_GE == 20 && TK_SHL == 21);
    static_assert(TK_SHR == 22 && TK_PLUS == 23 && TK_MINUS == 24 && TK_STAR == 25);
    static_assert(TK_SLASH == 26 && TK_PERCENT == 27 && TK_LPAREN == 28 && TK_RPAREN == 29);
    // The values alone would not reveal a change of the enum's underlying type, so its size is
    // pinned as well.
    static_assert(sizeof(TokenKind) == 4);
}

// The longest operator wins: "a<<=b" gives SHL and then an error for the "=" left over. A comment
// runs up to '\r', not '\n', so "x // note\n+1" ends after x while the same text with "\r\n" goes
// on to PLUS. Numbers take hex digits even without 0x, so "12ab" is one token but "12x" is two.
TEST(Lexer, TokenSequences) {
    struct Case {
        const char* text;
        const char* tokens;
    };
    // clang-format off
    const Case cases[] = {
        {"",                       "END"},
        {" \t\n\f\r ",             "END"},
        {"// only a comment",      "END"},
        {"// one\r// two\r\n",     "END"},
        {"a<=b",                   "IDENT:a LE:<= IDENT:b END"},
        {"a=b",                    "IDENT:a ERROR:= IDENT:b END"},
        {"a<<=b",                  "IDENT:a SHL:<< ERROR:= IDENT:b END"},
        {"!==",                    "NE:!= ERROR:= END"},
        {">>=",                    "SHR:>> ERROR:= END"},
        {">=>",                    "GE:>= GT:> END"},
        {"<<<",                    "SHL:<< LT:< END"},
        {"&&&",                    "ANDAND:&& AND:& END"},
        {"|||",                    "OROR:|| OR:| END"},
        {"===",                    "EQ:== ERROR:= END"},
        {"x / /y",                 "IDENT:x SLASH:/ SLASH:/ IDENT:y END"},
        {"x//y",                   "IDENT:x END"},
        {"x // note\r\n+1",        "IDENT:x PLUS:+ NUMBER:1 END"},
        {"x // note\n+1",          "IDENT:x END"},
        {"x // a\r// b\r-1",       "IDENT:x MINUS:- NUMBER:1 END"},
        {"_x",                     "ERROR:_ IDENT:x END"},
        {"x1y2",                   "IDENT:x1y2 END"},
        {"12x",                    "NUMBER:12 IDENT:x END"},
        {"0xg",                    "NUMBER:0x IDENT:g END"},
        {"12ab 09 1e5 0b1",        "NUMBER:12ab NUMBER:09 NUMBER:1e5 NUMBER:0b1 END"},
        {"0x1F 0X1f 0xx",          "NUMBER:0x1F NUMBER:0X1f NUMBER:0x IDENT:x END"},
        {"x\vy",                   "IDENT:x ERROR:\v IDENT:y END"},
        {"! && || ~ & | ^ == != < <= > >= << >>",
         "NOT:! ANDAND:&& OROR:|| TILDE:~ AND:& OR:| XOR:^ EQ:== NE:!= LT:< LE:<= GT:> GE:>= "
         "SHL:<< SHR:>> END"},
        {"+-*/%(),?:",
         "PLUS:+ MINUS:- STAR:* SLASH:/ PERCENT:% LPAREN:( RPAREN:) COMMA:, QUESTION:? COLON:: END"},
        {"\"#$'.;@[\\]_`{}",
         "ERROR:\" ERROR:# ERROR:$ ERROR:' ERROR:. ERROR:; ERROR:@ ERROR:[ ERROR:\\ ERROR:] "
         "ERROR:_ ERROR:` ERROR:{ ERROR:} END"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The temporary Lexer lives until the end of the full expression, so the context's
        // pointers stay valid while tokens() runs.
        EXPECT_EQ(Lexer(c.text).tokens(), c.tokens);
    }
}

TEST(Lexer, ControlAndHighBytesStartNoToken) {
    // Byte 0 is left out, since 0 is also the value of ch once the text has run out.
    for (int byte = 1; byte < 256; ++byte) {
        // Vertical tab (11) is missing here on purpose of the rule: it is not white space to the
        // lexer and must give an error token like the other control bytes.
        const bool whiteSpace = byte == 9 || byte == 10 || byte == 12 || byte == 13 || byte == 32;
        if (!(byte < 32 || byte >= 127) || whiteSpace) continue;
        SCOPED_TRACE(byte);
        Lexer lexer(std::string(1, static_cast<char>(byte)) + "x");
        nextToken(&lexer.ctx);
        EXPECT_EQ(lexer.ctx.token, TK_ERROR);
        // An assertion that stops the test, because the next check reads tokenText[0].
        ASSERT_EQ(lexer.ctx.tokenLength, 1);
        // Plain char may be signed, and byte 233 would then read as -23 without the cast.
        EXPECT_EQ(static_cast<unsigned char>(lexer.ctx.tokenText[0]), byte);
        // The error token takes exactly one byte, so the identifier behind it is still found.
        EXPECT_EQ(lexer.ctx.ch, 'x');
        nextToken(&lexer.ctx);
        EXPECT_EQ(lexer.ctx.token, TK_IDENT);
    }
}

TEST(Lexer, ReadCharStopsAtTheEndOfTheText) {
    const std::string text = "ab\xff";
    Lexer lexer(text.substr(0, 3));
    // 0xFF must arrive as 255 and not as -1, so bytes are read as unsigned. The second 0 checks
    // that reading again at the end changes nothing.
    for (const int expected : {int{'a'}, int{'b'}, 0xFF, 0, 0}) {
        readChar(&lexer.ctx);
        EXPECT_EQ(lexer.ctx.ch, expected);
    }
    EXPECT_EQ(lexer.ctx.textCursor, lexer.ctx.textEnd);
    // The text is never read at or beyond textEnd, whatever follows it.
    Lexer part("xy");
    // The end is moved in front of 'y', which is still in memory. Reading past textEnd would make
    // the first token "xy".
    part.ctx.textEnd = part.ctx.textStart + 1;
    nextToken(&part.ctx);
    EXPECT_STREQ(part.ctx.tokenText, "x");
    nextToken(&part.ctx);
    EXPECT_EQ(part.ctx.token, TK_END);
}

TEST(Lexer, LookAheadIsTheCharacterBehindTheToken) {
    Lexer lexer("ab +\r\n12");
    nextToken(&lexer.ctx);
    EXPECT_EQ(lexer.ctx.ch, ' ');
    // ch has already been read, so the cursor is one past it: "ab" fills offsets 0 and 1, the
    // space is at 2 and the cursor at 3.
    EXPECT_EQ(lexer.ctx.textCursor - lexer.ctx.textStart, 3);  // the token ends one before
    nextToken(&lexer.ctx);
    EXPECT_EQ(lexer.ctx.token, TK_PLUS);
    EXPECT_EQ(lexer.ctx.ch, '\r');
    EXPECT_EQ(lexer.ctx.textCursor - lexer.ctx.textStart, 5);
    nextToken(&lexer.ctx);
    EXPECT_EQ(lexer.ctx.token, TK_NUMBER);
    EXPECT_EQ(lexer.ctx.ch, 0);  // the text ran out: the token ends at textCursor
    // All 8 characters are used up. No look-ahead character was read this time, so the cursor is
    // not one ahead of the token's end.
    EXPECT_EQ(lexer.ctx.textCursor - lexer.ctx.textStart, 8);
    nextToken(&lexer.ctx);
    EXPECT_EQ(lexer.ctx.token, TK_END);
    EXPECT_EQ(lexer.ctx.tokenLength, 0);
    EXPECT_STREQ(lexer.ctx.tokenText, "");
}

TEST(Lexer, LongTokensKeepTheirFirst255Characters) {
    for (const size_t length : {254u, 255u, 256u, 300u, 1000u}) {
        SCOPED_TRACE(length);
        std::string name(length, 'q');
        name[0] = 'a';
        // The distinct last character shows where the cut falls: at length 255 the 'z' is kept, at
        // 256 the stored text ends in 'q'.
        name[length - 1] = 'z';
        Lexer lexer(name + "+");
        nextToken(&lexer.ctx);
        EXPECT_EQ(lexer.ctx.token, TK_IDENT);
        const size_t stored = length < 255 ? length : 255;
        EXPECT_EQ(lexer.ctx.tokenLength, static_cast<int32_t>(stored));
        EXPECT_EQ(std::string(lexer.ctx.tokenText), name.substr(0, stored));
        EXPECT_EQ(lexer.ctx.ch, '+');  // consumed whole
        nextToken(&lexer.ctx);
        EXPECT_EQ(lexer.ctx.token, TK_PLUS);
    }
}

TEST(Lexer, AppendCharStoresAtMost255) {
    Lexer lexer("");
    // appendChar takes its character from ctx.ch, so setting it once is enough for all 300 calls;
    // the last 45 store nothing.
    lexer.ctx.ch = 'k';
    for (int i = 0; i < 300; ++i) appendChar(&lexer.ctx);
    EXPECT_EQ(lexer.ctx.tokenLength, 255);
}

// A leading 0x means hex, another leading 0 octal, so "017" is 8 + 7 = 15 and "018" fails. Values
// too large wrap modulo 2^32 and are read as signed: 99999999999 - 23 * 4294967296 = 1215752191,
// and 4294967295 becomes -1.
TEST(Lexer, ParseNumber) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    // clang-format off
    const Case cases[] = {
        {"0",            true,  0},
        {"7",            true,  7},
        {"1234",         true,  1234},
        {"0x",           true,  0},
        {"0X",           true,  0},
        {"017",          true,  15},
        {"007",          true,  7},
        {"00",           true,  0},
        {"0x1F",         true,  31},
        {"0X1f",         true,  31},
        {"0xabcdef",     true,  0xABCDEF},
        {"2147483647",   true,  2147483647},
        {"2147483648",   true,  INT32_MIN},
        {"4294967295",   true,  -1},
        {"0xFFFFFFFF",   true,  -1},
        {"037777777777", true,  -1},
        {"4294967296",   true,  0},
        {"0x100000000",  true,  0},
        {"040000000000", true,  0},
        {"99999999999",  true,  1215752191},
        {"08",           false, 0},
        {"09",           false, 0},
        {"12ab",         false, 0},
        {"1e5",          false, 0},
        {"0b1",          false, 0},
        {"0xg",          false, 0},
        {"0x1x",         false, 0},
        {"018",          false, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The whole text must be a number: "0xg" fails here, although the lexer would split it
        // into "0x" and "g".
        const NumberValue number = parseNumber(c.text);
        EXPECT_EQ(number.ok, c.ok);
        // The value is compared only on success; the 0 in the failing cases is a filler and
        // promises nothing about the result.
        if (c.ok) {
            EXPECT_EQ(number.value, c.value);
        }
    }
}

}  // namespace
