// Any bytes as a settings file through the reader; a file that loads must survive a save and a
// second load unchanged, and every piece of text must survive the escapes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_frame.h"
#include "params/settings.h"

namespace {

// Two scratch files, in memory where the machine has a place for them, made once and removed
// when the run ends.
struct ScratchFiles {
    std::string read = "/dev/shm/tinctor-fuzz-XXXXXX", written;
    ScratchFiles() {
        int fd = mkstemp(read.data());
        if (fd < 0) {  // no memory file system here
            read = "/tmp/tinctor-fuzz-XXXXXX";
            fd = mkstemp(read.data());
        }
        fuzzCheck(fd >= 0);
        close(fd);
        written = read + ".saved";
    }
    ~ScratchFiles() {
        unlink(read.c_str());
        unlink(written.c_str());
    }
};

ParamBlock blockFilledWith(uint8_t byte) {
    ParamBlock block;
    std::memset(&block, byte, sizeof block);
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFiles files;
    std::FILE* file = std::fopen(files.read.c_str(), "wb");
    fuzzCheck(file != nullptr);
    fuzzCheck(std::fwrite(data, 1, size, file) == size);
    std::fclose(file);

    // A load that fails leaves the block as it was.
    ParamBlock loaded = blockFilledWith(0x5A);
    const ParamBlock before = loaded;
    const int32_t outcome = loadSettingsFile(files.read.c_str(), &loaded);
    if (outcome != 0) {
        fuzzCheck(outcome == 1027);
        fuzzCheck(std::memcmp(&loaded, &before, sizeof loaded) == 0);
    } else {
        for (int32_t value : loaded.sliderValue) fuzzCheck(value >= 0 && value <= 255);
        fuzzCheck(saveSettingsFile(files.written.c_str(), loaded) == 0);
        ParamBlock again = blockFilledWith(0xA5);
        fuzzCheck(loadSettingsFile(files.written.c_str(), &again) == 0);
        fuzzCheck(std::memcmp(again.sliderValue, loaded.sliderValue, sizeof again.sliderValue) ==
                  0);
        fuzzCheck(std::memcmp(again.formula, loaded.formula, sizeof again.formula) == 0);
    }

    // The first piece of the input, NUL-free, through the escapes and back.
    char piece[kFormulaPieceLength + 1] = {};
    for (size_t i = 0; i < size && i < kFormulaPieceLength && data[i] != 0; ++i) {
        piece[i] = static_cast<char>(data[i]);
    }
    char escaped[kEscapedPieceCapacity];
    escapeFormulaText(escaped, sizeof escaped, piece);
    char back[kSettingsLineCapacity];
    unescapeFormulaText(back, sizeof back, escaped);
    fuzzCheck(std::strcmp(back, piece) == 0);
    return 0;
}
