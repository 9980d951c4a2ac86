// The parser: one-pass recursive descent that appends the rows of a formula in
// postfix order between `prolog` and `epilog`.
#pragma once

#include "compiler/lexer.h"

// program := sequence END. Success is the token TK_END afterwards; a compile error leaves
// TK_ERROR, a stop at a token that continues no rule leaves that token.
void parseProgram(ParseContext* ctx);
