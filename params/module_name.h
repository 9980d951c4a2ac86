// The checks a custom filter's module name passes before a build: a name of a module the host
// process has loaded is reserved, a module file of that name must not exist yet, and the name
// must stay a file name inside the module's folder.
#pragma once

#include <cstdint>

enum class ModuleNameCheck { Usable, NotAFileName, Reserved, Exists };

// At most this many characters of a name are looked at, as the build dialog reads its field.
constexpr int kModuleNameProbe = 30;

// The modules every host process has loaded: the host's support library and the system
// libraries the module imports. Where no loader of the host's platform can be asked, these
// answer whether a name is that of a loaded module. Letter case does not count, and a name
// without an extension stands for the default ".dll", as the loader takes it.
bool isHostModuleName(const char* name);

// A device name of Windows (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9, LPT1 to LPT9,
// any letter case), also with blanks or an extension behind it ("nul.mtx", "nul .mtx").
bool isDeviceName(const char* name);

// In this order: a name that would leave the folder or name no file of its own (a separator, a
// drive colon, a wildcard, a quote, < > |, a control character, "." or "..", a dot or blank at
// the end, a device name) is no file name; `loadedInHost` makes it reserved; a file at
// `targetPath` makes it exist.
ModuleNameCheck checkModuleName(const char* name, bool loadedInHost, const char* targetPath);

// The message of a refused name (0 for a usable one): 1032 for a reserved name and for one
// that is no file name, 1033 for one whose module exists.
uint32_t moduleNameMessage(ModuleNameCheck check);
