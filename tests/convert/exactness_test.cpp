// The conversions against FFmpeg's scaler with the flags the render gives it: noise and edge
// pictures (black, white, checkerboards) from 1x1 up to 1920x1080, odd sides included, with
// every matrix and range the pipeline passes, every byte compared. TINCTOR_CONVERT_ROUNDS=N
// adds N rounds of random formats, sizes and contents (a long run, not part of CI).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hosts/cli/convert/bgra_to_yuv.h"
#include "hosts/cli/convert/row_kernels.h"
#include "hosts/cli/convert/yuv_to_bgra.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// The reference output depends on these flags, which choose the filter, the rounding and the
// handling of chroma at full horizontal resolution. Both directions share them, and changing one
// here changes the bytes the converters are held to.
constexpr int kFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;

// av_frame_free takes the address of the pointer and nulls it. Here that is the local copy, which
// is enough because unique_ptr gives up its own pointer.
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
struct ScalerFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFree>;

// Patches: runs of noise, black, white and flat values, for the long run.
enum class Fill { Noise, Black, White, Checker, Patches };
// The order matters: fillBytes takes the first three entries by index for its patches, and the
// random rounds index all four. Patches is left out, so the fixed tests do not use it.
constexpr Fill kFills[] = {Fill::Noise, Fill::Black, Fill::White, Fill::Checker};

const char* fillName(Fill fill) {
    switch (fill) {
        case Fill::Noise:
            return "noise";
        case Fill::Black:
            return "black";
        case Fill::White:
            return "white";
        case Fill::Checker:
            return "checkerboard";
        case Fill::Patches:
            return "patches";
    }
    // Reached only by a value outside the enumeration, as every enumerator returns above.
    return "";
}

// The five distinct matrices behind the colour spaces the pipeline hands the scaler.
constexpr int kMatrices[] = {AVCOL_SPC_BT709, AVCOL_SPC_FCC, AVCOL_SPC_SMPTE170M,
                             AVCOL_SPC_SMPTE240M, AVCOL_SPC_BT2020_NCL};

struct Size {
    int width, height;
};
// Odd sides, sides below the filters' reach, and frames where the rows' repeating stretch
// begins and ends.
constexpr Size kSizes[] = {{1, 1}, {2, 2},  {3, 5},   {5, 3},  {4, 7},
                           {7, 8}, {17, 9}, {33, 20}, {64, 2}, {641, 361}};

// The random rounds pick from this table with % 8, so a format added here needs that number
// changed as well, or it is never drawn there.
constexpr AVPixelFormat kDecoded[] = {AV_PIX_FMT_YUV420P,  AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P,
                                      AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV444P,  AV_PIX_FMT_YUVJ444P,
                                      AV_PIX_FMT_NV12,     AV_PIX_FMT_NV21};
// Also indexed with % 8 by the random rounds. It mixes 8-bit and 10-bit samples, and formats with
// and without an alpha plane.
constexpr AVPixelFormat kEncoded[] = {
    AV_PIX_FMT_YUV420P,  AV_PIX_FMT_YUVA420P,    AV_PIX_FMT_YUV422P,     AV_PIX_FMT_YUV444P,
    AV_PIX_FMT_YUVA444P, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUVA444P10LE};

// The YUVJ formats are full range by definition, so the tests ask for full range whenever one of
// them is the source.
bool isJpeg(AVPixelFormat format) {
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
           format == AV_PIX_FMT_YUVJ444P;
}

// Bytes of each row and the rows of plane p.
struct PlaneShape {
    int bytes = 0;
    int rows = 0;
};
// Planes 1 and 2 are taken as chroma; an alpha plane keeps the full size. Negating before and
// after the shift rounds up, so that odd sides keep their last sample: a width of 5 gives -((-5)
// >> 1) = 3.
PlaneShape planeShape(AVPixelFormat format, int width, int height, int p) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    const bool chroma = (p == 1 || p == 2);
    const int w = chroma ? -((-width) >> d->log2_chroma_w) : width;
    const int h = chroma ? -((-height) >> d->log2_chroma_h) : height;
    int step = 1;  // bytes from one sample of the plane to the next
    for (int c = 0; c < d->nb_components; ++c) {
        // The step covers interleaved and 10-bit samples. In NV12 plane 1 holds U and V in turn
        // with a step of 2, so a picture 5 wide has 3 * 2 = 6 bytes in each of its chroma rows.
        if (d->comp[c].plane == p) step = d->comp[c].step;
    }
    return {w * step, h};
}

