// End to end through `tinctor render` with clips made by ffmpeg and read back by ffprobe: what a
// video tool keeps (sound, timestamps, rotation, metadata, colour) and the codec of each output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "media_fixture.h"

namespace {

// Packets of one stream: how many and where the last one ends.
struct StreamPackets {
    // Stays 0 for a type that operator[] adds to the map because the file has no such stream.
    int count = 0;
    // In seconds: the latest time at which a packet of the stream stops, not the sum of the
    // durations.
    double end = 0;
};

// From lines of codec_type,pts_time,duration_time. A packet without a duration (MP4 leaves
// some out) lasts as long as the shortest step between packets of its stream.
std::map<std::string, StreamPackets> packetsByType(const std::vector<std::string>& lines) {
    // Pairs of start and duration, gathered under the codec type. Streams of the same type in one
    // file would fall together.
    std::map<std::string, std::vector<std::pair<double, double>>> times;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string type, pts, duration;
        std::getline(in, type, ',');
        std::getline(in, pts, ',');
        std::getline(in, duration, ',');
        // A field that is missing or is no number becomes 0 through atof, and a duration of 0 is
        // what marks it as unknown further down.
        times[type].emplace_back(std::atof(pts.c_str()), std::atof(duration.c_str()));
    }
    std::map<std::string, StreamPackets> streams;
    for (auto& [type, packets] : times) {
        // Packets are listed in the order they are stored, which for video with B-frames is not
        // the order of their times. The steps below need neighbours in time.
        std::sort(packets.begin(), packets.end());
        // Stays this large when there is a single packet or all share one time. If such a packet
        // also lacks a duration, its end lands far outside any clip and the comparison fails
        // visibly.
        double step = 1e9;
        for (size_t i = 1; i < packets.size(); ++i) {
            // Packets with equal times are skipped, since a step of 0 would make the last packet
            // end where it starts.
            if (packets[i].first > packets[i - 1].first) {
                step = std::min(step, packets[i].first - packets[i - 1].first);
            }
        }
        StreamPackets& s = streams[type];
        s.count = static_cast<int>(packets.size());
        for (const auto& [pts, duration] : packets) {
            // Packets at 0, 0.04 and 0.08 without durations have a step of 0.04, so the stream
            // ends at 0.12. The maximum is taken over all packets because the last to start need
            // not be the last to end.
            s.end = std::max(s.end, pts + (duration > 0 ? duration : step));
        }
    }
    return streams;
}

// One way of sound from an input container to an output container. The two file names choose the
// containers by their extensions.
struct AudioCase {
    const char* input;
    const char* audioCodec;  // of the input
    const char* output;
    const char* expected;  // audio codec of the output
    bool copied;           // packet for packet
};
// The copied rows have the same codec on both sides. In the others the sound has to be encoded
// again, so the packets may be cut differently.
constexpr AudioCase kAudio[] = {
    {"in.mp4", "aac", "out.mp4", "aac", true},
    {"in.mkv", "aac", "out.mkv", "aac", true},
    {"in.mov", "pcm_s16le", "out.mp4", "aac", false},
    {"in.mp4", "aac", "out.webm", "opus", false},
    // Listed by these muxers, refused when their header is written.
    {"in.mkv", "libopus", "out.mov", "aac", false},
    {"in.mkv", "flac", "out.mp4", "aac", false},
};

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of
// AudioCase. Failures then show the case in words instead of raw bytes.
void PrintTo(const AudioCase& c, std::ostream* out) {
    *out << c.audioCodec << " in " << c.input << " to " << c.output;
}

// Joins the ffmpeg and ffprobe helpers with the parameter, so that one test body serves every row
// of kAudio.
class AudioTest : public MediaTest, public ::testing::WithParamInterface<AudioCase> {};

// Makes a clip of two seconds with a tone, renders it with a formula on the picture, and compares
// packet counts and end times of both files. A second render checks that --no-audio leaves no
// sound stream.
TEST_P(AudioTest, SoundIsKeptInStep) {
    const AudioCase& c = GetParam();
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=2", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-pix_fmt",
            "yuv420p", "-c:a", c.audioCodec, c.input});
    render({c.input, "-o", c.output, "-e", "255 - c"});

    const std::vector<std::string> entries = {"-show_entries",
                                              "packet=codec_type,pts_time,duration_time"};
    // Not const, because operator[] is used on the maps below and adds an empty entry for a type
    // that is missing.
    auto in = packetsByType(probe(c.input, entries));
    auto out = packetsByType(probe(c.output, entries));
    EXPECT_EQ(firstLine(c.output, {"-select_streams", "a", "-show_entries", "stream=codec_name"}),
              c.expected);
    // An output without sound would show up here as an empty entry, so the test stops before its
    // end time is compared.
    ASSERT_GT(out["audio"].count, 0);
    EXPECT_EQ(out["video"].count, in["video"].count);
    if (c.copied) {
        // Codecs cut sound into frames of different lengths, so equal counts can be asked only
        // where packets were copied.
        EXPECT_EQ(out["audio"].count, in["audio"].count);
    }
    // Sound and pictures end where they did, within a packet of sound.
    EXPECT_NEAR(out["audio"].end, in["audio"].end, 0.03);
    // A picture lasts 0.04 s at 25 frames a second, so one picture too few or too many goes beyond
    // this limit.
    EXPECT_NEAR(out["video"].end, in["video"].end, 0.01);

    render({c.input, "-o", std::string("silent-") + c.output, "--no-audio"});
    // probe drops empty lines, so an empty list means that ffprobe found no audio stream at all.
    EXPECT_TRUE(probe(std::string("silent-") + c.output,
                      {"-select_streams", "a", "-show_entries", "stream=codec_name"})
                    .empty());
}

