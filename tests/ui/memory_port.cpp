// The in-memory dialog port. Templates are read from the resource script itself, so the tests
// act on the ids, texts, visibility and places that the real dialogs have.
#include "tests/ui/memory_port.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "resources/h/resource.h"
#include "ui/editor_session.h"

namespace {

// Dialog units to pixels for an 8-point dialog font of 6 x 13 base units.
int32_t pixelsX(int units) {
    // Multiplies before dividing, so that only the final fraction is lost: 7 units give 42 / 4 =
    // 10.
    return units * 6 / 4;
}
int32_t pixelsY(int units) {
    // Drops the fraction in the same way: 9 units give 117 / 8 = 14.
    return units * 13 / 8;
}

// The script is searched as text, so the numeric id has to be turned back into the name that the
// script spells out.
const char* templateName(int id) {
    switch (id) {
        case IDD_EDITOR:
            return "IDD_EDITOR";
        case IDD_SLIDERS:
            return "IDD_SLIDERS";
        case IDD_BUILD:
            return "IDD_BUILD";
        default:
            throw std::invalid_argument("no such dialog template");
    }
}

// Splits at commas outside double quotes; quotes are removed from the pieces.
std::vector<std::string> splitFields(const std::string& line) {
    // Starting with one empty piece keeps back() valid, and n commas outside quotes give n + 1
    // pieces, empty ones included.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    // Trims the blanks around each piece: `"Map, 0", 5` becomes `Map, 0` and `5`. The quotes are
    // already gone, so blanks at the ends of a quoted text go too.
    for (std::string& s : out) {
        const size_t first = s.find_first_not_of(' ');
        const size_t last = s.find_last_not_of(' ');
        s = first == std::string::npos ? "" : s.substr(first, last - first + 1);
    }
    return out;
}

}  // namespace

MemoryPort::MemoryPort(int templateId) {
    std::ifstream in(TINCTOR_RESOURCE_SCRIPT);
    if (!in) throw std::runtime_error("cannot read the resource script");
    const std::string header = std::string(templateName(templateId)) + " DIALOG";
    std::map<std::string, std::string> defines;  // the script's own style names
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // rfind with position 0 tests only the start of the line. Definitions are gathered before
        // and inside the template; those after its END are not read.
        if (line.rfind("#define ", 0) == 0) {
            std::istringstream words(line.substr(8));
            std::string name;
            words >> name;
            // The value is the whole rest of the line, since a style may be several words joined
            // by operators.
            std::getline(words, defines[name]);
            continue;
        }
        if (!inside) {
            if (line.rfind(header, 0) != 0) continue;
            const std::vector<std::string> f = splitFields(line.substr(header.size()));
            // The pieces after DIALOG are x, y, width and height. The client area starts at 0, 0,
            // so only the size is used.
            client = {0, 0, pixelsX(std::stoi(f[2])), pixelsY(std::stoi(f[3]))};
            inside = true;
            continue;
        }
        // Reached only inside the wanted template, so the END of an earlier one does not stop the
        // reading.
        if (line.rfind("END", 0) == 0) break;
        const size_t at = line.find("CONTROL ");
        if (at == std::string::npos) continue;
        const std::vector<std::string> f = splitFields(line.substr(at + 8));
        const int id = std::stoi(f[1]);
        if (id < 0) continue;  // labels without an id
        MemoryControl c;
        c.text = f[0];
        c.className = f[2];
        std::string style = f[3];
        for (const auto& [name, value] : defines) {
            // Searches from the start after each replacement, so that every occurrence is
            // expanded. A definition whose value contains its own name would keep this loop
            // running.
            for (size_t place; (place = style.find(name)) != std::string::npos;) {
                style.replace(place, name.size(), value);
            }
        }
        // Tested after the expansion, because a style name defined in the script may be what
        // carries these words.
        c.visible = style.find("NOT WS_VISIBLE") == std::string::npos;
        c.noPrefix = style.find("SS_NOPREFIX") != std::string::npos;
        c.endEllipsis = style.find("SS_ENDELLIPSIS") != std::string::npos;
        const size_t n = f.size();
        // The place is the last four pieces of the line, so it is counted from the end.
        const int x = std::stoi(f[n - 4]), y = std::stoi(f[n - 3]);
        const int w = std::stoi(f[n - 2]), h = std::stoi(f[n - 1]);
        // The far edges are converted from x + w and y + h, not from the size alone, so that
        // controls that touch in the script still touch. With x = 3 and w = 3 the edges are 4 and
        // 9, while 3 units alone would give 4 pixels.
        c.rect = {pixelsX(x), pixelsY(y), pixelsX(x + w), pixelsY(y + h)};
        controls[id] = c;
    }
    if (controls.empty()) throw std::runtime_error("template not found in the resource script");
}

