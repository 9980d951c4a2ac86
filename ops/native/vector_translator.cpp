// The vector translator's moves of values between their places, and folding.
#include "ops/native/vector_translator.h"

#include "ops/native/vector_lazy.h"

namespace x86::vec {

using namespace Xbyak::util;

namespace {

void append(DecodedProgram& p, uint8_t op, int32_t operand) {
    p.op[p.count] = op;
    p.operand[p.count] = operand;
    ++p.count;
}

}  // namespace

// The folded values are copied, but the plan is held by reference and must outlive the translator.
// The state for folding is made once and serves every foldArguments call.
VectorTranslator::VectorTranslator(uint8_t* buffer, size_t capacity, int laneCount,
                                   const FoldedValues& folded, const VectorPlan& passPlan)
    : VectorAssembler(buffer, capacity, laneCount),
      f(folded),
      plan(passPlan),
      foldState(stateOfFoldedValues(folded)) {}

VectorTranslator::Source VectorTranslator::sourceOf(const VValue& v, int position,
                                                    const Xmm& temp) {
    switch (v.place) {
        case Place::Known:
            return {false, temp, constant(v.value)};
        case Place::Home:
            return {false, temp, homeMemory(v.home)};
        case Place::Lazy:
            if (lazyInMemory(v.value)) return {false, temp, lazyMemory(v.value)};
            // This is the one case that makes code here, and it overwrites temp. In each result,
            // the member that isRegister does not select is only a filler.
            loadLazy(*this, temp, v.value);
            return {true, temp, ptr[kWork]};
        case Place::Computed:
            break;
    }
    // A computed value lies where pushAcc put it: in the register of its position, or in a slot
    // when the position has none, as position 0.
    if (position < 0) return {true, accReg(), ptr[kWork]};
    if (inRegister(position)) return {true, this->v(position), ptr[kWork]};
    return {false, temp, slotMemory(position)};
}

void VectorTranslator::loadValue(const Xmm& r, const VValue& value, int position) {
    // Loads straight into r; by way of sourceOf, the load would be followed by a move of r onto
    // itself.
    if (value.place == Place::Lazy && !lazyInMemory(value.value)) {
        loadLazy(*this, r, value.value);
        return;
    }
    const Source s = sourceOf(value, position, r);
    vload(r, s.operand());
}

void VectorTranslator::accToReg() {
    if (acc.place == Place::Computed) return;
    loadValue(accReg(), acc, -1);
    // accComputed clears the number, but the value is unchanged by the move. Without its number,
    // vectorKey would refuse the computations that use it.
    const Range r = acc.range;
    const int number = acc.number;
    accComputed(r);
    acc.number = number;
}

void VectorTranslator::pushAcc() {
    stack[depth] = acc;
    // Only a computed value needs code, since register 0 is about to be reused. For the other
    // places the copied description is enough to find the value later.
    if (acc.place == Place::Computed) {
        if (inRegister(depth)) {
            vload(v(depth), accReg());
        } else {
            vstore(slotMemory(depth), accReg());
        }
    }
    ++depth;
}

bool VectorTranslator::argumentsKnown(int n) const {
    if (acc.place != Place::Known) return false;
    for (int i = 1; i < n; ++i) {
        if (stack[depth - i].place != Place::Known) return false;
    }
    return true;
}

// Requires argumentsKnown(n), as it reads the values without checking their places. The deepest
// argument is appended first and the accumulator last: for 7 - 2 the program is Number 7, Number
// 2, OpSub, Epilog. The depth then falls by one and the accumulator becomes the constant 5, with
// no code made.
void VectorTranslator::foldArguments(uint8_t op, int n, int32_t operand) {
    DecodedProgram p;
    p.count = 0;
    for (int i = n - 1; i >= 1; --i)
        append(p, static_cast<uint8_t>(Op::Number), stack[depth - i].value);
    append(p, static_cast<uint8_t>(Op::Number), acc.value);
    append(p, op, operand);
    append(p, static_cast<uint8_t>(Op::Epilog), 0);
    depth -= n - 1;
    setAcc(runProgram(p, *foldState));
}

}  // namespace x86::vec
