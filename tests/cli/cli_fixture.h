// Runs the built tinctor program in a scratch folder and reads back what it wrote: the harness
// of the end-to-end tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct CliRun {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    int signal = 0;   // the signal that ended it
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs tinctor with these arguments in the scratch folder, standard input read from `input`
    // (a file in that folder) when one is named.
    CliRun run(const std::vector<std::string>& args, const std::string& input = "");
    // Runs another program (found on the PATH: ffmpeg, ffprobe, taskset) the same way.
    CliRun runTool(const std::vector<std::string>& command, const std::string& input = "");
    static std::string tinctor();  // the program under test

    // The same in two steps, for a test that acts while the program runs. A run started with
    // `ignored` has that signal ignored, as nohup does.
    pid_t start(const std::vector<std::string>& args, int ignored = 0);
    CliRun finish(pid_t pid);

    // Later runs may write files up to `bytes` long only (0: no limit); SIGXFSZ is ignored, so a
    // longer write fails as on a full disk, unless `signalled`: then the signal ends the program.
    void limitFileSize(uint64_t bytes, bool signalled = false) {
        fileSizeLimit_ = bytes;
        fileSizeSignalled_ = signalled;
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::vector<uint8_t> readFile(const std::string& name) const;
    void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) const;
    bool exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
    std::vector<std::string> listFiles() const;

    // A test pattern of frames x (w x h) written to `name` (any output format).
    void makeClip(const std::string& name, int width, int height, int frames);
    // An H.264 MP4 made by ffmpeg with its index at its start, so that it states its frame count
    // even when it is cut short; `kept` of every 100 bytes are left (100: the whole file).
    void makeStatedClip(const std::string& name, int frames, int kept = 100);

  private:
    pid_t startCommand(const std::vector<std::string>& command, int ignored);

    std::filesystem::path dir_;
    std::string input_;
    uint64_t fileSizeLimit_ = 0;
    bool fileSizeSignalled_ = false;
};

// stderr of a user error: exactly one line, starting "tinctor: ".
::testing::AssertionResult isOneLineError(const CliRun& run);
