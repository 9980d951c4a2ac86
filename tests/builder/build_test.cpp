// Build through the native platform's files: the module beside which the target is written is a
// crafted image in a scratch folder; every outcome is checked by the messages its report shows and
// by what is left in the folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "params/builder.h"
#include "params/builder_patch.h"
#include "platform/native/native_hooks.h"
#include "tests/support/pe_fixture.h"
#include "ui/build_report.h"

namespace {

// Drives a whole build, from the live parameters to the message shown, and checks both ends of it.
// Each test gets a fresh folder; the module path override points the builder at tinctor.mtx in it,
// and the message hook sends what the report shows into gShown. The builder reads that module from
// disk, so a test has to write it before calling buildAndReport. As gShown is shared by the whole
// process, SetUp empties it, and a test that builds more than once clears it again between builds.
struct Shown {
    std::string text;
    std::string caption;
    platform::MessageIcon icon;
};
std::vector<Shown> gShown;

// Appends, so gShown keeps the order in which the messages appeared. The hook's arguments carry no
// pointer to the running test, so a global has to receive them.
void record(const char* text, const char* caption, platform::MessageIcon icon) {
    gShown.push_back({text, caption, icon});
}

// A build as the editor makes it: built, then reported.
bool buildAndReport(const ParamBlock& live) {
    // The block goes to the report too, whose captions carry its title.
    return reportBuild(buildCustomFilter(live), live);
}

// The tests compare this text and the next character by character, so a change of wording has to
// be made here as well.
const char kOpenError[] = "An error occured while trying to open the settings file.";
const char kWriteError[] = "An error occured while trying to write to the settings file.";

class Build : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run side by side out of each
        // other's folders. Whatever an earlier run left under the same name is removed before the
        // folder is made.
        folder_ = std::filesystem::temp_directory_path() /
                  ("tinctor-build-tests-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        source_ = (folder_ / "tinctor.mtx").string();
        // source_ is a member and is not changed after this, so the pointer stays valid until
        // TearDown takes the override away.
        native::setModulePathOverride(source_.c_str());
        native::setMessageHook(record);
        gShown.clear();
        live_ = makeDefaultParams();
        std::snprintf(live_.title, sizeof live_.title, "Warm Glow");
        // The target's file name is made from this name: "warm" gives warm.mtx, which target()
        // spells out again. Change the two together.
        std::snprintf(live_.moduleName, sizeof live_.moduleName, "warm");
        // With controls the menu title gets three dots, "Warm Glow...", while the message caption
        // stays "Warm Glow".
        live_.hasControls = 1;
    }
    void TearDown() override {
        // The override, the hook and the allocation counter live outside the fixture, so they must
        // be reset here or they would reach into the next test.
        native::setModulePathOverride(nullptr);
        native::setMessageHook(nullptr);
        native::failNextAllocations(0);
        // With an error code remove_all reports a failure instead of throwing, so a folder that
        // can't be removed doesn't fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    void writeSource(const std::vector<uint8_t>& bytes) const {
        // The stream is a temporary: it is closed at the end of this statement, so the bytes are
        // in the file before a build opens it.
        std::ofstream(source_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // A file that can't be opened gives an empty vector, not an error.
    std::vector<uint8_t> read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder_)) {
            names.push_back(e.path().filename().string());
        }
        // Directory iteration has no fixed order; sorting lets the tests compare the whole list.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string target() const { return (folder_ / "warm.mtx").string(); }

    std::filesystem::path folder_;
    std::string source_;
    ParamBlock live_;
};

TEST_F(Build, WritesThePatchedCopyAndSaysWhere) {
    const FixtureImage f = makeFixtureImage({moduleResources(), false});
    writeSource(f.bytes);
    EXPECT_TRUE(buildAndReport(live_));
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_EQ(gShown[0].text,
              "Custom plug-in created and placed in the Montaro plug-ins folder (" + target() +
                  ").\r\n\r\nThis plug-in will become available the next time you start Montaro.");
    EXPECT_EQ(gShown[0].caption, "Warm Glow") << "the title without \"...\"";
    EXPECT_EQ(gShown[0].icon, platform::MessageIcon::Information);

    const std::vector<uint8_t> built = read(target());
    const CustomFilterInfo info = readCustomFilter(built);
    ASSERT_EQ(info.status, PatchStatus::Finished);
    // The export name has seven characters before ".mtx": "warm" fills four and three Z make up
    // the rest.
    EXPECT_STREQ(info.exportName, "warmZZZ.mtx");
    EXPECT_STREQ(info.menuTitle, "Warm Glow...");
    // The plus passes a promoted value to the macro rather than a reference to the field.
    EXPECT_EQ(+info.params.standalone, 1);
    EXPECT_EQ(+live_.standalone, 0) << "the editor stays an editor";
    EXPECT_EQ(read(source_), f.bytes) << "the running module is untouched";
}

TEST_F(Build, ReplacesAnOlderTargetWhole) {
    writeSource(makeFixtureImage({moduleResources(), false}).bytes);
    // Starts from a target of 100000 bytes, so that old bytes left behind the new copy would show
    // up in the size.
    std::ofstream(target()) << std::string(100000, 'x');
    EXPECT_TRUE(buildAndReport(live_));
    EXPECT_EQ(read(target()).size(), read(source_).size());
}

