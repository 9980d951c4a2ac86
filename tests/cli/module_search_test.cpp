// Where the command finds its files when no path names them: its module from --module, then
// TINCTOR_MODULE, then beside the command or in ../lib/tinctor as installed; the Windows module
// for build in ../share/tinctor. The command is copied into a scratch tree laid out as an
// installed one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "tests/support/pe_fixture.h"

namespace {

// Runs a copy of the command from a scratch tree and checks which module file it picks. `SetUp`
// lays out usr/bin with the copied command, `install` adds files at the places under test, and
// `installed` runs the copy with the given arguments. The environment variable belongs to the test
// process and would reach later runs, so it is cleared both before and after a test. `install`
// throws if the destination exists, so a destination can be filled once per test.
class ModuleSearch : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        unsetenv("TINCTOR_MODULE");
        std::filesystem::create_directories(path("usr/bin"));
        std::filesystem::copy_file(tinctor(), path("usr/bin/tinctor"));
    }
    void TearDown() override {
        unsetenv("TINCTOR_MODULE");
        CliTest::TearDown();
    }
    CliRun installed(std::vector<std::string> args) {
        args.insert(args.begin(), path("usr/bin/tinctor"));
        return runTool(args);
    }
    void install(const std::string& from, const std::string& to) {
        std::filesystem::create_directories(std::filesystem::path(path(to)).parent_path());
        std::filesystem::copy_file(from, path(to));
    }
};

TEST_F(ModuleSearch, WithoutAModuleTheMessageNamesWhereItLooked) {
    const CliRun run = installed({"check"});
    EXPECT_TRUE(isOneLineError(run));
    EXPECT_NE(
        run.err.find(path("usr/bin/tinctor.so") + " and " + path("usr/lib/tinctor/tinctor.so")),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("TINCTOR_MODULE"), std::string::npos) << run.err;
}

TEST_F(ModuleSearch, InstalledModuleThenEnvironmentThenOption) {
    install(TINCTOR_MODULE_FILE, "usr/lib/tinctor/tinctor.so");
    EXPECT_EQ(installed({"check", "-r", "x"}).status, 0);

    // The installed module is still in place, so the failure shows that the variable wins and that
    // a bad value does not fall back to it.
    setenv("TINCTOR_MODULE", "elsewhere.so", 1);
    const CliRun fromEnvironment = installed({"check", "-r", "x"});
    EXPECT_TRUE(isOneLineError(fromEnvironment));
    EXPECT_NE(fromEnvironment.err.find("elsewhere.so"), std::string::npos) << fromEnvironment.err;

    // The variable still names elsewhere.so here, so success shows that the option is taken before
    // it.
    const CliRun fromOption = installed({"--module", TINCTOR_MODULE_FILE, "check", "-r", "x"});
    EXPECT_EQ(fromOption.status, 0) << fromOption.err;
}

TEST_F(ModuleSearch, BuildTakesTheInstalledWindowsModuleAndWritesHere) {
    // This module lets `build` get as far as looking for the Windows one, whose path the error
    // must name.
    install(TINCTOR_MODULE_FILE, "usr/lib/tinctor/tinctor.so");
    const CliRun missing = installed({"build", "--name", "warm"});
    EXPECT_TRUE(isOneLineError(missing));
    EXPECT_NE(missing.err.find(path("usr/share/tinctor/tinctor.mtx")), std::string::npos)
        << missing.err;

    std::filesystem::create_directories(path("usr/share/tinctor"));
    writeFile("usr/share/tinctor/tinctor.mtx", makeFixtureImage({moduleResources(), false}).bytes);
    const CliRun built = installed({"build", "--name", "warm", "-r", "255 - r"});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(built.out, "warm.mtx\n");
    EXPECT_TRUE(exists("warm.mtx"));
    // The output belongs in the working folder, not beside the module it was made from.
    EXPECT_FALSE(exists("usr/share/tinctor/warm.mtx"));
}

}  // namespace
