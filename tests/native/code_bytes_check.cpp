// Temporary check for the translator's restructuring: translates a fixed corpus of formulas
// (random ones of the whole vocabulary, every binary operator on edge values, the benchmark
// workloads) on several frame shapes and prints one line per translation with the size and a
// hash of the code bytes, helper addresses masked. Run before and after a change and diff.
// Usage: code_bytes_check [ROUNDS] > listing
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "benchmarks/workloads.h"
#include "compiler/channel.h"
#include "ops/native/x86_translator.h"
#include "tests/native/random_formula.h"

namespace {

// Turns formulas into decoded programs, translates these to x86 code in scratch buffers and prints
// the size and hash of the bytes; the code is not run here. report numbers the lines and folds
// each result into gAll, so one final value stands for the whole listing. The random choices come
// from one generator with a fixed seed, so the number and order of draws decide the corpus: an
// extra draw changes the cases after it.
uint64_t hashOf(std::vector<uint8_t> bytes) {
    // Helper calls are `mov rax/eax, address; call rax/eax`: the address moves between builds.
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != 0xFF || bytes[i + 1] != 0xD0) continue;
        // The long form, 48 B8 and eight address bytes, is tried before the short one, B8 and
        // four. A byte inside a long address may itself be B8, and then only the last four bytes
        // would be cleared.
        if (i >= 10 && bytes[i - 10] == 0x48 && bytes[i - 9] == 0xB8) {
            for (size_t k = i - 8; k < i; ++k) bytes[k] = 0;
        } else if (i >= 5 && bytes[i - 5] == 0xB8) {
            for (size_t k = i - 4; k < i; ++k) bytes[k] = 0;
        }
    }
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

bool decode(const std::string& text, DecodedProgram& out) {
    ChannelProgram program{};
    int32_t start = 0, end = static_cast<int32_t>(text.size()), capacity = kProgramCapacity;
    compileChannel(text.c_str(), &start, &end, program.code, &capacity);
    return decodeProgram(program, out);
}

struct Output {
    std::vector<uint8_t> storage;
    uint8_t* start;
    size_t capacity;
    explicit Output(int instructions) {
        capacity = 4096 + 2 * 160 * static_cast<size_t>(instructions);
        storage.resize(capacity + 64);
        // Moves start up to the next 64-byte boundary: an address 16 past one moves by 48, an
        // aligned one by a full 64. The 64 spare bytes in storage cover this, so capacity bytes
        // remain after start.
        start = storage.data() + (64 - reinterpret_cast<uintptr_t>(storage.data()) % 64);
    }
};

int gLine = 0;
uint64_t gAll = 1469598103934665603ull;
void report(const char* what, uint8_t* start, size_t n) {
    // A size of 0 is listed with hash 0, yet still changes gAll through the multiplication.
    const uint64_t h = n == 0 ? 0 : hashOf(std::vector<uint8_t>(start, start + n));
    std::printf("%d %s %zu %016llx\n", gLine++, what, n, static_cast<unsigned long long>(h));
    gAll = (gAll ^ h ^ n) * 1099511628211ull;
}

void translateSet(const std::string (&texts)[4], bool single, const FoldedValues& folded) {
    DecodedProgram programs[4];
    int instructions = 0;
    for (int c = 0; c < 4; ++c) {
        // One formula that does not decode drops the whole set, before a line is printed.
        if (!decode(texts[c], programs[c])) return;
        instructions += programs[c].count;
    }
    Output row(instructions);
    report("row", row.start, translateRow(programs, single, folded, row.start, row.capacity));
    for (int c = 0; c < 4; ++c) {
        Output one(programs[c].count);
        FoldedValues f = folded;
        // Replaces the channel drawn at random, which only the row translation gets.
        f.channel = c;
        report("program", one.start, translateProgram(programs[c], f, one.start, one.capacity));
    }
}

