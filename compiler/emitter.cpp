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

}  // namespace

void emitOp(ParseContext* ctx, const char* name) {
    const TemplateLookup row = lookupTemplate(*ctx->opTable, name);
    if (!row.found) {
        compileError(ctx, CompileReason::UnknownName);
        return;
    }
    emitBytes(ctx, row.code, row.length);
}

void emitBytes(ParseContext* ctx, const uint8_t* bytes, int32_t length) {
    if (!appendIfFits(ctx, bytes, length)) compileError(ctx, CompileReason::TooLong);
}

void compileError(ParseContext* ctx, CompileReason reason) {
    if (ctx->reason == CompileReason::None) ctx->reason = reason;
    ctx->codeCursor = ctx->codeStart;
    // emitOp("error") without its own overflow path: with a capacity below 4 (never the 2048 of
    // a channel) nothing is written rather than raising the same error forever.
    const TemplateLookup error = lookupTemplate(*ctx->opTable, "error");
    appendIfFits(ctx, error.code, error.length);
    ctx->token = TK_ERROR;
}
