// The editor (dialog 101) and the slider dialog of a custom filter (102): what initialisation,
// each command, the timer tick and a repaint do, written against the dialog port.
#pragma once

#include <cstddef>

#include "base/filter_state.h"
#include "ui/dialog_port.h"

constexpr int kTimerMilliseconds = 250;
constexpr int kPreviewWidth = 160;
constexpr int kPreviewHeight = 120;

// The message handlers of the dialog procedure.
void initEditorDialog(DialogPort& port, const DialogBinding& b);
void onEditorCommand(DialogPort& port, const DialogBinding& b, int id, int notification);
void onEditorTimer(DialogPort& port, const DialogBinding& b);
void onEditorPaint(DialogPort& port, const DialogBinding& b);
void onEditorDestroy(DialogPort& port);

// The steps they are made of, also used by Load and Save.
void setFormulaTexts(DialogPort& port, const ParamBlock* params);
void getFormulaTexts(DialogPort& port, ParamBlock* params);
void setSliderControls(DialogPort& port, const ParamBlock* params);
void getSliderValues(DialogPort& port, ParamBlock* params);
void showFormulaFields(DialogPort& port, const ParamBlock* params);
void layoutPreview(DialogPort& port);
void updateErrorButtons(DialogPort& port, const DialogBinding& b);
void drawPreview(DialogPort& port, const DialogBinding& b);
void suspendAnimation(FilterState* state);
void resumeAnimation(FilterState* state);

// The caption: `format` with its "%s" replaced by the title, which is cut so that the caption
// fits in capacity bytes with its NUL. The title field may lack a NUL.
void formatCaption(char* out, size_t capacity, const char* format, const char (&title)[256]);
