// The rows that stay calls: thin wrappers of the interpreter's functions.
#include "ops/native/helpers.h"

#include "ops/functions.h"
#include "ops/polar.h"
#include "ops/random.h"
#include "ops/sampling.h"

namespace x86 {

// clang-format off
#define TINCTOR_HELPER(name, expr)                                                          \
    int32_t name(FilterState* state, [[maybe_unused]] const int32_t* a) {                 \
        [[maybe_unused]] FilterState& s = *state;                                          \
        return (expr);                                                                     \
    }
namespace helper {
// The wrappers unpack the argument array that translated code leaves in its frame and return the
// interpreter's result in eax. The array carries no count, so the indexes read here must agree
// with the number the emitter passes: FnScl reads a[0] to a[4] and is emitted with 5. FnRad0 and
// FnRad1 differ only in fnRad's last flag. FnMix and FnScl ignore the state, so known arguments
// can be folded.
TINCTOR_HELPER(PolarD, varPolarD(s))
TINCTOR_HELPER(FnTan, fnTan(s, a[0]))
TINCTOR_HELPER(FnMap, fnMap(s, a[0], a[1]))
TINCTOR_HELPER(FnRnd, fnRnd(s, a[0], a[1]))
TINCTOR_HELPER(FnC2d, fnC2d(s, a[0], a[1]))
TINCTOR_HELPER(FnR2y, fnR2y(s, a[0], a[1]))
TINCTOR_HELPER(FnR2x, fnR2x(s, a[0], a[1]))
TINCTOR_HELPER(FnVal, fnVal(s, a[0], a[1], a[2]))
TINCTOR_HELPER(FnSrc, fnSrc(s, a[0], a[1], a[2]))
TINCTOR_HELPER(FnRad0, fnRad(s, a[0], a[1], a[2], false))
TINCTOR_HELPER(FnRad1, fnRad(s, a[0], a[1], a[2], true))
TINCTOR_HELPER(FnMix, fnMix(a[0], a[1], a[2], a[3]))
TINCTOR_HELPER(FnScl, fnScl(a[0], a[1], a[2], a[3], a[4]))
TINCTOR_HELPER(FnCnv, fnCnv(s, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]}, a[9]))
}  // namespace helper
#undef TINCTOR_HELPER
// clang-format on

}  // namespace x86
