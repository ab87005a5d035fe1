# Read by CPack before it builds a package. CPack dates every file in the
# package by SOURCE_DATE_EPOCH when it is set; unless the caller set it, it is
# the date of the source's last commit, as for the Windows zip, so that two
# builds of one commit give the same package.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND git -C "${CPACK_QUORVANE_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE commit_date
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_failed
    ERROR_QUIET)
  if(NOT git_failed AND commit_date)
    set(ENV{SOURCE_DATE_EPOCH} "${commit_date}")
  endif()
endif()
