# SPDX-License-Identifier: Apache-2.0
# The project's one version is project(VERSION) in the top CMakeLists.txt.
# Builds between releases add where they come from, in a form that dpkg
# orders before the release: 0.2.0~dev+14.g1a2b3c4 < 0.2.0 < 0.2.0+...
#
#   release (on a tag, clean)        0.2.0
#   after a tag, or untagged         0.2.0~dev+<commits>.g<hash>
#   with uncommitted changes         ... .dirty appended
#   not a git checkout               0.2.0
#
# veska_format_version() holds the rule alone, so that
# tests/packaging/version_format_test.cmake runs it without git.

# <describe> is `git describe --tags --long --dirty` (empty when there is no
# tag), <count> and <hash> the commit count and short hash (empty when not a
# checkout), <dirty> true when the tree has uncommitted changes. Sets
# <out>_FULL and <out>_TWEAK (the commit count, 0 for a release).
function(veska_format_version out base describe count hash dirty)
  set(full "${base}")
  set(tweak 0)
  if(describe MATCHES "-([0-9]+)-g([0-9a-f]+)(-dirty)?$")
    set(count "${CMAKE_MATCH_1}")
    set(hash "${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_3)
      set(dirty ON)
    endif()
  elseif(describe STREQUAL "" AND NOT count STREQUAL "")
    # No tag yet: every commit counts from the first.
  else()
    set(count "")
  endif()
  if(NOT count STREQUAL "" AND (dirty OR NOT count EQUAL 0 OR describe STREQUAL ""))
    set(full "${base}~dev+${count}.g${hash}")
    set(tweak ${count})
    if(dirty)
      string(APPEND full ".dirty")
    endif()
  endif()
  set(${out}_FULL "${full}" PARENT_SCOPE)
  set(${out}_TWEAK "${tweak}" PARENT_SCOPE)
endfunction()

function(veska_git out)
  execute_process(COMMAND ${VESKA_GIT} ${ARGN} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    set(text "")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Reads the checkout and sets VESKA_VERSION_FULL and VESKA_VERSION_TWEAK.
function(veska_read_version)
  set(describe "")
  set(count "")
  set(hash "")
  set(dirty OFF)
  find_program(VESKA_GIT git)
  set(toplevel "")
  if(VESKA_GIT)
    veska_git(toplevel rev-parse --show-toplevel)
  endif()
  if(toplevel)
    file(REAL_PATH "${toplevel}" toplevel)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" source)
  endif()
  # Only the project's own checkout counts, not one the sources sit inside.
  if(toplevel AND toplevel STREQUAL source)
    veska_git(describe describe --tags --long --dirty)
    veska_git(count rev-list --count HEAD)
    veska_git(hash rev-parse --short HEAD)
    veska_git(status status --porcelain --untracked-files=no)
    if(NOT status STREQUAL "")
      set(dirty ON)
    endif()
    # A new commit or checkout configures again, so the version follows it.
    veska_git(head_file rev-parse --git-path HEAD)
    veska_git(ref symbolic-ref -q HEAD)
    set(files "${head_file}")
    if(ref)
      veska_git(ref_file rev-parse --git-path ${ref})
      list(APPEND files "${ref_file}")
    endif()
    foreach(file IN LISTS files)
      cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
      if(EXISTS "${file}")
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                     "${file}")
      endif()
    endforeach()
  endif()
  veska_format_version(version "${PROJECT_VERSION}" "${describe}" "${count}" "${hash}" ${dirty})
  set(VESKA_VERSION_FULL "${version_FULL}" PARENT_SCOPE)
  set(VESKA_VERSION_TWEAK "${version_TWEAK}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  return()
endif()

veska_read_version()
message(STATUS "Veska version ${VESKA_VERSION_FULL}")
set(VESKA_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/veska_version.h.in
               ${VESKA_GENERATED_DIR}/veska_version.h @ONLY)

# The version for a program (VESKA_VERSION_FULL from veska_version.h) and,
# in a library, a string that `strings` finds and that is not exported.
add_library(veska_version INTERFACE)
target_include_directories(veska_version INTERFACE ${VESKA_GENERATED_DIR})

# Every shipped library and program carries the version: the string above,
# and on Windows a VERSIONINFO resource describing it.
#
#   veska_embed_version(<target> <description>)
function(veska_embed_version target description)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/EmbeddedVersion.c)
  target_link_libraries(${target} PRIVATE veska_version)
  if(WIN32)
    veska_version_resource(${target} "${description}")
  endif()
endfunction()

function(veska_version_resource target description)
  get_target_property(type ${target} TYPE)
  set(VESKA_RC_FILE_TYPE VFT_APP)
  set(suffix .exe)
  if(type STREQUAL "SHARED_LIBRARY")
    set(VESKA_RC_FILE_TYPE VFT_DLL)
    set(suffix .dll)
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(VESKA_RC_ORIGINAL_NAME "${name}${suffix}")
  set(VESKA_RC_DESCRIPTION "${description}")
  string(REPLACE "." "," VESKA_RC_VERSION_NUMBERS "${PROJECT_VERSION}")
  string(APPEND VESKA_RC_VERSION_NUMBERS ",${VESKA_VERSION_TWEAK}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
