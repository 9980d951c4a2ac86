// frei0r's header, whose functions the plugin defines with C linkage (the header declares them
// without it).
#pragma once

extern "C" {
#include <frei0r.h>
}
