// Outputs are replaced whole or not at all: failed and interrupted renders leave what stood there
// byte for byte, an ignored SIGHUP stays ignored, paths that are not regular files are refused,
// links are written through, and a full disk under `settings save` keeps the old file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "cli_fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs renders and settings saves over outputs that already stand in the scratch folder, then
// makes them fail, interrupts them or lets them finish. Most tests take a `snapshot` before the
// run and compare it with one taken after, so a changed, lost or added regular file shows. For
// interruptions `start` launches the command, `waitForTemporary` holds the test until writing has
// begun, and `finish` collects the result. A snapshot holds no folders, devices or FIFOs, so tests
// that care about those count entries or compare file types as well.
class OutputsTest : public CliTest {
  protected:
    // Every file below `folder` of the scratch folder, hidden ones too, with its bytes.
    std::map<std::string, std::vector<uint8_t>> snapshot(const std::string& folder) const {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto& entry : fs::recursive_directory_iterator(path(folder))) {
            // The check follows links, so a link to a regular file is listed under its own name
            // with the target's bytes. A FIFO is passed over, as opening it to read could block.
            if (!entry.is_regular_file()) continue;
            // Names are relative to the scratch folder, such as seq/f000003.png, which is the form
            // `readFile` takes.
            const std::string name = fs::relative(entry.path(), path("")).string();
            files[name] = readFile(name);
        }
        return files;
    }

    // Waits until a running render has written into its temporary file or folder in `folder`
    // (at least `entries` frames of a folder, or some bytes of a file), for a few seconds.
    bool waitForTemporary(const std::string& folder, size_t entries) const {
        // 1000 rounds with a 5 ms sleep give up after about 5 seconds.
        for (int i = 0; i < 1000; ++i) {
            for (const auto& entry : fs::directory_iterator(path(folder))) {
                const std::string name = entry.path().filename().string();
                // A temporary is known by its leading dot. The two excluded names also begin with
                // one and would otherwise count as soon as they held bytes.
                if (name[0] != '.' || name == ".stdout" || name == ".stderr") continue;
                std::error_code ignored;
                if (entry.is_directory()) {
                    size_t count = 0;
                    // The render may move or remove the folder while it is being read. With an
                    // error code the iterator then becomes the end iterator instead of throwing,
                    // and the count so far is used.
                    for (auto it = fs::directory_iterator(entry.path(), ignored);
                         it != fs::directory_iterator(); it.increment(ignored)) {
                        ++count;
                    }
                    if (count >= entries) return true;
                } else if (fs::file_size(entry.path(), ignored) > 0) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Giving up is reported, not asserted, so that the caller can still signal and collect the
        // running child.
        return false;
    }

    // An earlier render in place: a sequence of 5 frames in seq/, and two files.
    void renderEarlierOutputs() {
        // The folder must exist before the render, which does not create missing ones.
        fs::create_directory(path("seq"));
        ASSERT_EQ(run({"render", "-o", "seq/f%06d.png", "--size", "16x8", "--length", "5"}).status,
                  0);
        ASSERT_EQ(run({"render", "-o", "old.mkv", "--size", "16x8", "--length", "3"}).status, 0);
        ASSERT_EQ(run({"render", "-o", "old.bgra", "--size", "2x1", "--length", "2"}).status, 0);
    }
};

TEST_F(OutputsTest, AFailedSequenceRenderLeavesTheEarlierFrames) {
    makeClip("clip.mkv", 32, 24, 50);
    fs::create_directory(path("seq"));
    ASSERT_EQ(run({"render", "clip.mkv", "-o", "seq/f%04d.png"}).status, 0);
    makeStatedClip("damaged.mp4", 60, 60);
    const auto before = snapshot("");
    // 50 frames and the two clips. The exact count makes sure that there is something to lose
    // before the failures are tried.
    ASSERT_EQ(before.size(), 52u);

    // `fileSizeLimit` is 0 where no limit applies, and `named` is text that the error must
    // contain.
    const struct {
        const char* name;
        std::vector<std::string> args;
        uint64_t fileSizeLimit;
        const char* named;
    } cases[] = {
        {"a damaged clip under --strict",
         {"render", "damaged.mp4", "-o", "seq/f%04d.png", "--strict", "-e", "255 - x"},
         0,
         "decoding stopped at frame "},
        {"a full disk",
         {"render", "-o", "seq/f%04d.png", "--size", "256x256", "--length", "50"},
         8192,
         std::strerror(EFBIG)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        limitFileSize(c.fileSizeLimit);
        const CliRun failed = run(c.args);
        // Lifted before the checks, so the limit covers this one run. The write past 8192 bytes
        // fails with EFBIG, the reason the second case looks for.
        limitFileSize(0);
        EXPECT_TRUE(isOneLineError(failed));
        EXPECT_NE(failed.err.find(c.named), std::string::npos) << failed.err;
        EXPECT_EQ(snapshot(""), before) << "every earlier frame byte for byte";
        // An empty temporary folder would not show in a snapshot, so the entries of seq are
        // counted too, hidden ones included.
        size_t inSeq = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(path("seq"))) ++inSeq;
        EXPECT_EQ(inSeq, 50u) << "no temporary folder left";
    }
}

TEST_F(OutputsTest, AnInterruptedRenderLeavesTheEarlierOutput) {
    renderEarlierOutputs();
    const auto before = snapshot("");
    // A million frames keep the render busy until the signal arrives. `entries` matters for the
    // sequence, where 3 frames must be in the temporary folder; for a single file some bytes are
    // enough.
    const struct {
        std::vector<std::string> args;
        const char* folder;
        size_t entries;
    } renders[] = {
        {{"render", "-o", "seq/f%06d.png", "--size", "64x64", "--length", "1000000"}, "seq", 3},
        {{"render", "-o", "old.mkv", "--size", "64x64", "--length", "1000000"}, "", 1},
        {{"render", "-o", "old.bgra", "--size", "8x8", "--length", "1000000"}, "", 1},
    };
    for (const auto& r : renders) {
        // 3 outputs with 5 signals make 15 renders over the same earlier files. The snapshot is
        // taken once, so damage from one round would show in the later ones too.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
            SCOPED_TRACE(r.args[2] + " " + strsignal(signal));
            const pid_t pid = start(r.args);
            ASSERT_GT(pid, 0);
            // The result is kept and checked after `finish`: the signal has to be sent in either
            // case, or the long render would go on running.
            const bool writing = waitForTemporary(r.folder, r.entries);
            kill(pid, signal);
            const CliRun interrupted = finish(pid);
            EXPECT_TRUE(writing) << "the render had begun to write";
            // The process must end by the signal itself and not by an exit status, so that a shell
            // or other parent sees the interruption.
            EXPECT_EQ(interrupted.signal, signal) << interrupted.err;
            EXPECT_EQ(snapshot(""), before) << "the earlier output byte for byte, nothing added";
        }
    }
}

