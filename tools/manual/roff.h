// Text for man(7) pages: escapes for running text and for code, and the lines of a page.
#pragma once

#include <string>

// Running text: backslashes escaped, and a '-' that starts a word (an option, a negative
// number) written as a minus sign, so that what is copied from the page still works.
std::string roffText(const std::string& text);

// Code in bold, every '-' a minus sign.
std::string roffCode(const std::string& text);

// Code as it stands in a literal block: backslashes and minus signs escaped.
std::string roffLiteral(const std::string& text);

// An argument of a macro (.SH, .SS, .TP tag text on its own line is plain text): in double
// quotes, a double quote inside written as \(dq.
std::string roffArgument(const std::string& text);

// Appends a request (".TP", ".SH NAME") to `page` as one input line.
void addMacro(std::string* page, const std::string& line);

// Appends text to `page` as one input line; text that begins with '.' or '\'' would be read as
// a request, so it starts with \& then.
void addText(std::string* page, const std::string& text);
