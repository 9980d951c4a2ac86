// The table of binary operators: for each, its code with a literal, with r in ecx, with r in any
// operand, with the operands swapped, and the range of its result.
#include "ops/native/binary_operators.h"

#include <array>

#include "ops/native/division.h"

namespace x86 {
namespace {

// eax = eax op ecx, for rows whose operand form takes any register.
template <OperandCode code>
void inEcx(Translator& t) {
    code(t, ecx);
}

// ---- + - * & | ^: one instruction, with a literal or with any operand.
void addLiteral(Translator& t, int32_t r, Range) {
    t.add(eax, r);
}
void addOperand(Translator& t, const Xbyak::Operand& r) {
    t.add(eax, r);
}
void subLiteral(Translator& t, int32_t r, Range) {
    t.sub(eax, r);
}
void subOperand(Translator& t, const Xbyak::Operand& r) {
    t.sub(eax, r);
}
// l - r with r in eax: -r + l, or l ^ r when l is all ones below a power of two and r in 0..l,
// as nothing borrows then.
void subtractFrom(Translator& t, int32_t l, Range r) {
    if (r.lo >= 0 && r.hi <= l && ((int64_t{l} + 1) & l) == 0) {
        t.xor_(eax, l);
        return;
    }
    t.neg(eax);
    t.add(eax, l);
}
void mulLiteral(Translator& t, int32_t r, Range) {
    t.imul(eax, eax, r);
}
void mulOperand(Translator& t, const Xbyak::Operand& r) {
    t.imul(eax, r);
}
void andLiteral(Translator& t, int32_t r, Range) {
    t.and_(eax, r);
}
void andOperand(Translator& t, const Xbyak::Operand& r) {
    t.and_(eax, r);
}
void orLiteral(Translator& t, int32_t r, Range) {
    t.or_(eax, r);
}
void orOperand(Translator& t, const Xbyak::Operand& r) {
    t.or_(eax, r);
}
void xorLiteral(Translator& t, int32_t r, Range) {
    t.xor_(eax, r);
}
void xorOperand(Translator& t, const Xbyak::Operand& r) {
    t.xor_(eax, r);
}

// ---- / %: by a literal without a division instruction; by a register with the language's
// answers for 0 and -1 (where idiv would fault).
void divLiteral(Translator& t, int32_t r, Range left) {
    divideByConstant(t, false, r, left.lo >= 0);
}
void modLiteral(Translator& t, int32_t r, Range left) {
    divideByConstant(t, true, r, left.lo >= 0);
}
void divisionInRegister(Translator& t, bool remainder) {
    Label zero, minusOne, done;
    t.test(ecx, ecx);
    t.jz(zero, kNear);
    t.cmp(ecx, -1);
    t.je(minusOne, kNear);
    t.cdq();
    t.idiv(ecx);
    if (remainder) t.mov(eax, edx);
    t.jmp(done, kNear);
    t.L(minusOne);
    if (!remainder) {
        t.neg(eax);  // -2147483648 stays itself
        t.jmp(done, kNear);
    }
    t.L(zero);
    t.xor_(eax, eax);
    t.L(done);
}
void divInRegister(Translator& t) {
    divisionInRegister(t, false);
}
void modInRegister(Translator& t) {
    divisionInRegister(t, true);
}

// ---- && ||: both operands are always evaluated; a literal may decide the result alone.
void truthOfEax(Translator& t) {
    t.test(eax, eax);
    t.setne(al);
    t.movzx(eax, al);
}
void logAndLiteral(Translator& t, int32_t r, Range) {
    if (r == 0) {
        t.setAcc(0);
        return;
    }
    truthOfEax(t);
}
void logAndInRegister(Translator& t) {
    t.test(eax, eax);
    t.setne(al);
    t.test(ecx, ecx);
    t.setne(cl);
    t.and_(al, cl);
    t.movzx(eax, al);
}
void logOrLiteral(Translator& t, int32_t r, Range) {
    if (r != 0) {
        t.setAcc(1);
        return;
    }
    truthOfEax(t);
}
void logOrInRegister(Translator& t) {
    t.or_(eax, ecx);
    t.setne(al);
    t.movzx(eax, al);
}

// ---- << >>: the processor takes the count mod 32, as the language does.
void shlLiteral(Translator& t, int32_t r, Range) {
    if ((r & 31) != 0) t.shl(eax, r & 31);
}
void shlInRegister(Translator& t) {
    t.shl(eax, cl);
}
void shrLiteral(Translator& t, int32_t r, Range) {
    if ((r & 31) != 0) t.shr(eax, r & 31);
}
void shrInRegister(Translator& t) {
    t.shr(eax, cl);
}

// ---- Comparisons: cmp, then eax = 1 when the condition holds, else 0.
using SetCondition = void (Xbyak::CodeGenerator::*)(const Xbyak::Operand&);
template <SetCondition set>
void compareLiteral(Translator& t, int32_t r, Range) {
    t.cmp(eax, r);
    (t.*set)(al);
    t.movzx(eax, al);
}
template <SetCondition set>
void compareOperand(Translator& t, const Xbyak::Operand& r) {
    t.cmp(eax, r);
    (t.*set)(al);
    t.movzx(eax, al);
}

// ---- Ranges of the result, from one operand's range and the other's value.
std::optional<Range> truthRange(const BinaryOperands&) {
    return Range{0, 1};
}
std::optional<Range> sumRange(const BinaryOperands& o) {
    if (o.rightKnown && !o.leftKnown) return Range{o.left.lo + o.right.lo, o.left.hi + o.right.lo};
    if (o.leftKnown && !o.rightKnown) return Range{o.left.lo + o.right.lo, o.left.lo + o.right.hi};
    return std::nullopt;
}
std::optional<Range> diffRange(const BinaryOperands& o) {
    if (o.rightKnown && !o.leftKnown) return Range{o.left.lo - o.right.lo, o.left.hi - o.right.lo};
    if (o.leftKnown && !o.rightKnown) return Range{o.left.lo - o.right.hi, o.left.lo - o.right.lo};
    return std::nullopt;
}
std::optional<Range> productRange(const BinaryOperands& o) {
    const int64_t r = o.right.lo;
    if (o.rightKnown && !o.leftKnown && r >= 0) return Range{o.left.lo * r, o.left.hi * r};
    return std::nullopt;
}
std::optional<Range> quotientRange(const BinaryOperands& o) {
    const int64_t r = o.right.lo;
    if (o.rightKnown && !o.leftKnown && r > 0) return Range{o.left.lo / r, o.left.hi / r};
    return std::nullopt;
}
std::optional<Range> remainderRange(const BinaryOperands& o) {
    const int64_t r = o.right.lo;
    if (o.rightKnown && !o.leftKnown && r > 0) {
        return Range{o.left.lo >= 0 ? 0 : -(r - 1), r - 1};
    }
    return std::nullopt;
}
std::optional<Range> maskRange(const BinaryOperands& o) {
    if (o.rightKnown && !o.leftKnown && o.right.lo >= 0) return Range{0, o.right.lo};
    if (o.leftKnown && !o.rightKnown && o.left.lo >= 0) return Range{0, o.left.lo};
    return std::nullopt;
}
std::optional<Range> shiftRange(const BinaryOperands& o) {
    const int64_t count = o.right.lo & 31;
    if (o.rightKnown && !o.leftKnown && count != 0) return Range{0, int64_t{0xffffffff} >> count};
    return std::nullopt;
}

using CG = Xbyak::CodeGenerator;
constexpr LiteralCode eqLiteral = compareLiteral<&CG::sete>;
constexpr OperandCode eqOperand = compareOperand<&CG::sete>;
constexpr LiteralCode neLiteral = compareLiteral<&CG::setne>;
constexpr OperandCode neOperand = compareOperand<&CG::setne>;
constexpr LiteralCode ltLiteral = compareLiteral<&CG::setl>;
constexpr OperandCode ltOperand = compareOperand<&CG::setl>;
constexpr LiteralCode leLiteral = compareLiteral<&CG::setle>;
constexpr OperandCode leOperand = compareOperand<&CG::setle>;
constexpr LiteralCode gtLiteral = compareLiteral<&CG::setg>;
constexpr OperandCode gtOperand = compareOperand<&CG::setg>;
constexpr LiteralCode geLiteral = compareLiteral<&CG::setge>;
constexpr OperandCode geOperand = compareOperand<&CG::setge>;

using enum Op;
// clang-format off
constexpr BinaryRow kBinaryRows[] = {
    // op      literal        in a register      operand     swapped  from l        range
    {OpAdd,    addLiteral,    inEcx<addOperand>, addOperand, OpAdd,   nullptr,      sumRange},
    {OpSub,    subLiteral,    inEcx<subOperand>, subOperand, None,    subtractFrom, diffRange},
    {OpMul,    mulLiteral,    inEcx<mulOperand>, mulOperand, OpMul,   nullptr,      productRange},
    {OpDiv,    divLiteral,    divInRegister,     nullptr,    None,    nullptr,      quotientRange},
    {OpMod,    modLiteral,    modInRegister,     nullptr,    None,    nullptr,      remainderRange},
    {OpLogAnd, logAndLiteral, logAndInRegister,  nullptr,    None,    nullptr,      truthRange},
    {OpLogOr,  logOrLiteral,  logOrInRegister,   nullptr,    None,    nullptr,      truthRange},
    {OpAnd,    andLiteral,    inEcx<andOperand>, andOperand, OpAnd,   nullptr,      maskRange},
    {OpOr,     orLiteral,     inEcx<orOperand>,  orOperand,  OpOr,    nullptr,      nullptr},
    {OpXor,    xorLiteral,    inEcx<xorOperand>, xorOperand, OpXor,   nullptr,      nullptr},
    {OpShl,    shlLiteral,    shlInRegister,     nullptr,    None,    nullptr,      nullptr},
    {OpShr,    shrLiteral,    shrInRegister,     nullptr,    None,    nullptr,      shiftRange},
    {OpEq,     eqLiteral,     inEcx<eqOperand>,  eqOperand,  OpEq,    nullptr,      truthRange},
    {OpNe,     neLiteral,     inEcx<neOperand>,  neOperand,  OpNe,    nullptr,      truthRange},
    {OpLt,     ltLiteral,     inEcx<ltOperand>,  ltOperand,  OpGt,    nullptr,      truthRange},
    {OpLe,     leLiteral,     inEcx<leOperand>,  leOperand,  OpGe,    nullptr,      truthRange},
    {OpGt,     gtLiteral,     inEcx<gtOperand>,  gtOperand,  OpLt,    nullptr,      truthRange},
    {OpGe,     geLiteral,     inEcx<geOperand>,  geOperand,  OpLe,    nullptr,      truthRange},
};
// clang-format on
constexpr int kBinaryRowCount = static_cast<int>(sizeof kBinaryRows / sizeof kBinaryRows[0]);

// The row of each operator, by opcode; -1 for operations that are no binary operator.
constexpr std::array<int8_t, kOpCount> kRowOf = [] {
    std::array<int8_t, kOpCount> rows{};
    for (int8_t& r : rows) r = -1;
    for (int i = 0; i < kBinaryRowCount; ++i) {
        rows[static_cast<int>(kBinaryRows[i].op)] = static_cast<int8_t>(i);
    }
    return rows;
}();

// Every operator that takes a literal as its right operand has a row, and only those, and a
// swapped operator has a row of its own. (Its operand form is used too; the sanitizer build
// cannot compare function pointers while compiling, so that is left to the tests.)
constexpr bool rowsComplete() {
    int rows = 0;
    for (int op = 1; op < kOpCount; ++op) {
        if (kOperations[op].fusesLiteral != (kRowOf[op] >= 0)) return false;
        if (kRowOf[op] >= 0) ++rows;
    }
    for (const BinaryRow& row : kBinaryRows) {
        if (row.swapped != Op::None && kRowOf[static_cast<int>(row.swapped)] < 0) return false;
    }
    return rows == kBinaryRowCount;
}
static_assert(rowsComplete(), "one row for each binary operator");

void applyRange(Translator& t, const BinaryRow& row, const BinaryOperands& operands) {
    if (row.range == nullptr) return;
    if (const std::optional<Range> r = row.range(operands)) t.setRange(r->lo, r->hi);
}

// l op r with r in eax, for rows that need not move it; false when the row cannot.
bool withRightInEax(Translator& t, const BinaryRow& row, int left, Range right) {
    const Value l = t.stack[left];
    if (row.swapped != Op::None) {
        const BinaryRow& swapped = binaryRow(row.swapped);
        t.accInEax();
        if (l.known) {
            swapped.literal(t, l.value, kFullRange);
        } else if (l.home >= 0) {
            swapped.operand(t, t.readHome(l.home));
        } else if (Translator::inRegister(left)) {
            swapped.operand(t, slotRegister(left));
        } else {
            swapped.operand(t, t.slotMemory(left));
        }
        return true;
    }
    if (row.fromConstant != nullptr && l.known) {
        t.accInEax();
        row.fromConstant(t, l.value, right);
        return true;
    }
    return false;
}

}  // namespace

const BinaryRow& binaryRow(Op op) {
    return kBinaryRows[kRowOf[static_cast<int>(op)]];
}

void emitBinary(Translator& t, Op op, bool fused, int32_t operand) {
    const BinaryRow& row = binaryRow(op);
    if (fused) {  // the left operand is the accumulator, the right one the literal
        if (t.acc.known) {
            t.foldArguments(kFusedForm[static_cast<int>(op)], 1, operand);
            return;
        }
        const Range in = t.range;
        t.accInEax();
        row.literal(t, operand, in);
        applyRange(t, row, {in, {operand, operand}, false, true});
        return;
    }
    if (t.argumentsKnown(2)) {
        t.foldArguments(code(op), 2, 0);
        return;
    }
    const int left = t.depth - 1;
    const Value l = t.stack[left];
    const Range in = t.accRange();
    const Value r = t.acc;
    --t.depth;
    if (r.known) {
        t.loadSlot(eax, left);
        t.accInEax();
        row.literal(t, r.value, kFullRange);
        applyRange(t, row, {kFullRange, {r.value, r.value}, false, true});
        return;
    }
    if (!withRightInEax(t, row, left, in)) {
        t.mov(ecx, eax);
        t.loadSlot(eax, left);
        t.accInEax();
        row.inRegister(t);
    }
    const Range leftRange = l.known ? Range{l.value, l.value} : kFullRange;
    applyRange(t, row, {leftRange, in, l.known, false});
}

void divideByConstant(Translator& t, bool remainder, int32_t d, bool leftNonNegative) {
    constexpr int32_t kMin = static_cast<int32_t>(0x80000000u);
    if (d == 0 || ((d == 1 || d == -1) && remainder)) {
        t.setAcc(0);
        return;
    }
    if (d == 1) return;
    if (d == -1) {
        t.neg(eax);
        return;
    }
    if (d == kMin) {  // only -2147483648 itself divides; everything else is its own remainder
        if (remainder) {
            t.xor_(ecx, ecx);
            t.cmp(eax, kMin);
            t.cmove(eax, ecx);
        } else {
            t.cmp(eax, kMin);
            t.sete(al);
            t.movzx(eax, al);
        }
        return;
    }
    const uint32_t magnitude = d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
    if ((magnitude & (magnitude - 1)) == 0) {
        int k = 0;
        while ((1u << k) != magnitude) ++k;
        if (leftNonNegative) {  // a shift or a mask, as nothing needs rounding toward zero
            if (remainder) {
                t.and_(eax, static_cast<int32_t>(magnitude - 1));
            } else {
                t.shr(eax, k);
                if (d < 0) t.neg(eax);
            }
            return;
        }
        // Negative dividends are biased by |d| - 1 so that the shift rounds toward zero.
        t.mov(edx, eax);
        t.sar(edx, 31);
        t.shr(edx, 32 - k);
        if (remainder) {
            t.add(edx, eax);
            t.and_(edx, static_cast<int32_t>(~(magnitude - 1)));
            t.sub(eax, edx);
        } else {
            t.add(eax, edx);
            t.sar(eax, k);
            if (d < 0) t.neg(eax);
        }
        return;
    }
    const DivisionMagic m = divisionMagic(d);
    t.mov(ecx, eax);
    t.mov(edx, m.multiplier);
    t.imul(edx);  // edx = high half of n * multiplier
    if (d > 0 && m.multiplier < 0) t.add(edx, ecx);
    if (d < 0 && m.multiplier > 0) t.sub(edx, ecx);
    if (m.shift > 0) t.sar(edx, m.shift);
    if (leftNonNegative && d > 0) {
        t.mov(eax, edx);  // the quotient is not negative: no step toward zero
    } else {
        t.mov(eax, edx);
        t.shr(eax, 31);
        t.add(eax, edx);
    }
    if (remainder) {
        t.imul(eax, eax, d);
        t.sub(ecx, eax);
        t.mov(eax, ecx);
    }
}

}  // namespace x86
