// Writes the module's data resources and string table for the Windows resource script: one
// .bin file per data resource, module_data.rc naming them, and strings.rc with the string table.
// Usage: gen_resources OUTPUT_FOLDER
#include <cctype>
#include <cstdio>
#include <string>

#include "params/module_data.h"

namespace {

// File name of a resource's data: the text of its type, or of its name for a numbered type.
std::string dataFileName(const ModuleResource& r) {
    std::string base = r.type.text != nullptr ? r.type.text : r.name.text;
    for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return base + ".bin";
}

std::string resourceWord(platform::ResName n) {
    if (n.text != nullptr) return n.text;
    return std::to_string(n.id);
}

// A string literal of the resource compiler: quotes doubled, control characters escaped.
std::string rcLiteral(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p != 0; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            out += "\"\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

bool writeFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_resources OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";

    // The numbered RCDATA type is written by name: the resource compiler knows it as a keyword.
    std::string dataScript = "// Written by gen_resources: the module's data resources.\n";
    for (const ModuleResource& r : moduleDataResources()) {
        const std::string file = dataFileName(r);
        if (!writeFile(folder + file, r.data, r.size)) {
            std::fprintf(stderr, "gen_resources: cannot write %s%s\n", folder.c_str(),
                         file.c_str());
            return 1;
        }
        const std::string type =
            sameResName(r.type, platform::kRcData) ? "RCDATA" : resourceWord(r.type);
        dataScript += resourceWord(r.name) + " " + type + " \"" + file + "\"\n";
    }

    std::string stringScript =
        "// Written by gen_resources: the module's string table.\nSTRINGTABLE\nBEGIN\n";
    for (const ModuleString& s : moduleStrings()) {
        stringScript += "    " + std::to_string(s.id) + ", " + rcLiteral(s.text) + "\n";
    }
    stringScript += "END\n";

    if (!writeFile(folder + "module_data.rc", dataScript.data(), dataScript.size()) ||
        !writeFile(folder + "strings.rc", stringScript.data(), stringScript.size())) {
        std::fprintf(stderr, "gen_resources: cannot write the scripts into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
