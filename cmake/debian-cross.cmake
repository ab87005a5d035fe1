# Cross-compiles for another Debian architecture with Debian's cross compiler
# for it (package g++-<GNU triplet>) and runs what it built on the cross C
# library, under QEMU in user mode (package qemu-user), or for i386 on an
# x86-64 machine whose kernel runs 32-bit programs on the processor itself:
#
#   cmake --preset default -B build-arm64 \
#     --toolchain cmake/debian-cross.cmake -DQUORVANE_DEBIAN_ARCH=arm64
#
# QUORVANE_DEBIAN_ARCH is a Debian architecture of debian-architectures.txt:
# arm64, armhf, i386, riscv64, ppc64el or s390x. The Debian package built with
# cpack is named after it.
set(QUORVANE_DEBIAN_ARCH "${QUORVANE_DEBIAN_ARCH}" CACHE STRING "Debian architecture to build for")
# CMake's test compilations read this file again, without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVANE_DEBIAN_ARCH)

# The architecture's line: its GNU triplet, and the processor as QEMU names it.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian-architectures.txt architecture
     REGEX "^${QUORVANE_DEBIAN_ARCH} ")
if(NOT QUORVANE_DEBIAN_ARCH OR NOT architecture)
  message(FATAL_ERROR "QUORVANE_DEBIAN_ARCH is \"${QUORVANE_DEBIAN_ARCH}\", "
                      "not an architecture of ${CMAKE_CURRENT_LIST_DIR}/debian-architectures.txt")
endif()
string(REGEX REPLACE " +" ";" architecture "${architecture}")
list(GET architecture 1 triplet)
list(GET architecture 2 qemu_processor)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${qemu_processor})
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})

set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)

# Libraries and packages for the target come from its cross root alone: the
# build machine's are for another processor. Headers too, but for those of
# header-only packages, which the build is given by path.
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run with the cross C library they were linked with: its loader,
# and its libraries ahead of any in ld.so.cache. With dpkg's multiarch the
# cache also names the architecture's own C library, of another version, and
# a cross loader mixed with it hangs in the first pthread_create.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${qemu_processor} -L /usr/${triplet} -E LD_LIBRARY_PATH=/usr/${triplet}/lib)

# An x86-64 processor runs i386 code itself where the kernel lets it (not all
# do: IA32 emulation may be left out). The cross loader, an i386 program of its
# own, tells: it either prints its version or cannot be started.
# QUORVANE_FORCE_QEMU=1 in the environment keeps QEMU, to test that path here.
if(QUORVANE_DEBIAN_ARCH STREQUAL "i386" AND CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$"
   AND NOT "$ENV{QUORVANE_FORCE_QEMU}" STREQUAL "1")
  set(loader /usr/${triplet}/lib/ld-linux.so.2)
  execute_process(COMMAND ${loader} --version RESULT_VARIABLE loader_result OUTPUT_QUIET ERROR_QUIET)
  if(loader_result STREQUAL "0")
    set(CMAKE_CROSSCOMPILING_EMULATOR ${loader} --library-path /usr/${triplet}/lib)
  endif()
endif()
