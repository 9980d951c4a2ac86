// The encoder and the colours of an output: each container's own encoder (a table) or the one
// --codec names, with the pixel format it is given, and the matrix, range and tags of its
// pictures by what the container or the encoder's bitstream can record.
#pragma once

#include <string>

#include "hosts/cli/media/ffmpeg_util.h"
#include "hosts/cli/pipeline/frame_source.h"

struct EncoderChoice {
    const AVCodec* codec = nullptr;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    const char* options = "";
    std::string missing;  // what the message calls the encoder that is not there
};

// The encoder of `codec` (--codec), or when it is empty the container's own (by its muxer's
// name, else the one FFmpeg guesses for the file name), with the pixel format it is given.
// choice.codec is null when this FFmpeg has no such video encoder.
EncoderChoice chooseEncoder(const std::string& path, const AVOutputFormat* format,
                            const std::string& codec, int width, int height);

// The matrix, range and tags of the encoded pictures: JPEG's formats are full-range BT.601;
// other YUV keeps a YUV source's matrix (its own, or for an untagged one what players assume,
// which the tags then name) with its other tags, and is BT.709 limited range for other
// sources; where nothing holds the tags, BT.601 limited range, as every decoder then assumes.
struct ColourChoice {
    int swsMatrix = SWS_CS_ITU709;
    bool fullRange = false;
    AVColorSpace matrix = AVCOL_SPC_BT709;
    AVColorRange range = AVCOL_RANGE_MPEG;
    AVColorPrimaries primaries = AVCOL_PRI_BT709;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_BT709;
};

// Does the container or the encoder's bitstream record the picture's matrix?
bool tagsAreKept(const AVOutputFormat* format, AVCodecID codec);
// Can the encoder's bitstream mark full range?
bool fullRangeIsKept(AVCodecID codec);

ColourChoice chooseColour(AVPixelFormat pixelFormat, const SourceInfo& info, bool tagsKept,
                          bool fullRangeKept);

// 4:2:0 or 4:2:2, whose chroma covers two pixels across or down.
bool isChromaHalved(AVPixelFormat format);

// Encoders whose clock is a 16-bit fraction; the source's clock (MPEG-TS's 1/90000) may not fit,
// and they then run on the frame rate's.
bool hasSixteenBitClock(AVCodecID id);

// Does the encoder take the private option `name` (crf, for one)?
bool hasOption(const AVCodec* codec, const char* name);
