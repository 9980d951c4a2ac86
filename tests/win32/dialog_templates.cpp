// Expected dialog templates, written from the dialogs' descriptions, and a reader of the
// DLGTEMPLATE format that windres writes for DIALOG statements.
#include "tests/win32/dialog_templates.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// Holds three expected dialogs as tables and compares a compiled template with the one its id
// selects. editor(), sliders() and build() list the controls in dialog units and in the order the
// template stores them, while Reader steps through the raw bytes. checkDialogTemplate walks both
// in step and pairs controls by position, not by id, so the order of the push_back calls is part
// of what is expected. Reads past the end give zeros and clear Reader::ok, which is tested once
// per control.
struct Control {
    int id;
    std::string cls;  // "Button", "Static", "ScrollBar", or a class name; compared in any case
    DWORD style;      // WS_CHILD and WS_VISIBLE included where the control is shown
    std::string text;
    int x, y, cx, cy;
};

struct Dialog {
    DWORD style;
    std::string caption;
    int x, y, cx, cy;
    std::vector<Control> controls;
};

constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
constexpr DWORD kDialogStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
constexpr DWORD kFormula =
    kShown | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_BORDER | WS_TABSTOP;
constexpr DWORD kCheck = kShown | BS_AUTOCHECKBOX | WS_TABSTOP;
constexpr DWORD kPush = kShown | BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kDefault = kShown | BS_DEFPUSHBUTTON | WS_TABSTOP;
constexpr DWORD kPlaceholder = kShown | SBS_HORZ;
constexpr DWORD kPreviewPlace = WS_CHILD | SS_BLACKFRAME | WS_DISABLED;  // hidden

std::string sliderName(int i) {
    return "Slider " + std::to_string(i) + ":";
}
std::string mapName(int i) {
    return "Map " + std::to_string(i);
}

Dialog editor() {
    Dialog d{kDialogStyle, "Tinctor Settings", 5, 15, 358, 252, {}};
    auto& c = d.controls;
    const int fieldY[4] = {21, 73, 125, 177}, labelY[4] = {22, 75, 126, 178},
              buttonY[4] = {33, 86, 137, 189};
    const char* letters[4] = {"A", "R", "G", "B"};
    const int labels[4] = {146, 143, 144, 145};
    for (int k = 0; k < 4; ++k) {  // A, R, G, B from the top: fields 204 down to 201
        // Field and button ids go down as k goes up: for R, k is 1, which gives label 143, field
        // 203 and button 208. The label stands right before its field because the "&" letter of a
        // static moves the focus to the next control.
        c.push_back({labels[k], "Static", kShown | SS_RIGHT, std::string("&") + letters[k] + ":", 8,
                     labelY[k], 10, 8});
        c.push_back({204 - k, "gedit", kFormula, "", 18, fieldY[k], 180, 48});
        c.push_back({209 - k, "Button", kShown | BS_OWNERDRAW, letters[k], 1, buttonY[k], 16, 16});
    }
    c.push_back({251, "Button", kCheck, "Single &Expression", 65, 7, 97, 10});
    c.push_back({301, "Button", kPush, "&Load...", 35, 232, 40, 14});
    c.push_back({302, "Button", kPush, "&Save...", 86, 232, 40, 14});
    c.push_back({303, "Button", kPush, "Buil&d...", 134, 232, 40, 14});
    c.push_back({1, "Button", kDefault, "O&K", 244, 232, 40, 14});
    c.push_back({2, "Button", kPush, "Cancel", 294, 232, 40, 14});
    c.push_back({107, "Static", kShown | SS_BLACKRECT, "", 204, 8, 1, 236});
    c.push_back({106, "Static", kPreviewPlace, "", 253, 12, 68, 56});
    c.push_back({409, "ScrollBar", kPlaceholder, "", 253, 68, 69, 10});
    c.push_back({252, "Button", kCheck, "Animate &Preview", 253, 85, 79, 10});
    const int nameY[8] = {115, 127, 143, 155, 171, 183, 199, 211};
    for (int i = 0; i < 8; ++i) {
        // Slider names lack WS_VISIBLE here while the map names below are shown; sliders() has it
        // the other way round. The scroll bar starts one unit above its label, at 114 for the
        // first.
        c.push_back({131 + i, "Static", WS_CHILD | SS_LEFT, sliderName(i), 209, nameY[i], 31, 8});
        c.push_back({1401 + i, "ScrollBar", kPlaceholder, "", 245, nameY[i] - 1, 90, 10});
        c.push_back({123 + i, "Static", kShown | SS_LEFT, "000", 341, nameY[i], 16, 8});
    }
    // Each map name sits midway between two slider rows: (115 + 127) / 2 is 121.
    const int mapY[4] = {121, 149, 177, 205};
    for (int i = 0; i < 4; ++i) {
        c.push_back({139 + i, "Static", kShown | SS_LEFT, mapName(i), 213, mapY[i], 31, 8});
    }
    return d;
}

