# SPDX-License-Identifier: Apache-2.0
# Manual pages from scdoc sources, built with everything else when scdoc is
# there and installed into share/man/manN. Without scdoc the pages are not
# built, and the test cli.ManPages fails saying so (scripts/setup.sh installs
# scdoc).
find_program(VESKA_SCDOC scdoc)
set(VESKA_MAN_DIR ${CMAKE_BINARY_DIR}/man CACHE INTERNAL "Folder of the built manual pages")

#   veska_man_page(<source NAME.N.scd> <install component>)
function(veska_man_page source component)
  get_filename_component(page ${source} NAME_WLE)
  string(REGEX MATCH "[0-9]$" section ${page})
  if(NOT VESKA_SCDOC)
    message(STATUS "scdoc not found: ${page} is not built")
    return()
  endif()
  set(output ${VESKA_MAN_DIR}/${page})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VESKA_MAN_DIR}
    COMMAND sh -c "\"$0\" < \"$1\" > \"$2.new\" && mv \"$2.new\" \"$2\"" ${VESKA_SCDOC}
            ${source} ${output}
    DEPENDS ${source}
    COMMENT "Manual page ${page}"
    VERBATIM)
  # Installed compressed, as man and Debian's policy expect; -n keeps the
  # build's time out of the file, so two builds give the same bytes.
  add_custom_command(
    OUTPUT ${output}.gz
    COMMAND sh -c "gzip -9n < \"$0\" > \"$0.gz.new\" && mv \"$0.gz.new\" \"$0.gz\"" ${output}
    DEPENDS ${output}
    VERBATIM)
  add_custom_target(man-${page} ALL DEPENDS ${output} ${output}.gz)
  install(FILES ${output}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
          COMPONENT ${component})
endfunction()
