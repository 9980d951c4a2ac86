// Channel compilation: sets up the ParseContext, parses, and turns where parsing ended into the
// error span; compileAll runs it for the four channels.
#include "compiler/channel.h"

#include "base/filter_state.h"
#include "base/param_block.h"
#include "compiler/lexer.h"
#include "compiler/parser.h"

int32_t compileChannel(const char* text, int32_t* start, int32_t* end, uint8_t* program,
                       int32_t* capacity, CompileReason* reason) {
    ParseContext ctx;
    initParseContext(&ctx, text + *start, text + *end, program, *capacity);
    parseProgram(&ctx);
    *capacity = static_cast<int32_t>(ctx.codeCursor - ctx.codeStart);
    // The lexer has taken the current token and one character of look-ahead unless the text ran
    // out, so the token ends one position before textCursor when ch is not 0. (Nothing read at
    // all, after a prolog that did not fit a tiny capacity, leaves the initial space in ch.)
    int32_t spanEnd = static_cast<int32_t>(ctx.textCursor - ctx.textStart);
    if (ctx.ch != 0 && spanEnd > 0) --spanEnd;
    *end = spanEnd;
    *start = spanEnd - ctx.tokenLength;  // only the last 255 characters of a longer token
    const int32_t failed = ctx.token != TK_END ? 1 : 0;
    if (reason != nullptr) {
        if (failed == 0) {
            *reason = CompileReason::None;
        } else {
            *reason =
                ctx.reason != CompileReason::None ? ctx.reason : CompileReason::UnexpectedToken;
        }
    }
    return failed;
}

void compileAll(FilterState* state, const ParamBlock* params, CompileReason* reasons) {
    for (int i = 0; i < 4; ++i) {
        const char* text = params->formula[i];
        int32_t length = 0;  // NUL-terminated within its 1024 bytes
        while (length < kFormulaCapacity && text[length] != '\0') ++length;
        int32_t start = 0;
        int32_t end = length;
        int32_t capacity = kProgramCapacity;
        CompileReason reason = CompileReason::None;
        const int32_t failed =
            compileChannel(text, &start, &end, state->program[i].code, &capacity, &reason);
        state->status.failed[i] = failed;
        state->status.errorStart[i] = start;
        state->status.errorEnd[i] = end;
        state->status.codeLength[i] = capacity;
        if (reasons != nullptr) reasons[i] = reason;
    }
    state->needsCompile = 0;
    state->previewDirty = 1;
}

const char* compileReasonText(CompileReason reason) {
    switch (reason) {
        case CompileReason::None:
            return "no error";
        case CompileReason::UnknownName:
            return "unknown name";
        case CompileReason::MissingOperand:
            return "missing operand";
        case CompileReason::MissingParen:
            return "missing closing parenthesis";
        case CompileReason::MissingColon:
            return "missing colon";
        case CompileReason::MissingComma:
            return "missing comma";
        case CompileReason::WrongArgCount:
            return "wrong number of arguments";
        case CompileReason::BadNumber:
            return "bad number";
        case CompileReason::TooLong:
            return "formula too long";
        case CompileReason::UnexpectedToken:
            return "unexpected token";
        case CompileReason::TooDeep:
            return "formula nested too deeply";
    }
    return "unknown reason";
}