// Test names must be unique and hold nothing but letters, digits and underscores. The first row
// becomes aac_in_mp4_out_mp4; two rows equal in codec, input and output would clash.
INSTANTIATE_TEST_SUITE_P(Containers, AudioTest, ::testing::ValuesIn(kAudio), [](const auto& param) {
    std::string name =
        std::string(param.param.audioCodec) + "_" + param.param.input + "_" + param.param.output;
    for (char& ch : name) {
        // isalnum is undefined for negative values, which a plain char can have, hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
});

TEST_F(MediaTest, StreamThatCannotBeKeptIsNamed) {
    // Sound and a timecode (a data stream), as a camera writes them.
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=32x24:rate=10:duration=1", "-f", "lavfi", "-i",
            "sine=duration=1", "-c:v", "libx264", "-c:a", "aac", "-timecode", "01:00:00:00",
            "in.mov"});
    // Out.y4m stands here twice because it loses two streams, and each loss needs a note of its
    // own.
    const struct {
        const char* output;
        const char* note;
    } cases[] = {
        {"out.gif", "stream 1 (audio, aac) is left out: 'out.gif' holds no sound"},
        {"out.y4m", "stream 1 (audio, aac) is left out: 'out.y4m' holds no sound"},
        {"out.y4m", "stream 2 (data) is left out: 'out.y4m' cannot hold it"},
        {"out.mp4", "stream 2 (data) is left out: 'out.mp4' cannot hold it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // Goes through run because the render helper adds -q and keeps the error output to itself.
        const CliRun rendered = run({"render", "in.mov", "-o", c.output});
        // Leaving a stream out is reported but is no failure.
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        EXPECT_NE(rendered.err.find(c.note), std::string::npos) << rendered.err;
    }
}

// Text subtitles that a container cannot hold as they are become its own text format, at the
// same times.
TEST_F(MediaTest, TextSubtitlesAreConverted) {
    // The cues start and end at uneven places, with a gap between them, so shifted or stretched
    // times show when the text is compared.
    const std::string srt =
        "1\n00:00:00,200 --> 00:00:00,800\nHello\n\n2\n00:00:01,000 --> 00:00:01,500\nWorld\n";
    writeFile("in.srt", std::vector<uint8_t>(srt.begin(), srt.end()));
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=32x24:rate=10:duration=2", "-i", "in.srt", "-c:v",
            "libx264", "-c:s", "srt", "in.mkv"});
    for (const auto& [output, codec] : {std::pair{"out.mp4", "mov_text"}, {"out.webm", "webvtt"}}) {
        SCOPED_TRACE(output);
        render({"in.mkv", "-o", output});
        EXPECT_EQ(firstLine(output, {"-select_streams", "s", "-show_entries", "stream=codec_name"}),
                  codec);
        // Turning the subtitles back into SRT gives both containers one form to compare, whatever
        // their own text format looks like.
        ffmpeg({"-i", output, "-map", "0:s", "back.srt"});
        const std::vector<uint8_t> back = readFile("back.srt");
        // The SRT writer ends every cue with a blank line, the last one too, while the text above
        // ends right after "World".
        EXPECT_EQ(std::string(back.begin(), back.end()), srt + "\n");
    }
}

