// The state's values that translated code takes in as constants.
#include "ops/native/x86_translator.h"
#include "ops/polar.h"

// Copies the state's settings into a zeroed FoldedValues and back. Its raw bytes are part of the
// code cache's key, so a value folded into code must be set here, or code made for another value
// would be reused.
FoldedValues foldedValuesOf(const FilterState& s) {
    FoldedValues f{};
    f.left = s.left;
    f.right = s.right;
    f.top = s.top;
    f.bottom = s.bottom;
    f.channelMin = s.channelMin;
    f.channelMax = s.channelMax;
    f.frameMin = s.frameMin;
    f.frameMax = s.frameMax;
    f.channel = s.channel;
    for (int i = 0; i < 8; ++i) f.ctl[i] = s.ctl[i];
    f.diagonal = varDiagonal(s);
    return f;
}

// Inverse of foldedValuesOf except for channel and diagonal, which are not copied back; other
// fields keep make_unique's initial values.
std::unique_ptr<FilterState> stateOfFoldedValues(const FoldedValues& f) {
    auto state = std::make_unique<FilterState>();
    FilterState& s = *state;
    s.left = f.left;
    s.right = f.right;
    s.top = f.top;
    s.bottom = f.bottom;
    s.channelMin = f.channelMin;
    s.channelMax = f.channelMax;
    s.frameMin = f.frameMin;
    s.frameMax = f.frameMax;
    for (int i = 0; i < 8; ++i) s.ctl[i] = f.ctl[i];
    return state;
}