// A file-size limit ends the program by SIGXFSZ in the middle of a write.
TEST_F(OutputsTest, AFileSizeLimitThatEndsTheRenderLeavesNothingBehind) {
    renderEarlierOutputs();
    const auto before = snapshot("");
    for (const char* output : {"seq/f%06d.png", "old.mkv", "old.bgra"}) {
        SCOPED_TRACE(output);
        // With the second argument true, crossing the limit ends the process by SIGXFSZ, where the
        // full-disk test above gets an error from the write. One raw frame of 256 x 256 x 4 is
        // 262144 bytes, far past 2048.
        limitFileSize(2048, true);
        const CliRun ended = run({"render", "-o", output, "--size", "256x256", "--length", "20"});
        limitFileSize(0);
        EXPECT_EQ(ended.signal, SIGXFSZ) << ended.err;
        EXPECT_TRUE(snapshot("") == before) << "the earlier output byte for byte, nothing added";
    }
}

TEST_F(OutputsTest, AReadOnlyOutputIsKept) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    renderEarlierOutputs();
    // Renaming a new file over an old one needs write permission on the folder, not on the file.
    // Mode 0444 alone would not stop such a replacement, so the command has to look at the file's
    // own permission.
    fs::permissions(path("old.mkv"), fs::perms(0444));
    // One read-only frame out of five must stop the whole sequence: the final snapshot also covers
    // the four writable ones.
    fs::permissions(path("seq/f000003.png"), fs::perms(0444));
    ASSERT_EQ(run({"settings", "save", "mine.vxs"}).status, 0);
    fs::permissions(path("mine.vxs"), fs::perms(0444));
    const auto before = snapshot("");
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"render", "-o", "old.mkv", "--size", "8x8", "--length", "1"}, "old.mkv"},
        {{"render", "-o", "seq/f%06d.png", "--size", "8x8", "--length", "5"}, "seq/f000003.png"},
        {{"settings", "save", "mine.vxs", "-b", "x"}, "mine.vxs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const CliRun refused = run(c.args);
        EXPECT_TRUE(isOneLineError(refused));
        EXPECT_NE(refused.err.find(c.named), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find(std::strerror(EACCES)), std::string::npos) << refused.err;
    }
    EXPECT_EQ(snapshot(""), before);
}

