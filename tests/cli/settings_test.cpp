// Settings files from the command line: save and show, and --settings under the options of
// render and check (options override the file).
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_fixture.h"

namespace {

TEST_F(CliTest, SettingsSaveThenShow) {
    // Channels and sliders not named here take their defaults: blue shows as b, and sliders 1 to 6
    // show as 0. An empty alpha formula counts as given and comes back empty. The CRLF inside
    // green must come back as a plain line break, with the second line indented under the first.
    const CliRun saved = run({"settings", "save", "mine.vxs", "--ctl", "0=128", "--ctl", "7=7",
                              "-r", "255 - r", "-g", "g\r\n/ 2", "-a", ""});
    ASSERT_EQ(saved.status, 0) << saved.err;
    const CliRun shown = run({"settings", "show", "mine.vxs"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out,
              "sliders 128 0 0 0 0 0 0 7\n"
              "blue:  b\n"
              "green: g\n"
              "       / 2\n"
              "red:   255 - r\n"
              "alpha: \n");
}

TEST_F(CliTest, SettingsUnderRenderAndCheck) {
    // Saving accepts the unfinished green formula "1 +" with status 0; the check below is what
    // reports it.
    ASSERT_EQ(
        run({"settings", "save", "s.vxs", "--ctl", "3=40", "-b", "ctl(3)", "-g", "1 +"}).status, 0);
    EXPECT_EQ(run({"check", "--settings", "s.vxs"}).status, 1) << "green from the file fails";
    EXPECT_EQ(run({"check", "--settings", "s.vxs", "-g", "g"}).status, 0) << "-g overrides it";

    // The file's green does not compile, so this render works only because -g replaces it. Slider
    // 3 is 40 in the file, which gives blue 40 and green 40 + 1 = 41; the 2x1 frame repeats B, G,
    // R, A twice.
    const std::vector<std::string> render = {"render",   "-o", "out.bgra",   "--size", "2x1",
                                             "--length", "1",  "--settings", "s.vxs",  "-g",
                                             "ctl(3)+1", "-r", "7",          "-a",     "9"};
    ASSERT_EQ(run(render).status, 0);
    EXPECT_EQ(readFile("out.bgra"), (std::vector<uint8_t>{40, 41, 7, 9, 40, 41, 7, 9}));

    std::vector<std::string> slid = render;
    slid.insert(slid.end(), {"--ctl", "3=200"});
    ASSERT_EQ(run(slid).status, 0);
    EXPECT_EQ(readFile("out.bgra")[0], 200) << "--ctl overrides the file's slider";
}

TEST_F(CliTest, ShippedExamplesCompile) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TINCTOR_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".vxs") continue;
        ++count;
        SCOPED_TRACE(entry.path().string());
        const CliRun checked = run({"check", "--settings", entry.path().string()});
        EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    }
    // Without this, a folder with no .vxs files would pass with nothing checked.
    EXPECT_GT(count, 0);
}

}  // namespace
