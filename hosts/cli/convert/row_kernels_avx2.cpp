// Built with -mavx2 (see CMakeLists.txt); called only where the processor has AVX2.
#include "hosts/cli/convert/row_kernels_avx2.h"

#include <immintrin.h>

namespace rows::avx2 {
namespace {

// Weights beyond this many pairs are left to the plain loops.
constexpr int kMaxPairs = 16;

// Two 16-bit weights side by side in every 32-bit lane, the first in the low half: what
// vpmaddwd multiplies a pair of samples by.
__m256i weightPair(int16_t first, int16_t second) {
    // Going through uint16_t keeps a negative first weight from spreading its sign into the high
    // half: -1 and 2 give 0x0002FFFF.
    const uint32_t low = static_cast<uint16_t>(first);
    const uint32_t high = static_cast<uint16_t>(second);
    return _mm256_set1_epi32(static_cast<int32_t>(low | high << 16));
}

__m256i load(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

void store(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// One phase of a doubling filter for 16 outputs from in[0] on: the 15-bit results in order.
__m256i fourTaps(const uint8_t* in, __m256i w01, __m256i w23, __m128i shift, __m256i top) {
    // Sixteen bytes are read from each of in to in + 3, so the last one touched is in[18], the
    // fourth tap of output 15. Nothing past the plain loop's own reach is read.
    auto samples = [](const uint8_t* p) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    };
    const __m256i s0 = samples(in), s1 = samples(in + 1), s2 = samples(in + 2),
                  s3 = samples(in + 3);
    // Within each 128-bit half: outputs 0-3 (8-11) from the low pairs, 4-7 (12-15) the high.
    __m256i low = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(s0, s1), w01),
                                   _mm256_madd_epi16(_mm256_unpacklo_epi16(s2, s3), w23));
    __m256i high = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(s0, s1), w01),
                                    _mm256_madd_epi16(_mm256_unpackhi_epi16(s2, s3), w23));
    low = _mm256_min_epi32(_mm256_sra_epi32(low, shift), top);
    high = _mm256_min_epi32(_mm256_sra_epi32(high, shift), top);
    // The pack works within 128-bit halves just as the unpacks did, so the two splits cancel and
    // the results need no permute.
    return _mm256_packs_epi32(low, high);  // 0-3, 4-7 | 8-11, 12-15
}

// Eight BGRA pixels' weighted sums of blue, green and red (alpha weighs 0), in order.
__m256i weighPixels(__m256i low, __m256i high, __m256i weights) {
    // low holds pixels 0-3 as 16-bit samples, high 4-7; each vpmaddwd lane is half a pixel.
    const __m256i sums =
        _mm256_hadd_epi32(_mm256_madd_epi16(low, weights), _mm256_madd_epi16(high, weights));
    return _mm256_permute4x64_epi64(sums, 0xD8);  // 0, 1, 4, 5 | 2, 3, 6, 7 into order
}

// The order b, g, r, 0 follows the bytes of a BGRA pixel once widened. Each factor has to fit a
// signed 16-bit value, as the casts would cut off anything larger.
__m256i pixelWeights(int32_t b, int32_t g, int32_t r) {
    return _mm256_setr_epi16(
        static_cast<int16_t>(b), static_cast<int16_t>(g), static_cast<int16_t>(r), 0,
        static_cast<int16_t>(b), static_cast<int16_t>(g), static_cast<int16_t>(r), 0,
        static_cast<int16_t>(b), static_cast<int16_t>(g), static_cast<int16_t>(r), 0,
        static_cast<int16_t>(b), static_cast<int16_t>(g), static_cast<int16_t>(r), 0);
}

// Sixteen 32-bit values, eight in each, as sixteen 16-bit ones in order.
__m256i packInOrder(__m256i first, __m256i second) {
    // The pack leaves first 0-3, second 0-3, first 4-7, second 4-7; 0xD8 swaps the middle two
    // quarters.
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(first, second), 0xD8);
}

}  // namespace

int sumRows(const int16_t* const* rows, const int16_t* weights, int taps, int count, int32_t start,
            int32_t* sums) {
    const int pairs = taps / 2;
    // An odd count would leave a row without a partner, and more than 32 taps would overrun w.
    // Returning 0 hands the whole row to the plain loop.
    if (taps % 2 != 0 || pairs > kMaxPairs) return 0;
    __m256i w[kMaxPairs];
    for (int m = 0; m < pairs; ++m) w[m] = weightPair(weights[2 * m], weights[2 * m + 1]);
    const __m256i first = _mm256_set1_epi32(start);
    int i = 0;
    // Each load takes 16 samples, so only full steps run: a count of 40 returns 32 and the caller
    // finishes the last 8.
    for (; i + 16 <= count; i += 16) {
        __m256i low = first, high = first;  // outputs 0-3 | 8-11 and 4-7 | 12-15
        for (int m = 0; m < pairs; ++m) {
            const __m256i a = load(rows[2 * m] + i);
            const __m256i b = load(rows[2 * m + 1] + i);
            // Interleaving puts both rows' samples for one output into one lane, so the
            // multiply-add yields a * first weight + b * second weight. The 32-bit additions wrap
            // like the plain loop's unsigned ones.
            low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w[m]));
            high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w[m]));
        }
        // 0x20 joins the lower halves (outputs 0-3, 4-7) and 0x31 the upper ones (8-11, 12-15),
        // restoring row order.
        store(sums + i, _mm256_permute2x128_si256(low, high, 0x20));
        store(sums + i + 8, _mm256_permute2x128_si256(low, high, 0x31));
    }
    return i;
}

