// xFilter: state creation on the first call, selectors and result codes, the PARM resource.
#include "engine/entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/native/native_hooks.h"
#include "tests/support/host_fixture.h"

namespace {

class EntryTest : public ::testing::Test {
  protected:
    void TearDown() override {
        native::resetResourceList();
        native::failNextAllocations(0);
    }
};

TEST_F(EntryTest, ResultsBySelector) {
    struct Case {
        int16_t selector;
        int16_t result;
    };
    // Setup opens the editor, which the native build cannot show: not confirmed.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, -1}, Case{-1, -1}, Case{0x7FFF, -1}}) {
        SCOPED_TRACE(c.selector);
        TestHost host(4, 4);
        EXPECT_EQ(xFilter(c.selector, host.video), c.result);
        EXPECT_EQ(native::outstandingLocks(), 0);
        // The first call creates the state whatever its selector.
        ASSERT_NE(host.record()->specsHandle, nullptr);
        EXPECT_EQ(+host.state()->params.size, 8300);
    }
}

TEST_F(EntryTest, StateIsKeptAcrossCalls) {
    TestHost host(4, 4);
    xFilter(0, host.video);
    HostHandle first = host.record()->specsHandle;
    host.state()->params.sliderValue[3] = 77;
    xFilter(2, host.video);
    EXPECT_EQ(host.record()->specsHandle, first);
    EXPECT_EQ(+host.state()->params.sliderValue[3], 77);  // not reloaded from PARM
}

TEST_F(EntryTest, AllocationFailureIsRetriedOnTheNextCall) {
    TestHost host(4, 4);
    native::failNextAllocations(1);
    EXPECT_EQ(xFilter(0, host.video), -108);
    EXPECT_EQ(native::outstandingLocks(), 0);
    EXPECT_EQ(host.record()->specsHandle, nullptr);
    EXPECT_EQ(xFilter(2, host.video), -1);
    EXPECT_NE(host.record()->specsHandle, nullptr);
}

TEST_F(EntryTest, ParmResourceIsCutOrZeroFilled) {
    for (const uint32_t size : {0u, 100u, 8300u, 9000u}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> parm(size, 0x5A);
        const ModuleResource list[] = {
            {platform::resNamed("PARM"), platform::resId(16000), parm.data(), size}};
        // A size of 0 stands for a module without PARM.
        native::setResourceList(list, size == 0 ? 0 : 1);
        TestHost host(4, 4);
        xFilter(2, host.video);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&host.state()->params);
        const uint32_t copied = size < 8300 ? size : 8300;
        for (uint32_t i = 0; i < 8300; ++i) {
            ASSERT_EQ(bytes[i], i < copied ? 0x5A : 0) << "byte " << i;
        }
        // The bytes behind the block belong to no one: the state ends where the block ends.
        EXPECT_EQ(sizeof(FilterState), offsetof(FilterState, params) + 8300);
    }
}

TEST_F(EntryTest, CustomFilterWithoutControlsOnlyCompiles) {
    TestHost host(4, 4);
    xFilter(2, host.video);
    host.state()->params.standalone = 1;
    EXPECT_EQ(xFilter(1, host.video), 0);
}

}  // namespace
