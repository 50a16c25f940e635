# SPDX-License-Identifier: Apache-2.0
# The settings every deliverable library shares: exactly the exports its
# .def file lists, every symbol resolved at link time, one run
# path for the build tree and the installed library ($ORIGIN only: for a
# separate install path CMake pads the build run path with empty entries,
# and the loader reads an empty entry as the current directory), and the
# library with its public header installed.
#
# The .def file is the one list of a library's exports: on Windows it names
# them to the linker (cmake/WindowsExports.cmake), on Linux the version
# script is written from it at configure time. scripts/check-stdcall-sizes.sh
# checks its argument sizes against the public header.
#
#   veska_exported_library(<target> <def file> <public header>)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsExports.cmake)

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

function(veska_exported_library target def header)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/include)
  install(FILES ${PROJECT_SOURCE_DIR}/include/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  if(WIN32)
    veska_windows_exports(${target} ${def})
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    return()
  endif()
  veska_version_script_from_def(${target} ${def} map)
  target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined)
  set_target_properties(${target} PROPERTIES
    LINK_DEPENDS ${map}
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "\$ORIGIN")
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()
