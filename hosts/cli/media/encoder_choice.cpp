#include "hosts/cli/media/encoder_choice.h"

#include <algorithm>
#include <string_view>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {

// The encoder each container gets unless --codec says otherwise, with the options that make
// it a good default. Matched by the muxer's name.
struct EncoderRow {
    const char* muxer;
    const char* encoder;
    AVPixelFormat pixelFormat;
    const char* options;  // key=value:key=value for the encoder
};
constexpr EncoderRow kEncoders[] = {
    // FFV1 keeps BGRA as it is: lossless, alpha included; its options follow the frame size
    // (ffv1Options).
    {"matroska", "ffv1", AV_PIX_FMT_BGRA, ""},
    {"nut", "ffv1", AV_PIX_FMT_BGRA, ""},
    {"mp4", "libx264", AV_PIX_FMT_YUV420P, "crf=18:preset=medium"},
    {"ipod", "libx264", AV_PIX_FMT_YUV420P, "crf=18:preset=medium"},
    // ProRes 4444 keeps alpha, and editors and players read it.
    {"mov", "prores_ks", AV_PIX_FMT_YUVA444P10LE, "profile=4444:vendor=apl0"},
    {"webm", "libvpx-vp9", AV_PIX_FMT_YUVA420P, "crf=31:b=0:row-mt=1:deadline=good:cpu-used=4"},
    {"gif", "gif", AV_PIX_FMT_PAL8, ""},
    {"yuv4mpegpipe", "wrapped_avframe", AV_PIX_FMT_YUV444P, ""},
};

// FFV1 for a frame size. Level 3 cuts frames into slices that threads encode and decode, but
// frames under three pixels wide or high come out of it as zeros (or are refused): those get
// level 1, one slice, which decodes right at any size. Sixteen slices keep many cores busy;
// the encoder takes them while a slice holds at most 8 << 24 samples of 9 bits in its 4
// planes, and beyond that (from about 60 Mpixel) chooses more slices itself.
const char* ffv1Options(int width, int height) {
    if (width < 3 || height < 3) return "level=1";
    const int64_t sliceWidth = (width + 3) / 4;
    const int64_t sliceHeight = (height + 3) / 4;
    const bool sixteen =
        width >= 256 && height >= 256 && sliceWidth * sliceHeight * 9 * 4 <= 8 << 24;
    return sixteen ? "level=3:slicecrc=1:slices=16" : "level=3:slicecrc=1";
}

bool swsKnows(int matrix) {
    switch (matrix) {
        case AVCOL_SPC_BT709:
        case AVCOL_SPC_FCC:
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
        case AVCOL_SPC_SMPTE240M:
        case AVCOL_SPC_BT2020_NCL:
            return true;
        default:
            return false;
    }
}

// Where the picture's matrix is written down: in these containers, or in the bitstream of these
// encoders. Anywhere else a decoder reads YUV as BT.601 limited range.
constexpr std::string_view kTaggingMuxers[] = {"matroska", "webm", "mov", "mp4", "ipod",
                                               "ismv",     "3gp",  "3g2", "psp", "f4v"};
constexpr AVCodecID kTaggingEncoders[] = {
    AV_CODEC_ID_H264,   AV_CODEC_ID_HEVC,       AV_CODEC_ID_VP9, AV_CODEC_ID_AV1,
    AV_CODEC_ID_PRORES, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_FFV1};

// Encoders whose pictures are limited range whatever the tags say: their bitstreams cannot mark
// full range, and their decoders read it as limited.
constexpr AVCodecID kLimitedRangeEncoders[] = {AV_CODEC_ID_PRORES, AV_CODEC_ID_MPEG2VIDEO,
                                               AV_CODEC_ID_DNXHD};

}  // namespace

