# SPDX-License-Identifier: Apache-2.0
# The install layout of the Debian packages (prefix /usr): the settings in
# /etc/veska as conffiles, links to them from where the libraries look, and
# each package's copyright, changelog and lintian overrides.
include(${PROJECT_SOURCE_DIR}/cmake/DebianPackages.cmake)

# What an administrator edits lives in /etc/veska. The provider reads
# tkvconfig.ini beside itself, the libraries take certificates of a relative
# name from the system directory: links there lead to /etc/veska. The
# certificate links dangle until the deployment puts its certificates in.
set(VESKA_ETC_DIR /etc/veska)
install(FILES settings/tkvconfig.ini settings/vkveska.conf
        DESTINATION ${VESKA_ETC_DIR} COMPONENT runtime)
set(links ${CMAKE_CURRENT_BINARY_DIR}/links)
file(MAKE_DIRECTORY ${links}/libdir ${links}/system)
file(CREATE_LINK ${VESKA_ETC_DIR}/tkvconfig.ini ${links}/libdir/tkvconfig.ini SYMBOLIC)
install(FILES ${links}/libdir/tkvconfig.ini DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
foreach(certificate root.cer server1s.cer env.cer root.der)
  file(CREATE_LINK ${VESKA_ETC_DIR}/${certificate} ${links}/system/${certificate} SYMBOLIC)
  install(FILES ${links}/system/${certificate} DESTINATION ${CMAKE_INSTALL_LIBDIR}/veska
          COMPONENT runtime)
endforeach()

# The administrator's copy of tkvconfig.ini from before 0.2.0 moves to
# /etc/veska (cmake/Packaging.cmake adds the script to libveska1).
configure_file(debian/preinst.in ${PROJECT_BINARY_DIR}/debian/preinst @ONLY)

# Debian's documents of every package. The version has no Debian revision
# (a native package), so the changelog is changelog.gz.
string(TIMESTAMP VESKA_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog)
configure_file(debian/changelog.in ${changelog} @ONLY)
execute_process(COMMAND gzip -9nc ${changelog} OUTPUT_FILE ${changelog}.gz COMMAND_ERROR_IS_FATAL ANY)
foreach(component IN LISTS VESKA_DEB_COMPONENTS)
  set(package ${VESKA_DEB_PACKAGE_${component}})
  install(FILES debian/copyright ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          COMPONENT ${component})
  install(FILES debian/${package}.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ${package} COMPONENT ${component})
endforeach()

# The licences of what the libraries link, with the libraries; the guides
# with the tool.
install(FILES THIRD-PARTY-NOTICES.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libveska1
        COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veska-tools
        COMPONENT tools)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veska-tools
        COMPONENT tools FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
