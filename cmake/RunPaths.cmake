# SPDX-License-Identifier: Apache-2.0
# Run paths of the programs and libraries that are installed.
#
# In the build tree the run path is relative to the file ($ORIGIN) and the
# one an install outside /usr keeps, so that nothing is rewritten at
# install: a run path that differs between the two makes CMake pad the build
# one for the rewrite, always with a trailing ':', and the loader reads that
# empty entry as the working directory (a libpcsclite.so.1 planted there was
# loaded).
#
# Under the prefix /usr the libraries sit in a folder the loader searches by
# itself, so the install removes the run path altogether: an installed
# system file carries none.
#
#   veska_run_path(<target> <relative run path entry>...)
#   veska_install_with_run_path(<target> <kind: LIBRARY|RUNTIME> <destination> <component>)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(VESKA_INSTALLED_RUN_PATHS OFF)
else()
  set(VESKA_INSTALLED_RUN_PATHS ON)
endif()

function(veska_run_path target)
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${ARGN}")
endfunction()

function(veska_install_with_run_path target kind destination component)
  install(TARGETS ${target} ${kind} DESTINATION ${destination} COMPONENT ${component} ${ARGN})
  if(NOT VESKA_INSTALLED_RUN_PATHS)
    install(CODE "file(RPATH_REMOVE FILE
      \"\$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\")"
      COMPONENT ${component})
  endif()
endfunction()
