# Read by CPack before it builds a package. CPack dates every file in the
# package by SOURCE_DATE_EPOCH; unless the caller set it, it is the release
# date the build configured (cmake/release_date.cmake), so that two builds of
# the same sources give the same package.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_QUORVANE_RELEASE_DATE}")
endif()
