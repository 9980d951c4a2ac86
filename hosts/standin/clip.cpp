// Frame sources of the stand-in host.
#include "hosts/standin/clip.h"

#include <cstdio>
#include <cstring>

#include "hosts/standin/image_file.h"

namespace {

// Opens a clip by name and delivers its frames by number as rows of 4-byte pixels. openClip picks
// the kind from the name and settles size and length in a Clip; readClipFrame then clamps the
// index and hands over to the pattern generator, the raw reader or the BMP reader. No file stays
// open between calls, since the Clip holds only a path, so frames can be read in any order and a
// file that vanishes later shows up as a failed read. clipFrameCallback serves the same frames
// through a host pixel map.
constexpr int kMaxSequence = 100000;

bool exists(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

// Raw frames lie back to back without a header, so frame 3 of a 64x48 clip starts at byte 3 *
// 12288 = 36864. The offset is computed in 64 bits to reach past 2 GiB. Rows are read singly
// because rowBytes may exceed the packed row; a short read ends the loop with the earlier rows
// already written.
bool readRawFrame(const Clip& clip, int index, uint8_t* pixels, int32_t rowBytes) {
    std::FILE* f = std::fopen(clip.path.c_str(), "rb");
    if (f == nullptr) return false;
    const long long frameBytes = 4LL * clip.width * clip.height;
    bool ok = fseeko64(f, frameBytes * index, SEEK_SET) == 0;
    const size_t rowSize = static_cast<size_t>(clip.width) * 4;
    for (int y = 0; ok && y < clip.height; ++y) {
        ok = std::fread(pixels + static_cast<ptrdiff_t>(y) * rowBytes, 1, rowSize, f) == rowSize;
    }
    std::fclose(f);
    return ok;
}

bool readSequenceFrame(const Clip& clip, int index, uint8_t* pixels, int32_t rowBytes) {
    Picture picture;
    std::string error;
    // openClip takes the size from picture 0 alone, so a later picture of another size is caught
    // here, before its rows are copied.
    if (!readBmp(sequenceName(clip.path, index), &picture, &error) || picture.width != clip.width ||
        picture.height != clip.height) {
        return false;
    }
    const size_t rowSize = static_cast<size_t>(clip.width) * 4;
    for (int y = 0; y < clip.height; ++y) {
        std::memcpy(pixels + static_cast<ptrdiff_t>(y) * rowBytes,
                    picture.pixels.data() + rowSize * y, rowSize);
    }
    return true;
}

}  // namespace

void drawPattern(int width, int height, int index, uint8_t* pixels, int32_t rowBytes) {
    for (int y = 0; y < height; ++y) {
        uint8_t* p = pixels + static_cast<ptrdiff_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x, p += 4) {
            // The casts keep the low byte, so the ramps wrap: p[0] climbs by 4 per pixel and
            // starts over every 64 columns.
            p[0] = static_cast<uint8_t>(x * 4 + index * 8);
            p[1] = static_cast<uint8_t>(y * 4 + index * 4);
            p[2] = static_cast<uint8_t>((x + y) * 2 + index * 16);
            p[3] = static_cast<uint8_t>(x * y + index);
        }
    }
}

bool openClip(const std::string& name, int width, int height, int frames, Clip* clip,
              std::string* error) {
    *clip = Clip{};
    clip->width = width;
    clip->height = height;
    if (name == "pattern") {
        clip->kind = Clip::Kind::Pattern;
        clip->frames = frames > 0 ? frames : 1;
        return true;
    }
    clip->path = name;
    if (isRawPath(name)) {
        clip->kind = Clip::Kind::Raw;
        std::FILE* f = std::fopen(name.c_str(), "rb");
        if (f == nullptr) {
            *error = "cannot open " + name;
            return false;
        }
        fseeko64(f, 0, SEEK_END);
        const long long size = ftello64(f);
        std::fclose(f);
        const long long frameBytes = 4LL * width * height;
        // Catches an empty file and a failed ftello64 (-1). The size passed in must be positive,
        // or the remainder divides by zero. At 64x48, 36864 bytes make 3 frames.
        if (size <= 0 || size % frameBytes != 0) {
            *error = name + " is not a whole number of " + std::to_string(width) + "x" +
                     std::to_string(height) + " frames";
            return false;
        }
        clip->frames = static_cast<int>(size / frameBytes);
        return true;
    }
    if (isSequencePattern(name)) {
        clip->kind = Clip::Kind::Sequence;
        Picture first;
        if (!readBmp(sequenceName(name, 0), &first, error)) return false;
        clip->width = first.width;
        clip->height = first.height;
        int count = 1;
        // Picture 0 was read above, so counting starts at 1. The others are only probed for
        // existence, and the first gap ends the clip.
        while (count < kMaxSequence && exists(sequenceName(name, count))) {
            ++count;
        }
        clip->frames = count;
        return true;
    }
    *error = "unknown clip " + name + " (pattern, FILE.bgra or a sequence such as in%03d.bmp)";
    return false;
}

bool readClipFrame(const Clip& clip, int index, uint8_t* pixels, int32_t rowBytes) {
    if (index < 0) index = 0;
    if (index >= clip.frames) index = clip.frames - 1;
    switch (clip.kind) {
        case Clip::Kind::Pattern:
            drawPattern(clip.width, clip.height, index, pixels, rowBytes);
            return true;
        case Clip::Kind::Raw:
            return readRawFrame(clip, index, pixels, rowBytes);
        case Clip::Kind::Sequence:
            return readSequenceFrame(clip, index, pixels, rowBytes);
    }
    return false;
}

extern "C" int32_t TINCTOR_CDECL clipFrameCallback(int32_t frame, HostHandle, HostPixMap* map,
                                                   int32_t privateData) {
    // Undoes the narrowing in makeRecord, so the Clip must still be alive and its address must fit
    // in 32 bits.
    const auto* clip = reinterpret_cast<const Clip*>(static_cast<intptr_t>(privateData));
    if (clip == nullptr || map == nullptr || map->pixels == nullptr || map->rowBytes < 0 ||
        map->bounds.right - map->bounds.left != clip->width ||
        map->bounds.bottom - map->bounds.top != clip->height) {
        return 1;
    }
    return readClipFrame(*clip, frame, map->pixels, map->rowBytes) ? 0 : 1;
}