// A replacement is this program's file: it keeps the permissions of the file it replaces, but
// never the set-user-ID and set-group-ID bits.
TEST_F(OutputsTest, AReplacedOutputDropsSetUserAndGroupIds) {
    renderEarlierOutputs();
    ASSERT_EQ(run({"settings", "save", "mine.vxs"}).status, 0);
    const struct {
        std::vector<std::string> args;
        const char* file;
    } cases[] = {
        {{"render", "-o", "old.bgra", "--size", "2x1", "--length", "1", "-e", "9"}, "old.bgra"},
        {{"render", "-o", "seq/f%06d.png", "--size", "4x4", "--length", "5", "-e", "9"},
         "seq/f000002.png"},
        {{"settings", "save", "mine.vxs", "-b", "x"}, "mine.vxs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // 06750 is set-user-ID (04000) and set-group-ID (02000) on top of 0750, so 0750 must be
        // left after the replacement.
        fs::permissions(path(c.file), fs::perms(06750));
        // A system may drop these bits on chmod without an error, and then the test would show
        // nothing.
        ASSERT_EQ(fs::status(path(c.file)).permissions(), fs::perms(06750));
        const std::vector<uint8_t> before = readFile(c.file);
        const CliRun replaced = run(c.args);
        ASSERT_EQ(replaced.status, 0) << replaced.err;
        // The content must differ, or the mode below could be that of a file that was not
        // replaced.
        EXPECT_NE(readFile(c.file), before);
        EXPECT_EQ(fs::status(path(c.file)).permissions(), fs::perms(0750));
    }
}

// Two renders to the same frames: one commits after the other, never frames of both mixed.
TEST_F(OutputsTest, ASequenceCommitWaitsForAnotherInTheSameFolder) {
    renderEarlierOutputs();
    // The first, middle and last of the five frames, enough to see a commit that has begun or is
    // only partly done.
    const auto frames = [&] {
        std::vector<std::vector<uint8_t>> all;
        for (const char* f : {"seq/f000000.png", "seq/f000002.png", "seq/f000004.png"}) {
            all.push_back(readFile(f));
        }
        return all;
    };
    const auto before = frames();
    // The test takes the part of another render that is committing, by holding an exclusive lock
    // on the folder. O_CLOEXEC matters: a copy of the descriptor inherited by the started command
    // would keep the lock alive after the `close` below.
    const int held = open(path("seq").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const pid_t pid =
        start({"render", "-o", "seq/f%06d.png", "--size", "16x8", "-e", "3", "--length", "5"});
    ASSERT_GT(pid, 0);
    // All 5 frames are in the temporary folder, so what remains for the render is the commit.
    EXPECT_TRUE(waitForTemporary("seq", 5));
    // Time for a commit that does not wait for the lock to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(frames() == before) << "no frame moved while another commit holds the folder";
    // Closing the descriptor releases the lock, and the waiting render can go on.
    close(held);
    const CliRun rendered = finish(pid);
    EXPECT_EQ(rendered.status, 0) << rendered.err;
    const auto after = frames();
    // The formula is the constant 3, so the new frames are all alike. Equal samples that differ
    // from the old first frame therefore come from the new render.
    EXPECT_TRUE(after[0] != before[0] && after[0] == after[1] && after[1] == after[2]);
}

TEST_F(OutputsTest, AnIgnoredHangUpStaysIgnored) {
    fs::create_directory(path("seq"));
    // The lengths are finite, as these renders must run to their end, but long enough for the
    // signal to arrive while they work. `written` is the output to look for; f0399 is the last of
    // 400 frames counted from 0.
    const struct {
        std::vector<std::string> args;
        const char* folder;
        const char* written;
    } renders[] = {
        {{"render", "-o", "out.mkv", "--size", "64x64", "--length", "3000"}, "", "out.mkv"},
        {{"render", "-o", "out.bgra", "--size", "8x8", "--length", "30000"}, "", "out.bgra"},
        {{"render", "-o", "seq/f%04d.png", "--size", "32x32", "--length", "400"},
         "seq",
         "seq/f0399.png"},
    };
    for (const auto& r : renders) {
        SCOPED_TRACE(r.args[2]);
        // The child starts with SIGHUP ignored, as under nohup. A handler installed without
        // looking at that would undo it, and the signal sent below would end the render.
        const pid_t pid = start(r.args, SIGHUP);
        ASSERT_GT(pid, 0);
        waitForTemporary(r.folder, 2);
        kill(pid, SIGHUP);
        const CliRun rendered = finish(pid);
        EXPECT_EQ(rendered.signal, 0);
        EXPECT_EQ(rendered.status, 0) << rendered.err;
        EXPECT_TRUE(exists(r.written));
    }
    // 30000 frames of 8 x 8 pixels with 4 bytes are 7680000 bytes, so the raw output was not cut
    // short.
    EXPECT_EQ(readFile("out.bgra").size(), 30000u * 8 * 8 * 4);
}

TEST_F(OutputsTest, PathsThatAreNotRegularFilesAreRefusedAndKept) {
    fs::create_directory(path("seq"));
    ASSERT_EQ(run({"render", "-o", "seq/f%04d.png", "--size", "4x4", "--length", "3"}).status, 0);
    // The obstacle is the middle frame, so a render that replaced frames one after another would
    // already have changed f0000.png when it met the folder.
    fs::remove(path("seq/f0001.png"));
    fs::create_directory(path("seq/f0001.png"));
    // The link leads to a device, and the error is expected to name the target, /dev/null, and not
    // the link.
    fs::create_symlink("/dev/null", path("null.mkv"));
    ASSERT_EQ(mkfifo(path("pipe.mkv").c_str(), 0644), 0);
    fs::create_directory(path("folder.mkv"));
    // A file inside makes the snapshot notice if the folder is emptied or replaced.
    writeFile("folder.mkv/inside", {1, 2, 3});
    fs::create_directory(path("settings.vxs"));
    // A device node of its own where the tests may make one (as root); /dev/null otherwise.
    const bool ownDevice = mknod(path("device.mkv").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
    const auto before = snapshot("");
    // Records what the snapshot leaves out: folders, FIFOs and devices. `symlink_status` does not
    // follow links, so a link replaced by a regular file would show as a changed type.
    const auto types = [&] {
        std::map<std::string, fs::file_type> kinds;
        for (const auto& entry : fs::recursive_directory_iterator(path(""))) {
            kinds[entry.path().string()] = entry.symlink_status().type();
        }
        return kinds;
    };
    const auto typesBefore = types();

    const struct {
        std::vector<std::string> args;
        const char* named;
        const char* kind;
    } cases[] = {
        {{"render", "-o", "null.mkv", "--length", "1"}, "/dev/null", "a device"},
        {{"render", "-o", "device.mkv", "--length", "1"}, "device.mkv", "a device"},
        {{"render", "-o", "pipe.mkv", "--length", "1"}, "pipe.mkv", "a FIFO"},
        {{"render", "-o", "folder.mkv", "--length", "1"}, "folder.mkv", "a folder"},
        {{"render", "-o", "seq/f%04d.png", "--size", "4x4", "--length", "3", "-e", "9"},
         "seq/f0001.png",
         "a folder"},
        {{"settings", "save", "settings.vxs"}, "settings.vxs", "a folder"},
    };
    for (const auto& c : cases) {
        // Without the node, device.mkv does not exist and the render would simply create it.
        if (!ownDevice && std::string(c.named) == "device.mkv") continue;
        SCOPED_TRACE(c.args[2]);
        const CliRun refused = run(c.args);
        EXPECT_TRUE(isOneLineError(refused));
        EXPECT_NE(refused.err.find(c.named), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find(c.kind), std::string::npos) << refused.err;
    }
    EXPECT_EQ(snapshot(""), before);
    EXPECT_EQ(types(), typesBefore) << "every node kept as it was, nothing added";
}

TEST_F(OutputsTest, ALinkIsWrittenThroughToItsTarget) {
    fs::create_directory(path("sub"));
    writeFile("sub/target.bgra", {'o', 'l', 'd'});
    fs::permissions(path("sub/target.bgra"), fs::perms(0640));
    // A relative target is resolved from the link's own folder, here the scratch folder.
    fs::create_symlink("sub/target.bgra", path("link.bgra"));
    // The target does not exist yet; rendering to the link must create sub/new.bgra and leave the
    // link in place.
    fs::create_symlink("sub/new.bgra", path("dangling.bgra"));
    fs::create_symlink("sub/real.vxs", path("link.vxs"));
    writeFile("sub/real.vxs", {'o', 'l', 'd'});

    // One pixel in one frame with the constant 7 gives exactly the four bytes 7, 7, 7, 7.
    const std::vector<std::string> pixel = {"--size", "1x1", "--length", "1", "-e", "7"};
    for (const char* link : {"link.bgra", "dangling.bgra"}) {
        SCOPED_TRACE(link);
        std::vector<std::string> args = {"render", "-o", link};
        args.insert(args.end(), pixel.begin(), pixel.end());
        const CliRun rendered = run(args);
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        EXPECT_TRUE(fs::is_symlink(path(link)));
        // Reading follows the link, so these are the target's bytes.
        EXPECT_EQ(readFile(link), (std::vector<uint8_t>{7, 7, 7, 7}));
    }
    // The mode set before the render survives the replacement of the target.
    EXPECT_EQ(fs::status(path("sub/target.bgra")).permissions(), fs::perms(0640));

    ASSERT_EQ(run({"settings", "save", "link.vxs", "-b", "x"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(path("link.vxs")));
    // Read back by the target's own name, which shows that the save went to the file behind the
    // link.
    EXPECT_NE(run({"settings", "show", "sub/real.vxs"}).out.find("blue:  x"), std::string::npos);
    // The top folder holds the three links and sub, and nothing was written beside the links.
    EXPECT_EQ(listFiles(),
              (std::vector<std::string>{"dangling.bgra", "link.bgra", "link.vxs", "sub"}));
    size_t inSub = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(path("sub"))) ++inSub;
    // The three are target.bgra, new.bgra, which the dangling link led to, and real.vxs.
    EXPECT_EQ(inSub, 3u) << "no temporary file left beside the targets";
}

TEST_F(OutputsTest, AnOutputThatIsTheInputIsRefused) {
    makeClip("clip.mkv", 8, 8, 2);
    fs::create_symlink("clip.mkv", path("link.mkv"));
    // A hard link is the same file under another name with no link to resolve, so comparing
    // resolved paths would not find it; the files themselves have to be compared.
    fs::create_hard_link(path("clip.mkv"), path("hard.mkv"));
    fs::create_directory(path("seq"));
    ASSERT_EQ(run({"render", "-o", "seq/f%04d.png", "--size", "4x4", "--length", "3"}).status, 0);
    const auto before = snapshot("");
    // Pairs of input and output. The same file is reached by another spelling, by links, and by a
    // pattern that covers a single frame: f%04d.png includes f0002.png when it is the input and
    // f0000.png when it is the output.
    const std::vector<std::vector<std::string>> cases = {
        {"clip.mkv", "./clip.mkv"},
        {"clip.mkv", "link.mkv"},
        {"link.mkv", "hard.mkv"},
        {"seq/f%04d.png", "seq/f%04d.png"},
        {"seq/f%04d.png", ".//seq/f%04d.png"},
        {"seq/f%04d.png", "seq/f0002.png"},
        {"seq/f0000.png", "seq/f%04d.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0] + " -> " + c[1]);
        const CliRun refused = run({"render", c[0], "-o", c[1], "-e", "9"});
        EXPECT_TRUE(isOneLineError(refused));
        EXPECT_NE(refused.err.find("would overwrite the input"), std::string::npos) << refused.err;
    }
    // Checked once after the loop, as no refused case may have touched a file.
    EXPECT_EQ(snapshot(""), before);
}

TEST_F(OutputsTest, AFullDiskDuringSettingsSaveKeepsTheOldFile) {
    // The old file holds a setting of its own, so its bytes differ from those the failed saves
    // would write.
    ASSERT_EQ(run({"settings", "save", "mine.vxs", "--ctl", "1=5"}).status, 0);
    fs::create_symlink("mine.vxs", path("link.vxs"));
    const auto before = snapshot("");
    // Two formulas of 1000 characters need over 2000 bytes, so the save crosses the limit of 1024.
    const std::string longFormula(1000, 'b');
    for (const char* name : {"mine.vxs", "link.vxs"}) {
        SCOPED_TRACE(name);
        limitFileSize(1024);
        const CliRun saved = run({"settings", "save", name, "-b", longFormula, "-g", longFormula});
        limitFileSize(0);
        EXPECT_TRUE(isOneLineError(saved));
        // The error names the path as it was given, so for the second case link.vxs and not its
        // target.
        EXPECT_NE(saved.err.find(name), std::string::npos) << saved.err;
        EXPECT_NE(saved.err.find(std::strerror(EFBIG)), std::string::npos) << saved.err;
        EXPECT_EQ(snapshot(""), before) << "the old file byte for byte, no temporary left";
        // The snapshot reads through the link and would look the same if a copy of the file had
        // taken its place.
        EXPECT_TRUE(fs::is_symlink(path("link.vxs")));
    }
}

}  // namespace
