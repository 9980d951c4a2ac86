// The code emitter: the append with its budget and the error program.
#include "compiler/emitter.h"

#include <cstring>

namespace {

// The budget test is strictly below the limit, so the last byte of the capacity is never used
// and a program is at most 2047 bytes. Compared as counts, not as pointers past the storage.
bool appendIfFits(ParseContext* ctx, const uint8_t* bytes, int32_t length) {
    if (length >= ctx->codeLimit - ctx->codeCursor) return false;
    if (length > 0) std::memcpy(ctx->codeCursor, bytes, static_cast<size_t>(length));
    ctx->codeCursor += length;
    return true;
}

// Appends the template that `row` points at, its listed length being its cost.
bool appendRowIfFits(ParseContext* ctx, const OpEntry& row) {
    return appendIfFits(ctx, kTemplateBlock.data() + row.templateOffset, row.templateLength);
}

}  // namespace

void emitOp(ParseContext* ctx, Op op) {
    const int row = rowOfOp(op);
    if (row < 0) {
        compileError(ctx, CompileReason::UnknownName);
        return;
    }
    if (!appendRowIfFits(ctx, kOpTable[static_cast<size_t>(row)])) {
        compileError(ctx, CompileReason::TooLong);
    }
}

void emitBytes(ParseContext* ctx, const uint8_t* bytes, int32_t length) {
    if (!appendIfFits(ctx, bytes, length)) compileError(ctx, CompileReason::TooLong);
}

void compileError(ParseContext* ctx, CompileReason reason) {
    if (ctx->reason == CompileReason::None) ctx->reason = reason;
    ctx->codeCursor = ctx->codeStart;
    // emitOp(Op::Error) without its own overflow path: with a capacity below 4 (never the 2048
    // of a channel) nothing is written rather than raising the same error forever.
    appendRowIfFits(ctx, kOpTable[static_cast<size_t>(rowOfOp(Op::Error))]);
    ctx->token = TK_ERROR;
}
