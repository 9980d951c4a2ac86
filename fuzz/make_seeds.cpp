// Writes the seed corpora of the fuzz targets: the formulas the tests use (fuzz/seeds) on a few
// frame shapes, their compiled programs, settings files made of them and the shipped examples,
// and the crafted modules of the builder's tests.
// Usage: make_fuzz_seeds SOURCE_DIR OUTPUT_DIR
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compiler/channel.h"
#include "fuzz/fuzz_frame.h"
#include "params/settings.h"
#include "tests/support/formula_fixture.h"
#include "tests/support/pe_fixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Config = std::array<uint8_t, FuzzFrame::kConfigBytes>;

// Frame shapes: plain 4x3, rows from the bottom with padding, a smaller destination, the far
// ends of the coordinates, a single pixel in single-expression mode.
// clang-format off
constexpr Config kConfigs[] = {
    {3 | 2 << 3, 0,  3 | 2 << 3, 0,  0, 0, 0, 0,    0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {5 | 3 << 3 | 64, 12, 5 | 3 << 3 | 64, 4, 0, 0, 0, 0, 7, 50, 0, 128, 7, 0, 255, 1, 2, 3, 4},
    {7 | 7 << 3, 3,  1 | 1 << 3, 0,  0xF6, 0xFF, 0x0A, 0, 3, 9, 0, 9, 9, 9, 9, 9, 9, 9, 9},
    {2 | 1 << 3 | 128, 0, 2 | 1 << 3 | 128, 0, 0, 0, 0, 0, 200, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 10, 20, 30, 40, 50, 60, 70, 80},
};
// clang-format on

void write(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> readFormulas(const fs::path& list) {
    std::vector<std::string> formulas;
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) formulas.push_back(line);
    }
    return formulas;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds SOURCE_DIR OUTPUT_DIR\n");
        return 2;
    }
    const fs::path source = argv[1], out = argv[2];
    for (const char* target : {"compile", "machine", "settings", "patch"}) {
        fs::create_directories(out / target);
    }
    const std::vector<std::string> formulas = readFormulas(source / "fuzz/seeds/formulas.txt");
    if (formulas.empty()) {
        std::fprintf(stderr, "make_fuzz_seeds: no formulas in %s\n", argv[1]);
        return 1;
    }

    for (size_t i = 0; i < formulas.size(); ++i) {
        const Config& config = kConfigs[i % std::size(kConfigs)];
        const std::string& text = formulas[i];
        // Every seventh seed gets a capacity too small for most programs.
        Bytes seed = {static_cast<uint8_t>(i % 7 == 0 ? 11 + i % 40 : 255)};
        seed.insert(seed.end(), config.begin(), config.end());
        seed.insert(seed.end(), text.begin(), text.end());
        // Four formulas at once, divided by NUL bytes, in every fifth seed.
        for (size_t k = 1; i % 5 == 0 && k < 4; ++k) {
            seed.push_back(0);
            const std::string& next = formulas[(i + k * 17) % formulas.size()];
            seed.insert(seed.end(), next.begin(), next.end());
        }
        write(out / "compile" / std::to_string(i), seed);

        ChannelProgram program{};
        int32_t start = 0, end = static_cast<int32_t>(text.size()), length = kProgramCapacity;
        compileChannel(text.c_str(), &start, &end, program.code, &length);
        if (length > kMarkerLength) {
            Bytes body(config.begin(), config.end());
            body.insert(body.end(), program.code + kMarkerLength, program.code + length);
            write(out / "machine" / std::to_string(i), body);
        }
    }

    for (size_t i = 0; i < formulas.size(); i += 4) {
        ParamBlock params{};
        for (int k = 0; k < 8; ++k)
            params.sliderValue[k] = static_cast<int32_t>((i * 37 + k) % 256);
        for (size_t k = 0; k < 4 && i + k < formulas.size(); ++k) {
            setFormula(params, k,
                       std::string_view(formulas[i + k]).substr(0, kFormulaCapacity - 1));
        }
        const fs::path file = out / "settings" / ("made" + std::to_string(i) + ".vxs");
        if (saveSettingsFile(file.c_str(), params) != 0) return 1;
    }
    for (const auto& entry : fs::directory_iterator(source / "examples")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".vxs") continue;
        write(out / "settings" / entry.path().filename(), readAll(entry.path()));
    }

    // The machine's dictionary: the bytes of every template, which is what its programs are
    // made of.
    std::ofstream dictionary(out / "machine.dict");
    for (int op = 1; op < kOpCount; ++op) {
        dictionary << '"';
        const uint8_t* code = templateOf(static_cast<Op>(op));
        for (int k = 0; k < kTemplateLength[op]; ++k) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", code[k]);
            dictionary << hex;
        }
        dictionary << "\"\n";
    }

    int made = 0;
    for (const bool oneSection : {false, true}) {
        for (const int parmSize : {8300, 100}) {
            Bytes image = makeFixtureImage({moduleResources(parmSize), oneSection}).bytes;
            image.insert(image.begin(), 0);  // the mode byte: the whole file
            write(out / "patch" / std::to_string(made++), image);
        }
    }
    write(out / "patch" / std::to_string(made++), {1});  // the crafted module, unedited
    write(out / "patch" / std::to_string(made++), {3, 0x3C, 0, 0, 0, 0xFF});
    return 0;
}
