// Test scripts of the stand-in host: one step a line, run on a thread of their own while the
// setup call shows its dialogs on the host's thread.
//
//   dialog ["caption"]        wait for a dialog (with that caption) on top; later steps act on it
//   set-text ID "text"        replace the text of a field as typing would (EN_CHANGE follows)
//   click ID                  click a button or check box
//   slider ID VALUE           move a "Slider" to VALUE as a drag would
//   message ["text" "caption"]  wait for a message box, record (and check) it, press OK
//   file-dialog "path"        wait for a file dialog, enter the path, press OK
//   ticks N                   wait until N timer ticks after the last step have been handled
//   expect-text ID "text"     a control's text
//   expect-visible ID 0|1     a control's visibility
//   expect-checked ID 0|1     a check box's state
//   expect-selection ID S E   an edit field's selection runs from S to E
//   expect-focus ID           the focus is on that control
//   expect-absent ID          the dialog has no such control (expect-visible tells hidden ones)
//   focus ID                  move the focus to a control, as a click or Tab would
//   answer yes|no ["text"]    wait for a question box, (check its text and) press Yes or No
//   capture "file.png"        a picture of the dialog (PNG, or BMP for any other name)
//   capture-control ID "file" a picture of the part of the dialog that one control covers
//   expect-result N           wait for the setup call to return and check its result
//
// ID is a control by its name in resources/h/resource.h, with an offset into a run of controls
// (IDC_FORMULA0+2 is the red formula), or IDOK or IDCANCEL; a control of another program's
// dialog, which has no name, by its number. Text is in double quotes with \" \\ \n \r \t
// escapes; '#' starts a comment line.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

struct ScriptStep {
    int line = 0;
    std::string command;
    std::vector<std::string> args;
    int control = 0;  // the id that the first argument names, for the steps on a control
};

struct Script {
    std::vector<ScriptStep> steps;
};

// False, with a reason naming the line, for an unknown command, a wrong number of arguments or
// a word that names no control.
bool parseScript(const std::string& text, Script* script, std::string* error);
bool loadScript(const std::string& path, Script* script, std::string* error);

struct ScriptRun;

// Starts the script on its own thread; it drives the dialogs of the calling thread. Call from
// the thread that will run the dialogs, before it opens them. Every step is written to `log`.
ScriptRun* startScript(const Script& script, std::FILE* log);

// Tells the script that the call that shows the dialogs has returned with `result`.
void reportSetupResult(ScriptRun* run, int result);

// Waits for the script to end, handling this thread's messages meanwhile, and frees the run.
// True when every step passed.
bool finishScript(ScriptRun* run);
