# SPDX-License-Identifier: Apache-2.0
# The version rule of cmake/Version.cmake on a table of checkouts, run with
# cmake -P: tagged, after a tag, untagged, with changes, no git.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Version.cmake)

# describe | count | hash | dirty | full | tweak
set(cases
  "v0.2.0-0-g1a2b3c4|||OFF|0.2.0|0"
  "v0.2.0-0-g1a2b3c4-dirty|||OFF|0.2.0~dev+0.g1a2b3c4.dirty|0"
  "v0.1.0-14-g1a2b3c4|||OFF|0.2.0~dev+14.g1a2b3c4|14"
  "v0.1.0-14-g1a2b3c4-dirty|||OFF|0.2.0~dev+14.g1a2b3c4.dirty|14"
  "|239|dc0ebf1|OFF|0.2.0~dev+239.gdc0ebf1|239"
  "|239|dc0ebf1|ON|0.2.0~dev+239.gdc0ebf1.dirty|239"
  "||||0.2.0|0")
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 describe)
  list(GET fields 1 count)
  list(GET fields 2 hash)
  list(GET fields 3 dirty)
  list(GET fields 4 full)
  list(GET fields 5 tweak)
  veska_format_version(got 0.2.0 "${describe}" "${count}" "${hash}" "${dirty}")
  if(NOT got_FULL STREQUAL full OR NOT got_TWEAK STREQUAL tweak)
    message(SEND_ERROR "${case}: got ${got_FULL} (${got_TWEAK})")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# dpkg orders a build before its release and after the one before.
find_program(DPKG dpkg)
if(DPKG)
  foreach(pair "0.2.0~dev+14.g1a2b3c4 lt 0.2.0" "0.1.0 lt 0.2.0~dev+0.g1a2b3c4.dirty"
               "0.2.0~dev+9.gffffff lt 0.2.0~dev+14.g000000")
    separate_arguments(words UNIX_COMMAND "${pair}")
    execute_process(COMMAND ${DPKG} --compare-versions ${words} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(SEND_ERROR "dpkg does not hold ${pair}")
    endif()
  endforeach()
endif()
