// The file dialogs' filter list and paths in the running module's folder, at their buffer
// limits and when there is nothing to give.
#include "params/module_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/native/native_hooks.h"
#include "resources/h/resource.h"

namespace {

// Checks two functions that fill a caller's buffer, loadFilterString and moduleFolderPath, against
// the same contract: true with the complete text, or false with an empty string and nothing
// written past the given capacity. The limits are tried at the exact size and one byte below it.
// The path tests choose the module's path through an override.
const std::string kFilterList("Settings (*.vxs)\0*.vxs\0All Files (*.*)\0*.*\0\0", 44);

TEST(LoadFilterString, TurnsTheSeparatorIntoNuls) {
    char buffer[256];
    // The fill keeps a NUL that was never written from passing as one that was.
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_TRUE(loadFilterString(buffer, IDS_FILE_FILTER, sizeof buffer));
    // The length is passed because the list holds NULs: 17 + 6 + 16 + 4 for the strings with their
    // NULs, and 1 to close the list, make 44.
    EXPECT_EQ(std::string(buffer, kFilterList.size()), kFilterList);
}

TEST(LoadFilterString, NeedsRoomForTheWholeList) {
    char buffer[64];
    const int needed = static_cast<int>(kFilterList.size());
    EXPECT_TRUE(loadFilterString(buffer, IDS_FILE_FILTER, needed));
    EXPECT_EQ(std::string(buffer, kFilterList.size()), kFilterList);
    // Filled again because the call that fitted left the list's last NUL at index 43, where the
    // check below expects '#'.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_FALSE(loadFilterString(buffer, IDS_FILE_FILTER, needed - 1));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[needed - 1], '#') << "nothing written past the capacity";
}

TEST(LoadFilterString, GivesNothingForAnEmptyOrMissingString) {
    for (uint32_t id : {1030u, 1028u, 9999u}) {
        SCOPED_TRACE(id);
        char buffer[256] = "left over";
        EXPECT_FALSE(loadFilterString(buffer, id, sizeof buffer));
        EXPECT_EQ(buffer[0], 0);
    }
}

class ModuleFolderPath : public ::testing::Test {
  protected:
    // Runs even when an ASSERT has ended the test early, so no override reaches the next test.
    void TearDown() override { native::setModulePathOverride(nullptr); }
};

TEST_F(ModuleFolderPath, GivesTheFolderOrAFileInIt) {
    native::setModulePathOverride("/no-such-root/montaro/plug-ins/tinctor.mtx");
    char buffer[256];
    ASSERT_TRUE(moduleFolderPath(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/no-such-root/montaro/plug-ins/");
    ASSERT_TRUE(moduleFolderPath(buffer, sizeof buffer, "single", "mtx"));
    EXPECT_STREQ(buffer, "/no-such-root/montaro/plug-ins/single.mtx");
    ASSERT_TRUE(moduleFolderPath(buffer, sizeof buffer, "single"));
    EXPECT_STREQ(buffer, "/no-such-root/montaro/plug-ins/single");
}

TEST_F(ModuleFolderPath, FitsTheCapacityOrGivesNothing) {
    native::setModulePathOverride("/no-such-root/a/tinctor.mtx");
    const std::string full = "/no-such-root/a/single.mtx";
    // 26 characters and the closing NUL: 27 is the smallest capacity that works, 26 the largest
    // that fails.
    const size_t needed = full.size() + 1;
    char buffer[64];
    EXPECT_TRUE(moduleFolderPath(buffer, needed, "single", "mtx"));
    EXPECT_EQ(buffer, full);
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_FALSE(moduleFolderPath(buffer, needed - 1, "single", "mtx"));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[needed - 1], '#') << "nothing written past the capacity";
    EXPECT_FALSE(moduleFolderPath(buffer, 16));  // the folder alone needs 17
    EXPECT_TRUE(moduleFolderPath(buffer, 17));
}

TEST_F(ModuleFolderPath, GivesNothingWithoutAModulePath) {
    // The folder in this path is over 3000 characters long, far beyond the 256-byte buffer; the
    // next path has no slash and so no folder to give.
    const std::string tooLong = "/no-such-root/" + std::string(3000, 'd') + "/tinctor.mtx";
    const std::string noFolder = "no-such-module-file.mtx";
    for (const std::string* modulePath : {&tooLong, &noFolder}) {
        SCOPED_TRACE(modulePath->substr(0, 40));
        native::setModulePathOverride(modulePath->c_str());
        char buffer[256] = "left over";
        EXPECT_FALSE(moduleFolderPath(buffer, sizeof buffer, "single", "mtx"));
        EXPECT_EQ(buffer[0], 0);
    }
}

}  // namespace
