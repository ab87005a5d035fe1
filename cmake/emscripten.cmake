# Builds for the web with Emscripten, wherever it is installed: finds em++ on
# the PATH (Debian's package, or an emsdk that was activated) and hands over to
# the toolchain file that comes with it.
find_program(QUORVANE_EMXX em++ REQUIRED)
get_filename_component(emscripten_root "${QUORVANE_EMXX}" REALPATH)
get_filename_component(emscripten_root "${emscripten_root}" DIRECTORY)
include("${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")
