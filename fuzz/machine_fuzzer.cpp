// Any program bytes behind the valid-program marker, through the decoder and the machine: the
// decoder must refuse what would leave the program or its stack, and the four channels then
// run on a small frame.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "compiler/channel.h"
#include "fuzz/fuzz_frame.h"
#include "ops/machine.h"

// Bytes: the frame's configuration, then the program after its marker (the marker is the
// first bytes of `prolog`, so a seed made from a compiled program carries on from there).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < FuzzFrame::kConfigBytes) return 0;
    ChannelProgram program{};
    std::memcpy(program.code, templateOf(Op::Prolog), kMarkerLength);
    const size_t body =
        std::min<size_t>(size - FuzzFrame::kConfigBytes, kProgramCapacity - kMarkerLength);
    std::memcpy(program.code + kMarkerLength, data + FuzzFrame::kConfigBytes, body);
    fuzzCheck(hasValidProgramMarker(program));

    DecodedProgram decoded;
    decodeProgram(program, decoded);
    fuzzCheck(decoded.count >= 1 && decoded.count <= kMaxInstructions);

    FuzzFrame frame(
        std::span<const uint8_t, FuzzFrame::kConfigBytes>(data, FuzzFrame::kConfigBytes));
    FilterState* state = frame.state();
    for (ChannelProgram& channel : state->program) channel = program;
    state->needsCompile = 0;
    frame.fillSource({data, size});
    frame.render();
    return 0;
}
