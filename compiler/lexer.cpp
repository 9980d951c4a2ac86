// The lexer: tokens of one formula text, read on the parser's request, and number conversion.
#include "compiler/lexer.h"

namespace {

// Byte classes; nothing depends on a locale. Byte 11 (vertical tab) is no white space.
bool isWhiteSpace(int32_t c) {
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}
bool isLetter(int32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(int32_t c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(int32_t c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int32_t hexDigitValue(int32_t c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// appendChar, then readChar.
void takeChar(ParseContext* ctx) {
    appendChar(ctx);
    readChar(ctx);
}

// Takes ch when it is `second` and gives `pair`; otherwise gives `single`.
TokenKind pairOr(ParseContext* ctx, int32_t second, TokenKind pair, TokenKind single) {
    if (ctx->ch != second) return single;
    takeChar(ctx);
    return pair;
}

// The kind of an operator or punctuation token whose first character has just been taken.
TokenKind operatorToken(ParseContext* ctx, int32_t first) {
    switch (first) {
        case '!':
            return pairOr(ctx, '=', TK_NE, TK_NOT);
        case '&':
            return pairOr(ctx, '&', TK_ANDAND, TK_AND);
        case '|':
            return pairOr(ctx, '|', TK_OROR, TK_OR);
        case '<':
            if (ctx->ch == '<') {
                takeChar(ctx);
                return TK_SHL;
            }
            return pairOr(ctx, '=', TK_LE, TK_LT);
        case '>':
            if (ctx->ch == '=') {
                takeChar(ctx);
                return TK_GE;
            }
            return pairOr(ctx, '>', TK_SHR, TK_GT);
        case '=':
            return pairOr(ctx, '=', TK_EQ, TK_ERROR);  // a lone `=`: there is no assignment
        case '/':
            return TK_SLASH;  // comments are taken before this
        case ',':
            return TK_COMMA;
        case '?':
            return TK_QUESTION;
        case ':':
            return TK_COLON;
        case '~':
            return TK_TILDE;
        case '^':
            return TK_XOR;
        case '+':
            return TK_PLUS;
        case '-':
            return TK_MINUS;
        case '*':
            return TK_STAR;
        case '%':
            return TK_PERCENT;
        case '(':
            return TK_LPAREN;
        case ')':
            return TK_RPAREN;
        default:
            return TK_ERROR;  // a character that starts no token
    }
}

}  // namespace

void initParseContext(ParseContext* ctx, const char* textStart, const char* textEnd, uint8_t* code,
                      int32_t capacity) {
    ctx->ch = ' ';
    ctx->token = TK_NONE;
    ctx->tokenLength = 0;
    ctx->tokenText[0] = '\0';
    ctx->textStart = textStart;
    ctx->textCursor = textStart;
    ctx->textEnd = textEnd;
    ctx->codeStart = code;
    ctx->codeCursor = code;
    ctx->codeLimit = code + capacity;
    ctx->opTable = &kOpTable;
    ctx->reason = CompileReason::None;
    ctx->depth = 0;
}

void readChar(ParseContext* ctx) {
    if (ctx->textCursor < ctx->textEnd) {
        ctx->ch = static_cast<unsigned char>(*ctx->textCursor);
        ++ctx->textCursor;
    } else {
        ctx->ch = 0;
    }
}

void appendChar(ParseContext* ctx) {
    if (ctx->tokenLength < kTokenTextSize - 1) {
        ctx->tokenText[ctx->tokenLength] = static_cast<char>(ctx->ch);
        ++ctx->tokenLength;
    }
}

void nextToken(ParseContext* ctx) {
    for (;;) {  // once per comment
        ctx->tokenLength = 0;
        while (isWhiteSpace(ctx->ch)) readChar(ctx);
        if (ctx->ch == 0) {
            ctx->token = TK_END;
            break;
        }
        if (isLetter(ctx->ch)) {
            // identifier := letter { letter | digit }
            do {
                takeChar(ctx);
            } while (isLetter(ctx->ch) || isDigit(ctx->ch));
            ctx->token = TK_IDENT;
            break;
        }
        if (isDigit(ctx->ch)) {
            // Every hex digit that follows belongs to the token, also after a decimal or octal
            // start (12ab, 09, 1e5): parseNumber decides later whether the text is a number.
            if (ctx->ch == '0') {
                takeChar(ctx);
                if (ctx->ch == 'x' || ctx->ch == 'X') takeChar(ctx);
            }
            while (isHexDigit(ctx->ch)) takeChar(ctx);
            ctx->token = TK_NUMBER;
            break;
        }
        const int32_t first = ctx->ch;
        takeChar(ctx);
        if (first == '/' && ctx->ch == '/') {
            // A comment runs to a carriage return (left in ch as white space) or the text's end;
            // a line feed alone does not end it. It leaves no trace in the token.
            while (ctx->ch != 13 && ctx->ch != 0) readChar(ctx);
            continue;
        }
        ctx->token = operatorToken(ctx, first);
        break;
    }
    ctx->tokenText[ctx->tokenLength] = '\0';
}

NumberValue parseNumber(const char* text) {
    const auto* c = reinterpret_cast<const unsigned char*>(text);
    uint32_t value = 0;  // unsigned: the conversion wraps modulo 2^32
    if (c[0] != '0') {
        for (; isDigit(*c); ++c) value = value * 10u + static_cast<uint32_t>(*c - '0');
    } else if (c[1] == 'x' || c[1] == 'X') {
        for (c += 2; isHexDigit(*c); ++c)
            value = value * 16u + static_cast<uint32_t>(hexDigitValue(*c));
    } else {
        for (c += 1; *c >= '0' && *c <= '7'; ++c)
            value = value * 8u + static_cast<uint32_t>(*c - '0');
    }
    return {*c == '\0', static_cast<int32_t>(value)};
}
