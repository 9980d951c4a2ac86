// The control names, one row for each IDC_ name that resource.h defines (generated from it at
// configure time), and the two of Windows that the dialogs use.
#include "hosts/standin/control_names.h"

#include <windows.h>

#include <cstdlib>
#include <string_view>

#include "resources/h/resource.h"

namespace {

struct ControlName {
    const char* name;
    int id;
    int count;  // controls in the run from id on
};

constexpr ControlName kControlNames[] = {
#include "control_names.inc"
    {"IDOK", IDOK, 1},
    {"IDCANCEL", IDCANCEL, 1},
};

// A decimal number of at most six digits, as the ids are.
bool parseNumber(std::string_view text, int* value) {
    if (text.empty() || text.size() > 6) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

}  // namespace

bool parseControl(const std::string& word, int* id, std::string* error) {
    if (parseNumber(word, id)) {
        const std::string name = controlName(*id);
        if (name == word) return true;
        *error = "control " + word + " is written " + name;
        return false;
    }
    const size_t plus = word.find('+');
    const std::string_view name = std::string_view(word).substr(0, plus);
    int offset = 0;
    if (plus != std::string::npos &&
        !parseNumber(std::string_view(word).substr(plus + 1), &offset)) {
        *error = "not a control: " + word;
        return false;
    }
    for (const ControlName& c : kControlNames) {
        if (name != c.name) continue;
        if (offset >= c.count) {
            *error = word + " is past the last of the " + std::to_string(c.count) +
                     " controls of " + c.name;
            return false;
        }
        *id = c.id + offset;
        return true;
    }
    *error = "no control is named " + std::string(name);
    return false;
}

std::string controlName(int id) {
    for (const ControlName& c : kControlNames) {
        if (id < c.id || id >= c.id + c.count) continue;
        std::string name = c.name;
        // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) of a literal + a temporary.
        if (id != c.id) name.append("+").append(std::to_string(id - c.id));
        return name;
    }
    return std::to_string(id);
}
