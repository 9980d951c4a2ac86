# Where cmake --install puts what a user runs, relative to the prefix. The programs find their
# files relative to their own location (bin/ to lib/tinctor/ and share/tinctor/), so these are
# fixed rather than chosen per build; only the frei0r folder may move, to where a host searches.
set(TINCTOR_INSTALL_BIN_DIR bin)
set(TINCTOR_INSTALL_MODULE_DIR lib/tinctor)
set(TINCTOR_INSTALL_DATA_DIR share/tinctor)
set(TINCTOR_INSTALL_DOC_DIR share/doc/tinctor)
set(TINCTOR_INSTALL_MAN_DIR share/man)
set(TINCTOR_INSTALL_COMPLETION_DIR share/bash-completion/completions)
set(TINCTOR_INSTALL_KDENLIVE_DIR share/kdenlive/effects)
set(TINCTOR_INSTALL_SHOTCUT_DIR share/shotcut/qml/filters)
set(TINCTOR_FREI0R_INSTALL_DIR "lib/frei0r-1" CACHE STRING
    "Where cmake --install puts the frei0r filter (a folder ffmpeg and MLT search; relative to the prefix or absolute)")

cmake_path(RELATIVE_PATH TINCTOR_INSTALL_MODULE_DIR BASE_DIRECTORY ${TINCTOR_INSTALL_BIN_DIR}
    OUTPUT_VARIABLE TINCTOR_BIN_TO_MODULE_DIR)
cmake_path(RELATIVE_PATH TINCTOR_INSTALL_DATA_DIR BASE_DIRECTORY ${TINCTOR_INSTALL_BIN_DIR}
    OUTPUT_VARIABLE TINCTOR_BIN_TO_DATA_DIR)