int planeCount(AVPixelFormat format) {
    return av_pix_fmt_count_planes(format);
}

FramePtr makePicture(AVPixelFormat format, int width, int height) {
    FramePtr f(av_frame_alloc());
    // Format and size have to be set before av_frame_get_buffer, which derives the planes and line
    // sizes from them. A line may come out longer than its samples, so callers step by linesize.
    f->format = format;
    f->width = width;
    f->height = height;
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    return f;
}

// Writes `bytes` bytes of each row and leaves the padding up to the stride alone. The fills work
// on single bytes, which suits the 8-bit planes and BGRA frames they are used for.
void fillBytes(uint8_t* data, int bytes, int rows, ptrdiff_t stride, Fill fill,
               std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 255), run(1, 32), kind(0, 3);
    Fill patch = Fill::Noise;
    int flat = 0, left = 0;
    for (int y = 0; y < rows; ++y) {
        uint8_t* row = data + y * stride;
        for (int x = 0; x < bytes; ++x) {
            // `left` starts at 0, so the first byte draws a patch. The drawing byte belongs to the
            // patch as well, so a run of 1 covers 2 bytes and a patch is 2 to 33 bytes long.
            // Patches carry on across row ends.
            if (fill == Fill::Patches && left-- == 0) {
                const int k = kind(random);
                patch = k == 3 ? Fill::Patches : kFills[k];  // Patches: one flat value
                flat = byte(random);
                left = run(random);
            }
            switch (fill == Fill::Patches ? patch : fill) {
                case Fill::Noise:
                    row[x] = static_cast<uint8_t>(byte(random));
                    break;
                case Fill::Black:
                    row[x] = 0;
                    break;
                case Fill::White:
                    row[x] = 255;
                    break;
                case Fill::Checker:
                    // The board alternates bytes, not pixels. In a BGRA frame the first row is
                    // thus 0, 255, 0, 255 for each pixel and the next row is the inverse, which
                    // drives the channels to opposite extremes.
                    row[x] = ((x + y) & 1) != 0 ? 255 : 0;
                    break;
                case Fill::Patches:
                    row[x] = static_cast<uint8_t>(flat);
                    break;
            }
        }
    }
}

// All planes draw from the caller's generator in turn, so a picture depends on the pictures made
// before it. Reordering the loops of a test changes its contents.
FramePtr decodedPicture(AVPixelFormat format, Size size, Fill fill, std::mt19937& random) {
    FramePtr f = makePicture(format, size.width, size.height);
    for (int p = 0; p < planeCount(format); ++p) {
        const PlaneShape s = planeShape(format, size.width, size.height, p);
        fillBytes(f->data[p], s.bytes, s.rows, f->linesize[p], fill, random);
    }
    return f;
}

std::vector<uint8_t> bgraFrame(Size size, Fill fill, std::mt19937& random) {
    // Rows are packed without padding, so the stride is 4 * width. The fourth byte is filled like
    // the others, which gives the formats with an alpha plane varied input.
    std::vector<uint8_t> bgra(static_cast<size_t>(size.width) * size.height * 4);
    fillBytes(bgra.data(), size.width * 4, size.height, size.width * 4, fill, random);
    return bgra;
}

