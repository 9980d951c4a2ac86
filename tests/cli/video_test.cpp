// What a careful ffmpeg user expects of a render, case by case: colour tags in every container,
// the matrix of untagged clips, no false alarm for a clip of variable frame rate, T of a clip cut
// short, chroma of odd widths, rotation, and the command-line habits of ffmpeg's users.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "media_fixture.h"

namespace {

// Mean and largest difference of two byte strings of the same length.
struct Difference {
    double mean = 0;
    int largest = 0;
};
Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Difference d;
    // Strings of different or zero length give values that real bytes cannot reach (the largest
    // step is 255), so every upper limit on the mean or the step fails instead of passing on
    // nothing.
    if (a.size() != b.size() || a.empty()) return {1e9, 256};
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int step = std::abs(a[i] - b[i]);
        sum += step;
        d.largest = std::max(d.largest, step);
    }
    d.mean = sum / static_cast<double>(a.size());
    return d;
}

// Vertical stripes in red and blue, `width` x 32, three frames of raw BGRA: chroma that moves
// against the luma shows at once.
std::vector<uint8_t> stripes(int width) {
    std::vector<uint8_t> frame;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < width; ++x) {
            // The period is 24 pixels and v swings between 28 and 228. Red is its mirror: at x = 6
            // the sine is 1, so blue is 228 and red 27. Green stays at 128, so the colour changes
            // much more than the brightness.
            const auto v = static_cast<uint8_t>(128 + 100 * std::sin(2 * M_PI * x / 24.0));
            frame.insert(frame.end(), {v, 128, static_cast<uint8_t>(255 - v), 255});
        }
    }
    std::vector<uint8_t> clip;
    for (int i = 0; i < 3; ++i) clip.insert(clip.end(), frame.begin(), frame.end());
    return clip;
}

// The checks in kCases are plain lambdas, not members of the fixture, so the using declarations
// have to make the inherited helpers public for them.
class VideoTest : public MediaTest {
  public:
    // The cases of the table below run these.
    using CliTest::makeStatedClip;
    using CliTest::readFile;
    using CliTest::run;
    using CliTest::writeFile;
    using MediaTest::ffmpeg;
    using MediaTest::firstLine;

    // The first frame of `file` as ffmpeg decodes it, in `pixelFormat`, after `filter`.
    std::vector<uint8_t> decoded(const std::string& file, const char* pixelFormat,
                                 const std::string& filter = "null") {
        // Each call writes the same decoded.raw, so the bytes are returned rather than the file
        // name; a later call does not disturb an earlier result. The default filter "null" passes
        // the picture through unchanged.
        ffmpeg({"-i", file, "-frames:v", "1", "-vf", filter, "-f", "rawvideo", "-pix_fmt",
                pixelFormat, "decoded.raw"});
        return readFile("decoded.raw");
    }

    std::string colourTags(const std::string& file) {
        // ffprobe prints the fields in its own order, not in the order asked for: range, space,
        // transfer, primaries. The expected strings in the table follow that order.
        return firstLine(file, {"-select_streams", "v", "-show_entries",
                                "stream=color_space,color_transfer,color_primaries,color_range"});
    }

    // The Cb plane's rightmost `columns` columns of an 8-bit 4:2:0 picture `width` wide.
    static std::vector<uint8_t> rightChroma(const std::vector<uint8_t>& picture, int width,
                                            int height, int columns) {
        // 4:2:0 chroma rounds up, so widths 641 and 642 both have 321 chroma columns. That lets
        // the odd and the padded picture be compared column for column.
        const int chromaWidth = (width + 1) / 2;
        std::vector<uint8_t> right;
        const size_t plane = static_cast<size_t>(width) * height;
        for (int y = 0; y < (height + 1) / 2; ++y) {
            for (int x = chromaWidth - columns; x < chromaWidth; ++x) {
                // Cb lies directly behind the luma plane. For 641x32 and 60 columns it starts at
                // byte 20512, and x runs from 261 to 320 over 16 rows, 960 bytes in all. at()
                // throws if the picture is shorter than the stated size.
                right.push_back(picture.at(plane + static_cast<size_t>(y) * chromaWidth + x));
            }
        }
        return right;
    }
};

