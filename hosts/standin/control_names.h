// The names by which scripts give controls: the IDC_ names of resources/h/resource.h, IDOK and
// IDCANCEL. A name that starts a run of controls takes an offset into it: IDC_FORMULA0+2 is the
// third formula field (red). Dialogs of other programs, whose controls have no such names, are
// given by number.
#pragma once

#include <string>

// The id of a control word: a name, a name with an offset, or a number that no name stands
// for (a named control is written by its name). False, with the reason, for any other word.
bool parseControl(const std::string& word, int* id, std::string* error);

// The id as a script writes it: its name (with an offset in a run), or its number.
std::string controlName(int id);
