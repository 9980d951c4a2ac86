// Writes the golden file of the operation table: write_op_rows PATH. The file is written beside
// PATH under a temporary name and renamed over it, so a failed write keeps the old one.
#include <cstdio>
#include <string>

#include "tests/compiler/op_rows_text.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_op_rows PATH\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::string temporary = path + ".tmp";
    const std::string text = compiler_test::opRowsText();
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        std::perror(temporary.c_str());
        return 1;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    std::printf("wrote %s\n", path.c_str());
    return 0;
}