// One row of the table: the name becomes part of the test's name, and check receives the running
// fixture, so its files and commands belong to that test.
struct VideoCase {
    const char* name;
    std::function<void(VideoTest&)> check;
};

const VideoCase kCases[] = {
    {"TagsOfAnHdrClipInEveryContainer",
     [](VideoTest& t) {
         // Three 10-bit frames with all four tags set, stored in lossless FFV1. The values differ
         // from the usual SDR ones, so a tag that is dropped or replaced by a default shows up.
         t.ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=0.3", "-pix_fmt",
                   "yuv420p10le", "-color_primaries", "bt2020", "-color_trc", "smpte2084",
                   "-colorspace", "bt2020nc", "-color_range", "tv", "-c:v", "ffv1", "pq.mkv"});
         const struct {
             const char* output;
             const char* tags;  // range, space, transfer, primaries
         } outputs[] = {
             {"out.mkv", "pc,gbr,smpte2084,bt2020"},  // FFV1 keeps the pictures as RGB
             {"out.mp4", "tv,bt2020nc,smpte2084,bt2020"},
             {"out.mov", "tv,bt2020nc,smpte2084,bt2020"},
             {"out.webm", "tv,bt2020nc,smpte2084,bt2020"},
         };
         for (const auto& o : outputs) {
             SCOPED_TRACE(o.output);
             const CliRun rendered = t.run({"render", "pq.mkv", "-o", o.output});
             ASSERT_EQ(rendered.status, 0) << rendered.err;
             // The loss of depth is only a note: the render still ends with status 0.
             EXPECT_NE(rendered.err.find("note: 'pq.mkv' has 10 bits per channel and the filter "
                                         "works on 8"),
                       std::string::npos)
                 << rendered.err;
             EXPECT_EQ(t.colourTags(o.output), o.tags);
         }
     }},
    {"UntaggedClipsKeepTheColoursPlayersShow",
     [](VideoTest& t) {
         // Players take BT.601 below HD sizes and BT.709 from them up.
         const struct {
             const char* size;
             const char* matrix;
         } sizes[] = {{"640x480", "bt601"}, {"1280x720", "bt709"}};
         for (const auto& s : sizes) {
             SCOPED_TRACE(s.size);
             // The source and the render below both use CRF 0, so the difference measured comes
             // from the colour conversion and not from compression.
             t.ffmpeg({"-f", "lavfi", "-i", std::string("smptehdbars=duration=0.1:size=") + s.size,
                       "-c:v", "libx264", "-crf", "0", "-pix_fmt", "yuv420p", "bars.mp4"});
             // Checks the premise: if ffmpeg had tagged the clip, the choice of matrix by size
             // would not be tested.
             ASSERT_EQ(t.colourTags("bars.mp4"), "unknown,unknown,unknown,unknown");
             const CliRun rendered = t.run({"render", "bars.mp4", "-o", "out.mp4", "--crf", "0"});
             ASSERT_EQ(rendered.status, 0) << rendered.err;
             // BT.601 is written under the tag name smpte170m. Only the range and the matrix are
             // filled in; transfer and primaries must stay unknown.
             const std::string tagged = std::string(s.matrix) == "bt709" ? "bt709" : "smpte170m";
             EXPECT_EQ(t.colourTags("out.mp4"), "tv," + tagged + ",unknown,unknown");
             // The untagged source is decoded with the matrix named outright, while out.mp4 gets
             // no hint below and has to carry the right one in its tag.
             const std::vector<uint8_t> shown =
                 t.decoded("bars.mp4", "rgb24", std::string("scale=in_color_matrix=") + s.matrix);
             const Difference d = compare(t.decoded("out.mp4", "rgb24"), shown);
             EXPECT_LT(d.mean, 1.0);
             EXPECT_LE(d.largest, 80) << "the edges of the bars, where chroma is halved";
         }
     }},
    {"VariableFrameRateIsNoDamage",
     [](VideoTest& t) {
         // random(7) gives numbers from 0 to 1, so about three in ten of the 100 frames are
         // dropped. With passthrough the rest keep their timestamps, which leaves gaps of uneven
         // length.
         t.ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=4", "-vf",
                   "select='gt(random(7),0.3)'", "-fps_mode", "passthrough", "-c:v", "libx264",
                   "g.mkv"});
         // --strict turns damage into an error, so status 0 without a warning shows that gaps in
         // time are not taken for lost frames.
         const CliRun strict = t.run({"render", "g.mkv", "-o", "o.mkv", "--strict"});
         EXPECT_EQ(strict.status, 0) << strict.err;
         EXPECT_EQ(strict.err.find("warning"), std::string::npos) << strict.err;
     }},
    {"TOfAClipCutShortIsNamed",
     [](VideoTest& t) {
         // The header announces 100 frames, more than can be read. The formula is a ramp over T:
         // at t = 99 it would reach 99000 / 99 / 4 = 250, an end that the shortened clip never
         // gets to. That is why the warning has to name the T that was used.
         t.makeStatedClip("cut.mp4", 100, 55);
         const CliRun warned =
             t.run({"render", "cut.mp4", "-o", "out.mkv", "-b", "t * 1000 / (T - 1) / 4"});
         ASSERT_EQ(warned.status, 0) << warned.err;
         EXPECT_NE(warned.err.find("; T was 100, the count its header announces, not the "),
                   std::string::npos)
             << warned.err;
         // No formula is given here: under --strict the missing frames alone are enough to fail
         // the render.
         const CliRun strict = t.run({"render", "cut.mp4", "-o", "strict.mkv", "--strict"});
         EXPECT_TRUE(isOneLineError(strict));
         EXPECT_NE(strict.err.find("of the 100 its header announces (--strict)"), std::string::npos)
             << strict.err;
     }},
    {"OddWidthChromaIsSitedAsFfmpegSitesIt",
     [](VideoTest& t) {
         t.writeFile("stripes.bgra", stripes(641));
         // ffmpeg's own conversion of the same frames, without loss.
         t.ffmpeg({"-f", "rawvideo", "-pix_fmt", "bgra", "-s", "641x32", "-i", "stripes.bgra",
                   "-vf", "scale=out_color_matrix=bt709", "-pix_fmt", "yuv420p", "-c:v", "ffv1",
                   "ffmpeg.mkv"});
         // Only the right edge is compared, because an error from stretching the chroma grows from
         // left to right and is largest there.
         const std::vector<uint8_t> reference =
             VideoTest::rightChroma(t.decoded("ffmpeg.mkv", "yuv420p"), 641, 32, 60);
         // .mp4 is padded to an even width, .webm keeps the odd one.
         const struct {
             const char* output;
             int width;
         } outputs[] = {{"out.mp4", 642}, {"out.webm", 641}};
         for (const auto& o : outputs) {
             SCOPED_TRACE(o.output);
             // The width tells the outputs apart: 642 is the .mp4 with CRF 0, 641 the .webm with
             // CRF 4. Both keep compression errors small beside the shift being looked for.
             const CliRun rendered = t.run({"render", "stripes.bgra", "--size", "641x32", "-o",
                                            o.output, "--crf", o.width == 642 ? "0" : "4"});
             ASSERT_EQ(rendered.status, 0) << rendered.err;
             const Difference d =
                 compare(VideoTest::rightChroma(t.decoded(o.output, "yuv420p"), o.width, 32, 60),
                         reference);
             // Chroma stretched over the odd width lies half a chroma sample off here.
             EXPECT_LT(d.mean, 1.5);
         }
     }},
    {"RotationInEveryContainer",
     [](VideoTest& t) {
         t.ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=0.3", "-c:v",
                   "libx264", "plain.mp4"});
         // The stream is copied, so the stored pictures stay 64x48 and only the recorded rotation
         // is new.
         t.ffmpeg({"-i", "plain.mp4", "-c", "copy", "-metadata:s:v:0", "rotate=90", "phone.mp4"});
         // ffmpeg applies the recorded rotation itself when it decodes, so this reference is
         // 48x64.
         const std::vector<uint8_t> upright =
             t.decoded("phone.mp4", "bgra", "scale=flags=bicubic+accurate_rnd+full_chroma_int");
         // By default .mp4 and .mov keep the stored 64x48 and pass the rotation on, while .mkv and
         // .webm get turned pictures and no rotation. The last two rows force the opposite of each
         // default. A shape of two numbers means that no rotation is recorded.
         const struct {
             std::vector<std::string> args;
             const char* shape;  // width, height and the rotation recorded
             const char* note;   // empty: none
         } outputs[] = {
             {{"-o", "out.mp4"}, "64,48,90", ""},
             {{"-o", "out.mov"}, "64,48,90", ""},
             {{"-o", "out.mkv"}, "48,64", "turned upright for 'out.mkv', which cannot record"},
             {{"-o", "out.webm"}, "48,64", "turned upright for 'out.webm', which cannot record"},
             {{"-o", "kept.mkv", "--no-autorotate"}, "64,48", "its pictures play as stored"},
             {{"-o", "turned.mp4", "--autorotate"}, "48,64", "turned upright for 'turned.mp4' "},
         };
         for (const auto& o : outputs) {
             SCOPED_TRACE(o.args[1]);
             std::vector<std::string> args = {"render", "phone.mp4"};
             args.insert(args.end(), o.args.begin(), o.args.end());
             const CliRun rendered = t.run(args);
             ASSERT_EQ(rendered.status, 0) << rendered.err;
             EXPECT_EQ(t.firstLine(o.args[1], {"-select_streams", "v", "-show_entries",
                                               "stream=width,height:stream_side_data=rotation"}),
                       o.shape);
             // Where the rotation is passed on there is nothing to tell the user, so the messages
             // must not mention it at all.
             if (o.note[0] == 0) {
                 EXPECT_EQ(rendered.err.find("rotated"), std::string::npos) << rendered.err;
             } else {
                 EXPECT_NE(rendered.err.find(o.note), std::string::npos) << rendered.err;
             }
         }
         // Upright as ffmpeg turns it (which turns the YUV before converting it).
         const Difference d = compare(t.decoded("out.mkv", "bgra"), upright);
         EXPECT_LT(d.mean, 0.5);
     }},
    {"HabitsOfFfmpegUsers",
     [](VideoTest& t) {
         EXPECT_EQ(t.run({"render", "-y", "-o", "x.png", "-q"}).status, 0);
         for (const char* word : {"-V", "version"}) {
             const CliRun version = t.run({word});
             EXPECT_EQ(version.status, 0) << word;
             // rfind with position 0 matches only at the start, so the output must begin with the
             // program's name and a space.
             EXPECT_EQ(version.out.rfind("tinctor ", 0), 0u) << word << ": " << version.out;
         }
         // The second row misspells the subcommand: both the complaint and the suggestion must
         // give the command with its group, "settings".
         const struct {
             std::vector<std::string> args;
             const char* message;
         } typos[] = {
             {{"render", "--lenght", "5"}, "unknown option '--lenght' (did you mean '--length'?)"},
             {{"settings", "sav", "x.vxs"},
              "unknown command 'settings sav' (did you mean 'settings save'?)"},
         };
         for (const auto& typo : typos) {
             SCOPED_TRACE(typo.message);
             const CliRun refused = t.run(typo.args);
             EXPECT_TRUE(isOneLineError(refused));
             EXPECT_NE(refused.err.find(typo.message), std::string::npos) << refused.err;
         }
     }},
};

// gtest finds this by its argument's type when it prints a parameter; otherwise it would dump the
// raw bytes of the struct.
void PrintTo(const VideoCase& c, std::ostream* out) {
    *out << c.name;
}

class VideoCases : public VideoTest, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(VideoCases, AsAnFfmpegUserExpects) {
    // A failed ASSERT inside check returns from the lambda only, not from this body. Nothing may
    // follow the call that relies on the check having passed.
    GetParam().check(*this);
}

// gtest requires these names to be unique and made of letters, digits and underscores, so a new
// row in kCases needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(Video, VideoCases, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
