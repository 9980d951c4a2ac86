// The scaler's horizontal pass with one filter, ready to run on rows: the stretch of output
// samples that repeats one pattern of weights (the whole row but its ends, when a row is
// halved or doubled exactly) goes through a vectorised kernel, the rest one sample at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/cli/convert/row_kernels.h"
#include "hosts/cli/convert/scaler_filter.h"

class AcrossPass {
  public:
    // False when the scaler would refuse the filter.
    bool prepare(const FilterRequest& request);

    // out[i] = the weighted sum of in's samples for output i, shifted down by `shift` and
    // held to 15 bits. `in` holds the request's inSize samples, `out` its outSize.
    void run(const uint8_t* in, int shift, int16_t* out);
    void run(const int16_t* in, int shift, int16_t* out);

  private:
    // One sample of the repeating pattern: its weights from the first non-zero one on.
    struct Phase {
        int32_t first = 0;  // the input sample its first non-zero weight reads
        int taps = 0;
        const int16_t* weights = nullptr;
    };

    void findRun();
    template <typename Sample>
    rows::Pattern<Sample> pattern(const Sample* in) const;
    template <typename Sample>
    void runOneByOne(const Sample* in, int shift, int16_t* out, int from, int to) const;

    ScalerFilter filter_;
    int inSize_ = 0;
    int outSize_ = 0;
    int period_ = 1;    // output samples in the pattern
    int advance_ = 1;   // input samples the pattern moves on by each time
    int runBegin_ = 0;  // output samples [runBegin_, runEnd_) repeat the pattern
    int runEnd_ = 0;
    std::vector<Phase> phases_;
    std::vector<int32_t> sums_;
};
