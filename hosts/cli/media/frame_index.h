// Where each frame of a clip lies on its video stream's clock, read from the container's packets
// without decoding, or, for a stream whose packets do not say when they are shown, counted by
// decoding: what cutting a clip into frame-exact pieces needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/cli/media/ffmpeg_util.h"
#include "hosts/cli/pipeline/frame_source.h"
#include "hosts/common/status.h"

struct FrameIndex {
    // Presentation times of the frames in order, in the video stream's time base; empty when
    // the packets do not say (then only `decodedFrames` is known).
    std::vector<int64_t> pts;
    // Keyframes in decoding order: the lower of each one's presentation and decoding time.
    std::vector<int64_t> keyframes;
    std::vector<int64_t> keyframePts;  // the same keyframes' presentation times
    int64_t decodedFrames = 0;         // frames counted by decoding, when `pts` is empty
    // The clip's frame count as a render of the whole clip gives it to the formulas (T): the
    // stream's own count where the container has one, else its packets.
    int64_t renderCount = 0;
    int videoStream = -1;

    bool timed() const { return !pts.empty(); }
    int64_t frames() const { return timed() ? static_cast<int64_t>(pts.size()) : decodedFrames; }
    // How many frames are shown before `at` (a time on the stream's clock).
    int64_t framesBefore(int64_t at) const;
    // Where decoding starts so that the frame shown at `at` comes out whole: the last keyframe
    // shown at or before it; INT64_MIN for the clip's start.
    int64_t seekPointFor(int64_t at) const;
};

// Reads the clip's video packets (the stream a render picks) once; `format` names the container
// (empty: probed) and `rate` is that of an image sequence. When the packets carry no times the
// frames are counted by decoding if `decode` allows, and *decoded says so.
Status indexFrames(const std::string& path, const std::string& format, FrameRate rate, bool decode,
                   FrameIndex* index, bool* decoded);