// The times of the source, as ffprobe prints them, are the measure for four containers. The second
// half renders clips whose frame counts look too low and expects no complaint.
TEST_F(MediaTest, VariableFrameRateKeepsEveryTimestamp) {
    // Ten frames, a gap of two seconds, ten more.
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=32x24:rate=10:duration=2", "-vf",
            "setpts='PTS+if(gte(N,10),20/(10*TB),0)'", "-fps_mode", "passthrough", "-c:v", "ffv1",
            "vfr.mkv"});
    const std::vector<std::string> times = frameTimes("vfr.mkv");
    ASSERT_EQ(times.size(), 20u);
    // Frame 10 would be at 1.0 s at ten frames a second; the filter adds 20 / 10 = 2 s. Checking
    // it here shows that the input really has its gap before any output is judged.
    ASSERT_EQ(times[10], "3.000000");
    for (const char* output : {"out.mkv", "out.mp4", "out.mov", "out.webm"}) {
        SCOPED_TRACE(output);
        render({"vfr.mkv", "-o", output});
        // Compared as text with six decimals, so an output clock too coarse for a time would fail
        // as well as a lost or repeated frame.
        EXPECT_EQ(frameTimes(output), times);
    }
    // Fewer frames than its duration at its rate, or than the count of an MP4 whose edit list
    // hides the frames before a cut made without re-encoding, yet whole: no warning of a clip cut
    // short.
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=32x24:rate=10:duration=3", "-c:v", "libx264", "-g",
            "30", "whole.mp4"});
    // Copied packets must begin at a keyframe, and -g 30 lets those lie 3 s apart. The cut
    // therefore stores frames from before 1.5 s that are not to be shown.
    ffmpeg({"-ss", "1.5", "-i", "whole.mp4", "-c", "copy", "cut.mp4"});
    for (const char* input : {"vfr.mkv", "cut.mp4"}) {
        SCOPED_TRACE(input);
        // Both the status under --strict and the text are checked, so a warning that left the
        // status at 0 would still be caught.
        const CliRun strict = run({"render", input, "-o", "strict.mkv", "--strict"});
        EXPECT_EQ(strict.status, 0) << strict.err;
        EXPECT_EQ(strict.err.find("warning"), std::string::npos) << strict.err;
    }
}

// Builds a clip like one from a phone in two steps: a plain encode with its pixel shape, then a
// copy that adds rotation, title, language and chapters. Each property is read back from MP4 and
// MOV.
TEST_F(MediaTest, RotationMetadataChaptersAndPixelShapeAreKept) {
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=32x24:rate=10:duration=1", "-vf", "setsar=4/3",
            "-c:v", "libx264", "plain.mp4"});
    const std::string chapters =
        ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=400\ntitle=Pier\n"
        "[CHAPTER]\nTIMEBASE=1/1000\nSTART=400\nEND=1000\ntitle=Boats\n";
    writeFile("chapters.txt", std::vector<uint8_t>(chapters.begin(), chapters.end()));
    // The chapters come from the second input, the text file, and -c copy leaves the encoded
    // pictures as they are.
    ffmpeg({"-i", "plain.mp4", "-i", "chapters.txt", "-map", "0", "-map_chapters", "1", "-c",
            "copy", "-metadata:s:v:0", "rotate=90", "-metadata", "title=Harbour at dawn",
            "-metadata:s:v:0", "language=fra", "phone.mp4"});
    // The chapter file counts in thousandths, so START=400 is 0.400000 s here.
    const std::vector<std::string> chapterTimes = {"0.000000,0.400000,Pier",
                                                   "0.400000,1.000000,Boats"};
    const std::vector<std::string> chapterEntries = {
        "-show_entries", "chapter=start_time,end_time:chapter_tags=title"};
    // If ffmpeg had not stored the chapters, their absence from the outputs would say nothing
    // about the renderer.
    ASSERT_EQ(probe("phone.mp4", chapterEntries), chapterTimes);
    for (const char* output : {"out.mp4", "out.mov"}) {
        SCOPED_TRACE(output);
        render({"phone.mp4", "-o", output});
        EXPECT_EQ(firstLine(output,
                            {"-select_streams", "v", "-show_entries", "stream_side_data=rotation"}),
                  "90");
        EXPECT_EQ(firstLine(output, {"-show_entries", "format_tags=title"}), "Harbour at dawn");
        EXPECT_EQ(firstLine(output, {"-select_streams", "v", "-show_entries",
                                     "stream=sample_aspect_ratio"}),
                  "4:3");
        EXPECT_EQ(probe(output, chapterEntries), chapterTimes);
        EXPECT_EQ(
            firstLine(output, {"-select_streams", "v", "-show_entries", "stream_tags=language"}),
            "fra");
    }
    // Rotation that is carried over needs no remark in the error output.
    EXPECT_EQ(run({"render", "phone.mp4", "-o", "again.mp4"}).err.find("rotated"),
              std::string::npos);
}

// A lossless output of a 4:4:4, RGB or 4:2:0 source is exactly what an accurate conversion
// gives.
TEST_F(MediaTest, SourceThroughMkvIsTheAccurateConversion) {
    for (const char* format : {"yuv444p", "gbrp", "yuv420p"}) {
        SCOPED_TRACE(format);
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=0.2", "-pix_fmt", format,
                "-c:v", "ffv1", "source.mkv"});
        // Goes through the lossless file first and converts to raw pixels in a second render, so
        // the bytes compared have passed through both the encoder and the decoder.
        render({"source.mkv", "-o", "out.mkv"});
        render({"out.mkv", "-o", "out.bgra"});
        ffmpeg({"-i", "source.mkv", "-sws_flags", "bicubic+accurate_rnd+full_chroma_int", "-f",
                "rawvideo", "-pix_fmt", "bgra", "reference.bgra"});
        const std::vector<uint8_t> reference = readFile("reference.bgra");
        // 0.2 s at 25 frames a second are 5 frames. The size is checked first because two empty
        // files would also compare equal.
        ASSERT_EQ(reference.size(), 5u * 64 * 48 * 4);
        EXPECT_EQ(readFile("out.bgra"), reference);
    }
}