int sumHalving(const int16_t* in, const int16_t* weights, int taps, int count, int32_t* sums) {
    const int pairs = taps / 2;
    if (taps % 2 != 0 || pairs > kMaxPairs) return 0;
    __m256i w[kMaxPairs];
    for (int m = 0; m < pairs; ++m) w[m] = weightPair(weights[2 * m], weights[2 * m + 1]);
    int k = 0;
    // Output k's taps are in[2k ...]: each pair of them is one 32-bit lane.
    for (; k + 8 <= count; k += 8) {
        __m256i sum = _mm256_setzero_si256();
        for (int m = 0; m < pairs; ++m) {
            // Moving the load by 2 * m lines up taps 2m and 2m + 1 of eight outputs at once. With
            // k = 0 and m = 1, lane 3 holds in[8] and in[9], taps 2 and 3 of output 3, whose
            // samples begin at in[6].
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(load(in + 2 * k + 2 * m), w[m]));
        }
        // These are raw sums; the caller shifts them and holds them to 15 bits.
        store(sums + k, sum);
    }
    return k;
}

int doubleFourTaps(const uint8_t* in0, const uint8_t* in1, const int16_t* weights0,
                   const int16_t* weights1, int count, int shift, int16_t* out) {
    const __m256i a01 = weightPair(weights0[0], weights0[1]);
    const __m256i a23 = weightPair(weights0[2], weights0[3]);
    const __m256i b01 = weightPair(weights1[0], weights1[1]);
    const __m256i b23 = weightPair(weights1[2], weights1[3]);
    const __m128i by = _mm_cvtsi32_si128(shift);
    const __m256i top = _mm256_set1_epi32(32767);
    int k = 0;
    // k counts repeats of the pattern, each making two outputs, so a step writes 32 values and the
    // return value is in repeats, not in output samples.
    for (; k + 16 <= count; k += 16) {
        const __m256i even = fourTaps(in0 + k, a01, a23, by, top);
        const __m256i odd = fourTaps(in1 + k, b01, b23, by, top);
        const __m256i low = _mm256_unpacklo_epi16(even, odd);   // outputs 0-7 | 16-23
        const __m256i high = _mm256_unpackhi_epi16(even, odd);  // 8-15 | 24-31
        store(out + 2 * k, _mm256_permute2x128_si256(low, high, 0x20));
        store(out + 2 * k + 16, _mm256_permute2x128_si256(low, high, 0x31));
    }
    return k;
}

int readBgra(const uint8_t* bgra, int count, const RgbToYuvFactors& f, bool fullRange,
             int16_t* luma, int16_t* u, int16_t* v, int16_t* alpha) {
    const __m256i yWeights = pixelWeights(f.by, f.gy, f.ry);
    const __m256i uWeights = pixelWeights(f.bu, f.gu, f.ru);
    const __m256i vWeights = pixelWeights(f.bv, f.gv, f.rv);
    // 16 << 15 plus 256, half of the 1 << 9 shifted away. A black pixel gives 0x80100 >> 9 = 1024,
    // doubled to 2048, which is 16 << 7. The chroma constant is built alike from 128 << 15.
    const __m256i lumaRound = _mm256_set1_epi32(0x80100);
    const __m256i chromaRound = _mm256_set1_epi32(0x400100);
    const __m256i top = _mm256_set1_epi32(32767);
    const __m256i stretchTop = _mm256_set1_epi32(30189);
    const __m256i stretchScale = _mm256_set1_epi32(19077);
    const __m256i stretchOffset = _mm256_set1_epi32(39057361);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i y[2], cu[2], cv[2], a[2];
        // The sums are 32 bits wide, eight to a register, so 16 pixels are made in two halves and
        // packed together afterwards.
        for (int h = 0; h < 2; ++h) {
            const __m256i pixels = load(bgra + 4 * (i + 8 * h));
            const __m256i low = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(pixels));
            const __m256i high = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(pixels, 1));
            __m256i l =
                _mm256_srai_epi32(_mm256_add_epi32(weighPixels(low, high, yWeights), lumaRound), 9);
            l = _mm256_min_epi32(_mm256_slli_epi32(l, 1), top);
            if (fullRange) {
                // 30189 is the largest input whose result still fits 15 bits: it stretches to
                // 32767, while 30190 would give 32768. Limited-range black, 2048, comes out as 0.
                l = _mm256_srai_epi32(
                    _mm256_sub_epi32(
                        _mm256_mullo_epi32(_mm256_min_epi32(l, stretchTop), stretchScale),
                        stretchOffset),
                    14);
            }
            y[h] = l;
            cu[h] = _mm256_srai_epi32(
                _mm256_add_epi32(weighPixels(low, high, uWeights), chromaRound), 9);
            cv[h] = _mm256_srai_epi32(
                _mm256_add_epi32(weighPixels(low, high, vWeights), chromaRound), 9);
            const __m256i opacity = _mm256_srli_epi32(pixels, 24);
            // Full opacity gives (255 << 6 | 63) * 2 = 32766, so the plain loop's limit of 32767
            // can be left out here.
            a[h] = _mm256_slli_epi32(
                _mm256_or_si256(_mm256_slli_epi32(opacity, 6), _mm256_srli_epi32(opacity, 2)), 1);
        }
        store(luma + i, packInOrder(y[0], y[1]));
        store(u + i, packInOrder(cu[0], cu[1]));
        store(v + i, packInOrder(cv[0], cv[1]));
        // Alpha is computed either way; a null pointer only skips the store.
        if (alpha != nullptr) store(alpha + i, packInOrder(a[0], a[1]));
    }
    // All the output rows advance together, so this one index tells the caller where to resume
    // both its colour loop and its alpha loop.
    return i;
}

}  // namespace rows::avx2
