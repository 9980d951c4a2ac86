// make_manual: the manual pages and the shell completion of an installed tinctor, written at
// build time from what the built program says, so that none of them is a copy to keep in step.
//   make_manual page TINCTOR VERSION OUT            tinctor.1 from the help of every command
//   make_manual markdown PAGE.md VERSION OUT        tinctor-language.7 from the language page
//   make_manual completion TINCTOR OUT              bash completion from the same help
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/manual/bash_completion.h"
#include "tools/manual/help_page.h"
#include "tools/manual/man_page.h"
#include "tools/manual/markdown_page.h"

namespace {

constexpr const char* kLanguagePreface =
    "This is the page that `tinctor help language` prints. The pictures it names are in "
    "images/ beside language.md in Tinctor's documentation folder (/usr/share/doc/tinctor/ for "
    "the Debian package).";

// Written beside the target and renamed over it, so a failed run leaves the old file whole.
bool writeWhole(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "make_manual: %s\n", message.c_str());
    return 1;
}

int helpPages(const std::string& program, std::vector<HelpPage>* pages) {
    std::string error;
    if (!readHelpPages(program, pages, &error)) return fail(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string text;
    if (args.size() == 4 && args[0] == "page") {
        std::vector<HelpPage> pages;
        if (helpPages(args[1], &pages) != 0) return 1;
        text = manPage(pages, args[2]);
    } else if (args.size() == 4 && args[0] == "markdown") {
        std::ifstream in(args[1], std::ios::binary);
        const std::string markdown(std::istreambuf_iterator<char>(in), {});
        if (!in || markdown.empty()) return fail("cannot read '" + args[1] + "'");
        const ManHeader header{"tinctor-language",
                               7,
                               "tinctor " + args[2],
                               "Tinctor",
                               "the formula language of Tinctor's filters",
                               kLanguagePreface};
        text = markdownManPage(markdown, header);
    } else if (args.size() == 3 && args[0] == "completion") {
        std::vector<HelpPage> pages;
        if (helpPages(args[1], &pages) != 0) return 1;
        text = bashCompletion(pages);
    } else {
        return fail(
            "usage: make_manual page TINCTOR VERSION OUT | markdown PAGE.md VERSION OUT "
            "| completion TINCTOR OUT");
    }
    if (!writeWhole(args.back(), text)) return fail("cannot write '" + args.back() + "'");
    return 0;
}
