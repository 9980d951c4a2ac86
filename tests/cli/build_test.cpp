// Custom filter modules on the command line: build, info and render --params-from, on a crafted
// Windows module file (the builder reads only its headers and resources).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "params/builder_patch.h"
#include "tests/support/pe_fixture.h"

namespace {

// Drives the command-line builder on a fabricated module file and checks the exit status, the
// printed text and the files left behind. Each test starts with tinctor.mtx already written, and
// most builds take it as their source. Results are read back in two ways: infoOf parses a built
// module through readCustomFilter, while the info tests compare what the program prints. The
// refusal tests list the folder before and after, so a build that fails must leave it unchanged.
class BuildCommand : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        // The false flag gives the layout that build accepts; RefusedBuildsWriteNothing passes
        // true to put exports and resources in one section.
        writeFile("tinctor.mtx", makeFixtureImage({moduleResources(), false}).bytes);
    }
    CustomFilterInfo infoOf(const std::string& name) const {
        return readCustomFilter(readFile(name));
    }
};

// The same settings reach the renderer by two routes, once built into a module and once straight
// from the settings file, and the pixels must match byte for byte.
TEST_F(BuildCommand, BuiltModuleRendersAsItsSettingsDo) {
    // Slider 1 at 128 scales red by 128/255, so a red of 255 becomes 128, and blue is inverted.
    // The formulas differ from the plain channels, so settings lost on the way into the module
    // would change the picture.
    ASSERT_EQ(run({"settings", "save", "warm.vxs", "--ctl", "1=128", "-r", "r * ctl(1) / 255", "-b",
                   "255 - b"})
                  .status,
              0);
    const CliRun built = run({"build", "tinctor.mtx", "--settings", "warm.vxs", "--name", "warm",
                              "--title", "Warm Glow", "--slider", "1=Warmth"});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(built.out, "warm.mtx\n") << "beside the source";

    const CustomFilterInfo info = infoOf("warm.mtx");
    ASSERT_EQ(info.status, PatchStatus::Finished);
    // The export name is padded with Z to seven characters before the extension: "warm" gains
    // three, and in the other tests "Ab" gains five and "taken" two.
    EXPECT_STREQ(info.exportName, "warmZZZ.mtx");
    EXPECT_STREQ(info.menuTitle, "Warm Glow...");
    // Unary plus promotes a narrow integer to int, so a failure prints a number rather than a
    // character.
    EXPECT_EQ(+info.params.standalone, 1);
    EXPECT_EQ(+info.params.hasControls, 1);
    EXPECT_STREQ(info.params.sliderName[1], "Warmth");
    EXPECT_STREQ(info.params.sliderName[2], "Slider 2:") << "names not given are kept";

    // Both renders share these options, which leaves the source of the parameters as the only
    // difference between them.
    const std::vector<std::string> clip = {"--size", "16x8", "--length", "3", "-q"};
    std::vector<std::string> fromModule = {"render", "--params-from", "warm.mtx", "-o", "a.bgra"};
    std::vector<std::string> fromSettings = {"render", "--settings", "warm.vxs", "-o", "b.bgra"};
    fromModule.insert(fromModule.end(), clip.begin(), clip.end());
    fromSettings.insert(fromSettings.end(), clip.begin(), clip.end());
    ASSERT_EQ(run(fromModule).status, 0);
    ASSERT_EQ(run(fromSettings).status, 0);
    EXPECT_EQ(readFile("a.bgra"), readFile("b.bgra"));
    // Two blank renders would also compare equal, so this rules out an output of nothing but zero
    // bytes.
    EXPECT_NE(readFile("a.bgra"), std::vector<uint8_t>(readFile("a.bgra").size(), 0));
}

