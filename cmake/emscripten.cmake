# Builds for the web with Emscripten, wherever it is installed: finds em++ on
# the PATH (Debian's package, or an emsdk that was activated) and hands over to
# the toolchain file that comes with it.
find_program(QUORVANE_EMXX em++ REQUIRED)
get_filename_component(emscripten_root "${QUORVANE_EMXX}" REALPATH)
get_filename_component(emscripten_root "${emscripten_root}" DIRECTORY)
include("${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")

# Linking runs Emscripten's JavaScript tools in Node.js. Debian's Emscripten
# keeps the modules they need (acorn) in /usr/share/nodejs, where a Node.js
# from elsewhere does not look.
if(EXISTS /usr/share/nodejs)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env "NODE_PATH=/usr/share/nodejs:$ENV{NODE_PATH}")
endif()
