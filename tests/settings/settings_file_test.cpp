// Settings files end to end: the worked example byte for byte both ways, formula pieces,
// slider lines, the reader's line limits, every failure with the block left alone, write
// failures that delete the half-written file, seeded random files, and the shipped examples.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "params/param_block.h"
#include "params/settings.h"
#include "resources/h/resource.h"
#include "tests/settings/settings_files.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/formula_fixture.h"

namespace {

const std::string kWorkedExample(
    "%RGB-1.0\r"
    "\x03"
    "128\r"
    "\x01"
    "7\r"
    "\x01"
    "0\r\x01"
    "0\r\x01"
    "0\r\x01"
    "0\r\x01"
    "0\r\x01"
    "0\r"
    "b\r\r"
    "g\r\r"
    "r\\r\\n/2\r\r"
    "\r",
    51);

// The header, the eight sliders at 0 and four empty formulas: what follows in a file where one
// part is varied.
std::string header() {
    return "%RGB-1.0\r";
}
std::string sliderLines(int from) {
    std::string s;
    for (int i = from; i < 8; ++i)
        s += "\x01"
             "0\r";
    return s;
}

ParamBlock workedExampleBlock() {
    ParamBlock p = makeDefaultParams();
    for (int i = 0; i < 8; ++i) p.sliderValue[i] = 0;
    p.sliderValue[0] = 128;
    p.sliderValue[1] = 7;
    setFormula(p, 0, "b");
    setFormula(p, 1, "g");
    setFormula(p, 2, "r\r\n/2");
    setFormula(p, 3, "");
    return p;
}

// A block whose sliders and formulas differ from everything a test file holds, so that any
// change a load makes shows.
ParamBlock sentinelBlock() {
    ParamBlock p = makeDefaultParams();
    for (int i = 0; i < 8; ++i) p.sliderValue[i] = 200 + i;
    for (int i = 0; i < 4; ++i) setFormula(p, i, "sentinel " + std::to_string(i));
    return p;
}

bool sameBytes(const ParamBlock& a, const ParamBlock& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The lines of a file, each without its carriage return; a last line without one is dropped.
std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find('\r', start)) != std::string::npos; start = end + 1) {
        lines.push_back(bytes.substr(start, end - start));
    }
    return lines;
}

using SettingsFile = SettingsFiles;

TEST_F(SettingsFile, WritesTheWorkedExampleByteForByte) {
    const std::string file = path("example.vxs");
    ASSERT_EQ(saveSettingsFile(file.c_str(), workedExampleBlock()), 0);
    EXPECT_EQ(readFile(file), kWorkedExample);
}

TEST_F(SettingsFile, ReadsTheWorkedExampleAndNothingElseOfTheBlock) {
    const std::string file = path("example.vxs");
    writeFile(file, kWorkedExample);
    ParamBlock loaded = sentinelBlock();
    ASSERT_EQ(loadSettingsFile(file.c_str(), &loaded), 0);

    ParamBlock expected = sentinelBlock();
    const ParamBlock example = workedExampleBlock();
    std::memcpy(expected.sliderValue, example.sliderValue, sizeof expected.sliderValue);
    std::memcpy(expected.formula, example.formula, sizeof expected.formula);
    EXPECT_TRUE(sameBytes(loaded, expected));
    EXPECT_STREQ(loaded.formula[2], "r\r\n/2");
}

