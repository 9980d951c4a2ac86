/*
 * Gives a test a scratch folder of its own, starts programs in it and collects their exit status
 * and output. A run passes through startCommand, which points the child's stdout and stderr at two
 * files in that folder, and then finish, which waits for the child, reads the two files and
 * deletes them. The names of these files are fixed, so one run has to be finished before the next
 * is started. The input file name and the file size limit reach startCommand through members
 * rather than arguments, and the limit stays in force for later runs until it is changed.
 */
#include "cli_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

extern char** environ;

void CliTest::SetUp() {
    // mkdtemp writes the final name over the six X characters, so it needs a writable buffer, and
    // pattern holds the real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tinctor-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
}

void CliTest::TearDown() {
    // With an error code remove_all does not throw on a file system error, so a folder that cannot
    // be removed does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

CliRun CliTest::run(const std::vector<std::string>& args, const std::string& input) {
    // startCommand takes the input name from input_. It is cleared right after the start, so that
    // a later start(), which has no input parameter, reads /dev/null.
    input_ = input;
    const pid_t pid = start(args);
    input_.clear();
    return finish(pid);
}

CliRun CliTest::runTool(const std::vector<std::string>& command, const std::string& input) {
    input_ = input;
    const pid_t pid = startCommand(command, 0);
    input_.clear();
    return finish(pid);
}

std::string CliTest::tinctor() {
    return TINCTOR_PROGRAM;
}

pid_t CliTest::start(const std::vector<std::string>& args, int ignored) {
    std::vector<std::string> command = {TINCTOR_PROGRAM};
    command.insert(command.end(), args.begin(), args.end());
    return startCommand(command, ignored);
}

pid_t CliTest::startCommand(const std::vector<std::string>& command, int ignored) {
    // The spawn call wants pointers to writable characters, hence the copies. They must stay
    // unchanged until the spawn, because argv points into them.
    std::vector<char*> argv;
    std::vector<std::string> copies = command;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string outPath = path(".stdout"), errPath = path(".stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // /dev/null gives end of file at once, so a program that reads standard input cannot hang on
    // the terminal of the test run.
    const std::string inPath = input_.empty() ? "/dev/null" : path(input_);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Only the child changes folder: relative names in the arguments land in the scratch folder,
    // while the test process stays where it is.
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    // Ignored signals and resource limits pass to the program; this process gets its own back
    // as soon as the program is started.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldIgnored {
    }, oldXfsz{};
    // 0 is no signal number, so it can stand for "ignore nothing".
    if (ignored != 0) sigaction(ignored, &ignore, &oldIgnored);
    // A signal that dumps core (SIGQUIT) leaves no core file in the scratch folder.
    rlimit oldCore{};
    getrlimit(RLIMIT_CORE, &oldCore);
    // Lowers the soft limit only. An unprivileged process cannot raise a hard limit again, so
    // lowering that too would make the restore below fail.
    const rlimit noCore{0, oldCore.rlim_max};
    setrlimit(RLIMIT_CORE, &noCore);
    rlimit oldLimit{};
    if (fileSizeLimit_ > 0) {
        // A null action changes nothing and only reads the current one into oldXfsz, so the
        // restore below is right in both cases.
        sigaction(SIGXFSZ, fileSizeSignalled_ ? nullptr : &ignore, &oldXfsz);
        getrlimit(RLIMIT_FSIZE, &oldLimit);
        const rlimit limit{fileSizeLimit_, oldLimit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    pid_t pid = 0;
    // finish() recognises -1 as a run that never started.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    setrlimit(RLIMIT_CORE, &oldCore);
    if (fileSizeLimit_ > 0) {
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        sigaction(SIGXFSZ, &oldXfsz, nullptr);
    }
    if (ignored != 0) sigaction(ignored, &oldIgnored, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

CliRun CliTest::finish(pid_t pid) {
    CliRun result;
    // waitpid(-1) would wait for any child, so a failed start must not get there; its result keeps
    // status -1 and signal 0.
    if (pid > 0) {
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        // A program ended by SIGKILL gives status -1 and signal 9; one that returns 1 gives status
        // 1 and signal 0.
        result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    }
    auto slurp = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string outPath = path(".stdout"), errPath = path(".stderr");
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    // Removed so that listFiles() shows just what the test and the programs made, and listings
    // from before and after a run can be compared.
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

std::vector<uint8_t> CliTest::readFile(const std::string& name) const {
    // A file that cannot be opened reads as empty, so use exists() to tell a missing file from an
    // empty one.
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void CliTest::writeFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> CliTest::listFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        names.push_back(entry.path().filename().string());
    }
    // The order of a directory iterator is unspecified; sorting makes two listings comparable with
    // ==.
    std::sort(names.begin(), names.end());
    return names;
}

void CliTest::makeClip(const std::string& name, int width, int height, int frames) {
    const CliRun made =
        run({"render", "-o", name, "--size", std::to_string(width) + "x" + std::to_string(height),
             "--length", std::to_string(frames)});
    // A failed ASSERT returns from this helper only; the calling test goes on, with the failure
    // recorded.
    ASSERT_EQ(made.status, 0) << made.err;
}

void CliTest::makeStatedClip(const std::string& name, int frames, int kept) {
    const CliRun made =
        runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                 "testsrc2=size=160x120:rate=25", "-frames:v", std::to_string(frames), "-c:v",
                 "libx264", "-g", "10", "-movflags", "+faststart", name});
    ASSERT_EQ(made.status, 0) << made.err;
    std::vector<uint8_t> clip = readFile(name);
    // Multiplying first keeps the rounding loss below one byte: 1001 bytes with kept 55 give 55055
    // / 100 = 550.
    clip.resize(clip.size() * static_cast<size_t>(kept) / 100);
    writeFile(name, clip);
}

::testing::AssertionResult isOneLineError(const CliRun& run) {
    if (run.status != 1) {
        return ::testing::AssertionFailure()
               << "exit status " << run.status << ", stderr: " << run.err;
    }
    // The first line feed must also be the last byte. In "tinctor: a\nb\n" the first is at 10 and
    // the last byte at 12, so it is refused.
    const bool oneLine =
        !run.err.empty() && run.err.back() == '\n' && run.err.find('\n') == run.err.size() - 1;
    if (!oneLine || run.err.rfind("tinctor: ", 0) != 0) {
        return ::testing::AssertionFailure() << "stderr is not one 'tinctor: ' line: " << run.err;
    }
    return ::testing::AssertionSuccess();
}