// Where two pictures first differ, or "" when they are the same.
std::string firstDifference(const uint8_t* ours, ptrdiff_t ourStride, const uint8_t* theirs,
                            ptrdiff_t theirStride, PlaneShape s, int plane) {
    // Only s.bytes of a row are compared, because the padding behind them is not part of the
    // picture. For 10-bit planes the position reported is a byte, so byte 7 belongs to sample 3.
    for (int y = 0; y < s.rows; ++y) {
        for (int x = 0; x < s.bytes; ++x) {
            const int a = ours[y * ourStride + x], b = theirs[y * theirStride + x];
            if (a != b) {
                return "plane " + std::to_string(plane) + " byte " + std::to_string(x) +
                       " of row " + std::to_string(y) + ": " + std::to_string(a) + " instead of " +
                       std::to_string(b);
            }
        }
    }
    return "";
}

// As the render's developer converts a decoded picture.
std::string compareToBgra(const AVFrame* in, int matrix, bool fullRange) {
    const auto format = static_cast<AVPixelFormat>(in->format);
    const int w = in->width, h = in->height;
    ScalerPtr scaler(
        sws_getContext(w, h, format, w, h, AV_PIX_FMT_BGRA, kFlags, nullptr, nullptr, nullptr));
    // Any text returned counts as a failure, since the tests expect "". A refused set-up therefore
    // cannot pass as a match.
    if (!scaler) return "the scaler refused";
    // The source's matrix and range come first, then those of the BGRA side, which is always full
    // range. Brightness 0 and a contrast and saturation of 1 << 16, which is 1.0 in 16.16 fixed
    // point, leave the picture unadjusted.
    sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(matrix), fullRange,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    std::vector<uint8_t> theirs(static_cast<size_t>(w) * h * 4);
    uint8_t* planes[4] = {theirs.data(), nullptr, nullptr, nullptr};
    int strides[4] = {4 * w, 0, 0, 0};
    sws_scale(scaler.get(), in->data, in->linesize, 0, h, planes, strides);

    YuvToBgra converter;
    if (!converter.prepare(format, w, h, sws_getCoefficients(matrix), fullRange)) {
        return "not prepared";
    }
    // The fill makes a byte that the converter never writes show up as a difference, unless the
    // scaler happened to give 0x55 there.
    std::vector<uint8_t> ours(theirs.size(), 0x55);
    converter.convert(in->data, in->linesize, ours.data(), 4 * w);
    return firstDifference(ours.data(), 4 * w, theirs.data(), 4 * w, {4 * w, h}, 0);
}

// As the render's packer converts a frame for the encoder.
std::string compareFromBgra(const std::vector<uint8_t>& bgra, Size size, AVPixelFormat format,
                            int matrix, bool fullRange) {
    const int w = size.width, h = size.height;
    ScalerPtr scaler(
        sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, format, kFlags, nullptr, nullptr, nullptr));
    if (!scaler) return "the scaler refused";
    // The reverse of compareToBgra: the BGRA side is now the source, always full range, and the
    // tested matrix and range describe the destination.
    sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(matrix), fullRange, 0, 1 << 16, 1 << 16);
    FramePtr theirs = makePicture(format, w, h);
    const uint8_t* in[4] = {bgra.data(), nullptr, nullptr, nullptr};
    const int inStrides[4] = {4 * w, 0, 0, 0};
    sws_scale(scaler.get(), in, inStrides, 0, h, theirs->data, theirs->linesize);

    BgraToYuv converter;
    if (!converter.prepare(format, w, h, sws_getCoefficients(matrix), fullRange)) {
        return "not prepared";
    }
    FramePtr ours = makePicture(format, w, h);
    for (int p = 0; p < planeCount(format); ++p) {
        // Fills whole lines, padding included, so that a sample left unwritten in any plane stands
        // out against the scaler's picture.
        std::fill_n(ours->data[p], ours->linesize[p] * planeShape(format, w, h, p).rows, 0x55);
    }
    converter.convert(bgra.data(), 4 * w, ours->data, ours->linesize);
    // Each plane is compared with its own shape, and the first one that differs ends the search.
    for (int p = 0; p < planeCount(format); ++p) {
        const std::string difference =
            firstDifference(ours->data[p], ours->linesize[p], theirs->data[p], theirs->linesize[p],
                            planeShape(format, w, h, p), p);
        if (!difference.empty()) return difference;
    }
    return "";
}

