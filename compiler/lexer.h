// The lexer: the ParseContext that carries one compilation, the token kinds, reading
// tokens one at a time with one character of look-ahead, and the conversion of number tokens.
#pragma once

#include <cstdint>

#include "base/program.h"
#include "compiler/compile_reason.h"
#include "compiler/op_table.h"

// Token kinds, with their fixed codes.
enum TokenKind : int32_t {
    TK_NONE = 0,  // no token read yet
    TK_END = 1,
    TK_ERROR = 2,  // a character that starts no token, a lone `=`, or set by compileError
    TK_IDENT = 3,
    TK_NUMBER = 4,
    TK_COMMA = 5,
    TK_QUESTION = 6,
    TK_COLON = 7,
    TK_NOT = 8,
    TK_ANDAND = 9,
    TK_OROR = 10,
    TK_TILDE = 11,
    TK_AND = 12,
    TK_OR = 13,
    TK_XOR = 14,
    TK_EQ = 15,
    TK_NE = 16,
    TK_LT = 17,
    TK_LE = 18,
    TK_GT = 19,
    TK_GE = 20,
    TK_SHL = 21,
    TK_SHR = 22,
    TK_PLUS = 23,
    TK_MINUS = 24,
    TK_STAR = 25,
    TK_SLASH = 26,
    TK_PERCENT = 27,
    TK_LPAREN = 28,
    TK_RPAREN = 29,
};

constexpr int kTokenTextSize = 256;  // 255 characters and the NUL

// The whole state of one compilation.
struct ParseContext {
    int32_t ch;           // look-ahead: byte 1..255 taken from the text, 0 once it ran out
    TokenKind token;      // kind of the current token
    int32_t tokenLength;  // characters stored in tokenText, 0..255
    char tokenText[kTokenTextSize];
    const char* textStart;
    const char* textCursor;  // next character to read
    const char* textEnd;     // never read at or beyond
    uint8_t* codeStart;
    uint8_t* codeCursor;  // next free byte of the program
    uint8_t* codeLimit;   // codeStart + capacity
    const OpTable* opTable;
    CompileReason reason;  // first error raised, None while there is none
    int32_t depth;         // nested levels open in the descent, at most kMaxNesting
};

// Parentheses, argument lists, conditional branches and prefix operators open one level each.
// The limit bounds the descent's stack (about half a megabyte at most) for any caller, whatever
// the length of the text. It refuses no formula that a parameter block holds (1023 characters
// nest at most 1022 levels), nor any whose code fits a program's budget.
constexpr int32_t kMaxNesting = 1024;

// The start of a compilation of [textStart, textEnd) into capacity bytes at code.
void initParseContext(ParseContext* ctx, const char* textStart, const char* textEnd, uint8_t* code,
                      int32_t capacity);

// ch := the next byte of the text (unsigned), or 0 at its end.
void readChar(ParseContext* ctx);

// Stores ch in tokenText unless 255 characters are stored already.
void appendChar(ParseContext* ctx);

// Reads the next token into token, tokenText and tokenLength; ch is left on the character after.
void nextToken(ParseContext* ctx);

struct NumberValue {
    bool ok;        // the whole text converted
    int32_t value;  // modulo 2^32
};

// Converts the NUL-terminated text of a number token: decimal, 0x hexadecimal, 0 octal.
NumberValue parseNumber(const char* text);
