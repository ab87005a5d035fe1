# Read by CPack before it builds a package: the environment of the tools it
# runs.
#
# CPack dates every file in the package by SOURCE_DATE_EPOCH; unless the
# caller set it, it is the release date the build configured
# (cmake/release_date.cmake), so that two builds of the same sources give the
# same package.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_QUORVANE_RELEASE_DATE}")
endif()
# dpkg-shlibdeps finds the libraries of a cross build's program, and the
# symbols files that give the dependencies on them, where Debian's multiarch
# installs them for the architecture it is told of (libc6:arm64, say).
if(CPACK_QUORVANE_DEBIAN_ARCH)
  set(ENV{DEB_HOST_ARCH} "${CPACK_QUORVANE_DEBIAN_ARCH}")
endif()