std::string describe(AVPixelFormat format, Size size, const char* content, int matrix,
                     bool fullRange) {
    // Gives for example "yuv420p 17x9 noise bt709 limited", enough to find the failing combination
    // in the nested loops.
    return std::string(av_get_pix_fmt_name(format)) + " " + std::to_string(size.width) + "x" +
           std::to_string(size.height) + " " + content + " " +
           av_color_space_name(static_cast<AVColorSpace>(matrix)) +
           (fullRange ? " full" : " limited");
}

// The scaler's notes (a deprecated format, its two-row path not taken) are not failures.
class QuietScaler : public testing::Environment {
  public:
    void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
};
// The variable exists only for its initializer, which registers the environment before the tests
// run. GoogleTest then owns the object and deletes it.
const testing::Environment* const kQuiet = testing::AddGlobalTestEnvironment(new QuietScaler);

// Every case with the AVX2 forms of the row kernels (where the processor has them) and with the
// plain loops alone.
class ConversionTest : public testing::TestWithParam<bool> {
  protected:
    // The kernel switch outlives a single test, so the old setting is kept and put back in
    // TearDown; otherwise the choice would leak into tests that run later.
    void SetUp() override { previous_ = rows::setWideKernels(GetParam()); }
    void TearDown() override { rows::setWideKernels(previous_); }

  private:
    bool previous_ = false;
};
// Runs each test twice, with names ending in Wide and Plain, so a failure tells which kernels were
// in use.
INSTANTIATE_TEST_SUITE_P(Kernels, ConversionTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& kernels) {
                             return kernels.param ? "Wide" : "Plain";
                         });

TEST_P(ConversionTest, ToBgraMatchesTheScalerAtEverySizeAndContent) {
    // The seed is fixed and the generator is made inside the test, so the Wide and Plain runs
    // convert the same pictures.
    std::mt19937 random(1);
    for (AVPixelFormat format : kDecoded) {
        ASSERT_TRUE(YuvToBgra::handles(format)) << av_get_pix_fmt_name(format);
        for (Size size : kSizes) {
            for (Fill fill : kFills) {
                const FramePtr picture = decodedPicture(format, size, fill, random);
                for (bool full : {false, true}) {
                    // `full` selects range and matrix together, so the two passes cover BT.709
                    // limited and SMPTE 170M full. A YUVJ source stays full range in both and
                    // varies only in the matrix.
                    const bool range = full || isJpeg(format);
                    const int matrix = full ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT709;
                    EXPECT_EQ(compareToBgra(picture.get(), matrix, range), "")
                        << describe(format, size, fillName(fill), matrix, range);
                }
            }
        }
    }
}

// The matrices and ranges are crossed in full here, on three noise pictures made once. Sizes and
// contents are varied by the test before, which keeps the number of large conversions down.
TEST_P(ConversionTest, ToBgraMatchesTheScalerWithEveryMatrixAndRange) {
    std::mt19937 random(2);
    const FramePtr hd = decodedPicture(AV_PIX_FMT_YUV420P, {1920, 1080}, Fill::Noise, random);
    const FramePtr nv12 = decodedPicture(AV_PIX_FMT_NV12, {641, 361}, Fill::Noise, random);
    const FramePtr jpeg = decodedPicture(AV_PIX_FMT_YUVJ422P, {641, 361}, Fill::Noise, random);
    for (int matrix : kMatrices) {
        for (bool full : {false, true}) {
            for (const AVFrame* picture : {hd.get(), nv12.get()}) {
                EXPECT_EQ(compareToBgra(picture, matrix, full), "")
                    << describe(static_cast<AVPixelFormat>(picture->format),
                                {picture->width, picture->height}, "noise", matrix, full);
            }
        }
        // Outside the range loop, because a YUVJ picture is compared in full range only.
        EXPECT_EQ(compareToBgra(jpeg.get(), matrix, true), "")
            << describe(AV_PIX_FMT_YUVJ422P, {641, 361}, "noise", matrix, true);
    }
}

