// Two small services around the running module shared by the file dialogs and the builder:
// the file-type filter list from the string table, and paths in the module's own folder.
#pragma once

#include <cstddef>
#include <cstdint>

// String `id` of the module's string table as the double-NUL-ended list of filter pairs that a
// file dialog takes: the string's last character is its separator, and every occurrence of it
// becomes a NUL. False (and an empty buffer) when the string is missing or empty, or does not
// fit in capacity bytes.
bool loadFilterString(char* buffer, uint32_t id, int capacity);

// The folder of the running module, ending with its separator; with a base name, the path of
// that file in the folder, and with an extension too, "<folder><baseName>.<extension>". False
// (and an empty buffer) when the module path cannot be had or the result does not fit.
bool moduleFolderPath(char* buffer, size_t capacity, const char* baseName = nullptr,
                      const char* extension = nullptr);
