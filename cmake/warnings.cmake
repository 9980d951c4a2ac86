# Project-wide compiler flags: every warning an error under TINCTOR_WERROR, optional sanitizers,
# and the coverage that libFuzzer needs under TINCTOR_FUZZ (clang only).
add_library(tinctor_warnings INTERFACE)
target_compile_options(tinctor_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wcast-qual -Wimplicit-fallthrough -Wformat=2)
if(TINCTOR_WERROR)
    target_compile_options(tinctor_warnings INTERFACE -Werror)
endif()

if(TINCTOR_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(TINCTOR_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