// A module without PARM or without TEXT: the build finishes with only the module name patched,
// and says so as after any build.
TEST_F(Build, WithoutParmOrTextOnlyTheNameIsPatched) {
    // Either resource missing keeps the other from being written too: without TEXT the PARM that
    // is present stays as it was.
    for (const char* missing : {"PARM", "TEXT"}) {
        SCOPED_TRACE(missing);
        gShown.clear();
        std::vector<FixtureResource> resources;
        for (const FixtureResource& r : moduleResources()) {
            if (r.type != missing) resources.push_back(r);
        }
        const FixtureImage f = makeFixtureImage({resources, false});
        writeSource(f.bytes);
        EXPECT_TRUE(buildAndReport(live_));
        ASSERT_EQ(gShown.size(), 1u);
        // rfind with start 0 can match at the beginning only, so this checks how the message
        // starts.
        EXPECT_EQ(gShown[0].text.rfind("Custom plug-in created", 0), 0u) << gShown[0].text;
        EXPECT_EQ(gShown[0].icon, platform::MessageIcon::Information);

        const std::vector<uint8_t> built = read(target());
        ASSERT_EQ(built.size(), f.bytes.size());
        std::vector<uint8_t> expected = f.bytes;
        // The expected file is the source with one edit: "warm" and three Z over the first seven
        // bytes of the name, leaving ".mtx" behind them.
        std::memcpy(expected.data() + f.moduleName, "warmZZZ", 7);
        EXPECT_EQ(built, expected) << "nothing but the seven name bytes changes";
    }
}

// One way to make a build fail. prepare may change the live block, the bytes of the source or the
// state of the platform, and messages lists the texts in the order they must appear.
struct FailureCase {
    const char* label;
    void (*prepare)(Build* test, ParamBlock* live, std::vector<uint8_t>* source);
    std::vector<std::string> messages;
};

TEST_F(Build, EveryFailureShowsItsMessagesAndLeavesNoTarget) {
    const FailureCase cases[] = {
        {"not a module",
         [](Build*, ParamBlock*, std::vector<uint8_t>* s) { (*s)[0] = 'X'; },
         {kOpenError, kWriteError}},
        {"export and resources in one section",
         [](Build*, ParamBlock*, std::vector<uint8_t>* s) {
             *s = makeFixtureImage({moduleResources(), true}).bytes;
         },
         {kWriteError}},
        {"headers past the end of the file",
         [](Build*, ParamBlock*, std::vector<uint8_t>* s) { s->resize(300); },
         {kWriteError}},
        {"PARM smaller than a block",
         [](Build*, ParamBlock*, std::vector<uint8_t>* s) {
             *s = makeFixtureImage({moduleResources(4000), false}).bytes;
         },
         {kWriteError}},
        {"no room for the temporary copy",
         [](Build*, ParamBlock*, std::vector<uint8_t>*) { native::failNextAllocations(1); },
         {kWriteError}},
        {"empty module file: nothing to map",
         [](Build*, ParamBlock*, std::vector<uint8_t>* s) { s->clear(); },
         {kOpenError}},
        {"target in a folder that does not exist",
         [](Build*, ParamBlock* live, std::vector<uint8_t>*) {
             // The target becomes none/warm.mtx under the scratch folder. Nothing creates "none",
             // so opening the target fails.
             std::snprintf(live->moduleName, sizeof live->moduleName, "none/warm");
         },
         {kOpenError}},
        {"the target would be the running module",
         [](Build*, ParamBlock* live, std::vector<uint8_t>*) {
             // The target's path comes out equal to source_. The checks after the build show that
             // the module still has its bytes.
             std::snprintf(live->moduleName, sizeof live->moduleName, "tinctor");
         },
         {kOpenError}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        gShown.clear();
        // Each case works on its own copies, so one case's changes don't reach the next.
        ParamBlock live = live_;
        std::vector<uint8_t> source = makeFixtureImage({moduleResources(), false}).bytes;
        c.prepare(this, &live, &source);
        writeSource(source);
        EXPECT_FALSE(buildAndReport(live));
        // Clears a failure that was armed but not used up, which would otherwise hit the next
        // case.
        native::failNextAllocations(0);
        std::vector<std::string> texts;
        for (const Shown& s : gShown) {
            texts.push_back(s.text);
            EXPECT_EQ(s.caption, "Warm Glow");
            EXPECT_EQ(s.icon, platform::MessageIcon::Stop);
        }
        EXPECT_EQ(texts, c.messages);
        // The source alone remains: a target that was opened before the failure must be gone
        // again.
        EXPECT_EQ(files(), std::vector<std::string>{"tinctor.mtx"});
        EXPECT_EQ(read(source_), source);
    }
}

TEST_F(Build, ModuleFileThatCannotBeReadLeavesNoTarget) {
    // Missing, or a folder (only regular files are opened for reading): it cannot be opened.
    EXPECT_FALSE(buildAndReport(live_));
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_EQ(gShown[0].text, kOpenError);
    // No source was written in this part, so an empty folder means that the failed build created
    // nothing.
    EXPECT_TRUE(files().empty());

    gShown.clear();
    // A folder now stands at the module's path. It is itself an entry of the scratch folder, which
    // is why the list below holds its name.
    std::filesystem::create_directory(source_);
    EXPECT_FALSE(buildAndReport(live_));
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_EQ(gShown[0].text, kOpenError);
    EXPECT_EQ(files(), std::vector<std::string>{"tinctor.mtx"});
}

}  // namespace
