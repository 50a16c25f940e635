# SPDX-License-Identifier: Apache-2.0
# An installed program that calls the project's shared libraries finds them
# through a run path relative to its own folder, the same in the build tree
# (bin/ beside lib/) and installed outside /usr (bin/ beside <libdir>/);
# under /usr the loader finds them by itself (cmake/RunPaths.cmake).
#
#   veska_installed_program(<target> <component>)
function(veska_installed_program target component)
  set(run_path "\$ORIGIN/../lib")
  if(NOT CMAKE_INSTALL_LIBDIR STREQUAL "lib")
    # A multiarch <libdir>: where the program is installed, and the build
    # tree's lib/ after it.
    set(run_path "\$ORIGIN/../${CMAKE_INSTALL_LIBDIR}" ${run_path})
  endif()
  veska_run_path(${target} ${run_path})
  veska_install_with_run_path(${target} RUNTIME ${CMAKE_INSTALL_BINDIR} ${component})
endfunction()
