// The chunks of one render put together: checked against each other and against their source,
// their video packets copied in order with the times they were rendered with, and the source's
// other streams, chapters, metadata and rotation added once, as a render of the whole clip adds
// them.
#pragma once

#include <string>
#include <vector>

#include "hosts/common/status.h"

struct JoinRequest {
    std::string output;
    std::vector<std::string> chunks;  // in any order
    std::string source;               // empty: where the chunks say it is
    std::string format;               // the output's container by name, empty: by its extension
    bool noAudio = false;             // leave out the source's sound and other streams
    bool notes = true;                // say on standard error what cannot be kept
};

struct JoinResult {
    int chunks = 0;
    int64_t frames = 0;
};

Status joinChunks(const JoinRequest& request, JoinResult* result);