TEST_F(SettingsFile, CutsFormulasIntoPiecesOf63) {
    struct Case {
        size_t length;
        std::vector<size_t> pieces;
    };
    const Case cases[] = {
        {0, {}},
        {1, {1}},
        {63, {63}},
        {64, {63, 1}},
        {126, {63, 63}},
        {1023, {63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 15}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ParamBlock p = makeDefaultParams();
        std::string text;
        for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
        setFormula(p, 0, text);
        const std::string file = path("pieces.vxs");
        ASSERT_EQ(saveSettingsFile(file.c_str(), p), 0);

        const std::vector<std::string> lines = linesOf(readFile(file));
        ASSERT_GE(lines.size(), 9 + c.pieces.size() + 1);
        size_t at = 9;
        std::string joined;
        for (size_t piece : c.pieces) {
            EXPECT_EQ(lines[at].size(), piece);
            joined += lines[at++];
        }
        EXPECT_EQ(lines[at], "") << "end line";
        EXPECT_EQ(joined, text);

        ParamBlock loaded = sentinelBlock();
        ASSERT_EQ(loadSettingsFile(file.c_str(), &loaded), 0);
        EXPECT_EQ(std::string(loaded.formula[0]), text);
    }
}

TEST_F(SettingsFile, LineBreaksAndHighBytesTravelUnchanged) {
    std::string everyByte;
    for (int b = 1; b < 256; ++b) everyByte += static_cast<char>(b);
    ParamBlock p = makeDefaultParams();
    setFormula(p, 0, "x +\r\n// note\r\ny");
    setFormula(p, 1, "\xe9\x80\xff\x7f");
    setFormula(p, 2, everyByte);
    setFormula(p, 3, "\n\n\r");
    const std::string file = path("bytes.vxs");
    ASSERT_EQ(saveSettingsFile(file.c_str(), p), 0);

    const std::string bytes = readFile(file);
    EXPECT_NE(bytes.find("\\351\\200\\377\x7f\r"), std::string::npos);
    for (const std::string& line : linesOf(bytes)) EXPECT_LE(line.size(), 252u);

    ParamBlock loaded = sentinelBlock();
    ASSERT_EQ(loadSettingsFile(file.c_str(), &loaded), 0);
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(loaded.formula[i], p.formula[i]) << i;
}

TEST_F(SettingsFile, WritesAnyValueInDecimalAfterItsCount) {
    ParamBlock p = makeDefaultParams();
    const int32_t values[8] = {0, 9, 10, 255, -5, 1000, INT32_MIN, INT32_MAX};
    std::memcpy(p.sliderValue, values, sizeof values);
    const std::string file = path("values.vxs");
    ASSERT_EQ(saveSettingsFile(file.c_str(), p), 0);
    const std::vector<std::string> lines = linesOf(readFile(file));
    ASSERT_GE(lines.size(), 9u);
    const char* expected[8] = {
        "\x01"
        "0",
        "\x01"
        "9",
        "\x02"
        "10",
        "\x03"
        "255",
        "\x02"
        "-5",
        "\x04"
        "1000",
        "\x0b"
        "-2147483648",
        "\x0a"
        "2147483647"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(lines[1 + i], expected[i]) << i;

    ParamBlock loaded = sentinelBlock();
    ASSERT_EQ(loadSettingsFile(file.c_str(), &loaded), 0);
    const int32_t clamped[8] = {0, 9, 10, 255, 0, 255, 0, 255};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(loaded.sliderValue[i], clamped[i]) << i;
}

TEST_F(SettingsFile, ReadsSliderLinesByDroppingTheFirstByte) {
    struct Case {
        const char* name;
        std::string line;
        int32_t value;
    };
    const Case cases[] = {
        {"plain",
         "\x03"
         "128",
         128},
        {"above 255",
         "\x03"
         "300",
         255},
        {"a minus sign", "\x02-5", 0},
        {"a plus sign", "\x03+17", 17},
        {"no digits", "\x01x", 0},
        {"empty", "", 0},
        {"only the count byte", "\x01", 0},
        {"leading blanks", "\x05 \t 42", 42},
        {"digits up to another character",
         "\x04"
         "12x7",
         12},
        {"a long digit string",
         "\x1e"
         "123456789012345678901234567890",
         255},
        {"a long negative string", "\x1e-123456789012345678901234567890", 0},
        {"a count byte of 0 is dropped too",
         std::string("\0"
                     "99",
                     3),
         99},
        {"hand-written, without a count", "64", 4},
        {"a sign after a blank only", "\x02+ 5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("slider.vxs");
        writeFile(file, header() + c.line + "\r" + sliderLines(1) + "\r\r\r\r");
        ParamBlock loaded = sentinelBlock();
        ASSERT_EQ(loadSettingsFile(file.c_str(), &loaded), 0);
        EXPECT_EQ(loaded.sliderValue[0], c.value);
        EXPECT_EQ(loaded.sliderValue[1], 0);
    }
}

TEST_F(SettingsFile, FailsOnAnyOtherHeader) {
    const std::string headers[] = {"%rgb-1.0",
                                   "%RGB-1.0 ",
                                   " %RGB-1.0",
                                   "%RGB-1.",
                                   "%RGB-2.0",
                                   "",
                                   std::string("%RGB-1.0\0", 9)};
    for (const std::string& h : headers) {
        SCOPED_TRACE(h);
        const std::string file = path("header.vxs");
        writeFile(file, h + "\r" + sliderLines(0) + "\r\r\r\r");
        ParamBlock loaded = sentinelBlock();
        EXPECT_EQ(loadSettingsFile(file.c_str(), &loaded), IDS_READ_ERROR);
        EXPECT_TRUE(sameBytes(loaded, sentinelBlock()));
    }
}

// Each line feed becomes the first byte of the next line: the count bytes are lost, and the end
// lines are no longer empty, so the formulas run into the end of the file.
TEST_F(SettingsFile, CarriageReturnLineFeedFails) {
    std::string crlf;
    for (char ch : kWorkedExample) {
        crlf += ch;
        if (ch == '\r') crlf += '\n';
    }
    const std::string file = path("crlf.vxs");
    writeFile(file, crlf);
    ParamBlock loaded = sentinelBlock();
    EXPECT_EQ(loadSettingsFile(file.c_str(), &loaded), IDS_READ_ERROR);
    EXPECT_TRUE(sameBytes(loaded, sentinelBlock()));
}

TEST_F(SettingsFile, ReadsAtMost255BytesAsOneLine) {
    // Slider 0: the count byte and 254 zeros fill a line; "12" is the next line, slider 1,
    // which loses its "1" as a count byte.
    std::string file = path("long.vxs");
    writeFile(file,
              header() + "\x03" + std::string(254, '0') + "12\r" + sliderLines(2) + "\r\r\r\r");
    ParamBlock loaded = sentinelBlock();
    ASSERT_EQ(loadSettingsFile(file.c_str(), &loaded), 0);
    EXPECT_EQ(loaded.sliderValue[0], 0);
    EXPECT_EQ(loaded.sliderValue[1], 2);

    // A formula line of exactly 255 bytes: its carriage return is read as an empty line of its
    // own, which ends the formula; the end line written for it then ends the next one.
    writeFile(file, header() + sliderLines(0) + std::string(255, 'x') + "\r\r" + "g\r\r\r\r");
    ASSERT_EQ(loadSettingsFile(file.c_str(), &loaded), 0);
    EXPECT_EQ(std::string(loaded.formula[0]), std::string(255, 'x'));
    EXPECT_STREQ(loaded.formula[1], "");
    EXPECT_STREQ(loaded.formula[2], "g");
    EXPECT_STREQ(loaded.formula[3], "");

    // A header of more than 255 bytes fails.
    writeFile(file, std::string(300, '%') + "\r" + sliderLines(0) + "\r\r\r\r");
    EXPECT_EQ(loadSettingsFile(file.c_str(), &loaded), IDS_READ_ERROR);
}

// Kept, or the whole file refused where the caller asks for that.
TEST_F(SettingsFile, KeepsTheLinesOfAFormulaThatFitBelow1024) {
    struct Case {
        const char* name;
        std::vector<size_t> lines;
        size_t keptLines;
        size_t keptLength;
    };
    const Case cases[] = {
        {"1023 in total", {254, 254, 254, 254, 7}, 5, 1023},
        {"1024 in total: the last line is dropped", {254, 254, 254, 254, 8}, 4, 1016},
        {"a short line after a dropped one is dropped too", {254, 254, 254, 250, 63, 2}, 4, 1012},
        {"more lines than any formula holds", std::vector<size_t>(40, 63), 16, 1008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body;
        std::string expected;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const std::string line(c.lines[i], static_cast<char>('a' + i));
            body += line + "\r";
            if (i < c.keptLines) expected += line;
        }
        ASSERT_EQ(expected.size(), c.keptLength);
        const std::string file = path("long-formula.vxs");
        writeFile(file, header() + sliderLines(0) + body + "\r" + "g\r\r\r\r");
        ParamBlock loaded = sentinelBlock();
        ASSERT_EQ(loadSettingsFile(file.c_str(), &loaded), 0);
        EXPECT_EQ(std::string(loaded.formula[0]), expected);
        EXPECT_STREQ(loaded.formula[1], "g");

        const bool cut = c.keptLines < c.lines.size();
        ParamBlock strict = sentinelBlock();
        EXPECT_EQ(loadSettingsFile(file.c_str(), &strict, LongFormulas::Refuse),
                  cut ? IDS_LONG_FORMULA_FILE : 0);
        const ParamBlock untouched = sentinelBlock();
        EXPECT_EQ(std::memcmp(&strict, cut ? &untouched : &loaded, sizeof strict), 0);
    }
}

TEST_F(SettingsFile, ALineThatUnescapesToNothingEndsTheFormula) {
    const std::string file = path("ends.vxs");
    writeFile(file, header() + sliderLines(0) + "b\r\\000\r" + "g\r\\\r" + "\\0\r" + "a\r\r");
    ParamBlock loaded = sentinelBlock();
    ASSERT_EQ(loadSettingsFile(file.c_str(), &loaded), 0);
    EXPECT_STREQ(loaded.formula[0], "b");
    EXPECT_STREQ(loaded.formula[1], "g");
    EXPECT_STREQ(loaded.formula[2], "");
    EXPECT_STREQ(loaded.formula[3], "a");
}

TEST_F(SettingsFile, IgnoresBytesAfterTheLastEndLine) {
    const std::string file = path("tail.vxs");
    writeFile(file, kWorkedExample + "junk without an end\x01\xff");
    ParamBlock loaded = sentinelBlock();
    ASSERT_EQ(loadSettingsFile(file.c_str(), &loaded), 0);
    EXPECT_STREQ(loaded.formula[2], "r\r\n/2");
}

// Every prefix of the worked example, down to the empty file and up to the one that lacks only
// the last carriage return, fails and leaves the block as it was.
TEST_F(SettingsFile, AnyShortenedFileFailsAndChangesNothing) {
    const std::string file = path("short.vxs");
    for (size_t length = 0; length < kWorkedExample.size(); ++length) {
        SCOPED_TRACE(length);
        writeFile(file, kWorkedExample.substr(0, length));
        ParamBlock loaded = sentinelBlock();
        EXPECT_EQ(loadSettingsFile(file.c_str(), &loaded), IDS_READ_ERROR);
        EXPECT_TRUE(sameBytes(loaded, sentinelBlock()));
    }
}

TEST_F(SettingsFile, OpenFailuresTouchNothing) {
    ParamBlock loaded = sentinelBlock();
    EXPECT_EQ(loadSettingsFile(path("missing.vxs").c_str(), &loaded), IDS_OPEN_ERROR);
    // Only regular files are opened, and without waiting for a writer of a FIFO.
    const FifoWatchdog fifo(path("pipe.vxs"));
    ASSERT_TRUE(fifo.made());
    for (const std::string& other : {path(""), path("pipe.vxs"), std::string("/dev/zero")}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(loadSettingsFile(other.c_str(), &loaded), IDS_OPEN_ERROR);
    }
    EXPECT_TRUE(sameBytes(loaded, sentinelBlock()));

    const std::string inMissingFolder = path("no-such-folder/x.vxs");
    EXPECT_EQ(saveSettingsFile(inMissingFolder.c_str(), sentinelBlock()), IDS_OPEN_ERROR);
    EXPECT_FALSE(std::filesystem::exists(path("no-such-folder")));

    // A folder in the file's place cannot be created as a file; it stays with its content.
    const std::string folder = path("folder.vxs");
    std::filesystem::create_directory(folder);
    writeFile(folder + "/inside", "kept");
    EXPECT_EQ(saveSettingsFile(folder.c_str(), sentinelBlock()), IDS_OPEN_ERROR);
    EXPECT_EQ(readFile(folder + "/inside"), "kept");
}

TEST_F(SettingsFile, SavingOverAnExistingFileReplacesIt) {
    const std::string file = path("over.vxs");
    writeFile(file, std::string(5000, 'z'));
    namespace fs = std::filesystem;
    fs::permissions(file, fs::perms(0600));
    ASSERT_EQ(saveSettingsFile(file.c_str(), workedExampleBlock()), 0);
    EXPECT_EQ(readFile(file), kWorkedExample);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600)) << "a private file stays private";
    // The permissions stay, the set-user-ID and set-group-ID bits do not.
    fs::permissions(file, fs::perms(06750));
    ASSERT_EQ(fs::status(file).permissions(), fs::perms(06750));
    ASSERT_EQ(saveSettingsFile(file.c_str(), workedExampleBlock()), 0);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0750));

    // A file its owner made read-only is kept (root may write any file).
    if (::geteuid() != 0) {
        fs::permissions(file, fs::perms(0444));
        EXPECT_EQ(saveSettingsFile(file.c_str(), sentinelBlock()), IDS_OPEN_ERROR);
        EXPECT_EQ(readFile(file), kWorkedExample);
    }
}

