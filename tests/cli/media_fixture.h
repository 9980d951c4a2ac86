// The fixture of the end-to-end tests that make clips with ffmpeg and read them back with
// ffprobe.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"

class MediaTest : public CliTest {
  protected:
    // ffmpeg with these arguments; the test stops when it fails.
    void ffmpeg(std::vector<std::string> args) {
        args.insert(args.begin(), {"ffmpeg", "-v", "error", "-y"});
        const CliRun made = runTool(args);
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // ffprobe's answer as CSV lines without their section names.
    std::vector<std::string> probe(const std::string& file, std::vector<std::string> args) {
        args.insert(args.begin(), {"ffprobe", "-v", "error", "-of", "csv=p=0"});
        args.push_back(file);
        const CliRun probed = runTool(args);
        EXPECT_EQ(probed.status, 0) << probed.err;
        std::vector<std::string> lines;
        std::istringstream in(probed.out);
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && line.back() == ',') line.pop_back();  // empty side data
            if (!line.empty()) lines.push_back(line);
        }
        return lines;
    }

    std::string firstLine(const std::string& file, std::vector<std::string> args) {
        const std::vector<std::string> lines = probe(file, std::move(args));
        return lines.empty() ? "" : lines[0];
    }

    void render(std::vector<std::string> args) {
        args.insert(args.begin(), "render");
        args.push_back("-q");
        const CliRun rendered = run(args);
        ASSERT_EQ(rendered.status, 0) << rendered.err;
    }

    // Frame times of the video stream, as ffprobe prints them.
    std::vector<std::string> frameTimes(const std::string& file) {
        return probe(file, {"-select_streams", "v", "-show_entries", "frame=pts_time"});
    }
};
