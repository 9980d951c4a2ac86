// The three trigonometry tables: every entry against its rule (recomputed here in long double),
// the values the resources are known by, and loading them into the filter state.
#include "ops/trig_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "base/filter_state.h"
#include "params/module_data.h"
#include "platform/native/native_hooks.h"

namespace {

// A turn is 1024 steps and full scale is 16384, so step 256 gives 0 and step 512 gives -16384.
long double cosineRule(int i) {
    return 16384.0L * std::cos(2.0L * std::numbers::pi_v<long double> * i / 1024.0L);
}
// Entry k is for the ratio (k + 1) / 1024, so ratio 0 has no entry and the last one, k = 1023, is
// for ratio 1: 65536 times pi / 4, rounded to 51472.
long double arctanRule(int k) {
    return 65536.0L * std::atan((k + 1) / 1024.0L);
}
// What the hypotenuse exceeds the longer side by, for a side ratio of q / 1024, in units of
// 1/65536.
long double vectorRule(int q) {
    const long double r = q / 1024.0L;
    return 65536.0L * (std::sqrt(1.0L + r * r) - 1.0L);
}

// The entry is the rounded rule: no further than half a unit from it.
void expectRounded(long double rule, long double entry) {
    EXPECT_LE(std::fabs(rule - entry), 0.5L);
}

// The entry is floor(rule) + 32.
void expectFloorPlus32(long double rule, long double entry) {
    // Checks floor(rule) <= rule < floor(rule) + 1 without calling floor. For entry 33 the rule
    // must be at least 1 and below 2.
    EXPECT_LE(entry - 32, rule);
    EXPECT_GT(entry - 31, rule);
}

// Joins bytes low first, whatever the host's order. The signedness matters: the arctangent's 51472
// would come out negative if read as signed.
std::vector<int> decode16(const ModuleResource& r, bool isSigned) {
    std::vector<int> values;
    // Written as i + 1 < size so that an empty resource gives no values and an odd last byte is
    // dropped.
    for (uint32_t i = 0; i + 1 < r.size; i += 2) {
        const uint16_t u = static_cast<uint16_t>(r.data[i] | (r.data[i + 1] << 8));
        values.push_back(isSigned ? static_cast<int16_t>(u) : u);
    }
    return values;
}

const ModuleResource& tableResource(const char* name) {
    for (const ModuleResource& r : moduleDataResources()) {
        if (r.type.text == nullptr && r.type.id == platform::kRcData.id && r.name.text &&
            std::strcmp(r.name.text, name) == 0)
            return r;
    }
    // A failed lookup still has to return a reference. The static outlives the call, and being
    // empty it makes the caller's size assertion stop the test before an entry is indexed.
    static const ModuleResource missing{};
    ADD_FAILURE() << "no RCDATA " << name;
    return missing;
}

void expectStartsAndEnds(const std::vector<int>& values, const std::vector<int>& head,
                         const std::vector<int>& tail) {
    // Keeps the iterators below inside the vector. The assertion leaves this helper but not the
    // test that called it.
    ASSERT_GE(values.size(), head.size() + tail.size());
    EXPECT_EQ(std::vector<int>(values.begin(), values.begin() + head.size()), head);
    EXPECT_EQ(std::vector<int>(values.end() - tail.size(), values.end()), tail);
}

TEST(TrigResources, CosineHoldsAQuarterTurnByItsRule) {
    const std::vector<int> cosine = decode16(tableResource("COSINE"), true);
    ASSERT_EQ(cosine.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        expectRounded(cosineRule(i), cosine[i]);
        // Ties the stored data to cosineEntry as well, which the loading tests below use for their
        // expected values.
        EXPECT_EQ(cosine[i], cosineEntry(i));
    }
    expectStartsAndEnds(cosine, {16384, 16384, 16383, 16381, 16379}, {201, 101});
}

TEST(TrigResources, ArctanFollowsItsRule) {
    const std::vector<int> arctan = decode16(tableResource("ARCTAN"), false);
    ASSERT_EQ(arctan.size(), 1024u);
    for (int k = 0; k < 1024; ++k) {
        SCOPED_TRACE(k);
        expectRounded(arctanRule(k), arctan[k]);
        EXPECT_EQ(arctan[k], arctanEntry(k));
    }
    expectStartsAndEnds(arctan, {64, 128, 192, 256}, {51440, 51472});
}

TEST(TrigResources, VectorFollowsItsRule) {
    const std::vector<int> vector = decode16(tableResource("VECTOR"), false);
    ASSERT_EQ(vector.size(), 1024u);
    for (int q = 0; q < 1024; ++q) {
        SCOPED_TRACE(q);
        expectFloorPlus32(vectorRule(q), vector[q]);
        EXPECT_EQ(vector[q], vectorEntry(q));
    }
    // The start is flat because the rule is close to q * q / 32 there: 0.78 at q = 5 gives 32,
    // 1.125 at q = 6 gives 33. At q = 8 it stays just under 2, so the entry is still 33.
    expectStartsAndEnds(vector, {32, 32, 32, 32, 32, 32, 33, 33, 33, 34}, {27087, 27132});
    // 1 + (768/1024)^2 is 1.25^2: the rule lands exactly on an integer there.
    EXPECT_EQ(vector[768], 16384 + 32);
}

// The tables copied out of the byte-packed state, so that no reference binds to a packed member.
struct Tables {
    int16_t sine[1024];
    uint16_t arctan[1024];
    uint16_t vector[1024];
};
Tables tablesOf(const FilterState& s) {
    Tables t;
    std::memcpy(t.sine, s.sineTable, sizeof t.sine);
    std::memcpy(t.arctan, s.arctanTable, sizeof t.arctan);
    std::memcpy(t.vector, s.vectorTable, sizeof t.vector);
    return t;
}

class LoadedTables : public ::testing::Test {
  protected:
    // Runs even when an assertion ended the test early, so a list set by one test does not reach
    // the next.
    void TearDown() override { native::resetResourceList(); }
    std::unique_ptr<FilterState> state = std::make_unique<FilterState>();
};

// The resource holds a quarter turn of 256 entries, but the state's table holds the full 1024, so
// this also checks how the loader fills the other three quarters.
TEST_F(LoadedTables, EveryEntryFollowsItsRule) {
    loadTrigTables(state.get());
    const Tables s = tablesOf(*state);
    for (int i = 0; i < 1024; ++i) {
        SCOPED_TRACE(i);
        expectRounded(cosineRule(i), s.sine[i]);
        // A cosine is the same forwards and backwards. The remainder pairs entry 0 with itself
        // instead of with 1024, which is past the table.
        EXPECT_EQ(s.sine[i], s.sine[(1024 - i) % 1024]);
        EXPECT_EQ(s.arctan[i], arctanEntry(i));
        EXPECT_EQ(s.vector[i], vectorEntry(i));
    }
    EXPECT_EQ(s.sine[0], 16384);
    EXPECT_EQ(s.sine[1], 16384);
    EXPECT_EQ(s.sine[2], 16383);
    EXPECT_EQ(s.sine[3], 16381);
    EXPECT_EQ(s.sine[255], 101);
    // The resource ends at entry 255, so this zero has to come from the loader, and entry 257 is
    // entry 255 with its sign changed.
    EXPECT_EQ(s.sine[256], 0);
    EXPECT_EQ(s.sine[257], -101);
    EXPECT_EQ(s.sine[512], -16384);
    EXPECT_EQ(s.sine[768], 0);
    EXPECT_EQ(s.arctan[1023], 51472);
    EXPECT_EQ(s.vector[1023], 27132);
}

TEST_F(LoadedTables, MissingResourceLeavesItsTableAsItWas) {
    // One resource is left out at a time, and the other two tables must still load, whichever
    // comes first.
    for (const char* missing : {"COSINE", "ARCTAN", "VECTOR"}) {
        SCOPED_TRACE(missing);
        std::vector<ModuleResource> list;
        for (const ModuleResource& r : moduleDataResources()) {
            if (!(r.name.text && std::strcmp(r.name.text, missing) == 0)) list.push_back(r);
        }
        native::setResourceList(list.data(), list.size());
        // Two bytes of 0x5A read as 0x5A5A, or 23130. That is above the cosine's peak of 16384, so
        // an untouched sine entry cannot pass for a loaded one.
        std::memset(state.get(), 0x5A, sizeof(FilterState));
        loadTrigTables(state.get());
        const Tables s = tablesOf(*state);
        const bool sineKept = std::strcmp(missing, "COSINE") == 0;
        const bool arctanKept = std::strcmp(missing, "ARCTAN") == 0;
        const bool vectorKept = std::strcmp(missing, "VECTOR") == 0;
        for (int i = 0; i < 1024; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(s.sine[i], sineKept ? 0x5A5A : cosineEntry(i));
            EXPECT_EQ(s.arctan[i], arctanKept ? 0x5A5A : arctanEntry(i));
            EXPECT_EQ(s.vector[i], vectorKept ? 0x5A5A : vectorEntry(i));
        }
        // The braces make a copy, so that the macro does not bind a reference to a packed member.
        EXPECT_EQ(int32_t{state->cells[0]}, 0x5A5A5A5A);  // nothing beyond the tables is written
    }
}

}  // namespace
