// The parser: one rule per precedence level, appending each rule's rows as soon as its operands
// are appended. A compile error is the sticky TK_ERROR token: no rule continues past it, so the
// descent unwinds by itself while pending rows are still appended behind the error program.
#include "compiler/parser.h"

#include "compiler/emitter.h"

namespace {

// The infix levels 3 to 10, all grouping to the left.
enum Level : int {
    kLevelLogicalOr = 3,
    kLevelLogicalAnd = 4,
    kLevelBitOr = 5,
    kLevelBitAnd = 6,
    kLevelShift = 7,
    kLevelComparison = 8,
    kLevelAdditive = 9,
    kLevelMultiplicative = 10,
};

struct BinaryOperator {
    TokenKind token;
    int level;
    Op op;  // appended after both operands
};

// Not the usual C levels: comparisons bind more tightly than shifts (1 << 2 < 3 is
// 1 << (2 < 3)), equality and ordering share one level (a == b < c is (a == b) < c), and so do
// bitwise or and exclusive or (a | b ^ c is (a | b) ^ c).
// clang-format off
constexpr BinaryOperator kBinaryOperators[] = {
    {TK_OROR,    kLevelLogicalOr,      Op::OpLogOr},   // ||
    {TK_ANDAND,  kLevelLogicalAnd,     Op::OpLogAnd},  // &&
    {TK_OR,      kLevelBitOr,          Op::OpOr},      // |
    {TK_XOR,     kLevelBitOr,          Op::OpXor},     // ^
    {TK_AND,     kLevelBitAnd,         Op::OpAnd},     // &
    {TK_SHL,     kLevelShift,          Op::OpShl},     // <<
    {TK_SHR,     kLevelShift,          Op::OpShr},     // >>
    {TK_EQ,      kLevelComparison,     Op::OpEq},      // ==
    {TK_NE,      kLevelComparison,     Op::OpNe},      // !=
    {TK_LT,      kLevelComparison,     Op::OpLt},      // <
    {TK_LE,      kLevelComparison,     Op::OpLe},      // <=
    {TK_GT,      kLevelComparison,     Op::OpGt},      // >
    {TK_GE,      kLevelComparison,     Op::OpGe},      // >=
    {TK_PLUS,    kLevelAdditive,       Op::OpAdd},     // +
    {TK_MINUS,   kLevelAdditive,       Op::OpSub},     // -
    {TK_STAR,    kLevelMultiplicative, Op::OpMul},     // *
    {TK_SLASH,   kLevelMultiplicative, Op::OpDiv},     // /
    {TK_PERCENT, kLevelMultiplicative, Op::OpMod},     // %
};
// clang-format on

constexpr bool binaryOperatorsAreSound() {
    for (const BinaryOperator& binary : kBinaryOperators) {
        const Operation& op = operationOf(binary.op);
        if (op.kind != OpKind::Operator || op.stack.pops != 1) return false;
        if (binary.level < kLevelLogicalOr || binary.level > kLevelMultiplicative) return false;
        int uses = 0;
        for (const BinaryOperator& other : kBinaryOperators) uses += other.token == binary.token;
        if (uses != 1) return false;
    }
    return true;
}
static_assert(binaryOperatorsAreSound(),
              "each token once, on an infix level, appending a binary operator");

// The operation of `token` on `level`, or None when the token is none of the level's.
Op binaryOp(TokenKind token, int level) {
    for (const BinaryOperator& binary : kBinaryOperators) {
        if (binary.token == token && binary.level == level) return binary.op;
    }
    return Op::None;
}

// Opens one nested level before the token that opens it is taken, so that past the limit the
// error span is that token. False (after the compile error) when the limit is reached.
bool enterLevel(ParseContext* ctx) {
    if (ctx->depth >= kMaxNesting) {
        compileError(ctx, CompileReason::TooDeep);
        return false;
    }
    ++ctx->depth;
    return true;
}

void leaveLevel(ParseContext* ctx) {
    --ctx->depth;
}

void parseSequence(ParseContext* ctx);
void parseConditional(ParseContext* ctx);
void parseLogicalOr(ParseContext* ctx);
void parseLogicalAnd(ParseContext* ctx);
void parseBitOr(ParseContext* ctx);
void parseBitAnd(ParseContext* ctx);
void parseShift(ParseContext* ctx);
void parseComparison(ParseContext* ctx);
void parseAdditive(ParseContext* ctx);
void parseMultiplicative(ParseContext* ctx);
void parseUnary(ParseContext* ctx);
void parsePrimary(ParseContext* ctx);

using Rule = void (*)(ParseContext*);

// The rule of the next tighter level, by infix level.
constexpr Rule kTighterRule[] = {
    parseLogicalAnd,      // below logical or
    parseBitOr,           // below logical and
    parseBitAnd,          // below bitwise or and exclusive or
    parseShift,           // below bitwise and
    parseComparison,      // below shift
    parseAdditive,        // below comparison
    parseMultiplicative,  // below additive
    parseUnary,           // below multiplicative
};
static_assert(sizeof(kTighterRule) / sizeof(kTighterRule[0]) ==
              kLevelMultiplicative - kLevelLogicalOr + 1);

// binary(n) := binary(n+1) { op(n) binary(n+1) }, for the infix levels 3 to 10.
void parseBinary(ParseContext* ctx, int level) {
    const Rule tighter = kTighterRule[level - kLevelLogicalOr];
    tighter(ctx);
    for (Op op = binaryOp(ctx->token, level); op != Op::None; op = binaryOp(ctx->token, level)) {
        nextToken(ctx);
        tighter(ctx);
        emitOp(ctx, op);
    }
}

// sequence := conditional { "," conditional }
// Only at the top: parentheses and arguments are parsed at the conditional level, so (1, 2)
// fails at its comma. `,` is appended before its right operand, to drop the left one's value.
void parseSequence(ParseContext* ctx) {
    parseConditional(ctx);
    while (ctx->token == TK_COMMA) {
        emitOp(ctx, Op::OpComma);
        if (ctx->token == TK_ERROR) return;  // the append overflowed
        nextToken(ctx);
        parseConditional(ctx);
    }
}

// conditional := logicalOr [ "?" conditional ":" conditional ]
// Both branches are compiled; `?` picks one of the two values.
void parseConditional(ParseContext* ctx) {
    parseLogicalOr(ctx);
    if (ctx->token != TK_QUESTION || !enterLevel(ctx)) return;
    nextToken(ctx);
    parseConditional(ctx);
    if (ctx->token != TK_COLON) {
        compileError(ctx, CompileReason::MissingColon);
        leaveLevel(ctx);
        return;
    }
    nextToken(ctx);
    parseConditional(ctx);
    emitOp(ctx, Op::OpCond);
    leaveLevel(ctx);
}

// logicalOr := logicalAnd { "||" logicalAnd }
void parseLogicalOr(ParseContext* ctx) {
    parseBinary(ctx, kLevelLogicalOr);
}
// logicalAnd := bitOr { "&&" bitOr }
void parseLogicalAnd(ParseContext* ctx) {
    parseBinary(ctx, kLevelLogicalAnd);
}
// bitOr := bitAnd { ("|" | "^") bitAnd }
void parseBitOr(ParseContext* ctx) {
    parseBinary(ctx, kLevelBitOr);
}
// bitAnd := shift { "&" shift }
void parseBitAnd(ParseContext* ctx) {
    parseBinary(ctx, kLevelBitAnd);
}
// shift := comparison { ("<<" | ">>") comparison }
void parseShift(ParseContext* ctx) {
    parseBinary(ctx, kLevelShift);
}
// comparison := additive { ("==" | "!=" | "<" | "<=" | ">" | ">=") additive }
void parseComparison(ParseContext* ctx) {
    parseBinary(ctx, kLevelComparison);
}
// additive := multiplicative { ("+" | "-") multiplicative }
void parseAdditive(ParseContext* ctx) {
    parseBinary(ctx, kLevelAdditive);
}
// multiplicative := unary { ("*" | "/" | "%") unary }
void parseMultiplicative(ParseContext* ctx) {
    parseBinary(ctx, kLevelMultiplicative);
}

// unary := ("!" | "~" | "+" | "-") unary | primary
void parseUnary(ParseContext* ctx) {
    const TokenKind prefix = ctx->token;
    if (prefix != TK_NOT && prefix != TK_TILDE && prefix != TK_PLUS && prefix != TK_MINUS) {
        parsePrimary(ctx);
        return;
    }
    if (!enterLevel(ctx)) return;
    nextToken(ctx);
    parseUnary(ctx);
    if (prefix == TK_NOT) emitOp(ctx, Op::OpNot);
    if (prefix == TK_TILDE) emitOp(ctx, Op::OpCompl);
    if (prefix == TK_MINUS) emitOp(ctx, Op::Negate);  // a prefix plus appends nothing
    leaveLevel(ctx);
}

// A literal is two appends, `number` and its four value bytes (least significant first); both
// are made even when the first raised a compile error.
void parseLiteral(ParseContext* ctx) {
    const NumberValue number = parseNumber(ctx->tokenText);
    if (!number.ok) {
        compileError(ctx, CompileReason::BadNumber);
        return;
    }
    const auto bits = static_cast<uint32_t>(number.value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                              static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    emitOp(ctx, Op::Number);
    emitBytes(ctx, bytes, 4);
    if (ctx->token != TK_ERROR) nextToken(ctx);
}

// name := variable | function "(" conditional { "," conditional } ")"
// A call takes exactly its row's argument count. A variable ends the rule without looking at
// the next token, so x(1) stops at the "(" with a complete program for x.
void parseName(ParseContext* ctx) {
    // The one lookup by name. The row stands for the name once nextToken has overwritten
    // tokenText; its operation is what is appended. The internal rows have no sound meaning in a
    // body and are rejected like a name that no row has.
    const int index = rowIndex(*ctx->opTable, ctx->tokenText);
    if (index < 0 || isInternalRow(ctx->tokenText)) {
        compileError(ctx, CompileReason::UnknownName);
        return;
    }
    const OpEntry& row = (*ctx->opTable)[static_cast<size_t>(index)];
    const Op op = opOfRow(row);
    nextToken(ctx);
    if (row.argCount <= 0) {
        emitOp(ctx, op);
        return;
    }
    if (ctx->token != TK_LPAREN) {  // a function name without its argument list
        compileError(ctx, CompileReason::WrongArgCount);
        return;
    }
    if (!enterLevel(ctx)) return;
    nextToken(ctx);
    // After an error the remaining rounds still run, each raising the error again.
    for (int i = 1; i < row.argCount; ++i) {
        parseConditional(ctx);
        if (ctx->token == TK_COMMA) {
            nextToken(ctx);
        } else {
            compileError(ctx, ctx->token == TK_RPAREN ? CompileReason::WrongArgCount
                                                      : CompileReason::MissingComma);
        }
    }
    parseConditional(ctx);
    leaveLevel(ctx);
    if (ctx->token != TK_RPAREN) {
        compileError(ctx, ctx->token == TK_COMMA ? CompileReason::WrongArgCount
                                                 : CompileReason::MissingParen);
        return;
    }
    nextToken(ctx);
    emitOp(ctx, op);
}

// primary := number | name | "(" conditional ")"
void parsePrimary(ParseContext* ctx) {
    switch (ctx->token) {
        case TK_NUMBER:
            parseLiteral(ctx);
            return;
        case TK_IDENT:
            parseName(ctx);
            return;
        case TK_LPAREN:
            if (!enterLevel(ctx)) return;
            nextToken(ctx);
            parseConditional(ctx);
            leaveLevel(ctx);
            if (ctx->token == TK_RPAREN) {
                nextToken(ctx);  // nothing is appended for parentheses
            } else {
                compileError(ctx, CompileReason::MissingParen);
            }
            return;
        default:  // also TK_END and TK_ERROR: the operand is missing
            compileError(ctx, CompileReason::MissingOperand);
            return;
    }
}

}  // namespace

void parseProgram(ParseContext* ctx) {
    emitOp(ctx, Op::Prolog);
    // `prolog` fails only for a capacity below 11 (never the 2048 of a channel); the error then
    // stays sticky instead of being overwritten by the first token.
    if (ctx->token != TK_ERROR) {
        nextToken(ctx);
        parseSequence(ctx);
    }
    emitOp(ctx, Op::Epilog);
}