// The target is a link to a full device: the first write fails and the link is deleted, never
// the device it points at.
TEST_F(SettingsFile, AFailedWriteDeletesTheFile) {
    const std::string file = path("full.vxs");
    std::filesystem::create_symlink("/dev/full", file);
    EXPECT_EQ(saveSettingsFile(file.c_str(), workedExampleBlock()), IDS_WRITE_ERROR);
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

// Files of this process may grow to `bytes` only while it lives; a longer write fails as on a
// full disk.
struct FileSizeLimit {
    rlimit saved{};
    void (*savedHandler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes) {
        savedHandler = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, savedHandler);
    }
};

// A file size limit lets the first lines through and cuts a later write short.
TEST_F(SettingsFile, AWriteCutShortMidFileDeletesTheHalfWrittenFile) {
    for (rlim_t limit : {rlim_t{0}, rlim_t{20}, rlim_t{40}, rlim_t{50}}) {
        SCOPED_TRACE(limit);
        const std::string file = path("cut.vxs");
        int32_t result;
        {
            FileSizeLimit guard(limit);
            result = saveSettingsFile(file.c_str(), workedExampleBlock());
        }
        EXPECT_EQ(result, IDS_WRITE_ERROR);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// A full disk while saving over an older file: the older file stays byte for byte, and the
// reason is left in errno for a host to show.
TEST_F(SettingsFile, AFailedWriteOverAnOlderFileKeepsIt) {
    const std::string file = path("older.vxs");
    writeFile(file, kWorkedExample);
    for (rlim_t limit : {rlim_t{0}, rlim_t{20}, rlim_t{50}}) {
        SCOPED_TRACE(limit);
        ParamBlock longer = workedExampleBlock();
        std::memset(longer.formula[0], 'x', 200);
        int32_t result;
        int error;
        {
            FileSizeLimit guard(limit);
            errno = 0;
            result = saveSettingsFile(file.c_str(), longer);
            error = errno;
        }
        EXPECT_EQ(result, IDS_WRITE_ERROR);
        EXPECT_EQ(error, EFBIG);
        EXPECT_EQ(readFile(file), kWorkedExample);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("")),
                                std::filesystem::directory_iterator{}),
                  1)
            << "no temporary file left beside it";
    }
}