// Returns null for a missing control, which lets most methods below ignore unknown ids. The
// pointer stays valid until that control is erased, since map entries do not move.
MemoryControl* MemoryPort::find(int id) {
    auto it = controls.find(id);
    return it == controls.end() ? nullptr : &it->second;
}

std::string MemoryPort::shownText(int id) const {
    const MemoryControl& c = at(id);
    if (c.noPrefix) return c.text;
    std::string shown;
    for (size_t i = 0; i < c.text.size(); ++i) {
        // An ampersand is skipped and the character after it is taken as it is: "R&D" shows as
        // "RD" and "A&&B" as "A&B". One at the very end has nothing to mark and is kept.
        if (c.text[i] == '&' && i + 1 < c.text.size()) ++i;
        shown += c.text[i];
    }
    return shown;
}

void MemoryPort::type(int id, const std::string& text) {
    MemoryControl* c = find(id);
    // A missing control is a mistake in the test here, so it stops the test where the other
    // setters would do nothing.
    if (c == nullptr) throw std::invalid_argument("typing into a missing control");
    // Cuts without reporting it. A test that needs the overflow notification writes the text into
    // the control itself.
    c->text = c->textLimit > 0 ? text.substr(0, static_cast<size_t>(c->textLimit)) : text;
}

void MemoryPort::setText(int id, const char* text) {
    // The limit applies to what a user enters, so text set by the logic is not cut.
    if (MemoryControl* c = find(id)) c->text = text;
}

