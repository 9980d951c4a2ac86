// The random stream: blocks of raw values from the 55 before them, and jumps ahead by powers of
// the generator's step written as a polynomial.
#include "ops/random_stream.h"

#include <array>
#include <cstring>

namespace {

constexpr int kLag = 24;  // x[k] = x[k - 55] - x[k - 24]

// Table entry i steps to i + 1, 55 to 1, as drawRandom's indexes do.
int32_t tableEntry(int64_t i) {
    return static_cast<int32_t>(((i - 1) % kRandomHistory + kRandomHistory) % kRandomHistory + 1);
}

// Where drawRandom's next draw goes for an index as the state holds it (indexes outside 0..54
// restart at 1, as they do there).
int32_t nextEntry(int16_t index) {
    return index >= 0 && index < kRandomHistory ? index + 1 : 1;
}

// v[from..to) from the values before them, a vector of Lanes at a time: each value reads back
// 24 or more, so up to 24 can be made at once. (A type of lanes for each width: the vector_size
// attribute is not taken in a template.)
using Lanes4 = uint32_t __attribute__((vector_size(16)));
using Lanes8 = uint32_t __attribute__((vector_size(32)));
template <typename Lanes>
inline void generateIn(int32_t* v, size_t from, size_t to) {
    constexpr size_t lanes = sizeof(Lanes) / sizeof(uint32_t);
    static_assert(lanes == 4 || lanes == 8);
    size_t i = from;
    for (; i + lanes <= to; i += lanes) {
        Lanes older, newer;
        std::memcpy(&older, v + i - kRandomHistory, sizeof older);
        std::memcpy(&newer, v + i - kLag, sizeof newer);
        const Lanes x = older - newer;
        std::memcpy(v + i, &x, sizeof x);
    }
    for (; i < to; ++i) {
        v[i] = static_cast<int32_t>(static_cast<uint32_t>(v[i - kRandomHistory]) -
                                    static_cast<uint32_t>(v[i - kLag]));
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target("avx2"))) void generateWide(int32_t* v, size_t from, size_t to) {
    generateIn<Lanes8>(v, from, to);
}
void generate(int32_t* v, size_t from, size_t to) {
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) {
        generateWide(v, from, to);
    } else {
        generateIn<Lanes4>(v, from, to);
    }
}
#else
void generate(int32_t* v, size_t from, size_t to) {
    generateIn<Lanes4>(v, from, to);
}
#endif

// ---- Jumps. With the history h[0..54] = x[p-54..p], x[p - 54 + i] is L(t^i) for the linear map
// L(sum q_i t^i) = sum q_i h_i, and the step makes t^55 = 1 - t^31 under L. So x[p + n - 54 + j]
// is L of t^(n + j) reduced by that rule to degree 54 or less: a sum of 55 terms.
using Poly = std::array<uint32_t, kRandomHistory>;

Poly reduced(const uint32_t (&full)[2 * kRandomHistory - 1]) {
    uint32_t work[2 * kRandomHistory - 1];
    std::memcpy(work, full, sizeof work);
    for (int d = 2 * kRandomHistory - 2; d >= kRandomHistory; --d) {
        work[d - kRandomHistory] += work[d];  // t^d = t^(d-55) - t^(d-24)
        work[d - kLag] -= work[d];
    }
    Poly out;
    std::memcpy(out.data(), work, sizeof out);
    return out;
}

Poly square(const Poly& a) {
    uint32_t full[2 * kRandomHistory - 1] = {};
    for (int i = 0; i < kRandomHistory; ++i) {
        if (a[i] == 0) continue;
        for (int j = 0; j < kRandomHistory; ++j) full[i + j] += a[i] * a[j];
    }
    return reduced(full);
}

Poly timesT(const Poly& a) {
    Poly out;
    const uint32_t top = a[kRandomHistory - 1];
    out[0] = top;
    for (int i = 0; i + 1 < kRandomHistory; ++i) out[i + 1] = a[i];
    out[kRandomHistory - kLag] -= top;  // t^55 = 1 - t^31
    return out;
}

// t^n reduced.
Poly powerOfT(uint64_t n) {
    Poly r{};
    r[0] = 1;
    int top = 63;
    while (top > 0 && ((n >> top) & 1) == 0) --top;
    for (int bit = top; bit >= 0; --bit) {
        r = square(r);
        if ((n >> bit) & 1) r = timesT(r);
    }
    return r;
}

}  // namespace

bool RandomStream::startAt(const FilterState& s) {
    const int32_t a = nextEntry(s.rndIndexA);
    if (nextEntry(s.rndIndexB) != tableEntry(a + 31)) return false;
    startIndex_ = a;
    taken_ = 0;
    handedOut_ = 0;
    values_.resize(kRandomHistory);
    for (int i = 0; i < kRandomHistory; ++i) values_[i] = s.rndTable[tableEntry(a + i)];
    return true;
}

const int32_t* RandomStream::next(size_t n, size_t padding) {
    if (handedOut_ > 0) {  // the last values handed out are the history of the new ones
        std::memmove(values_.data(), values_.data() + handedOut_, kRandomHistory * sizeof(int32_t));
    }
    const size_t made = n + padding;
    if (values_.size() < kRandomHistory + made) values_.resize(kRandomHistory + made);
    generate(values_.data(), kRandomHistory, kRandomHistory + made);
    handedOut_ = n;
    taken_ += n;
    return values_.data() + kRandomHistory;
}

void RandomStream::skip(uint64_t n) {
    constexpr uint64_t kJumpFrom = 1u << 14;  // below this, making the values is quicker
    if (n < kJumpFrom) {
        next(static_cast<size_t>(n));
        return;
    }
    const int32_t* h = values_.data() + handedOut_;
    Poly r = powerOfT(n);
    std::array<int32_t, kRandomHistory> ahead;
    for (int j = 0; j < kRandomHistory; ++j) {
        uint32_t sum = 0;
        for (int i = 0; i < kRandomHistory; ++i) sum += r[i] * static_cast<uint32_t>(h[i]);
        ahead[j] = static_cast<int32_t>(sum);
        r = timesT(r);
    }
    std::memcpy(values_.data(), ahead.data(), sizeof ahead);
    handedOut_ = 0;
    taken_ += n;
}

void RandomStream::storeInto(FilterState& s) const {
    if (taken_ == 0) return;
    const int64_t next = tableEntry(startIndex_ + static_cast<int64_t>(taken_ % kRandomHistory));
    const int32_t* h = values_.data() + handedOut_;
    for (int i = 0; i < kRandomHistory; ++i) s.rndTable[tableEntry(next + i)] = h[i];
    const int32_t last = tableEntry(next - 1);
    s.rndIndexA = static_cast<int16_t>(last);
    s.rndIndexB = static_cast<int16_t>(tableEntry(last + 31));
}