// Seeded random files: a load either succeeds with values a block may hold or fails with 1027,
// and then the block is unchanged; it never crashes (the sanitizer build watches the buffers).
TEST_F(SettingsFile, RandomFilesNeverHarmTheBlock) {
    std::mt19937 rng(20240611);
    const std::string file = path("random.vxs");
    const std::string alphabet("\r\r\r\\\\01789abrn-+ \x01\x03\xff", 20);
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        switch (round % 3) {
            case 0: {  // random bytes behind a valid header and sliders, often from the alphabet
                bytes = kWorkedExample.substr(0, 9 + 5 + 3 * 7);
                const size_t n = rng() % 600;
                for (size_t i = 0; i < n; ++i) {
                    bytes += rng() % 2 ? alphabet[rng() % alphabet.size()]
                                       : static_cast<char>(rng() % 256);
                }
                break;
            }
            case 1: {  // the worked example with a few bytes changed, inserted or removed
                bytes = kWorkedExample;
                for (int edits = 1 + static_cast<int>(rng() % 4); edits > 0; --edits) {
                    const size_t at = rng() % (bytes.size() + 1);
                    const char ch = static_cast<char>(rng() % 256);
                    switch (rng() % 3) {
                        case 0:
                            if (at < bytes.size()) bytes[at] = ch;
                            break;
                        case 1:
                            bytes.insert(at, 1, ch);
                            break;
                        default:
                            if (at < bytes.size()) bytes.erase(at, 1);
                            break;
                    }
                }
                break;
            }
            default: {  // anything
                const size_t n = rng() % 400;
                for (size_t i = 0; i < n; ++i) bytes += static_cast<char>(rng() % 256);
                if (rng() % 2) bytes.replace(0, std::min<size_t>(9, bytes.size()), header());
                break;
            }
        }
        writeFile(file, bytes);
        ParamBlock block = sentinelBlock();
        const int32_t result = loadSettingsFile(file.c_str(), &block);
        if (result != 0) {
            ASSERT_EQ(result, IDS_READ_ERROR) << round;
            ASSERT_TRUE(sameBytes(block, sentinelBlock())) << round;
            continue;
        }
        ++loaded;
        ParamBlock outside = block;
        const ParamBlock sentinel = sentinelBlock();
        std::memcpy(outside.sliderValue, sentinel.sliderValue, sizeof outside.sliderValue);
        std::memcpy(outside.formula, sentinel.formula, sizeof outside.formula);
        ASSERT_TRUE(sameBytes(outside, sentinel)) << round;
        for (int i = 0; i < 8; ++i) {
            ASSERT_GE(block.sliderValue[i], 0) << round;
            ASSERT_LE(block.sliderValue[i], 255) << round;
        }
        for (int i = 0; i < 4; ++i) ASSERT_LT(strnlen(block.formula[i], 1024), 1024u) << round;
    }
    EXPECT_GT(loaded, 100) << "the cases should reach the formulas, not only the header";
}

