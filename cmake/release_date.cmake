# The release date of every reproducible artefact (the .deb, the Windows zip
# and installer, the web site's zip): SOURCE_DATE_EPOCH at configure time when
# it is set, else the date of the latest entry in packaging/changelog, as
# Debian's own tools take it. Needs no git, so a source tarball builds the same
# bytes as a clone.
#
# Sets QUORVANE_RELEASE_DATE to that date in seconds since 1970-01-01 UTC, and
# QUORVANE_RELEASE_DAY to its day (YYYY-MM-DD, UTC), for the manual page.

# Days from 1970-01-01 to the given date of the Gregorian calendar, for years
# from 1970 on (the civil-from-days method, with March as the year's first
# month so that the leap day comes last).
function(days_since_1970 year month day out)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUORVANE_RELEASE_DATE $ENV{SOURCE_DATE_EPOCH})
else()
  # The first trailer line is the latest entry's: " -- NAME <MAIL>  Tue, 15 Dec 2026 10:00:00 +0000"
  file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog trailer REGEX "^ -- " LIMIT_COUNT 1)
  set(date_pattern ">  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) ([+-])([0-9][0-9])([0-9][0-9])$")
  if(NOT trailer MATCHES "${date_pattern}")
    message(FATAL_ERROR "packaging/changelog: no date in the latest entry's last line: ${trailer}")
  endif()
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND month_names ${CMAKE_MATCH_2} month)
  math(EXPR month "${month} + 1")
  days_since_1970(${CMAKE_MATCH_3} ${month} ${CMAKE_MATCH_1} days)
  # The offset's sign says how far the local time is ahead of UTC.
  math(EXPR QUORVANE_RELEASE_DATE
       "${days} * 86400 + ${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}
        - (${CMAKE_MATCH_7}1) * (${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
endif()

# string(TIMESTAMP) gives the time that SOURCE_DATE_EPOCH names, when set.
# Set here for that one call, it is then removed again: the compilers that
# configure checks run see the environment, and clang rejects an empty one.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP QUORVANE_RELEASE_DAY "%Y-%m-%d" UTC)
else()
  set(ENV{SOURCE_DATE_EPOCH} ${QUORVANE_RELEASE_DATE})
  string(TIMESTAMP QUORVANE_RELEASE_DAY "%Y-%m-%d" UTC)
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
