// The moves of values between their places, folding, and helper calls, for every emitter.
#include "ops/native/translator.h"

namespace x86 {
namespace {

// Writes at index `count` without a bounds check, so the caller must set `count` first and stay
// within the arrays.
void append(DecodedProgram& p, uint8_t op, int32_t operand) {
    p.op[p.count] = op;
    p.operand[p.count] = operand;
    ++p.count;
}

}  // namespace

// `folded` is copied, but `plan` is kept by reference and must outlive the translator.
Translator::Translator(uint8_t* buffer, size_t capacity, const FoldedValues& folded,
                       const TranslationPlan& passPlan)
    : Xbyak::CodeGenerator(capacity, buffer),
      f(folded),
      plan(passPlan),
      foldState(stateOfFoldedValues(folded)) {}

// The order of the tests matters: `pushAcc` writes no slot for a known or homed value, so the slot
// is read last.
void Translator::loadSlot(const Reg32& r, int i) {
    const Value& v = stack[i];
    if (v.known) {
        mov(r, v.value);
    } else if (v.home >= 0) {
        mov(r, readHome(v.home));
    } else if (inRegister(i)) {
        mov(r, slotRegister(i));
    } else {
        mov(r, slotMemory(i));
    }
}

// Calling it again emits nothing, as the first call leaves the accumulator marked as loaded and
// not known.
void Translator::accToEax() {
    if (acc.known) {
        mov(eax, acc.value);
    } else if (!accLoaded) {
        mov(eax, readHome(acc.home));
    }
    acc.known = false;
    accLoaded = true;
}

void Translator::pushAcc() {
    stack[depth] = acc;
    // A constant, a homed value or a dropped load gets no store, so its slot holds stale data.
    if (!acc.known && acc.home < 0 && !isDeadLoad(acc)) {
        if (inRegister(depth)) {
            mov(slotRegister(depth), eax);
        } else {
            mov(slotMemory(depth), eax);
        }
    }
    ++depth;
}

// With 7 on the stack, 3 in the accumulator and n = 2, the program is Number 7, Number 3, `op`,
// Epilog; `depth` falls by one and the result becomes the known accumulator.
void Translator::foldArguments(uint8_t op, int n, int32_t operand) {
    DecodedProgram p;
    p.count = 0;
    for (int i = n - 1; i >= 1; --i) append(p, code(Op::Number), stack[depth - i].value);
    append(p, code(Op::Number), acc.value);
    append(p, op, operand);
    append(p, code(Op::Epilog), 0);
    depth -= n - 1;
    setAcc(runProgram(p, *foldState));
    ++pass.report.instructionsFolded;
}

void Translator::callHelper(Helper fn, int n) {
    if (n == 0) {
        pushAcc();
    } else {
        for (int j = 0; j < n - 1; ++j) {
            // With depth 5 and n = 3, stack values 3 and 4 become arguments 0 and 1, and the
            // accumulator argument 2.
            const int i = depth - (n - 1) + j;
            const Xbyak::Address arg = dword[kSp + kArgsOffset + 4 * j];
            if (stack[i].known) {
                mov(arg, stack[i].value);
            } else if (inHome(i)) {
                // x86 has no memory-to-memory mov, and eax may still hold the last argument, so
                // ecx carries the value.
                mov(ecx, readHome(stack[i].home));
                mov(arg, ecx);
            } else if (inRegister(i)) {
                mov(arg, slotRegister(i));
            } else {
                mov(ecx, slotMemory(i));
                mov(arg, ecx);
            }
        }
        const Xbyak::Address last = dword[kSp + kArgsOffset + 4 * (n - 1)];
        if (acc.known) {
            mov(last, acc.value);
        } else {
            mov(last, eax);
        }
        depth -= n - 1;
    }
    pass.columnRead = true;
    mov(pointerAt(kState + kSrcPixel), kSrc);  // helpers see the state as the interpreter does
    callHelperFunction(*this, fn);
    accInEax();
}

// Flags are only set here, never cleared, so calls for several programs add up.
void Translator::findPixelValues(const DecodedProgram& program) {
    for (int pc = 0; pc < program.count; ++pc) {
        const Op op = static_cast<Op>(program.op[pc]);
        if (op == Op::PolarM) pixel.polarM = true;
        if ((op == Op::FnCnv0 || op == Op::FnCnv1) && frameHolds(3, 3)) pixel.window = true;
    }
}

}  // namespace x86
