# SPDX-License-Identifier: Apache-2.0
# Windows DLL exports by undecorated name. The .def file lists each export
# the way the i686 compiler names it: a __stdcall function as name@bytes of
# its arguments, so an argument list that no longer matches leaves the name
# unresolved and the link fails; -Wl,--kill-at then exports it as plain
# "name". On x86_64 nothing is decorated, so the sizes are dropped from a
# copy of the file. The import library is made with dlltool -k from the same
# file (in place of the linker's, which after --kill-at lacks the decorated
# names a caller's objects refer to).
#
#   veska_windows_exports(<target> <def file>)
function(veska_windows_exports target def)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    file(READ ${def} content)
    string(REGEX REPLACE "@[0-9]+" "" content "${content}")
    set(used_def ${CMAKE_CURRENT_BINARY_DIR}/${target}-x64.def)
    file(CONFIGURE OUTPUT ${used_def} CONTENT "${content}" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  else()
    set(used_def ${def})
  endif()
  target_sources(${target} PRIVATE ${used_def})
  # The C++ runtime is linked in, so a DLL needs nothing beside the system's.
  target_link_options(${target} PRIVATE -Wl,--kill-at -Wl,--no-undefined -static)
  set_target_properties(${target} PROPERTIES PREFIX "" LINK_DEPENDS ${used_def})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} -k -d ${used_def} -D $<TARGET_FILE_NAME:${target}>
            -l $<TARGET_LINKER_FILE:${target}>
    VERBATIM)
endfunction()
