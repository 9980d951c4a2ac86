// A man(7) page from a Markdown page of the kind docs/language.md is: headings, paragraphs,
// lists, fenced code, tables and pictures. Tables become tagged paragraphs (the first cell as
// the tag), which read well at any terminal width, and Markdown's escapes (\| in a cell) are
// taken out.
#pragma once

#include <string>

struct ManHeader {
    std::string name;  // "tinctor-language"
    int section = 7;
    std::string version;  // "tinctor 0.1.0"
    std::string title;    // the manual's name, "Tinctor"
    std::string summary;  // the NAME line after the dash
    std::string preface;  // a paragraph before the page's own text
};

std::string markdownManPage(const std::string& markdown, const ManHeader& header);