TEST_F(BuildCommand, InfoShowsAModuleAndASettingsFile) {
    // The title holds a quote to exercise JSON escaping, and slider 7 is given without a name so
    // that its default, "Slider 7:", must show up.
    ASSERT_EQ(
        run({"build", "tinctor.mtx", "-o", "out.mtx", "--name", "Ab", "--title", "T\"q", "--author",
             "Me", "--map", "1=Curve", "--slider", "7", "-e", "x ^ y", "--ctl", "7=9"})
            .status,
        0);
    const CliRun text = run({"info", "out.mtx"});
    ASSERT_EQ(text.status, 0) << text.err;
    // The whole text is compared, so any change to the labels, column width or order of lines
    // fails here. The -e expression is shown in the alpha place, while the other three channels
    // keep their defaults.
    EXPECT_EQ(text.out,
              "kind       module\n"
              "mode       custom filter\n"
              "title      T\"q\n"
              "menu       T\"q...\n"
              "author     Me\n"
              "module     Ab\n"
              "export     AbZZZZZ.mtx\n"
              "controls   map 1 \"Curve\", slider 7 \"Slider 7:\"\n"
              "single     yes\n"
              "sliders    0 0 0 0 0 0 0 9\n"
              "blue:      b\n"
              "green:     g\n"
              "red:       r\n"
              "alpha:     x ^ y\n");
    const CliRun json = run({"info", "out.mtx", "--json"});
    ASSERT_EQ(json.status, 0);
    EXPECT_EQ(json.out,
              "{\"kind\": \"module\", \"hasParams\": true, \"mode\": \"custom filter\", "
              "\"title\": \"T\\\"q\", \"menuTitle\": \"T\\\"q...\", \"author\": \"Me\", "
              "\"moduleName\": \"Ab\", \"exportName\": \"AbZZZZZ.mtx\", \"hasControls\": true, "
              "\"maps\": [{\"map\": 1, \"name\": \"Curve\"}], \"sliders\": [{\"slider\": 7, "
              "\"name\": \"Slider 7:\"}], \"singleExpression\": true, \"sliderValues\": [0, 0, "
              "0, 0, 0, 0, 0, 9], \"formulas\": {\"blue\": \"b\", \"green\": \"g\", \"red\": "
              "\"r\", \"alpha\": \"x ^ y\"}}\n");

    ASSERT_EQ(run({"settings", "save", "s.vxs", "--ctl", "2=5", "-g", "\xe9"}).status, 0);
    EXPECT_EQ(run({"info", "s.vxs", "--json"}).out,
              "{\"kind\": \"settings\", \"sliderValues\": [0, 0, 5, 0, 0, 0, 0, 0], "
              "\"formulas\": {\"blue\": \"b\", \"green\": \"\\u00e9\", \"red\": \"r\", "
              "\"alpha\": \"a\"}}\n");
    const CliRun plain = run({"info", "tinctor.mtx"});
    // The source module has not been through build, so its mode differs from the "custom filter"
    // reported for out.mtx.
    EXPECT_NE(plain.out.find("mode       editor\n"), std::string::npos) << plain.out;
}

// A file's texts cannot drive the terminal: control bytes are shown as \xHH, a formula's line
// breaks as lines under its first.
TEST_F(BuildCommand, InfoShowsControlBytesEscaped) {
    // Formulas must compile for build to succeed, so the escape byte in red sits behind a //
    // comment. Green carries a CR LF line break, to be shown as a second line.
    const CliRun built = run({"build", "tinctor.mtx", "-o", "esc.mtx", "--name", "esc", "--title",
                              "T\x1b]0;owned\x07", "--author", "A\x1b[2J", "--slider", "2=S\x1b[H",
                              "-r", "r // \x1b[1A", "-g", "g\r\n+ 1"});
    ASSERT_EQ(built.status, 0) << built.err;
    // Alpha uses a lone CR, which must also count as a line break and not reach the output raw.
    ASSERT_EQ(run({"settings", "save", "s.vxs", "-b", "b // \x1b[2J\x08", "-a", "a\r+ 2"}).status,
              0);
    const CliRun module = run({"info", "esc.mtx"});
    const CliRun settings = run({"info", "s.vxs"});
    ASSERT_EQ(module.status, 0) << module.err;
    ASSERT_EQ(settings.status, 0) << settings.err;
    for (const std::string& shown : {module.out, settings.out}) {
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
        EXPECT_EQ(shown.find('\r'), std::string::npos) << shown;
    }
    // The doubled backslashes stand for the printed characters, so \\x1b matches four visible
    // ones. A continued formula line is indented by eleven spaces, the width of the label column.
    for (const char* line :
         {"title      T\\x1b]0;owned\\x07\n", "author     A\\x1b[2J\n", "slider 2 \"S\\x1b[H\"",
          "red:       r // \\x1b[1A\n", "green:     g\n           + 1\n"}) {
        EXPECT_NE(module.out.find(line), std::string::npos) << line << "\n" << module.out;
    }
    EXPECT_NE(settings.out.find("blue:      b // \\x1b[2J\\x08\n"), std::string::npos)
        << settings.out;
    EXPECT_NE(settings.out.find("alpha:     a\n           + 2\n"), std::string::npos)
        << settings.out;
}

// One refused command line: args follow the word "build", and label identifies the case in a
// failure trace.
struct RefusedCase {
    const char* label;
    std::vector<std::string> args;
};

