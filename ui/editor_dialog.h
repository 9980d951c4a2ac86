// The editor (dialog 101) and the slider dialog of a custom filter (102): what initialisation,
// each command, the timer tick and a repaint do, written against the dialog port.
#pragma once

#include <cstddef>

#include "ui/dialog_port.h"
#include "ui/editor_session.h"

constexpr int kTimerMilliseconds = 250;
constexpr int kPreviewWidth = 160;
constexpr int kPreviewHeight = 120;

// The message handlers of the dialog procedure, on the session of this dialog run.
void initEditorDialog(DialogPort& port, EditorSession& session);
void onEditorCommand(DialogPort& port, EditorSession& session, int id, int notification);
void onEditorTimer(DialogPort& port, EditorSession& session);
void onEditorPaint(DialogPort& port, EditorSession& session);
void onEditorDestroy(DialogPort& port);

void layoutPreview(DialogPort& port);

// The caption: `format` with its "%s" replaced by the title, which is cut so that the caption
// fits in capacity bytes with its NUL. The title field may lack a NUL.
void formatCaption(char* out, size_t capacity, const char* format, const char (&title)[256]);
