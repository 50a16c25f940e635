# SPDX-License-Identifier: Apache-2.0
# An installed program that calls the project's shared libraries finds them
# through a run path relative to its own folder, the same in the build tree
# (bin/ beside lib/) and installed (bin/ beside <libdir>/), so nothing is
# rewritten at install. A run path that differs between the two makes CMake
# pad the build one for the rewrite, always with a trailing ':', and the
# loader reads that empty entry as the working directory: a libpcsclite.so.1
# planted there was loaded. The same holds for the libraries
# (veska_exported_library).
#
#   veska_installed_program(<target>)
function(veska_installed_program target)
  set(run_path "\$ORIGIN/../lib")
  if(NOT CMAKE_INSTALL_LIBDIR STREQUAL "lib")
    # A multiarch <libdir> (a /usr prefix): where the program is installed,
    # and the build tree's lib/ after it.
    set(run_path "\$ORIGIN/../${CMAKE_INSTALL_LIBDIR}" ${run_path})
  endif()
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${run_path}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
