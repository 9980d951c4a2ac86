// The builder's patch step on any file, and the reader of what it wrote before and after: a
// damaged module never leads either outside the image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_frame.h"
#include "params/builder_patch.h"
#include "params/param_block.h"
#include "tests/support/pe_fixture.h"

// Bytes: a mode, then either the whole file (even modes) or edits to a well-formed crafted
// module (odd modes): five bytes each, a little-endian position and the byte to put there.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> image;
    if ((data[0] & 1) == 0) {
        image.assign(data + 1, data + size);
    } else {
        static const std::vector<uint8_t> crafted =
            makeFixtureImage({moduleResources(), (data[0] & 2) != 0}).bytes;
        image = crafted;
        for (size_t at = 1; at + 5 <= size; at += 5) {
            uint32_t position = 0;
            std::memcpy(&position, data + at, 4);
            image[position % image.size()] = data[at + 4];
        }
    }
    // Exactly the image's size: a read or write past it is a sanitizer report.
    std::vector<uint8_t> exact(image.begin(), image.end());
    ParamBlock live{};
    std::memcpy(live.moduleName, "fuzzed", 6);
    std::memcpy(live.title, "Fuzzed", 6);
    live.hasControls = data[0] >> 7;
    ParamBlock scratch{};
    readCustomFilter(exact);
    patchCustomFilter(exact, live, (data[0] & 4) ? nullptr : &scratch);
    readCustomFilter(exact);
    return 0;
}
