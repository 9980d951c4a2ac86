/*
 * Shows the contents of one input file as aligned text lines or as a single JSON object.
 * runInfoCommand first has the kind of the path checked, then startsLikeSettings looks at the
 * leading bytes to choose between the settings loader and the module reader, and the chosen loader
 * fills its half of an Info. The printers take that Info and pick the parameter block by its
 * module flag, so the flag has to be set before printing. Output starts after loading has
 * succeeded, so a failed load leaves standard output empty.
 */
#include "hosts/cli/commands/info_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hosts/cli/formulas/diagnostics.h"
#include "hosts/cli/formulas/formula_options.h"
#include "hosts/common/input_file.h"
#include "hosts/common/module_file.h"
#include "hosts/common/status.h"
#include "params/settings.h"

namespace {

// One result for both kinds of file. A module fills filter, whose own params hold its block, while
// a settings file fills params; the other half keeps its defaults, so readers must go through the
// module flag.
struct Info {
    bool module = false;
    CustomFilterInfo filter;  // for a module
    ParamBlock params{};      // for a settings file: sliders and formulas only
};

// A field of the block up to its NUL (or its end, when it holds none).
std::string text(const char* field, size_t capacity) {
    // The search is bounded by the capacity because a full field may have no NUL. A field holding
    // "ab" and a NUL gives 2 characters; one filled to the end gives all of its capacity.
    const void* nul = std::memchr(field, 0, capacity);
    return std::string(field, nul ? static_cast<const char*>(nul) - field : capacity);
}

// Texts are single bytes of the Windows code page; bytes above 127 are written as the
// characters of the same numbers, so the output is valid UTF-8.
void jsonString(const std::string& s) {
    std::putchar('"');
    // The bytes are taken as unsigned: as a negative char, 0xE9 would count as below 0x20 and
    // print as ffffffe9 instead of 00e9.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            std::printf("\\%c", c);
        } else if (c < 0x20 || c >= 0x7F) {
            std::printf("\\u%04x", c);
        } else {
            std::putchar(c);
        }
    }
    std::putchar('"');
}

const char* modeOf(const ParamBlock& p) {
    return p.standalone != 0 ? "custom filter" : "editor";
}

void printJson(const Info& info) {
    const ParamBlock& p = info.module ? info.filter.params : info.params;
    std::printf("{\"kind\": \"%s\"", info.module ? "module" : "settings");
    if (info.module) {
        std::printf(", \"hasParams\": %s", info.filter.hasParams ? "true" : "false");
        std::printf(", \"mode\": \"%s\", \"title\": ", modeOf(p));
        jsonString(text(p.title, sizeof p.title));
        std::printf(", \"menuTitle\": ");
        jsonString(info.filter.menuTitle);
        std::printf(", \"author\": ");
        jsonString(text(p.author, sizeof p.author));
        std::printf(", \"moduleName\": ");
        jsonString(text(p.moduleName, sizeof p.moduleName));
        std::printf(", \"exportName\": ");
        jsonString(info.filter.exportName);
        std::printf(", \"hasControls\": %s", p.hasControls != 0 ? "true" : "false");
        std::printf(", \"maps\": [");
        // The separator stays empty until an entry has been printed. The index cannot decide this,
        // since disabled maps are skipped: with maps 1 and 3 enabled, map 1 gets no comma and map
        // 3 does.
        const char* comma = "";
        for (int i = 0; i < 4; ++i) {
            if (p.mapEnabled[i] == 0) continue;
            std::printf("%s{\"map\": %d, \"name\": ", comma, i);
            jsonString(text(p.mapName[i], kTextCapacity));
            std::printf("}");
            comma = ", ";
        }
        std::printf("], \"sliders\": [");
        comma = "";
        for (int j = 0; j < 8; ++j) {
            if (p.sliderEnabled[j] == 0) continue;
            std::printf("%s{\"slider\": %d, \"name\": ", comma, j);
            jsonString(text(p.sliderName[j], kTextCapacity));
            std::printf("}");
            comma = ", ";
        }
        std::printf("], \"singleExpression\": %s", p.singleExpression != 0 ? "true" : "false");
    }
    // From here on both kinds share the output. The module branch leaves its last value without a
    // trailing comma, so this text has to bring its own.
    std::printf(", \"sliderValues\": [");
    for (int j = 0; j < 8; ++j)
        std::printf("%s%d", j ? ", " : "", static_cast<int>(p.sliderValue[j]));
    std::printf("], \"formulas\": {");
    for (int i = 0; i < 4; ++i) {
        std::printf("%s\"%s\": ", i ? ", " : "", kChannelNames[i]);
        jsonString(text(p.formula[i], kFormulaCapacity));
    }
    std::printf("}}\n");
}