Dialog sliders() {
    // Wider than 247 units: the preview moves to the right edge and must clear the values.
    Dialog d{kDialogStyle, "Tinctor Settings", 5, 15, 272, 139, {}};
    auto& c = d.controls;
    c.push_back({147, "Static", kShown | SS_LEFT | SS_NOPREFIX, "", 4, 4, 140, 21});
    // Names as typed, "&" too, cut with "..." where they are longer than the label.
    constexpr DWORD kName = SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS;
    const int nameY[8] = {27, 39, 55, 67, 83, 95, 111, 123};
    for (int i = 0; i < 8; ++i) {
        c.push_back({131 + i, "Static", kShown | kName, sliderName(i), 4, nameY[i], 31, 8});
        c.push_back({1401 + i, "ScrollBar", kPlaceholder, "", 40, nameY[i] - 1, 90, 10});
        c.push_back({123 + i, "Static", kShown | SS_LEFT, "000", 135, nameY[i], 16, 8});
    }
    const int mapY[4] = {33, 61, 89, 117};
    for (int i = 0; i < 4; ++i) {
        c.push_back({139 + i, "Static", WS_CHILD | kName, mapName(i), 8, mapY[i], 31, 8});
    }
    c.push_back({106, "Static", kPreviewPlace, "", 159, 26, 69, 56});
    c.push_back({409, "ScrollBar", kPlaceholder, "", 159, 83, 69, 10});
    c.push_back({252, "Button", kCheck, "Animate &Preview", 161, 98, 71, 10});
    c.push_back({1, "Button", kDefault, "O&K", 178, 116, 40, 14});
    c.push_back({2, "Button", kPush, "Cancel", 228, 116, 40, 14});
    return d;
}

Dialog build() {
    Dialog d{kDialogStyle, "Build Custom Filter", 5, 15, 245, 193, {}};
    auto& c = d.controls;
    constexpr DWORD kLabel = kShown | SS_RIGHT | WS_GROUP;
    constexpr DWORD kLine = kShown | WS_BORDER | WS_TABSTOP;
    // An id of -1 is stored as 0xFFFF and becomes -1 again through the int16_t cast in
    // checkDialogTemplate.
    c.push_back({-1, "Static", kLabel, "DLL Module Name (8 chars):", 16, 4, 60, 16});
    c.push_back({-1, "Static", kLabel, "Title:", 7, 25, 69, 8});
    c.push_back({-1, "Static", kLabel, "Author:", 6, 38, 70, 8});
    c.push_back({501, "gedit", kLine | ES_AUTOHSCROLL, "", 78, 9, 150, 12});
    c.push_back({502, "gedit", kLine | ES_AUTOHSCROLL, "", 78, 23, 150, 12});
    c.push_back(
        {503, "gedit", kLine | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, "", 78, 36, 150, 23});
    // Check boxes 510 to 513 and 520 to 527 come before the fields 530 to 533 and 540 to 547 that
    // share their rows. A field starts one unit above its box: for map 0 the box is at 69 and the
    // field at 68.
    for (int i = 0; i < 4; ++i) {
        c.push_back({510 + i, "Button", kCheck, mapName(i) + ":", 127, 69 + 26 * i, 34, 10});
    }
    for (int j = 0; j < 8; ++j) {
        c.push_back({520 + j, "Button", kCheck, sliderName(j), 6, 63 + 13 * j, 42, 10});
    }
    for (int i = 0; i < 4; ++i)
        c.push_back({530 + i, "gedit", kLine, "", 166, 68 + 26 * i, 66, 12});
    for (int j = 0; j < 8; ++j) c.push_back({540 + j, "gedit", kLine, "", 50, 62 + 13 * j, 66, 12});
    c.push_back({-1, "Static", kShown | SS_LEFT | WS_GROUP,
                 "The custom filter's dialog shows about 7 characters of each slider or map name.",
                 6, 168, 138, 24});
    c.push_back({1, "Button", kPush, "O&K", 149, 175, 40, 14});
    c.push_back({2, "Button", kPush, "Cancel", 199, 175, 40, 14});
    return d;
}