int MemoryPort::getText(int id, char* buffer, int capacity) {
    // With no room even for the NUL, the buffer is left untouched.
    if (capacity <= 0) return 0;
    const MemoryControl* c = find(id);
    const std::string text = c != nullptr ? c->text : "";
    // One place is kept for the NUL: a capacity of 4 and "Glow" give "Glo" and the result 3. A
    // missing control reads as empty text.
    const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

void MemoryPort::limitText(int id, int count) {
    if (MemoryControl* c = find(id)) c->textLimit = count;
}

void MemoryPort::setWindowText(const char* text) {
    windowText = text;
}

bool MemoryPort::hasControl(int id) {
    return find(id) != nullptr;
}

void MemoryPort::show(int id, bool visible) {
    if (MemoryControl* c = find(id)) c->visible = visible;
}

void MemoryPort::setCheck(int id, bool checked) {
    if (MemoryControl* c = find(id)) c->checked = checked;
}

bool MemoryPort::isChecked(int id) {
    const MemoryControl* c = find(id);
    return c != nullptr && c->checked;
}

void MemoryPort::select(int id, int start, int end) {
    if (MemoryControl* c = find(id)) {
        c->selectionStart = start;
        c->selectionEnd = end;
    }
}

void MemoryPort::focus(int id) {
    // Focusing a missing control leaves the focus where it was.
    if (find(id) != nullptr) focused = id;
}

bool MemoryPort::replaceWithSlider(int placeholderId, int newId, uint32_t styleBits,
                                   SliderKind kind) {
    MemoryControl* placeholder = find(placeholderId);
    if (placeholder == nullptr) return false;
    MemoryControl slider;
    slider.className = "Slider";
    slider.rect = placeholder->rect;
    slider.slider = true;
    slider.sliderKind = kind;
    slider.sliderStyle = styleBits;
    // The placeholder goes before the failure is decided, so a failed replacement leaves neither
    // control behind. Erasing first also allows the slider to take the placeholder's own id.
    controls.erase(placeholderId);
    for (int failing : failingPlaceholders) {
        if (failing == placeholderId) return false;
    }
    controls[newId] = slider;
    return true;
}

void MemoryPort::destroyControl(int id) {
    controls.erase(id);
}

void MemoryPort::setSliderRange(int id, int minimum, int maximum) {
    if (MemoryControl* c = find(id); c != nullptr && c->slider) {
        c->minimum = minimum;
        c->maximum = maximum;
        // A position outside the new range is pulled to its nearer end. The minimum must not be
        // above the maximum, as std::clamp requires.
        c->position = std::clamp(c->position, minimum, maximum);
    }
}

void MemoryPort::setSliderPosition(int id, int position) {
    // Controls that are not sliders are left alone. No command is sent, so a test has to report
    // the move itself.
    if (MemoryControl* c = find(id); c != nullptr && c->slider) {
        c->position = std::clamp(position, c->minimum, c->maximum);
    }
}

int MemoryPort::sliderPosition(int id) {
    const MemoryControl* c = find(id);
    // Zero stands for a missing slider as well as for a slider at 0; a caller that must tell them
    // apart has to ask hasControl first.
    return c != nullptr && c->slider ? c->position : 0;
}

HostRect MemoryPort::itemRect(int id) {
    const MemoryControl* c = find(id);
    return c != nullptr ? c->rect : HostRect{};
}

HostRect MemoryPort::clientRect() {
    return client;
}

void MemoryPort::moveItem(int id, const HostRect& rect) {
    if (MemoryControl* c = find(id)) c->rect = rect;
}

void MemoryPort::repaint(int id) {
    if (MemoryControl* c = find(id)) ++c->repaints;
}

void MemoryPort::drawPreview(HostHandle pixMap, const HostRect& source, const HostRect& target) {
    RecordedPreview p{source, target, {}};
    // Without a pixel map the drawing is still recorded, with its two rectangles and no pixels.
    if (const HostPixMap* map = hostBlock<HostPixMap>(pixMap)) {
        for (int32_t y = source.top; y < source.bottom; ++y) {
            // The map's bounds need not start at 0, so rows and columns are counted from them:
            // with bounds.top = 10, y = 12 is the third row. Rows lie rowBytes apart, while only
            // the 4 bytes of each pixel inside the source are copied.
            const uint8_t* row = map->pixels + (y - map->bounds.top) * map->rowBytes +
                                 (source.left - map->bounds.left) * 4;
            p.pixels.insert(p.pixels.end(), row, row + (source.right - source.left) * 4);
        }
    }
    previews.push_back(std::move(p));
}

bool MemoryPort::renderPreview(const DialogBinding& binding, const HostRect& target) {
    return renderPreviewHere(*this, binding, target);
}

void MemoryPort::showCompileError(int channel, const char* reason, int32_t start, int32_t end) {
    // A null reason clears the channel's error; otherwise the span follows the words, as in
    // "reason @2-5".
    errorTexts[channel] = reason == nullptr ? ""
                                            : std::string(reason) + " @" + std::to_string(start) +
                                                  "-" + std::to_string(end);
}

void MemoryPort::startTimer(int milliseconds) {
    timerRunning = true;
    timerMilliseconds = milliseconds;
}

void MemoryPort::stopTimer() {
    timerRunning = false;
}

void MemoryPort::beep() {
    ++beeps;
}

void MemoryPort::messageBox(const char* text, const char* caption) {
    messages.push_back(std::string(text) + " | " + caption);
}

bool MemoryPort::fileDialog(FileDialogKind kind, const FileDialogRequest& request, char* path,
                            int capacity) {
    RecordedFileDialog r{kind,
                         {},
                         request.initialFolder ? request.initialFolder : "",
                         request.defaultExtension ? request.defaultExtension : "",
                         request.flags};
    // The filters are strings laid end to end, each with its own NUL, and an empty one ends the
    // list. The step of length + 1 lands on the next string.
    for (const char* f = request.filters; f != nullptr && *f != 0; f += std::strlen(f) + 1) {
        r.filters.emplace_back(f);
    }
    // Recorded before the answer is looked at, so a cancelled dialog is counted as well.
    fileDialogs.push_back(r);
    if (fileAnswers.empty()) return false;
    const std::string answer = fileAnswers.front();
    fileAnswers.erase(fileAnswers.begin());
    // An empty answer means Cancel, and a path that does not fit with its NUL is refused, not cut.
    // In both cases the answer has been used up and `path` is untouched.
    if (answer.empty() || answer.size() + 1 > static_cast<size_t>(capacity)) return false;
    std::memcpy(path, answer.c_str(), answer.size() + 1);
    return true;
}

int MemoryPort::runDialog(int templateId, const DialogBinding& binding) {
    // Without a callback the nested dialog counts as cancelled, with 2.
    return nestedDialog ? nestedDialog(templateId, binding) : 2;
}

void MemoryPort::endDialog(int value) {
    // Only records the value. The controls stay, so a test can read them or go on sending
    // commands.
    result = value;
}

void MemoryPort::postCommand(int id, int notification) {
    // Queued, not run: whoever drives the port delivers these after the current command has
    // returned, as a window's message queue would.
    posted.emplace_back(id, notification);
}
