// The code emitter: appends templates and literal bytes to the channel program under
// the budget, and turns the output into the error program on a compile error.
#pragma once

#include <cstdint>

#include "compiler/lexer.h"

// Appends the template of `op` through its row of the table. A value that is no operation (None,
// or one past the last) appends nothing and is a compile error, like a name that no row has.
void emitOp(ParseContext* ctx, Op op);

// Appends raw bytes when they end strictly below codeLimit; otherwise a compile error and
// nothing is written.
void emitBytes(ParseContext* ctx, const uint8_t* bytes, int32_t length);

// Replaces everything written with the error program and sets the token to TK_ERROR, which ends
// parsing. The first error of a compilation gives its reason.
void compileError(ParseContext* ctx, CompileReason reason);
