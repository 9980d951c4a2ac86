/*
 * Filters a row horizontally by splitting it into three stretches: a head and a tail summed sample
 * by sample, and between them a run whose weights repeat, handed to a kernel. Preparing builds the
 * filter first and then searches it for that run; each later call on a row reuses both. The
 * scratch sums belong to the object, so two threads must not run rows through one object at the
 * same time.
 */
#include "hosts/cli/convert/across_pass.h"

#include <algorithm>

#include "hosts/cli/convert/row_kernels.h"

namespace {

// A run shorter than this is not worth the kernel.
constexpr int kShortestRun = 16;

// Does sample b read what sample a reads, `advance` input samples on?
bool repeats(const ScalerFilter& f, int a, int b, int advance) {
    // Both conditions are needed: equal weights alone would not do if the input position moved by
    // a different step.
    const auto ia = static_cast<size_t>(a), ib = static_cast<size_t>(b);
    return f.first[ib] - f.first[ia] == advance &&
           std::equal(f.weightsOf(a), f.weightsOf(a) + f.taps, f.weightsOf(b));
}

}  // namespace

bool AcrossPass::prepare(const FilterRequest& request) {
    filter_ = makeBicubicFilter(request);
    inSize_ = request.inSize;
    outSize_ = request.outSize;
    sums_.resize(static_cast<size_t>(outSize_));
    findRun();
    return filter_.taps > 0;
}

// The longest stretch of whole patterns of one or two samples, grown from the row's middle.
void AcrossPass::findRun() {
    runBegin_ = runEnd_ = 0;
    phases_.clear();
    if (filter_.taps == 0) return;
    for (int period = 1; period <= 2; ++period) {
        if (outSize_ < 2 * period) continue;
        // Rounded down to a whole pattern, and held back so that two patterns fit in the row. With
        // 11 outputs and period 2 this gives min(4, 7) = 4; with 4 outputs, min(2, 0) = 0.
        int middle = std::min(outSize_ / 2 / period * period, outSize_ - 2 * period);
        const int advance = filter_.first[static_cast<size_t>(middle + period)] -
                            filter_.first[static_cast<size_t>(middle)];
        // Period 1 with advance 2 is a row halved, period 2 with advance 1 a row doubled. Other
        // steps are left to the sample loop.
        if (advance < 1 || advance > 2) continue;
        // Is the pattern starting at sample s repeated by the one after it?
        auto continues = [&](int s) {
            for (int q = 0; q < period; ++q) {
                if (!repeats(filter_, s + q, s + q + period, advance)) return false;
            }
            return true;
        };
        if (!continues(middle)) continue;
        int begin = middle;
        while (begin - period >= 0 && continues(begin - period)) begin -= period;
        // The check at the middle already proved two patterns equal, so the end starts two
        // patterns on.
        int end = middle + 2 * period;
        while (end + period <= outSize_ && continues(end - period)) end += period;
        // Strictly longer, so on a tie the shorter period found first is kept.
        if (end - begin > runEnd_ - runBegin_) {
            runBegin_ = begin;
            runEnd_ = end;
            period_ = period;
            advance_ = advance;
        }
    }
    if (runEnd_ - runBegin_ < kShortestRun) {
        // An empty run at 0 with no phases makes the sample loop cover the whole row.
        runBegin_ = runEnd_ = 0;
        return;
    }
    // Only the non-zero weights are read, which all lie inside the input.
    for (int q = 0; q < period_; ++q) {
        // Trimming the first pattern's zero weights holds for the whole run, whose weights are the
        // same. Weights 0, a, b, 0 starting at input 5 become two taps starting at input 6.
        const int sample = runBegin_ + q;
        const int16_t* w = filter_.weightsOf(sample);
        int lead = 0, last = filter_.taps - 1;
        while (lead < last && w[lead] == 0) ++lead;
        while (last > lead && w[last] == 0) --last;
        phases_.push_back(
            Phase{filter_.first[static_cast<size_t>(sample)] + lead, last - lead + 1, w + lead});
    }
}

template <typename Sample>
void AcrossPass::runOneByOne(const Sample* in, int shift, int16_t* out, int from, int to) const {
    for (int i = from; i < to; ++i) {
        const int16_t* w = filter_.weightsOf(i);
        const Sample* at = in + filter_.first[static_cast<size_t>(i)];
        int32_t sum = 0;
        // Taps past the input's end have weight 0 and are not read.
        for (int j = 0; j < filter_.taps; ++j) {
            if (w[j] != 0) sum += int32_t{at[j]} * w[j];
        }
        out[i] = static_cast<int16_t>(std::min(sum >> shift, 32767));
    }
}

template <typename Sample>
rows::Pattern<Sample> AcrossPass::pattern(const Sample* in) const {
    rows::Pattern<Sample> p;
    p.period = period_;
    p.advance = advance_;
    for (size_t q = 0; q < phases_.size(); ++q) {
        p.in[q] = in + phases_[q].first;
        p.weights[q] = phases_[q].weights;
        p.taps[q] = phases_[q].taps;
    }
    return p;
}

void AcrossPass::run(const uint8_t* in, int shift, int16_t* out) {
    runOneByOne(in, shift, out, 0, runBegin_);
    if (!phases_.empty()) {
        // The run grew in steps of the period, so this division leaves no remainder.
        rows::filterPatternFromBytes(pattern(in), (runEnd_ - runBegin_) / period_, shift,
                                     sums_.data(), out + runBegin_);
    }
    runOneByOne(in, shift, out, runEnd_, outSize_);
}

void AcrossPass::run(const int16_t* in, int shift, int16_t* out) {
    runOneByOne(in, shift, out, 0, runBegin_);
    if (!phases_.empty()) {
        rows::filterPatternFromWords(pattern(in), (runEnd_ - runBegin_) / period_, shift,
                                     sums_.data(), out + runBegin_);
    }
    runOneByOne(in, shift, out, runEnd_, outSize_);
}
