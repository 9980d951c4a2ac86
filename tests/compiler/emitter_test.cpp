// The emitter on its own: the append under the budget (strictly below the limit), values that
// are no operation, and the error program with its reasons.
#include "compiler/emitter.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/compiler/program_rows.h"

namespace {

using compiler_test::decodeProgram;

struct Emitter {
    std::vector<uint8_t> storage;
    ParseContext ctx;
    explicit Emitter(int32_t capacity) : storage(static_cast<size_t>(capacity) + 1, 0xEE) {
        initParseContext(&ctx, "", "", storage.data(), capacity);
    }
    int32_t written() const { return static_cast<int32_t>(ctx.codeCursor - ctx.codeStart); }
    std::string rows() const { return decodeProgram(storage.data(), written()); }
};

const uint8_t kBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};

TEST(Emitter, AppendsStrictlyBelowTheLimit) {
    for (int32_t length = 0; length <= 8; ++length) {
        SCOPED_TRACE(length);
        Emitter fits(length + 1);
        emitBytes(&fits.ctx, kBytes, length);
        EXPECT_EQ(fits.written(), length);
        EXPECT_EQ(fits.ctx.token, TK_NONE);
        EXPECT_EQ(std::memcmp(fits.storage.data(), kBytes, static_cast<size_t>(length)), 0);
        EXPECT_EQ(fits.storage[static_cast<size_t>(length)], 0xEE);  // the last byte stays unused
    }
    // Ending exactly at the limit fails, and nothing of the failing append is written.
    Emitter full(12);
    emitBytes(&full.ctx, kBytes, 8);
    emitBytes(&full.ctx, kBytes, 4);
    EXPECT_EQ(full.ctx.token, TK_ERROR);
    EXPECT_EQ(full.ctx.reason, CompileReason::TooLong);
    EXPECT_EQ(full.rows(), "error");
    EXPECT_EQ(full.storage[3], 4);  // the earlier bytes behind the error template are left
}

TEST(Emitter, EmitOpAppendsTheRowTemplate) {
    Emitter e(64);
    emitOp(&e.ctx, Op::Prolog);
    emitOp(&e.ctx, Op::FnSqr);
    emitOp(&e.ctx, Op::OpShl);
    emitOp(&e.ctx, Op::Epilog);
    EXPECT_EQ(e.ctx.token, TK_NONE);
    EXPECT_EQ(e.written(), 10 + 33 + 4 + 7);
    EXPECT_EQ(e.rows(), "prolog sqr << epilog");
    // Exactly the bytes of the row a formula names.
    const TemplateLookup sqrt = lookupTemplate(kOpTable, "sqrt");
    EXPECT_EQ(std::memcmp(e.storage.data() + 10, sqrt.code, static_cast<size_t>(sqrt.length)), 0);
}

TEST(Emitter, AValueThatIsNoOperationIsACompileError) {
    for (const Op op : {Op::None, Op::Count, static_cast<Op>(200)}) {
        SCOPED_TRACE(static_cast<int>(op));
        Emitter e(64);
        emitOp(&e.ctx, Op::Prolog);
        emitOp(&e.ctx, op);
        EXPECT_EQ(e.ctx.token, TK_ERROR);
        EXPECT_EQ(e.ctx.reason, CompileReason::UnknownName);
        EXPECT_EQ(e.rows(), "error");
    }
}

TEST(Emitter, AnOperationThatDoesNotFitIsACompileError) {
    // prolog (10) and x (3) fit in 14; epilog (7) would end past the limit.
    Emitter e(14);
    emitOp(&e.ctx, Op::Prolog);
    emitOp(&e.ctx, Op::VarX);
    EXPECT_EQ(e.ctx.token, TK_NONE);
    emitOp(&e.ctx, Op::Epilog);
    EXPECT_EQ(e.ctx.token, TK_ERROR);
    EXPECT_EQ(e.ctx.reason, CompileReason::TooLong);
    EXPECT_EQ(e.rows(), "error");
}

TEST(Emitter, CompileErrorStartsOverAndKeepsTheFirstReason) {
    Emitter e(64);
    emitOp(&e.ctx, Op::Prolog);
    compileError(&e.ctx, CompileReason::MissingColon);
    emitOp(&e.ctx, Op::OpAdd);
    emitOp(&e.ctx, Op::Epilog);
    EXPECT_EQ(e.rows(), "error + epilog");  // appended behind, never run
    compileError(&e.ctx, CompileReason::MissingComma);
    EXPECT_EQ(e.rows(), "error");
    EXPECT_EQ(e.ctx.token, TK_ERROR);
    EXPECT_EQ(e.ctx.reason, CompileReason::MissingColon);
}

TEST(Emitter, ErrorProgramInStorageTooSmallForIt) {
    for (int32_t capacity : {0, 1, 2, 3}) {
        SCOPED_TRACE(capacity);
        Emitter e(capacity);
        compileError(&e.ctx, CompileReason::TooLong);
        EXPECT_EQ(e.written(), 0);
        EXPECT_EQ(e.ctx.token, TK_ERROR);
    }
    Emitter e(4);
    compileError(&e.ctx, CompileReason::TooLong);
    EXPECT_EQ(e.rows(), "error");
}

}  // namespace