// Flat patches of black, white, red, green, blue and grey, 16 x 16 each.
std::vector<uint8_t> colourPatches() {
    // Red, green and blue, at its ends and in between.
    constexpr uint8_t kPatches[7][3] = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},  {0, 255, 0},
                                        {0, 0, 255}, {128, 128, 128}, {40, 90, 200}};
    // Row by row, each row crossing all seven patches, which makes a picture of 7 * 16 = 112 by 16
    // pixels.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 16; ++y) {
        for (const auto& rgb : kPatches) {
            // The table is in the order red, green, blue; the bytes are written as blue, green,
            // red and an opaque alpha.
            for (int x = 0; x < 16; ++x) pixels.insert(pixels.end(), {rgb[2], rgb[1], rgb[0], 255});
        }
    }
    return pixels;
}

// Sends the patches through lossy or converted formats and lets ffmpeg decode the results. A wrong
// matrix or range shifts whole patches by more than the tolerance, which depends on the format.
TEST_F(MediaTest, ColourPatchesComeBackClose) {
    writeFile("patches.bgra", colourPatches());
    // The same patches as full-range YUV, which ProRes cannot mark.
    ffmpeg({"-f", "rawvideo", "-pix_fmt", "bgra", "-s", "112x16", "-i", "patches.bgra", "-vf",
            "scale=out_range=pc", "-c:v", "ffv1", "-pix_fmt", "yuv444p", "-color_range", "pc",
            "full.mkv"});
    struct Output {
        const char* input;
        const char* name;
        int tolerance;
    };
    // Y4M and AVI's MPEG-4 hold no colour tags: a decoder reads them as BT.601.
    for (const auto& [input, output, tolerance] :
         {Output{"patches.bgra", "patches.jpg", 3}, Output{"patches.bgra", "patches.mp4", 6},
          Output{"patches.bgra", "patches.webm", 6}, Output{"patches.bgra", "patches.mov", 2},
          Output{"patches.bgra", "patches.y4m", 3}, Output{"patches.bgra", "patches.avi", 6},
          Output{"full.mkv", "full.mov", 3}}) {
        SCOPED_TRACE(output);
        // The raw input has no header to tell its size, so it is given; full.mkv has the same
        // size.
        render({input, "--size", "112x16", "-o", output});
        // Read back by ffmpeg, which follows the file's own colour tags.
        ffmpeg({"-i", output, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", "back.bgra"});
        const std::vector<uint8_t> back = readFile("back.bgra");
        const std::vector<uint8_t> patches = colourPatches();
        ASSERT_EQ(back.size(), patches.size());
        for (int patch = 0; patch < 7; ++patch) {
            // The middle pixel of a patch, away from edges where compression and shared chroma mix
            // neighbours. For patch 1 it is row 8, column 24: (8 * 112 + 24) * 4 = 3680.
            const size_t centre = (8 * 112 + patch * 16 + 8) * 4;
            // Blue, green and red; alpha is left out of the comparison.
            for (int channel = 0; channel < 3; ++channel) {
                EXPECT_NEAR(back[centre + channel], patches[centre + channel], tolerance)
                    << "patch " << patch << " channel " << channel;
            }
        }
    }
}

// What ffprobe should report for an output when neither codec nor pixel format is asked for on the
// command line.
struct CodecCase {
    const char* output;
    const char* codec;
    const char* pixelFormat;  // empty: not checked
};
constexpr CodecCase kCodecs[] = {
    {"out.mkv", "ffv1", "bgra"},
    {"out.mp4", "h264", "yuv420p"},
    {"out.mov", "prores", "yuva444p12le"},
    {"out.webm", "vp9", ""},
    {"out.gif", "gif", ""},
    {"out.y4m", "rawvideo", "yuv444p"},
    {"out.nut", "ffv1", "bgra"},
    {"out.avi", "mpeg4", ""},
    {"frames%02d.png", "png", "rgba"},
};

TEST_F(MediaTest, EachOutputPlaysBackWithItsCodec) {
    for (const CodecCase& c : kCodecs) {
        SCOPED_TRACE(c.output);
        render({"-o", c.output, "--size", "32x24", "--length", "4"});
        // The pattern is not itself a file. With four frames, number 03 exists whether the
        // numbering starts at 0 or at 1.
        const std::string file =
            std::string(c.output) == "frames%02d.png" ? "frames03.png" : c.output;
        // Takes the form of ffprobe's CSV line, such as "ffv1,bgra", or the codec alone when the
        // pixel format is not checked.
        const std::string expected =
            std::string(c.codec) + (c.pixelFormat[0] != 0 ? std::string(",") + c.pixelFormat : "");
        const std::string fields =
            c.pixelFormat[0] != 0 ? "stream=codec_name,pix_fmt" : "stream=codec_name";
        EXPECT_EQ(firstLine(file, {"-show_entries", fields}), expected);
        // A single picture of the sequence holds one frame, so the count is checked just for
        // outputs that are one file.
        if (file == c.output) {
            EXPECT_EQ(firstLine(file, {"-count_frames", "-show_entries", "stream=nb_read_frames"}),
                      "4");
        }
    }
    // The extension names a format that has no place for pictures, so the command is refused with
    // one line.
    const CliRun sound = run({"render", "-o", "out.mp3"});
    EXPECT_TRUE(isOneLineError(sound));
    EXPECT_NE(sound.err.find("holds only sound"), std::string::npos) << sound.err;
}

// Encoders and muxers of fixed frame rates (MPEG-1/2, Theora, Y4M) or of a 16-bit clock (MPEG-4)
// cannot run on the clock of an MPEG-TS source (1/90000); MPEG-PS and Ogg name no codecs they
// hold, and take the sound re-encoded.
TEST_F(MediaTest, EncodersOfAFixedClockTakeAnyClip) {
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=0.16", "-f", "lavfi", "-i",
            "sine=duration=0.16", "-c:v", "libx264", "-c:a", "aac", "clock.ts"});
    // Makes sure the source really has the fine clock this test is about.
    ASSERT_EQ(firstLine("clock.ts", {"-show_entries", "stream=time_base"}), "1/90000");
    // The empty audio entry fits firstLine, which returns an empty string when ffprobe lists no
    // stream.
    const struct {
        const char* output;
        const char* video;  // codec and frame rate
        const char* audio;
    } cases[] = {
        {"out.mpg", "mpeg1video,25/1", "mp2"}, {"out.ts", "mpeg2video,25/1", "aac"},
        {"out.avi", "mpeg4,25/1", "aac"},      {"out.ogv", "theora,25/1", "vorbis"},
        {"out.y4m", "rawvideo,25/1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // 0.16 s at 25 frames a second make four pictures, enough for a frame rate to be read
        // back.
        render({"clock.ts", "-o", c.output});
        EXPECT_EQ(firstLine(c.output, {"-select_streams", "v", "-show_entries",
                                       "stream=codec_name,r_frame_rate"}),
                  c.video);
        EXPECT_EQ(
            firstLine(c.output, {"-select_streams", "a", "-show_entries", "stream=codec_name"}),
            c.audio);
    }
}

// WebM written with alpha reads back with it; an output that cannot hold alpha says so.
TEST_F(MediaTest, AlphaComesBackFromWebmAndItsLossIsNamed) {
    render({"-o", "ramp.png", "--size", "32x24", "--length", "1"});
    // Both sides are turned into raw pixels by the same program, so the WebM step is what sets
    // them apart.
    render({"ramp.png", "-o", "ramp.bgra"});
    render({"ramp.png", "-o", "ramp.webm"});
    render({"ramp.webm", "-o", "back.bgra"});
    const std::vector<uint8_t> ramp = readFile("ramp.bgra");
    const std::vector<uint8_t> back = readFile("back.bgra");
    ASSERT_EQ(back.size(), ramp.size());
    long difference = 0;
    // Starts at byte 3 and steps by 4 to visit alpha alone. The bytes are widened to int before
    // the subtraction, so negative differences survive until abs.
    for (size_t i = 3; i < ramp.size(); i += 4) difference += std::abs(back[i] - ramp[i]);
    // The mean over 32 * 24 = 768 pixels, in whole numbers: a sum of 3071 still gives 3 and
    // passes, 3072 gives 4 and fails. Small coding losses are allowed, an alpha replaced by a
    // constant is not.
    EXPECT_LT(difference / static_cast<long>(ramp.size() / 4), 4) << "alpha lost on reading";

    const CliRun dropped = run({"render", "ramp.png", "-o", "ramp.mp4"});
    ASSERT_EQ(dropped.status, 0) << dropped.err;
    EXPECT_NE(dropped.err.find("note: 'ramp.mp4' (yuv420p) holds no transparency"),
              std::string::npos)
        << dropped.err;
    // The MOV output uses a pixel format with an alpha plane, so nothing is lost and nothing must
    // be said.
    const CliRun kept = run({"render", "ramp.png", "-o", "ramp.mov"});
    EXPECT_EQ(kept.err.find("transparency"), std::string::npos) << kept.err;
}

// An image sequence has no rate of its own: --rate gives it one, as ffmpeg's -framerate.
TEST_F(MediaTest, ImageSequenceTakesItsRate) {
    render({"-o", "seq%02d.png", "--size", "32x24", "--length", "5"});
    render({"seq%02d.png", "--rate", "10", "-o", "seq.mp4"});
    EXPECT_EQ(firstLine("seq.mp4", {"-show_entries", "stream=r_frame_rate"}), "10/1");
    // Five frames at ten a second last 0.5 s.
    EXPECT_EQ(probe("seq.mp4", {"-show_entries", "format=duration"}),
              std::vector<std::string>{"0.500000"});
    // A clip already has times of its own, so a rate given for it is refused instead of silently
    // ignored.
    const CliRun clip = run({"render", "seq.mp4", "--rate", "25", "-o", "again.mp4"});
    EXPECT_TRUE(isOneLineError(clip));
    EXPECT_NE(clip.err.find("'seq.mp4' keeps its own"), std::string::npos) << clip.err;
}

TEST_F(MediaTest, CodecAndQualityCanBeChosen) {
    render({"-o", "mpeg4.mkv", "--size", "32x24", "--length", "2", "--codec", "mpeg4", "--quality",
            "3"});
    EXPECT_EQ(firstLine("mpeg4.mkv", {"-show_entries", "stream=codec_name"}), "mpeg4");
    render({"-o", "small.mp4", "--size", "32x24", "--length", "2", "--crf", "40"});
    render({"-o", "large.mp4", "--size", "32x24", "--length", "2", "--crf", "0"});
    // A higher factor means coarser coding, so 40 must give the smaller file. Comparing sizes
    // shows that the option reaches the encoder without relying on exact bytes.
    EXPECT_LT(readFile("small.mp4").size(), readFile("large.mp4").size());
    struct Refusal {
        std::vector<std::string> args;
        const char* message;
    };
    // Four different reasons: no such encoder, an encoder for sound, an option the encoder lacks,
    // and a container that cannot hold the codec.
    const Refusal refusals[] = {
        {{"-o", "x.mp4", "--codec", "nosuch"}, "--codec nosuch: this FFmpeg has no encoder"},
        {{"-o", "x.mp4", "--codec", "aac"}, "--codec aac: not a video encoder"},
        {{"-o", "x.mkv", "--crf", "20"}, "--crf: the ffv1 encoder has no constant rate factor"},
        {{"-o", "x.mp4", "--codec", "ffv1"}, "--codec ffv1: 'x.mp4' (mp4) cannot hold ffv1"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.message);
        // The common part comes first, and each row adds its own output and options to it.
        std::vector<std::string> args = {"render", "--length", "1"};
        args.insert(args.end(), refusal.args.begin(), refusal.args.end());
        const CliRun refused = run(args);
        EXPECT_TRUE(isOneLineError(refused));
        EXPECT_NE(refused.err.find(refusal.message), std::string::npos) << refused.err;
    }
}

// FFV1 at sizes its slices cannot cut as they cut large frames: every frame decodes to the
// pixels rendered (level 3 gave zeros for frames two pixels high or wide and refused those one
// pixel wide).
TEST_F(MediaTest, LosslessMkvOfAnySizeDecodesToTheFramesRendered) {
    for (const char* size : {"1x1", "1x2", "2x1", "2x2", "64x1", "1x64", "100x2", "2x100", "3x3",
                             "1920x2", "257x3", "256x256"}) {
        SCOPED_TRACE(size);
        // The formula depends on x, y and t, so pixels that are moved and frames that are repeated
        // or swapped change the bytes.
        const std::vector<std::string> frames = {"--size", size, "--length",
                                                 "2",      "-e", "x * 7 ^ y * 3 ^ t * 50"};
        std::vector<std::string> lossless = {"-o", "out.mkv"};
        std::vector<std::string> raw = {"-o", "out.bgra"};
        // Both renders get the same options after their output name, so they differ in the file
        // format alone.
        lossless.insert(lossless.end(), frames.begin(), frames.end());
        raw.insert(raw.end(), frames.begin(), frames.end());
        render(lossless);
        render(raw);
        ffmpeg({"-i", "out.mkv", "-f", "rawvideo", "-pix_fmt", "bgra", "back.bgra"});
        const std::vector<uint8_t> rendered = readFile("out.bgra");
        // Without this, two empty results would count as equal.
        EXPECT_FALSE(rendered.empty());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the contents of the two
        // vectors.
        EXPECT_TRUE(readFile("back.bgra") == rendered);
    }
}

// HEVC in MP4 as QuickTime reads it, and x265 as quiet as FFmpeg.
TEST_F(MediaTest, HevcIsTaggedForQuickTimeAndQuiet) {
    const CliRun hevc = run({"render", "-o", "hevc.mp4", "--size", "32x24", "--length", "2",
                             "--codec", "libx265", "-q"});
    ASSERT_EQ(hevc.status, 0) << hevc.err;
    // x265 writes its log to the error output by itself, so -q has to reach the encoder library
    // too.
    EXPECT_EQ(hevc.err, "");
    // QuickTime plays HEVC in MP4 under the tag hvc1 but not under hev1.
    EXPECT_EQ(firstLine("hevc.mp4", {"-show_entries", "stream=codec_name,codec_tag_string"}),
              "hevc,hvc1");
}

// In 4:2:0 two columns and two rows share a chroma sample, so H.264 needs even sizes. 33 x 25
// grows to 34 x 26 and the user is told, rather than the pixel format being changed.
TEST_F(MediaTest, OddSizedMp4StaysFourTwoZero) {
    const CliRun odd = run({"render", "-o", "odd.mp4", "--size", "33x25", "--length", "2"});
    ASSERT_EQ(odd.status, 0) << odd.err;
    EXPECT_NE(odd.err.find("34x26"), std::string::npos) << odd.err;
    // ffprobe prints fields in its own order, not in the order asked for, hence the size before
    // the format.
    EXPECT_EQ(firstLine("odd.mp4", {"-show_entries", "stream=pix_fmt,width,height"}),
              "34,26,yuv420p");
}

// Covers pipes in both directions: a container, an MP4 that cannot be finished by seeking back, an
// MP4 that cannot be read, raw frames, a FIFO and a protocol name.
TEST_F(MediaTest, StandardInputAndOutput) {
    makeClip("clip.nut", 32, 24, 5);
    // The second argument of run names the file that is fed to standard input.
    const CliRun piped =
        run({"render", "-", "-o", "-", "--format", "nut", "--total", "5", "-q"}, "clip.nut");
    ASSERT_EQ(piped.status, 0) << piped.err;
    writeFile("piped.nut", std::vector<uint8_t>(piped.out.begin(), piped.out.end()));
    render({"piped.nut", "-o", "piped.bgra"});
    render({"clip.nut", "-o", "clip.bgra"});
    // Compared as decoded pixels, because two files of the same clip may differ in their container
    // bytes.
    EXPECT_EQ(readFile("piped.bgra"), readFile("clip.bgra"));

    // MP4 into a pipe, where its index cannot be written at the start afterwards.
    const CliRun mp4 = run({"render", "clip.nut", "-o", "-", "--format", "mp4", "-q"});
    ASSERT_EQ(mp4.status, 0) << mp4.err;
    writeFile("piped.mp4", std::vector<uint8_t>(mp4.out.begin(), mp4.out.end()));
    // The frames are counted by decoding, so the piped file has to be readable to its end and not
    // just in its header.
    EXPECT_EQ(firstLine("piped.mp4",
                        {"-count_frames", "-show_entries", "stream=codec_name,nb_read_frames"}),
              "h264,5");

    // An MP4 whose index is at its end cannot be read from a pipe; the message says what helps.
    // Noise without loss, larger than what FFmpeg reads ahead to probe (5 MB).
    render({"-o", "indexed.mp4", "--size", "640x480", "--length", "16", "-e", "rnd(0, 255)",
            "--crf", "0"});
    const CliRun late = run({"render", "-", "-o", "late.mkv"}, "indexed.mp4");
    EXPECT_TRUE(isOneLineError(late));
    EXPECT_NE(late.err.find("needs its index at its start: give the file's name, or write it with "
                            "ffmpeg's -movflags +faststart"),
              std::string::npos)
        << late.err;

    // Raw frames both ways.
    const CliRun raw = run({"render", "-", "--input-format", "bgra", "--size", "32x24", "--total",
                            "5", "-o", "-", "--format", "bgra", "-q"},
                           "clip.bgra");
    ASSERT_EQ(raw.status, 0) << raw.err;
    const std::vector<uint8_t> bytes = readFile("clip.bgra");
    // No formula is given, so the frames must pass through unchanged.
    EXPECT_EQ(raw.out, std::string(bytes.begin(), bytes.end()));

    // Raw frames from a FIFO, read as they come.
    ASSERT_EQ(mkfifo(path("fifo.bgra").c_str(), 0600), 0);
    // The reader is started without waiting for it. Opening a FIFO for writing blocks until
    // someone opens it for reading, so the other order would hang.
    const pid_t reader =
        start({"render", "fifo.bgra", "--size", "32x24", "--total", "5", "-o", "fifo.mkv", "-q"});
    {
        // The inner block closes the stream at its end, which is how the reader learns that no
        // more data comes. It has to close before finish waits for the process.
        std::ofstream fifo(path("fifo.bgra"), std::ios::binary);
        fifo.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    const CliRun fromFifo = finish(reader);
    ASSERT_EQ(fromFifo.status, 0) << fromFifo.err;
    render({"fifo.mkv", "-o", "fifo-back.bgra"});
    EXPECT_EQ(readFile("fifo-back.bgra"), bytes);

    // A protocol name is written as it stands, not through a temporary file beside it.
    const CliRun protocol = run({"render", "clip.nut", "-o", "pipe:1.nut", "-q"});
    EXPECT_EQ(protocol.status, 0) << protocol.err;
    // Shows that the clip went to standard output and not to a file of that name.
    EXPECT_GT(protocol.out.size(), 1000u);
}

// A clip of several frames does not fit one still picture, so the user must choose a frame or a
// numbered pattern. The message has to name both ways.
TEST_F(MediaTest, StillFromClipNeedsFrame) {
    makeClip("clip.mkv", 32, 24, 6);
    const CliRun refused = run({"render", "clip.mkv", "-o", "still.png"});
    EXPECT_TRUE(isOneLineError(refused));
    EXPECT_NE(refused.err.find("--frame N"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("%04d"), std::string::npos) << refused.err;
    // The refusal must not leave an empty or partial file behind.
    EXPECT_FALSE(exists("still.png"));
    render({"clip.mkv", "-o", "still.png", "--frame", "5"});
    EXPECT_TRUE(exists("still.png"));
}

// Cuts away from both frame times and keyframes, then checks the count, the shifted times, the
// formula variables and the sound. Bad cuts and the built-in pattern follow.
TEST_F(MediaTest, StartAndDurationCutFrameAccurately) {
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=32x24:rate=10:duration=3", "-f", "lavfi", "-i",
            "sine=duration=3", "-c:v", "libx264", "-g", "10", "-c:a", "aac", "clip.mp4"});
    // t and T count the frames rendered: t * 8 is 0, 8 ... and T is 7 in every pixel.
    render({"clip.mp4", "-o", "cut.mkv", "--start", "1.25", "--duration", "0.7", "-b", "t * 8",
            "-g", "T", "-r", "r"});
    const std::vector<std::string> times = frameTimes("cut.mkv");
    // The range from 1.25 s to 1.95 s holds the frames at 1.3, 1.4 and so on up to 1.9, which are
    // seven.
    ASSERT_EQ(times.size(), 7u);
    EXPECT_EQ(times[0], "0.050000") << "the frame at 1.3s, 0.05s after the start";
    render({"cut.mkv", "-o", "cut.bgra"});
    const std::vector<uint8_t> frames = readFile("cut.bgra");
    ASSERT_EQ(frames.size(), 7u * 32 * 24 * 4);
    for (size_t i = 0; i < 7; ++i) {
        // The first byte of each frame is blue, set to t * 8, and the next is green, set to T. A t
        // that counted from the start of the source would begin at 13 * 8 = 104 and not at 0.
        EXPECT_EQ(frames[i * 32 * 24 * 4], i * 8);
        EXPECT_EQ(frames[i * 32 * 24 * 4 + 1], 7);
    }
    auto sound = packetsByType(
        probe("cut.mkv", {"-show_entries", "packet=codec_type,pts_time,duration_time"}));
    // The limit is about one AAC packet: 1024 samples at 44100 a second last 0.023 s.
    EXPECT_NEAR(sound["audio"].end, 0.7, 0.025);

    // The rows cover a start past the end of a clip and of the pattern, an empty duration and a
    // value that is no number.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } refusals[] = {
        {{"clip.mp4", "--start", "100"}, "has no frame from 100s on"},
        {{"clip.mp4", "--start", "1", "--duration", "0"}, "--duration '0': a duration is more"},
        {{"clip.mp4", "--start", "abc"}, "--start 'abc': expected seconds"},
        {{"--length", "5", "--start", "10"}, "--start 10: the input has 5 frames"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.message);
        std::vector<std::string> args = {"render", "-o", "refused.mkv"};
        args.insert(args.end(), refusal.args.begin(), refusal.args.end());
        const CliRun refused = run(args);
        EXPECT_TRUE(isOneLineError(refused));
        EXPECT_NE(refused.err.find(refusal.message), std::string::npos) << refused.err;
    }

    // The test pattern is cut the same way.
    render({"-o", "pattern.bgra", "--size", "8x8", "--length", "50", "--start", "1", "--duration",
            "0.2", "-b", "t", "-g", "T"});
    const std::vector<uint8_t> pattern = readFile("pattern.bgra");
    ASSERT_EQ(pattern.size(), 5u * 8 * 8 * 4);
    // Blue of the fifth and last frame: t starts at 0 at the cut, so it is 4 there.
    EXPECT_EQ(pattern[4 * 8 * 8 * 4], 4);
    // Green of the first pixel: T is the 5 frames left after the cut, not the 50 of --length.
    EXPECT_EQ(pattern[1], 5);
}

// Runs the program under taskset, which limits the CPUs its child may use, and reads the number of
// jobs from the closing report. Counting the CPUs of the whole machine would give the wrong number
// here.
TEST_F(MediaTest, JobsDefaultToTheCpusThisProcessMayUse) {
    for (const char* cpus : {"0", "0,1"}) {
        SCOPED_TRACE(cpus);
        // Uses runTool because taskset is the command to start, with the program and its arguments
        // behind it. There is no -q, since the report is what is read.
        const CliRun limited = runTool({"taskset", "-c", cpus, tinctor(), "render", "-o",
                                        "out.bgra", "--size", "8x8", "--length", "20"});
        ASSERT_EQ(limited.status, 0) << limited.err;
        // The comma and the bracket around the text keep 1 job from matching inside a larger
        // number, and they check singular and plural too.
        EXPECT_NE(limited.err.find(std::string(cpus) == "0" ? ", 1 job)" : ", 2 jobs)"),
                  std::string::npos)
            << limited.err;
    }
}

}  // namespace
