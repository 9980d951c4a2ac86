// Processors that translated code has no form for: nothing is translated, and the interpreter
// runs every frame.
#include "ops/native/x86_translator.h"

bool translatorSupported() {
    return false;
}

size_t translateRow(const DecodedProgram (&)[4], bool, const FoldedValues&, uint8_t*, size_t,
                    TranslationReport*) {
    return 0;
}

size_t translateProgram(const DecodedProgram&, const FoldedValues&, uint8_t*, size_t,
                        TranslationReport*) {
    return 0;
}