// Texts come from the file: control bytes are shown escaped, so that a title or a formula
// cannot drive the terminal. A formula's line breaks start a line under its first.
void printLine(const char* label, const std::string& value, bool formula = false) {
    std::string shown;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // The CR of a CRLF pair is dropped and its LF makes the break, so the pair gives one new
        // line. A CR on its own makes a break as well.
        if (formula && c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
        if (formula && (c == '\n' || c == '\r')) {
            // Eleven spaces are the label column of 10 plus the space after it in the format
            // below; change them together.
            shown += "\n" + std::string(11, ' ');
        } else {
            shown += escapeControlBytes(std::string(1, c));
        }
    }
    std::printf("%-10s %s\n", label, shown.c_str());
}

void printText(const Info& info) {
    const ParamBlock& p = info.module ? info.filter.params : info.params;
    if (info.module) {
        printLine("kind", info.filter.hasParams ? "module" : "module without parameters (PARM)");
        printLine("mode", modeOf(p));
        printLine("title", text(p.title, sizeof p.title));
        printLine("menu", info.filter.menuTitle);
        printLine("author", text(p.author, sizeof p.author));
        printLine("module", text(p.moduleName, sizeof p.moduleName));
        printLine("export", info.filter.exportName);
        std::string controls;
        for (int i = 0; i < 4; ++i) {
            if (p.mapEnabled[i] == 0) continue;
            // The separator depends on whether the string is still empty, which also puts the
            // comma between the last map and the first slider.
            controls += (controls.empty() ? "" : ", ") + std::string("map ") + std::to_string(i) +
                        " \"" + text(p.mapName[i], kTextCapacity) + "\"";
        }
        for (int j = 0; j < 8; ++j) {
            if (p.sliderEnabled[j] == 0) continue;
            controls += (controls.empty() ? "" : ", ") + std::string("slider ") +
                        std::to_string(j) + " \"" + text(p.sliderName[j], kTextCapacity) + "\"";
        }
        printLine("controls", controls.empty() ? "none" : controls);
        printLine("single", p.singleExpression != 0 ? "yes" : "no");
    } else {
        printLine("kind", "settings");
    }
    std::string values;
    for (int j = 0; j < 8; ++j) values += (j ? " " : "") + std::to_string(p.sliderValue[j]);
    printLine("sliders", values);
    for (int i = 0; i < 4; ++i) {
        printLine((std::string(kChannelNames[i]) + ":").c_str(),
                  text(p.formula[i], kFormulaCapacity), true);
    }
}

bool startsLikeSettings(const std::string& path) {
    const char* kind = nullptr;
    // A path that cannot be opened here counts as not being settings, so runInfoCommand goes on to
    // the module reader and takes the status from there.
    const int fd = openInputFile(path, &kind);
    if (fd < 0) return false;
    // The buffer is one byte longer than the part compared with the header. That last byte must be
    // the '\r' ending the header line, so a longer word that merely begins like the header does
    // not match.
    char head[sizeof kSettingsHeader] = {};
    // A file shorter than the buffer gives a smaller count, and a failed read gives -1; both end
    // in false.
    const ssize_t n = read(fd, head, sizeof head);
    close(fd);
    return n == sizeof head && std::memcmp(head, kSettingsHeader, sizeof head - 1) == 0 &&
           head[sizeof head - 1] == '\r';
}

}  // namespace

CLI::App* addInfoCommand(CLI::App* app, InfoOptions* o) {
    CLI::App* info =
        app->add_subcommand("info", "Show what a module file (.mtx) or a settings file holds");
    info->add_option("FILE", o->path, "Module (.mtx) or settings file (.vxs)")->required();
    info->add_flag("--json", o->json, "One JSON object");
    return info;
}

int runInfoCommand(const InfoOptions& o, Status* status) {
    *status = checkInputKind(o.path, "a module or settings file");
    if (!status->ok) return 1;
    Info info;
    if (startsLikeSettings(o.path)) {
        // The load runs while the arguments of settingsFileStatus are evaluated. Clearing errno
        // first keeps a value left by the earlier open and read from being taken for the load's
        // own.
        errno = 0;
        *status = settingsFileStatus(
            loadSettingsFile(o.path.c_str(), &info.params, LongFormulas::Refuse), o.path);
    } else {
        info.module = true;
        *status = readCustomFilterFile(o.path, &info.filter);
    }
    if (!status->ok) return 1;
    if (o.json) {
        printJson(info);
    } else {
        printText(info);
    }
    return 0;
}
