# SPDX-License-Identifier: Apache-2.0
# The settings every deliverable library shares: exactly the exports its
# .def file lists, every symbol resolved at link time, a SONAME with the
# major version of its interface (libTKV.so.1), the run path of
# cmake/RunPaths.cmake ($ORIGIN where one is installed at all), and the
# library with its public header installed: the library itself with the
# run-time files, its unversioned link and header with the development files.
#
# The .def file is the one list of a library's exports: on Windows it names
# them to the linker (cmake/WindowsExports.cmake), on Linux the version
# script is written from it at configure time. scripts/check-stdcall-sizes.sh
# checks its argument sizes against the public header.
#
#   veska_exported_library(<target> <def file> <public header>
#                          [NAMELINK_COMPONENT <component>])
#
# NAMELINK_COMPONENT puts the unversioned link elsewhere than with the
# development files, for a library that callers load by its bare name.
include(${CMAKE_CURRENT_LIST_DIR}/WindowsExports.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/RunPaths.cmake)

# The major version of the libraries' binary interface: it changes when an
# export changes its arguments or goes away.
set(VESKA_ABI_VERSION 1)

# Writes <binary dir>/<target>.map, exporting the names of the .def file
# (without their argument sizes) and nothing else; the path goes to <out>.
function(veska_version_script_from_def target def out)
  file(READ ${def} content)
  string(REGEX REPLACE ";[^\n]*" "" content "${content}")
  string(REGEX REPLACE "@[0-9]+" "" content "${content}")
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" names "${content}")
  list(REMOVE_ITEM names EXPORTS)
  set(globals "")
  foreach(name IN LISTS names)
    string(APPEND globals "    ${name};\n")
  endforeach()
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(CONFIGURE OUTPUT ${map} CONTENT "{\n  global:\n${globals}  local:\n    *;\n};\n" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  set(${out} ${map} PARENT_SCOPE)
endfunction()

# The public headers go into a folder of their own (include/veska/), which
# the pkg-config files name, so that callers keep writing #include <TKV.h>.
# Windows has no shared include folder: there they stay in include/.
function(veska_install_header header)
  set(folder ${CMAKE_INSTALL_INCLUDEDIR}/veska)
  if(WIN32)
    set(folder ${CMAKE_INSTALL_INCLUDEDIR})
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/include/${header} DESTINATION ${folder} COMPONENT dev)
endfunction()

function(veska_exported_library target def header)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "NAMELINK_COMPONENT" "")
  if(NOT arg_NAMELINK_COMPONENT)
    set(arg_NAMELINK_COMPONENT dev)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/include)
  veska_install_header(${header})
  if(WIN32)
    veska_windows_exports(${target} ${def})
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
    return()
  endif()
  veska_version_script_from_def(${target} ${def} map)
  target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined)
  set_target_properties(${target} PROPERTIES
    LINK_DEPENDS ${map}
    VERSION ${VESKA_ABI_VERSION}
    SOVERSION ${VESKA_ABI_VERSION})
  veska_run_path(${target} "\$ORIGIN")
  veska_install_with_run_path(${target} LIBRARY ${CMAKE_INSTALL_LIBDIR} runtime
                              NAMELINK_COMPONENT ${arg_NAMELINK_COMPONENT})
endfunction()