// Seeded random blocks travel through a file unchanged.
TEST_F(SettingsFile, RandomBlocksTravelUnchanged) {
    std::mt19937 rng(77);
    const std::string file = path("roundtrip.vxs");
    for (int round = 0; round < 300; ++round) {
        ParamBlock p = makeDefaultParams();
        for (int i = 0; i < 8; ++i) p.sliderValue[i] = static_cast<int32_t>(rng() % 256);
        for (int i = 0; i < 4; ++i) {
            std::string text(rng() % 1024, ' ');
            for (char& ch : text) ch = static_cast<char>(1 + rng() % 255);
            setFormula(p, i, text);
        }
        ASSERT_EQ(saveSettingsFile(file.c_str(), p), 0);
        ParamBlock loaded = sentinelBlock();
        ASSERT_EQ(loadSettingsFile(file.c_str(), &loaded), 0);
        for (int i = 0; i < 8; ++i) ASSERT_EQ(loaded.sliderValue[i], p.sliderValue[i]) << round;
        for (int i = 0; i < 4; ++i) ASSERT_STREQ(loaded.formula[i], p.formula[i]) << round;
    }
}

// A formula field without its NUL is saved as its first 1023 characters, read no further.
TEST_F(SettingsFile, AFormulaFieldWithoutItsEndIsCutAt1023) {
    ParamBlock p = makeDefaultParams();
    std::memset(p.formula[3], 'x', kFormulaCapacity);
    const std::string file = path("unended.vxs");
    ASSERT_EQ(saveSettingsFile(file.c_str(), p), 0);
    ParamBlock loaded = sentinelBlock();
    ASSERT_EQ(loadSettingsFile(file.c_str(), &loaded), 0);
    EXPECT_EQ(std::string(loaded.formula[3]), std::string(1023, 'x'));
}

}  // namespace
