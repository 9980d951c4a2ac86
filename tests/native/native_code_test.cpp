// The code cache and the renderer's use of translated code: keys that follow what was folded,
// sealed mappings, the switch back to the interpreter, frames rendered in place, and renders on
// several threads at once.
#include "ops/native/native_code.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/native_fixture.h"

namespace {

// A host of w x h pixels with the four formulas compiled and distinct source bytes.
std::unique_ptr<TestHost> hostWith(int w, int h, const char* const (&formulas)[4]) {
    auto host = std::make_unique<TestHost>(w, h);
    for (size_t i = 0; i < host->srcPixels.size(); ++i) {
        host->srcPixels[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    FilterState* s = preparedState(*host);
    for (int c = 0; c < 4; ++c) setFormula(s->params, c, formulas[c]);
    compileAll(s, &s->params);
    return host;
}

std::vector<uint8_t> render(TestHost& host) {
    FilterState* s = host.state();
    prepareFrame(host.record(), s, &s->params);
    EXPECT_TRUE(renderFrame(host.record(), s, &s->params));
    return host.dstPixels;
}

// The permissions of the mapping that holds address, from the process's memory map.
std::string permissionsOf(const void* address) {
    std::ifstream maps("/proc/self/maps");
    const auto a = reinterpret_cast<uintptr_t>(address);
    for (std::string line; std::getline(maps, line);) {
        uintptr_t from = 0, to = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) == 3 && a >= from &&
            a < to) {
            return perms;
        }
    }
    return "";
}

constexpr const char* kFormulas[4] = {"x * 255 / X", "val(0, 0, 255)", "c2m(x - 4, y - 3) * 9",
                                      "cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16) + rnd(0, 3)"};

TEST(NativeCode, CacheKeysFollowProgramsAndFoldedValues) {
    if (!nativeCodeEnabled()) GTEST_SKIP() << "no translator for this processor";
    nativeCacheClear();
    auto host = hostWith(9, 7, kFormulas);
    FilterState* s = host->state();
    s->params.sliderValue[0] = 40;
    const std::vector<uint8_t> first = render(*host);
    const uint64_t translations = nativeCacheStats().translations;
    host->record()->part += 1;  // another frame: same code
    render(*host);
    EXPECT_EQ(nativeCacheStats().translations, translations);

    s->params.sliderValue[0] = 200;  // a folded slider: new code, and its value shows
    const std::vector<uint8_t> moved = render(*host);
    EXPECT_EQ(nativeCacheStats().translations, translations + 1);
    EXPECT_EQ(moved[1], 200);
    EXPECT_EQ(first[1], 40);

    // Another state with the same programs and values finds the same code.
    auto other = hostWith(9, 7, kFormulas);
    other->state()->params.sliderValue[0] = 200;
    other->record()->part = host->record()->part;
    render(*other);
    EXPECT_EQ(nativeCacheStats().translations, translations + 1);
    EXPECT_EQ(other->dstPixels, moved);

    nativeCacheClear();
    EXPECT_EQ(nativeCacheStats().entries, 0u);
    EXPECT_EQ(nativeCacheStats().codeBytes, 0u);
}

TEST(NativeCode, CodeIsSealedReadExecuteAndFreedWithItsLastUser) {
    if (!nativeCodeEnabled()) GTEST_SKIP() << "no translator for this processor";
    auto host = hostWith(4, 4, kFormulas);
    FilterState* s = host->state();
    render(*host);  // sets the bounds and channel range that the row code folds
    DecodedProgram programs[4];
    for (int c = 0; c < 4; ++c) decodeProgram(s->program[c], programs[c]);
    NativeRow row = nativeRowFor(programs, false, *s);
    ASSERT_NE(row.run, nullptr);
    const void* code = reinterpret_cast<const void*>(row.run);
    EXPECT_EQ(permissionsOf(code).substr(0, 3), "r-x");
    nativeCacheClear();  // the row still holds its code
    EXPECT_EQ(permissionsOf(code).substr(0, 3), "r-x");
    row = NativeRow{};
    EXPECT_NE(permissionsOf(code).substr(0, 3), "r-x");
}

TEST(NativeCode, SwitchTurnsTranslationOffAndResultsStayTheSame) {
    if (!nativeCodeEnabled()) GTEST_SKIP() << "no translator for this processor";
    auto host = hostWith(11, 5, kFormulas);
    const std::vector<uint8_t> translated = render(*host);
    const InterpretOnly interpret;
    EXPECT_FALSE(nativeCodeEnabled());
    nativeCacheClear();
    const uint64_t translations = nativeCacheStats().translations;
    EXPECT_EQ(render(*host), translated);
    EXPECT_EQ(nativeCacheStats().translations, translations);
    EXPECT_EQ(nativeCacheStats().entries, 0u);
}

// A destination over the source: each channel's store is seen by the programs after it, as the
// interpreter's walk sees it, so such a frame is interpreted.
TEST(NativeCode, DestinationOverTheSourceRendersAsInterpreted) {
    if (!nativeCodeEnabled()) GTEST_SKIP() << "no translator for this processor";
    constexpr const char* kReadsBack[4] = {"b * 3 + 1", "b * 3 + 1", "(b * 3 + 1) ^ g", "b - a"};
    const auto renderInPlace = [&] {
        auto host = hostWith(7, 4, kReadsBack);
        host->destinationMap()->pixels = host->srcPixels.data();
        FilterState* s = host->state();
        prepareFrame(host->record(), s, &s->params);
        EXPECT_TRUE(renderFrame(host->record(), s, &s->params));
        return host->srcPixels;
    };
    const std::vector<uint8_t> translated = renderInPlace();
    const InterpretOnly interpret;
    EXPECT_EQ(renderInPlace(), translated);
}

TEST(NativeCode, ThreadsRenderAtOnceWithSharedCode) {
    if (!nativeCodeEnabled()) GTEST_SKIP() << "no translator for this processor";
    constexpr int kThreads = 4;
    std::vector<std::unique_ptr<TestHost>> hosts;
    for (int i = 0; i < kThreads; ++i) hosts.push_back(hostWith(64, 48, kFormulas));
    std::vector<uint8_t> expected;
    {
        const InterpretOnly interpret;
        expected = render(*hosts[0]);
    }
    nativeCacheClear();
    std::vector<std::vector<uint8_t>> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int frame = 0; frame < 5; ++frame) results[i] = render(*hosts[i]);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(results[i], expected) << "thread " << i;
}

}  // namespace
