# The settings every deliverable library shares: exactly the exports its
# linker version script lists, every symbol resolved at link time, one run
# path for the build tree and the installed library ($ORIGIN only: for a
# separate install path CMake pads the build run path with empty entries,
# and the loader reads an empty entry as the current directory), and the
# library with its public header installed.
#
# On Windows the .def file beside the version script names the exports
# instead (cmake/WindowsExports.cmake).
#
#   veska_exported_library(<target> <version script> <public header>)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsExports.cmake)

function(veska_exported_library target map header)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/include)
  install(FILES ${PROJECT_SOURCE_DIR}/include/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  if(WIN32)
    string(REGEX REPLACE "\\.map$" ".def" def ${map})
    veska_windows_exports(${target} ${def})
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined)
  set_target_properties(${target} PROPERTIES
    LINK_DEPENDS ${map}
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "\$ORIGIN")
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()
