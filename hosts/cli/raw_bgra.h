// Raw BGRA files: frames of a given size back to back, 4 bytes a pixel, rows from the top.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "hosts/cli/frame_sink.h"
#include "hosts/cli/frame_source.h"
#include "hosts/cli/output_file.h"

class RawBgraReader : public FrameSource {
  public:
    RawBgraReader() = default;
    ~RawBgraReader() override;
    RawBgraReader(const RawBgraReader&) = delete;
    RawBgraReader& operator=(const RawBgraReader&) = delete;

    // The file's length must be a whole number of width x height frames, at least one.
    Status open(const std::string& path, int width, int height, FrameRate rate);

    const SourceInfo& info() const override { return info_; }
    Status read(Frame* frame, bool* end) override;
    bool readAt(int64_t index, uint8_t* pixels) const override;
    bool skip(int64_t count) override {
        next_ += count;
        return true;
    }

  private:
    std::string path_;
    int fd_ = -1;
    SourceInfo info_;
    int64_t next_ = 0;
};

class RawBgraWriter : public FrameSink {
  public:
    Status open(const std::string& path);
    Status write(const Frame& frame) override;
    Status finish() override;
    ~RawBgraWriter() override;

  private:
    std::unique_ptr<OutputFile> output_;
    std::FILE* file_ = nullptr;
};

// Does the file name end in ".bgra" (any letter case)?
bool isRawBgraPath(const std::string& path);