// Reads the DLGTEMPLATE format: 16-bit units, strings in UTF-16 or 0xFFFF and an ordinal.
struct Reader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    bool ok = true;

    // Little-endian: the bytes 34 12 give 0x1234. Past the end it returns 0 without moving on, and
    // ok stays false from then on, so a caller can make several reads and test once.
    uint16_t word() {
        if (at + 2 > bytes.size()) {
            ok = false;
            return 0;
        }
        const uint16_t v = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
        at += 2;
        return v;
    }
    uint32_t dword() {
        // The low half is read in a statement of its own, since C++ does not fix which operand of
        // | is evaluated first.
        const uint32_t low = word();
        return low | (static_cast<uint32_t>(word()) << 16);
    }
    int16_t coordinate() { return static_cast<int16_t>(word()); }
    // A string or an ordinal, as text; predefined control classes become their names.
    std::string nameOrOrdinal(bool isClass) {
        // The first unit decides the form: 0 is an empty string, 0xFFFF announces an ordinal, and
        // anything else is the first character of a string.
        uint16_t first = word();
        if (first == 0xFFFF) {
            const uint16_t ordinal = word();
            if (isClass) {
                const char* names[] = {"Button",  "Edit",      "Static",
                                       "ListBox", "ScrollBar", "ComboBox"};
                // Ordinal 0x82, for example, is names[2], "Static"; one outside the six becomes a
                // number, as 0x86 becomes "#134".
                if (ordinal >= 0x80 && ordinal <= 0x85) return names[ordinal - 0x80];
            }
            return "#" + std::to_string(ordinal);
        }
        std::string text;
        // A zero ends the string, and ok ends it when the bytes run out. The cast keeps the low
        // byte, which is enough for the ASCII texts expected here.
        for (; ok && first != 0; first = word()) text += static_cast<char>(first);
        return text;
    }
    // Rounds up to a multiple of four, counted from the start of the template: 13 becomes 16, and
    // 16 stays.
    void alignToDword() { at = (at + 3) & ~size_t{3}; }
};

}  // namespace

// Ids other than 101 and 102 are held against build(). The reads follow the order of the format,
// so one left out or added would shift all that come after it.
void checkDialogTemplate(int templateId, const std::vector<uint8_t>& bytes) {
    const Dialog expected = templateId == 101 ? editor() : templateId == 102 ? sliders() : build();
    const std::string dlg = "dialog " + std::to_string(templateId);
    Reader r{bytes};
    const DWORD style = r.dword();
    r.dword();  // extended style
    const uint16_t count = r.word();
    // Declarators in one statement are initialised from left to right, so these four reads keep
    // the order of the bytes.
    const int x = r.coordinate(), y = r.coordinate(), cx = r.coordinate(), cy = r.coordinate();
    r.nameOrOrdinal(false);  // menu
    r.nameOrOrdinal(false);  // class
    const std::string caption = r.nameOrOrdinal(false);
    EXPECT_EQ(style, expected.style) << dlg << " style";
    EXPECT_EQ(caption, expected.caption) << dlg << " caption";
    EXPECT_TRUE(x == expected.x && y == expected.y && cx == expected.cx && cy == expected.cy)
        << dlg << " position and size";
    // The font size and typeface name are present only with this style; reading them without it
    // would eat into the first control.
    if (style & DS_SETFONT) {
        EXPECT_EQ(r.word(), 8) << dlg << " font size";
        r.nameOrOrdinal(false);
    }
    ASSERT_EQ(count, expected.controls.size()) << dlg << " control count";
    for (const Control& e : expected.controls) {
        // Each control starts on a four-byte boundary; without this step the padding would be read
        // as part of its style.
        r.alignToDword();
        const DWORD cStyle = r.dword();
        r.dword();
        const int cxPos = r.coordinate(), cyPos = r.coordinate(), w = r.coordinate(),
                  h = r.coordinate();
        const int id = static_cast<int16_t>(r.word());
        const std::string cls = r.nameOrOrdinal(true);
        const std::string text = r.nameOrOrdinal(false);
        const uint16_t extra = r.word();
        // Creation data of this many bytes is jumped over to reach the next control.
        r.at += extra;
        const std::string what = dlg + " control " + std::to_string(e.id) + " \"" + e.text + "\"";
        // Tested before the comparisons, because a truncated template yields zeros that would fail
        // them one by one.
        ASSERT_TRUE(r.ok) << what << " is in the template";
        EXPECT_EQ(id, e.id) << what << " id";
        EXPECT_EQ(lstrcmpiA(cls.c_str(), e.cls.c_str()), 0)
            << what << " class " << cls;  // any case
        EXPECT_EQ(cStyle, e.style) << what << " style";
        EXPECT_EQ(text, e.text) << what << " text";
        EXPECT_TRUE(cxPos == e.x && cyPos == e.y && w == e.cx && h == e.cy) << what << " position";
    }
}
