// Lazy values of the vector translator: loads that are made where an instruction reads them.
// Their kinds: 0..3 the lanes' own source byte of that channel, then x, m and d of the lanes,
// which the step keeps in the workspace.
#pragma once

#include <cstdint>

#include "ops/native/vector_translator.h"

namespace x86::vec {

constexpr int32_t kLazyX = 4;
constexpr int32_t kLazyM = 5;
constexpr int32_t kLazyD = 6;

// Read straight from the workspace as a memory operand?
inline bool lazyInMemory(int32_t kind) {
    return kind >= kLazyX;
}

inline Address lazyMemory(int32_t kind) {
    using Xbyak::util::ptr;
    const int offset = kind == kLazyX ? kXOffset : kind == kLazyM ? kPolarMOffset : kPolarDOffset;
    return ptr[kWork + offset];
}

// r = byte z of each lane's source pixel.
inline void loadLazy(VectorAssembler& a, const Xmm& r, int32_t z) {
    a.vloadu(r, Xbyak::util::ptr[kSrc]);
    if (z > 0) a.shri(r, r, 8 * z);
    if (z < 3) a.and_(r, r, a.constant(255));
}

}  // namespace x86::vec
