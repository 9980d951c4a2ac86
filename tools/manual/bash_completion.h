// Bash completion for tinctor, written from its help pages: the commands at each level, every
// option of each command, which options take a value, and what kind of word that value and a
// command's positional are. Files are offered for FILE, OUTPUT, INPUT and SOURCE, only those
// with the extensions the row's text names in parentheses ("(.vxs)") when it names any.
#pragma once

#include <string>
#include <vector>

#include "tools/manual/help_page.h"

std::string bashCompletion(const std::vector<HelpPage>& pages);
