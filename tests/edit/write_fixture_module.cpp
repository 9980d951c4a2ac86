// Writes a small module file that the builder accepts as the Windows module (a PE image with
// the module's resources) to the path given: Build's source in the editor's end-to-end test.
#include <cstdio>

#include "tests/support/pe_fixture.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::vector<uint8_t> image = makeFixtureImage({moduleResources(), false}).bytes;
    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr) return 1;
    const bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    return std::fclose(f) == 0 && written ? 0 : 1;
}
