// tinctor.1, written from the program's help pages: the synopsis from their usage lines, the
// program's own options, and a section for each command with every row of its help.
#pragma once

#include <string>
#include <vector>

#include "tools/manual/help_page.h"

std::string manPage(const std::vector<HelpPage>& pages, const std::string& version);