TEST_P(ConversionTest, FromBgraMatchesTheScalerAtEverySizeAndContent) {
    std::mt19937 random(3);
    for (AVPixelFormat format : kEncoded) {
        ASSERT_TRUE(BgraToYuv::handles(format)) << av_get_pix_fmt_name(format);
        for (Size size : kSizes) {
            for (Fill fill : kFills) {
                const std::vector<uint8_t> frame = bgraFrame(size, fill, random);
                // The same frame is converted for both passes. No range correction is needed as
                // above, since the encoder's table holds no YUVJ format.
                for (bool full : {false, true}) {
                    const int matrix = full ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT709;
                    EXPECT_EQ(compareFromBgra(frame, size, format, matrix, full), "")
                        << describe(format, size, fillName(fill), matrix, full);
                }
            }
        }
    }
}

TEST_P(ConversionTest, FromBgraMatchesTheScalerWithEveryMatrixAndRange) {
    std::mt19937 random(4);
    const std::vector<uint8_t> hd = bgraFrame({1920, 1080}, Fill::Noise, random);
    const std::vector<uint8_t> odd = bgraFrame({641, 361}, Fill::Noise, random);
    for (int matrix : kMatrices) {
        for (bool full : {false, true}) {
            // These two lie far apart: 8-bit with halved chroma, and 10-bit with full chroma and
            // alpha. The odd-sized frame below adds chroma planes whose sides are rounded up, 321
            // by 181 for 641 by 361.
            for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVA444P10LE}) {
                EXPECT_EQ(compareFromBgra(hd, {1920, 1080}, format, matrix, full), "")
                    << describe(format, {1920, 1080}, "noise", matrix, full);
            }
            EXPECT_EQ(compareFromBgra(odd, {641, 361}, AV_PIX_FMT_YUVA420P, matrix, full), "")
                << describe(AV_PIX_FMT_YUVA420P, {641, 361}, "noise", matrix, full);
        }
    }
}

// Random formats, sizes up to 400x400 and contents mixing noise with flat and saturated
// stretches, for as many rounds as TINCTOR_CONVERT_ROUNDS asks.
TEST_P(ConversionTest, MatchesTheScalerOnRandomRounds) {
    const char* asked = std::getenv("TINCTOR_CONVERT_ROUNDS");
    // An unset variable, a text without a leading number, zero and negative values all end in the
    // skip below.
    const long rounds = asked != nullptr ? std::strtol(asked, nullptr, 10) : 0;
    if (rounds <= 0) GTEST_SKIP() << "set TINCTOR_CONVERT_ROUNDS for a long run";
    // The count doubles as the seed, so the same N repeats the same rounds while another N draws a
    // different series.
    std::mt19937 random(static_cast<unsigned>(rounds));
    std::uniform_int_distribution<int> side(1, 400), pick(0, 1 << 20);
    for (long round = 0; round < rounds; ++round) {
        const Size size{side(random), side(random)};
        // Half of the rounds use Patches; the others are spread over the four plain fills.
        const Fill fill = pick(random) % 2 == 0 ? Fill::Patches : kFills[pick(random) % 4];
        const int matrix = kMatrices[pick(random) % 5];
        const bool full = pick(random) % 2 == 0;
        const AVPixelFormat in = kDecoded[pick(random) % 8];
        const FramePtr picture = decodedPicture(in, size, fill, random);
        const bool range = full || isJpeg(in);
        // An assertion, so a long run stops at the first mismatch and the message names the case.
        ASSERT_EQ(compareToBgra(picture.get(), matrix, range), "")
            << describe(in, size, fillName(fill), matrix, range);
        const AVPixelFormat out = kEncoded[pick(random) % 8];
        const std::vector<uint8_t> frame = bgraFrame(size, fill, random);
        ASSERT_EQ(compareFromBgra(frame, size, out, matrix, full), "")
            << describe(out, size, fillName(fill), matrix, full);
    }
}

}  // namespace
