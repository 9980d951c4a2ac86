// What `tinctor edit` hands to its editor plug-in (tinctor-edit.so, the one part of Tinctor that
// needs Qt) and what it gets back: the starting parameters, the clip's frames through a
// callback, and the services of the command (words for compile errors, the render of -o).
// Both sides are built from this header; the version tells a stale plug-in.
#pragma once

#include <cstdint>

#include "params/param_block.h"

constexpr uint32_t kEditorRequestVersion = 1;

extern "C" {

struct EditorFrames {
    int32_t width;
    int32_t height;
    int32_t total;  // frames of the clip, at least 1
    int32_t rateNum, rateDen;
    int32_t pixelAspectNum, pixelAspectDen;  // the shape of one pixel
    void* context;
    // Frame `index` (0..total - 1) into pixels (width x height BGRA, rows from the top); 0 when
    // it cannot be had. Called on the preview's render thread, one call at a time.
    int32_t (*fetch)(void* context, int32_t index, uint8_t* pixels);
};

// The render of -o, called on a thread of its own: progress(done, total) as frames are written
// (total 0 when not known), cancelled() asked now and then. 0 rendered, 1 failed (the reason in
// message), 2 cancelled with the output left as it was.
using EditorProgress = void (*)(void* context, int64_t done, int64_t total);
using EditorCancelled = int32_t (*)(void* context);

struct EditorRequest {
    uint32_t version;
    ParamBlock params;           // the starting parameters; after OK, those the editor ended with
    int32_t firstFrame;          // where the scrubber starts
    const char* inputName;       // the input as the user named it; "" for the test pattern
    const char* windowsModule;   // the Windows module file that Build copies; nullptr: none
    const char* noModuleReason;  // why there is none, when there is none
    const char* output;          // -o FILE, nullptr when not given
    EditorFrames frames;
    void* context;  // of the two services below
    // The compile error of channel 0..3 of params as `tinctor check` words it.
    void (*describeError)(void* context, const ParamBlock* params, int32_t channel, char* text,
                          int32_t capacity);
    int32_t (*render)(void* context, const ParamBlock* params, EditorProgress progress,
                      EditorCancelled cancelled, void* callbackContext, char* message,
                      int32_t capacity);
};

// Results of tinctorRunEditor.
constexpr int32_t kEditorOk = 0;
constexpr int32_t kEditorCancelled = 1;
constexpr int32_t kEditorNoDisplay = 2;  // no window can be opened; the reason in message
constexpr int32_t kEditorFailed = 3;     // the reason in message

using RunEditorFunction = int32_t (*)(EditorRequest* request, char* message, int32_t capacity);
}