FoldedValues foldedFor(std::mt19937& random, int shape) {
    struct Shape {
        int width, height, left, top;
    };
    static constexpr Shape kShapes[] = {{16, 12, 0, 0}, {1, 1, 0, 0},      {2, 2, 0, 0},
                                        {3, 3, 0, 0},   {33, 5, -4, 7},    {9, 11, 100, -3},
                                        {1, 7, 0, 0},   {1920, 1080, 0, 0}};
    // The index wraps, so a round number will do. Shape 4 gives left -4 and right 29, top 7 and
    // bottom 12.
    const Shape s = kShapes[shape % 8];
    FoldedValues f{};
    f.left = s.left;
    f.top = s.top;
    f.right = s.left + s.width;
    f.bottom = s.top + s.height;
    f.channelMin = 0;
    f.channelMax = 4;
    f.frameMin = 0;
    f.frameMax = static_cast<int32_t>(random() % 1000);
    f.channel = static_cast<int32_t>(random() % 4);
    for (int i = 0; i < 8; ++i) f.ctl[i] = static_cast<int32_t>(random() % 256);
    f.diagonal = static_cast<int32_t>(random() % 3000);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is no number makes atoi give 0, which skips the random rounds only. Listings
    // compare only for equal ROUNDS, since the later parts draw on from the same generator.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3000;
    std::mt19937 random(2024);
    const Vocabulary vocabulary;
    for (int round = 0; round < rounds; ++round) {
        std::string texts[4];
        for (std::string& text : texts) {
            do {
                text = randomFormula(random, vocabulary, 1 + static_cast<int>(random() % 4));
                // One draw in five puts a second formula in front, joined by a comma; the loop
                // draws anew until the text fits and compiles.
                if (random() % 5 == 0) text = randomFormula(random, vocabulary, 2) + ", " + text;
            } while (text.size() >= kFormulaCapacity || !compiles(text));
        }
        const bool single = random() % 4 == 0;
        translateSet(texts, single, foldedFor(random, round));
    }
    for (const BenchWorkload& w : kBenchWorkloads) {
        const std::string texts[4] = {w.formulas[0], w.formulas[1], w.formulas[2], w.formulas[3]};
        for (int shape = 0; shape < 8; ++shape)
            translateSet(texts, w.single, foldedFor(random, shape));
    }
    // Subexpressions recur within and across channels, such as x * 3 in all four formulas of one
    // set. The cnv sets add last arguments of 0 and -1 and values at the ends of the 32-bit range.
    const char* const kSets[][4] = {
        {"255 - c", "255 - c", "255 - c", "a"},
        {"c", "g", "R - r", "255 - a"},
        {"c", "c", "c", "255 - r"},
        {"255 - c", "254 - c", "c", "a"},
        {"c", "c + 0", "b", "a"},
        {"x * 3 + r", "x * 3 + r + x", "(x * 3 + r) * x - y", "y + x * 3 + r"},
        {"b + g * 2", "b - (b + g * 2)", "g * 2", "r + (g + (b + (a + (x * 5 + b))))"},
        {"r + (g + (b + (a + (x * 5 + b))))", "x > 2 ? x * 5 + b : y", "x * 5 + b, x", "a"},
        {"x + 0 + r", "x + 0 + r", "x + 0", "(y + 0) * 2 + (y + 0)"},
        {"cnv(1, 1, 1, 1, 1, 1, 1, 1, 1, 9) - cnv(1, 1, 1, 1, 1, 1, 1, 1, 1, 0) / 9",
         "cnv(-2147483647 - 1, 3, 3, 3, 3, 3, 3, 3, 9, get(0))",
         "cnv(1, 1, x, 1, 1, 1, 1, 1, 1, 9)", "cnv(1, 1, 1, 1, 1, 1, 1, 1, 1, (-1))"},
        {"cnv(2147483647, 0, 255, 0, 1, 0, 7, 256, 1000, 3)",
         "cnv(2147483647, 0, 255, 0, 1, 0, 7, 256, 1000, 3)",
         "cnv(0, -1, 0, -1, 5, -1, 0, -1, 0, 1)",
         "cnv(2147483647, 0, 255, 0, 1, 0, 7, 256, 1000, 0) + cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16)"},
    };
    for (const auto& set : kSets) {
        const std::string texts[4] = {set[0], set[1], set[2], set[3]};
        for (int shape = 0; shape < 8; ++shape) {
            translateSet(texts, false, foldedFor(random, shape));
            translateSet(texts, true, foldedFor(random, shape));
        }
    }
    // Every binary operator and every function on edge values, literal or cell.
    std::vector<std::string> names = vocabulary.binary;
    for (const std::string& name : names) {
        for (int a = 0; a < kEdgeCount; ++a) {
            for (int b = 0; b < kEdgeCount; ++b) {
                // Bit 0 of form chooses how the left operand is written and bit 1 the right, so 0
                // to 3 cover all four pairings.
                for (int form = 0; form < 4; ++form) {
                    const std::string text =
                        operand(a, form & 1) + " " + name + " " + operand(b, form & 2);
                    DecodedProgram p;
                    // Skipped before foldedFor draws, so a text that starts or stops decoding also
                    // shifts the random values of the cases after it.
                    if (!decode(text, p)) continue;
                    Output one(p.count);
                    const FoldedValues f = foldedFor(random, form);
                    report("edge", one.start, translateProgram(p, f, one.start, one.capacity));
                }
            }
        }
    }
    for (const auto& [name, args] : vocabulary.functions) {
        // Random argument lists, because the full grid used for the operators would grow as
        // kEdgeCount to the power of args.
        for (int i = 0; i < 200; ++i) {
            std::string text = name + "(";
            for (int k = 0; k < args; ++k) {
                if (k > 0) text += ", ";
                text += operand(static_cast<int>(random() % kEdgeCount), random() % 2 == 0);
            }
            text += ")";
            DecodedProgram p;
            if (!decode(text, p)) continue;
            Output one(p.count);
            const FoldedValues f = foldedFor(random, i);
            report("function", one.start, translateProgram(p, f, one.start, one.capacity));
        }
    }
    // Goes to stderr, so it stays out of a listing redirected from stdout.
    std::fprintf(stderr, "%d translations, all %016llx\n", gLine,
                 static_cast<unsigned long long>(gAll));
    return 0;
}
