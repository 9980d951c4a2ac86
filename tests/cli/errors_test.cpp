// Bad input of every kind: a one-line message that names the file or option, exit status 1,
// no crash, and nothing lost: no output file appears and an existing one is kept.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "cli_fixture.h"
#include "tests/support/fifo_watchdog.h"

namespace {

// One row of a table of refused command lines. The text is looked for anywhere in stderr, so it
// can be a file name, an option or a longer piece of the message.
struct BadCase {
    std::vector<std::string> args;
    const char* named;  // what the message must mention
};

class BadInputTest : public CliTest {
  protected:
    void SetUp() override {
        // The base class has to come first, since it makes the folder that writeFile writes to.
        CliTest::SetUp();
        // One repeated byte, so no format can recognise it. The tables use it as a clip, as a
        // settings file and as a module.
        writeFile("garbage.mp4", std::vector<uint8_t>(5000, 0x5A));
        // At four bytes a pixel, 100 bytes are exactly one 5x5 frame, but one 4x4 frame of 64
        // bytes and a remainder. So 4x4 is refused for the length of the file, while 5x5 fits it.
        writeFile("short.bgra", std::vector<uint8_t>(100, 1));
        writeFile("existing.mkv", {'k', 'e', 'e', 'p'});
    }
};

TEST_F(BadInputTest, GivesOneLineAndExitStatus1) {
    // Several rows sit just past a limit: frame 3 of 3 counted from 0, slider value 256 where 255
    // is the highest, and a formula of 1024 characters where 1023 fit. The row that renders
    // short.bgra at 5x5 has a size that fits the data, so what is left to refuse is writing the
    // output over its own input.
    const BadCase cases[] = {
        {{"render", "missing.mkv", "-o", "out.mkv"}, "missing.mkv"},
        {{"render", "garbage.mp4", "-o", "out.mkv"}, "garbage.mp4"},
        {{"render", "garbage.mp4", "-o", "existing.mkv"}, "garbage.mp4"},
        {{"render", "-o", "no/such/folder/out.mkv", "--length", "2"}, "no/such/folder/out.mkv"},
        {{"render", "-o", "out.xyz"}, "out.xyz"},
        {{"render", "-o", "out.mkv", "--size", "0x0"}, "--size"},
        {{"render", "-o", "out.mkv", "--size", "100000x100000"}, "--size"},
        {{"render", "-o", "out.mkv", "--size", "wide"}, "--size"},
        {{"render", "-o", "out.mkv", "--length", "0"}, "--length"},
        {{"render", "-o", "out.mkv", "--rate", "-3"}, "--rate"},
        {{"render", "short.bgra", "-o", "out.mkv"}, "--size"},
        {{"render", "short.bgra", "-o", "out.mkv", "--size", "4x4"}, "short.bgra"},
        {{"render", "short.bgra", "--size", "5x5", "-o", "short.bgra"}, "short.bgra"},
        {{"render", "-o", "out.png", "--length", "3", "--frame", "3"}, "--frame"},
        {{"render", "-o", "out.mkv", "--frame", "1"}, "--frame"},
        {{"render", "-o", "out.mkv", "--ctl", "8=1"}, "--ctl"},
        {{"render", "-o", "out.mkv", "--ctl", "0=256"}, "--ctl"},
        {{"render", "-o", "out.mkv", "--ctl", "0"}, "--ctl"},
        {{"render", "-o", "out.mkv", "-a", "a", "-e", "x"}, "-e"},
        {{"render", "-o", "out.mkv", "-r", std::string(1024, 'r')}, "-r"},
        {{"render", "-o", "out.mkv", "--settings", "none.vxs"}, "none.vxs"},
        {{"render", "-o", "out.mkv", "--settings", "garbage.mp4"}, "garbage.mp4"},
        {{"render", "-o", "out.mkv", "--no-such-option"}, "--no-such-option"},
        {{"render"}, "--output"},
        {{"check", "--settings", "none.vxs"}, "none.vxs"},
        {{"settings", "show", "garbage.mp4"}, "garbage.mp4"},
        {{"settings", "save", "no/such/folder/x.vxs"}, "no/such/folder/x.vxs"},
        {{"--module", "nothing.so", "check"}, "nothing.so"},
        {{"--module", "garbage.mp4", "check"}, "garbage.mp4"},
        {{"--module", TINCTOR_SMALL_STATE_MODULE, "render", "-o", "out.png"}, "26046"},
    };
    // Taken after SetUp has written its files and before the first run, so any name that a refused
    // run adds shows up as a difference at the end.
    const std::vector<std::string> before = listFiles();
    for (const BadCase& c : cases) {
        std::string line;
        // Cuts long arguments to 40 characters, or the 1024 character formula would fill the trace
        // of a failure.
        for (const std::string& a : c.args)
            line += (a.size() > 40 ? a.substr(0, 40) + "..." : a) + " ";
        SCOPED_TRACE(line);
        const CliRun result = run(c.args);
        EXPECT_TRUE(isOneLineError(result));
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
    }
    EXPECT_EQ(listFiles(), before) << "no output, no temporary file left behind";
    // The listing compares names only, so the bytes are read back to show that the file was not
    // overwritten or emptied.
    EXPECT_EQ(readFile("existing.mkv"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

// A PNG header claiming a picture too large to hold: refused before any frame is allocated.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height) {
    // The CRC-32 that PNG chunks carry, worked out bit by bit. 0 - (c & 1) is all ones when the
    // lowest bit is set and zero otherwise, so the polynomial is mixed in only for a set bit. The
    // sums have to be right, or a decoder could refuse the file as damaged before it looks at the
    // size.
    auto crc32 = [](const uint8_t* p, size_t n) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i) {
            c ^= p[i];
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    // PNG stores numbers with the highest byte first: 20000 becomes 00 00 4E 20.
    auto be32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(v >> shift));
    };
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Type and data are gathered apart from the length, because the CRC covers these two and not
    // the length.
    std::vector<uint8_t> chunk = {'I', 'H', 'D', 'R'};
    be32(chunk, width);
    be32(chunk, height);
    chunk.insert(chunk.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    // The length counts the data alone: 4 + 4 bytes for the sides and 5 single bytes, without the
    // 4 of the type.
    be32(png, 13);
    png.insert(png.end(), chunk.begin(), chunk.end());
    be32(png, crc32(chunk.data(), chunk.size()));
    // The closing chunk has no data, so its length is 0 and its CRC covers just the type. No
    // picture data stands between the two chunks.
    const uint8_t end[] = {'I', 'E', 'N', 'D'};
    be32(png, 0);
    png.insert(png.end(), end, end + 4);
    be32(png, crc32(end, 4));
    return png;
}

TEST_F(CliTest, RefusesPicturesBeyondTheSizeLimit) {
    // At four bytes a pixel the first picture would take 1.6 GB, which a 32-bit count still holds,
    // and the second 40 GB, which it does not. A size computed in 32 bits would wrap for the
    // second and could look small enough.
    writeFile("huge.png", pngHeaderOnly(20000, 20000));
    writeFile("vast.png", pngHeaderOnly(100000, 100000));
    for (const char* name : {"huge.png", "vast.png"}) {
        SCOPED_TRACE(name);
        const CliRun result = run({"render", name, "-o", "out.png"});
        EXPECT_TRUE(isOneLineError(result));
        EXPECT_NE(result.err.find(name), std::string::npos) << result.err;
        EXPECT_FALSE(exists("out.png"));
    }
}

// Memory that runs out while the workers render (frames of 512 MiB, the program held to about
// 1.1 GiB of address space) ends the render with the message and no output, not with an abort
// that leaves a temporary file.
TEST_F(CliTest, MemoryRunningOutWhileRenderingIsAnError) {
#ifdef TINCTOR_SANITIZED
    // GTEST_SKIP returns from the test, so the code below is compiled in a sanitizer build but not
    // run.
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
    const std::vector<std::string> before = listFiles();
    // The shell sets the limit on itself and then exec replaces it with tinctor, so the limit
    // carries over and the exit status is tinctor's own. After sh -c and the script, the next
    // argument becomes $0, here the program, and "$@" holds the rest. ulimit -v counts in KiB. A
    // frame of 16384 x 8192 x 4 bytes is 512 MiB, so it fits once, but not together with all else
    // the render needs.
    const CliRun result =
        runTool({"sh", "-c", "ulimit -v 1200000 && exec \"$0\" \"$@\"", tinctor(), "render", "-o",
                 "big.bgra", "--size", "16384x8192", "--length", "1"});
    EXPECT_TRUE(isOneLineError(result));
    EXPECT_NE(result.err.find("out of memory"), std::string::npos) << result.err;
    EXPECT_EQ(listFiles(), before);
}

TEST_F(BadInputTest, MessagesSayWhatIsWrongWithTheValueGiven) {
    const std::vector<uint8_t> png = pngHeaderOnly(4, 4);
    // 20 bytes are the signature (8), the chunk length (4), its type (4) and the width (4), so the
    // file ends just before the height.
    writeFile("truncated.png", std::vector<uint8_t>(png.begin(), png.begin() + 20));
    // The next three files hold the same text and differ in their line ends. A settings file ends
    // its lines with a lone CR, so the first two are refused for LF and CR LF, and the third, with
    // the right ends, for stopping too soon.
    writeFile("lf.vxs", {'%', 'R', 'G', 'B', '-', '1', '.', '0', '\n', 1, '0', '\n'});
    writeFile("crlf.vxs", {'%', 'R', 'G', 'B', '-', '1', '.', '0', '\r', '\n', 1, '0', '\r', '\n'});
    writeFile("cut.vxs", {'%', 'R', 'G', 'B', '-', '1', '.', '0', '\r', 1, '0', '\r'});
    std::filesystem::create_directory(path("folder.vxs"));
    std::vector<uint8_t> longFormula = {'%', 'R', 'G', 'B', '-', '1', '.', '0', '\r'};
    for (int i = 0; i < 8; ++i) longFormula.insert(longFormula.end(), {1, '7', '\r'});
    // 1030 spaces and the digit make a formula of 1031 characters, past the 1023 that fit.
    longFormula.insert(longFormula.end(), 1030, ' ');  // then "1": longer than a formula holds
    longFormula.insert(longFormula.end(), {'1', '\r', '\r', '\r', '\r', '\r'});
    writeFile("long.vxs", longFormula);
    makeClip("clip.mp4", 320, 240, 1);
    // Many numbers lie at an edge: 2147483648 is one more than a signed 32-bit integer holds, 257
    // jobs one more than allowed, and 99999999999999999999 does not fit 64 bits either. 16384 is a
    // permitted side, so 16384x16384 passes that check and is refused for its memory instead. The
    // slider value 99999999999 must be repeated in full, which shows it was not cut to 32 bits on
    // the way. The name with an escape byte must come out as visible text, since a terminal would
    // obey the raw sequence and clear the screen.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"render", "-o", "out.mkv", "--frame", "2147483648"}, "--frame 2147483648: too large"},
        {{"render", "-o", "out.mkv", "--frame", "-1"}, "--frame -1: a frame number cannot be neg"},
        {{"render", "-o", "out.mkv", "--total", "0"}, "--total 0: a frame count is at least 1"},
        {{"render", "-o", "out.mkv", "--total", "2147483648"}, "--total 2147483648: too large"},
        {{"render", "-o", "out.mkv", "--jobs", "-1"}, "--jobs -1: a count cannot be negative"},
        // An encoder that refuses its settings says why only in FFmpeg's log.
        {{"render", "-o", "out.3gp", "--size", "32x24", "--length", "1"},
         "with h263: Invalid argument (The specified picture size of 32x24 is not valid for the "
         "H.263 codec. Valid sizes are 128x96"},
        {{"render", "-o", "out.mkv", "--jobs", "257"}, "--jobs 257: too many; at most 256"},
        {{"render", "-o", "out.mkv", "--size", "2147483647x2147483647"},
         "'2147483647x2147483647': too large; each side is at most 16384"},
        {{"render", "-o", "out.mkv", "--size", "99999999999999999999x1"}, "too large"},
        {{"render", "-o", "out.mkv", "--size", "0x5"}, "'0x5': each side is at least 1"},
        {{"render", "-o", "out.mkv", "--size", "-4x4"}, "'-4x4': a side cannot be negative"},
        {{"render", "-o", "out.mkv", "--size", "16384x16384"}, "more than the 1024 MiB"},
        {{"render", "-o", "out.mkv", "--ctl", "0=99999999999"},
         "the value 99999999999 is out of the slider's range 0..255"},
        {{"render", "-o", "out.mkv", "--ctl", "0=-1"}, "the value -1 is out of"},
        {{"render", "-o", "out.mkv", "--ctl", "12=1"}, "there is no slider 12"},
        {{"render", "truncated.png", "-o", "out.png"},
         "'truncated.png' gives no frame size: it is damaged or cut short"},
        {{"check", "--settings", "folder.vxs"}, "'folder.vxs' is a folder"},
        {{"check", "--settings", "lf.vxs"}, "'lf.vxs' has line feed (LF) line ends"},
        {{"check", "--settings", "crlf.vxs"}, "'crlf.vxs' has CR LF line ends"},
        {{"check", "--settings", "cut.vxs"}, "'cut.vxs' is cut short"},
        {{"check", "--settings", "garbage.mp4"}, "its first line is not %RGB-1.0"},
        {{"check", "--settings", "long.vxs"}, "'long.vxs' holds a formula of more than 1023"},
        {{"settings", "show", "long.vxs"}, "'long.vxs' holds a formula of more than 1023"},
        {{"info", "long.vxs"}, "'long.vxs' holds a formula of more than 1023"},
        {{"render", "-o", "a\x1b[2Jb.xyz"}, "'a\\x1b[2Jb.xyz'"},
        // The scaler makes some steep changes of shape only in two steps.
        {{"render", "clip.mp4", "--size", "16384x2", "-o", "out.mkv"},
         "'clip.mp4': cannot scale its 320x240 pictures to 16384x2 in one step"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const CliRun result = run(c.args);
        EXPECT_TRUE(isOneLineError(result));
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
}

// Settings files and modules are read only from regular files: a FIFO is refused at once rather
// than waited on for a writer, and so are a device, a socket and a folder.
TEST_F(CliTest, InputsThatMustBeFilesAreRefusedByWhatTheyAre) {
    const FifoWatchdog fifo(path("pipe"));
    ASSERT_TRUE(fifo.made());
    std::filesystem::create_directory(path("folder"));
    // SOCK_CLOEXEC keeps the descriptor from being inherited by the programs started below.
    const int unixSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = path("socket");
    // sun_path is a short fixed array, and a long temporary folder name could exceed it. Strictly
    // less leaves room for the closing zero that the copy includes.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // bind creates the socket's entry in the folder. Nothing has to listen, since the program is
    // expected to refuse it by its type.
    ASSERT_EQ(bind(unixSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The end of the message depends on what the command reads: info takes both kinds of file, so
    // it names a module or settings file, while the others name one.
    const BadCase cases[] = {
        {{"render", "-o", "out.png", "--settings", "pipe"},
         "'pipe' is a FIFO (named pipe), not a settings file"},
        {{"check", "--settings", "pipe"}, "'pipe' is a FIFO (named pipe), not a settings file"},
        {{"settings", "show", "pipe"}, "'pipe' is a FIFO (named pipe), not a settings file"},
        {{"render", "-o", "out.png", "--params-from", "pipe"},
         "'pipe' is a FIFO (named pipe), not a module file"},
        {{"build", "pipe", "--name", "n"}, "'pipe' is a FIFO (named pipe), not a module file"},
        {{"info", "pipe"}, "'pipe' is a FIFO (named pipe), not a module or settings file"},
        {{"check", "--settings", "/dev/zero"}, "'/dev/zero' is a device, not a settings file"},
        {{"info", "/dev/null"}, "'/dev/null' is a device, not a module or settings file"},
        {{"check", "--settings", "socket"}, "'socket' is a socket, not a settings file"},
        {{"render", "-o", "out.png", "--params-from", "folder"},
         "'folder' is a folder, not a module file"},
        {{"info", "folder"}, "'folder' is a folder, not a module or settings file"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const CliRun refused = run(c.args);
        EXPECT_TRUE(isOneLineError(refused));
        EXPECT_NE(refused.err.find(c.named), std::string::npos) << refused.err;
        // Matters for the render rows, which name out.png as their output.
        EXPECT_FALSE(exists("out.png"));
    }
    close(unixSocket);
}

TEST_F(CliTest, ControlBytesOfAFormulaAreShownEscaped) {
    const CliRun checked = run({"check", "-r", "1 +\x1b[2J\x07"});
    EXPECT_EQ(checked.status, 1);
    // Both streams are joined, so the test holds whichever of them the report is written to.
    const std::string shownCheck = checked.out + checked.err;
    EXPECT_EQ(shownCheck.find('\x1b'), std::string::npos) << shownCheck;
    // The marker line must count the text as shown, not its bytes. Four spaces of indent and the
    // three characters "1 +" put the first caret after seven spaces, and the single escape byte
    // takes four carets because it is shown as \x1b.
    EXPECT_NE(shownCheck.find("    1 +\\x1b[2J\\x07\n       ^^^^\n"), std::string::npos)
        << shownCheck;
    // Saving such a formula is allowed; the escaping is expected when it is shown. Sent raw, this
    // sequence would set the title of a terminal window.
    ASSERT_EQ(run({"settings", "save", "s.vxs", "-g", "\x1b]0;x\x07"}).status, 0);
    const CliRun shown = run({"settings", "show", "s.vxs"});
    EXPECT_NE(shown.out.find("green: \\x1b]0;x\\x07\n"), std::string::npos) << shown.out;
}

TEST_F(CliTest, AClipCutShortWarnsOrFailsUnderStrict) {
    makeStatedClip("clip.mp4", 50);
    // Keeps 55 of every 100 bytes. The index at the front survives, so the file still announces 50
    // frames while the data of the later ones is gone.
    makeStatedClip("cut.mp4", 50, 55);

    // Without --strict a short input is no failure: the frames that could be decoded are written,
    // the status is 0 and stderr starts with the warning.
    const CliRun warned = run({"render", "cut.mp4", "-o", "out.mkv"});
    EXPECT_EQ(warned.status, 0) << warned.err;
    EXPECT_EQ(warned.err.rfind("tinctor: warning: 'cut.mp4' ends early", 0), 0u) << warned.err;
    EXPECT_NE(warned.err.find("decoding stopped at frame "), std::string::npos);
    EXPECT_NE(warned.err.find(" of the 50 its header announces"), std::string::npos);
    EXPECT_TRUE(exists("out.mkv"));

    // The same file with --strict turns the warning into the error, and no partial output may be
    // left under the requested name.
    const CliRun strict = run({"render", "cut.mp4", "-o", "strict.mkv", "--strict"});
    EXPECT_TRUE(isOneLineError(strict));
    EXPECT_NE(strict.err.find("(--strict)"), std::string::npos) << strict.err;
    EXPECT_FALSE(exists("strict.mkv"));

    // The uncut clip is the counterpart: it shows that --strict by itself neither fails nor warns.
    const CliRun whole = run({"render", "clip.mp4", "-o", "whole.mkv", "--strict"});
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.err.find("warning"), std::string::npos) << whole.err;
}

TEST_F(CliTest, HelpOnEveryCommand) {
    // settings has commands of its own, so help is asked for at both levels. It is looked for in
    // stdout and with status 0, because help that was asked for is not an error.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"render", "--help"},
                                               {"check", "--help"},
                                               {"settings", "--help"},
                                               {"settings", "save", "--help"},
                                               {"settings", "show", "--help"}}) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const CliRun help = run(args);
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("Usage: "), std::string::npos) << help.out;
    }
}

TEST_F(CliTest, FormulaValuesMayStartWithADash) {
    // The value after -e looks like an option itself; it has to be taken as the formula and not as
    // an option -x.
    ASSERT_EQ(
        run({"render", "-o", "out.bgra", "--size", "2x1", "--length", "1", "-e", "-x+9"}).status,
        0);
    // x is 0 for the first pixel and 1 for the second, so -x+9 gives 9 and then 8. The one
    // expression fills all four bytes of a pixel, which makes 8 bytes for the 2x1 frame.
    EXPECT_EQ(readFile("out.bgra"), (std::vector<uint8_t>{9, 9, 9, 9, 8, 8, 8, 8}));
}

}  // namespace