EncoderChoice chooseEncoder(const std::string& path, const AVOutputFormat* format,
                            const std::string& codec, int width, int height) {
    EncoderChoice choice;
    if (!codec.empty()) {
        choice.codec = avcodec_find_encoder_by_name(codec.c_str());
        choice.missing = codec;
        if (choice.codec != nullptr && choice.codec->type != AVMEDIA_TYPE_VIDEO) {
            choice.codec = nullptr;
            choice.missing = codec + " video";
        }
    } else {
        for (const EncoderRow& row : kEncoders) {
            if (std::string_view(format->name) != row.muxer) continue;
            choice.codec = avcodec_find_encoder_by_name(row.encoder);
            choice.pixelFormat = row.pixelFormat;
            choice.options = row.options;
            choice.missing = row.encoder;
            if (std::string_view(row.encoder) == "ffv1") {
                choice.options = ffv1Options(width, height);
            }
            return choice;
        }
        const AVCodecID id =
            av_guess_codec(format, nullptr, path.c_str(), nullptr, AVMEDIA_TYPE_VIDEO);
        choice.codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
        choice.missing = id == AV_CODEC_ID_NONE ? "a video" : avcodec_get_name(id);
    }
    if (choice.codec != nullptr && choice.codec->pix_fmts != nullptr) {
        choice.pixelFormat =
            avcodec_find_best_pix_fmt_of_list(choice.codec->pix_fmts, AV_PIX_FMT_BGRA, 1, nullptr);
    } else if (choice.codec != nullptr) {
        choice.pixelFormat = AV_PIX_FMT_BGRA;
    }
    return choice;
}

bool tagsAreKept(const AVOutputFormat* format, AVCodecID codec) {
    return std::find(std::begin(kTaggingMuxers), std::end(kTaggingMuxers), format->name) !=
               std::end(kTaggingMuxers) ||
           std::find(std::begin(kTaggingEncoders), std::end(kTaggingEncoders), codec) !=
               std::end(kTaggingEncoders);
}

bool fullRangeIsKept(AVCodecID codec) {
    return std::find(std::begin(kLimitedRangeEncoders), std::end(kLimitedRangeEncoders), codec) ==
           std::end(kLimitedRangeEncoders);
}

ColourChoice chooseColour(AVPixelFormat pixelFormat, const SourceInfo& info, bool tagsKept,
                          bool fullRangeKept) {
    ColourChoice c;
    if (!tagsKept && !isJpegFormat(pixelFormat)) {
        c.swsMatrix = SWS_CS_ITU601;
        c.matrix = AVCOL_SPC_SMPTE170M;
        c.primaries = AVCOL_PRI_UNSPECIFIED;
        c.transfer = AVCOL_TRC_UNSPECIFIED;
        return c;
    }
    if (isJpegFormat(pixelFormat)) {
        c.swsMatrix = SWS_CS_ITU601;
        c.fullRange = true;
        c.matrix = AVCOL_SPC_BT470BG;
        c.range = AVCOL_RANGE_JPEG;
        c.primaries = AVCOL_PRI_UNSPECIFIED;
        c.transfer = AVCOL_TRC_UNSPECIFIED;
        return c;
    }
    const ColourTags& tags = info.colour;
    if (info.yuv && swsKnows(tags.matrix)) {
        c.swsMatrix = tags.matrix;
        c.matrix = static_cast<AVColorSpace>(tags.matrix);
        c.range =
            tags.range == AVCOL_RANGE_JPEG && fullRangeKept ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        c.fullRange = c.range == AVCOL_RANGE_JPEG;
        c.primaries = static_cast<AVColorPrimaries>(tags.primaries);
        c.transfer = static_cast<AVColorTransferCharacteristic>(tags.transfer);
    } else if (info.yuv && tags.range == AVCOL_RANGE_JPEG && fullRangeKept) {
        c.range = AVCOL_RANGE_JPEG;
        c.fullRange = true;
    }
    return c;
}

bool isChromaHalved(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d != nullptr && isYuv(format) && (d->log2_chroma_w > 0 || d->log2_chroma_h > 0);
}

bool hasSixteenBitClock(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_MPEG4:
        case AV_CODEC_ID_H263:
        case AV_CODEC_ID_H263P:
        case AV_CODEC_ID_FLV1:
        case AV_CODEC_ID_MSMPEG4V2:
        case AV_CODEC_ID_MSMPEG4V3:
        case AV_CODEC_ID_WMV1:
        case AV_CODEC_ID_WMV2:
            return true;
        default:
            return false;
    }
}

bool hasOption(const AVCodec* codec, const char* name) {
    if (codec->priv_class == nullptr) return false;
    const AVClass* privateClass = codec->priv_class;
    return av_opt_find(&privateClass, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}