TEST_F(BuildCommand, RefusedBuildsWriteNothing) {
    // Known content makes an overwrite detectable when the name is already taken.
    writeFile("taken.mtx", {'o', 'l', 'd'});
    writeFile("notpe.mtx", {'M', 'Z'});
    writeFile("merged.mtx", makeFixtureImage({moduleResources(), true}).bytes);
    // No case passes --replace. Map 0 conflicts with slider 1 because that slider belongs to it,
    // whereas map 1 with slider 7 builds in the info test.
    const RefusedCase cases[] = {
        {"a module of that name exists", {"tinctor.mtx", "--name", "taken"}},
        {"reserved: the host's support library", {"tinctor.mtx", "--name", "MONTINFO"}},
        {"reserved: a system library", {"tinctor.mtx", "--name", "user32.dll"}},
        {"the source's own name", {"tinctor.mtx", "--name", "tinctor.mtx"}},
        {"not a file name", {"tinctor.mtx", "--name", "../up"}},
        {"longer than the dialog takes", {"tinctor.mtx", "--name", "ninechars"}},
        {"empty name", {"tinctor.mtx", "--name", ""}},
        {"title too long", {"tinctor.mtx", "--name", "t", "--title", std::string(254, 't')}},
        {"map with one of its sliders",
         {"tinctor.mtx", "--name", "m", "--map", "0", "--slider", "1"}},
        {"slider out of range", {"tinctor.mtx", "--name", "s", "--slider", "8"}},
        {"formula that does not compile", {"tinctor.mtx", "--name", "f", "-r", "1 +"}},
        {"source not a PE image", {"notpe.mtx", "--name", "n"}},
        {"export and resources in one section", {"merged.mtx", "--name", "n"}},
        {"no such source", {"missing.mtx", "--name", "n"}},
    };
    // Taken after the input files are written and before the first build, so one listing serves
    // every case. A stray file left by one case also fails those after it.
    const std::vector<std::string> before = listFiles();
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> args = {"build"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun refused = run(args);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("tinctor: "), std::string::npos) << refused.err;
        EXPECT_EQ(listFiles(), before);
        // A rewrite in place adds no file, so the content is checked as well as the listing.
        EXPECT_EQ(readFile("taken.mtx"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
}

// Names that Windows opens as a device, whatever follows them, get the device message as in the
// build dialog.
TEST_F(BuildCommand, DeviceNamesAreRefusedAsDevices) {
    const std::vector<std::string> before = listFiles();
    // The names vary in case, trailing spaces and extension. All are shorter than the
    // nine-character name refused above, so length is not what stops them.
    for (const char* name : {"NUL", "CONIN$", "conout$", "nul .a", "lpt1  .x", "Com9"}) {
        SCOPED_TRACE(name);
        const CliRun refused = run({"build", "tinctor.mtx", "--name", name});
        EXPECT_TRUE(isOneLineError(refused));
        EXPECT_NE(
            refused.err.find(std::string("module name '") + name + "' is the name of a device"),
            std::string::npos)
            << refused.err;
        EXPECT_EQ(listFiles(), before);
    }
}

TEST_F(BuildCommand, ReplaceWritesTheWholeNewModule) {
    // If the old file were overwritten without being cut to the new length, a tail of x bytes
    // would remain and the size comparison would fail. That comparison also requires build to keep
    // the source's length.
    writeFile("taken.mtx", std::vector<uint8_t>(100000, 'x'));
    const CliRun built = run({"build", "tinctor.mtx", "--name", "taken", "--replace"});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(readFile("taken.mtx").size(), readFile("tinctor.mtx").size());
    EXPECT_STREQ(infoOf("taken.mtx").exportName, "takenZZ.mtx");
    EXPECT_EQ(run({"build", "tinctor.mtx", "--name", "tinctor", "--replace"}).status, 1)
        << "the source itself is never replaced";
    // Comparing with a freshly made image, not an earlier read of the file, also catches a change
    // made by the first build.
    EXPECT_EQ(readFile("tinctor.mtx"), makeFixtureImage({moduleResources(), false}).bytes);
}

TEST_F(BuildCommand, ParamsFromNeedsAModuleWithParameters) {
    std::vector<FixtureResource> noParm = moduleResources();
    // This relies on moduleResources listing the parameter resource first; after a reordering
    // there, the case would drop some other resource.
    noParm.erase(noParm.begin());
    writeFile("noparm.mtx", makeFixtureImage({noParm, false}).bytes);
    writeFile("text.mtx", {'h', 'i'});
    // Three different failures: a module without parameters, a file that is no module, and a file
    // that does not exist. Each must end in a one-line error and leave no output file.
    for (const char* file : {"noparm.mtx", "text.mtx", "missing.mtx"}) {
        SCOPED_TRACE(file);
        const CliRun r = run({"render", "--params-from", file, "-o", "x.bgra", "--size", "2x2",
                              "--length", "1", "-q"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(isOneLineError(r)) << r.err;
        EXPECT_FALSE(exists("x.bgra"));
    }
}

}  // namespace
