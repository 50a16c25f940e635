# SPDX-License-Identifier: Apache-2.0
# The Debian packages: `cpack -G DEB` in a build tree makes one package per
# install component (cmake/DebianPackages.cmake).
#
# The packages install under the prefix the tree was configured with, because
# the libraries carry the system directory (<libdir>/veska) built in: the
# packages come from a tree configured with -DCMAKE_INSTALL_PREFIX=/usr,
# which also gives them /etc/veska and their Debian documents
# (packaging/DebianLayout.cmake).
include(${PROJECT_SOURCE_DIR}/cmake/DebianPackages.cmake)
set(CPACK_PACKAGE_NAME veska)
# The build's full version (cmake/Version.cmake) is already in dpkg's form.
set(CPACK_PACKAGE_VERSION ${VESKA_VERSION_FULL})
set(CPACK_DEBIAN_PACKAGE_VERSION ${VESKA_VERSION_FULL})
set(CPACK_PACKAGE_VENDOR "Veska project")
set(CPACK_PACKAGE_CONTACT "Veska maintainers <veska-maintainers@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Smart-card PKI client")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Files with an absolute destination (/etc/veska) go into the package, not
# into the system of the machine that packs.
set(CPACK_SET_DESTDIR ON)
# Debug information stays in the build tree.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Run-time dependencies from the ELF files themselves (dpkg-shlibdeps); the
# project's own libraries come from the component dependencies below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/lib ${CMAKE_BINARY_DIR}/lib/veska)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_COMPONENTS_ALL runtime dev tools emulator)
if(TARGET TestTKVWin)
  list(INSERT CPACK_COMPONENTS_ALL 3 console)
endif()
foreach(component IN LISTS VESKA_DEB_COMPONENTS)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${VESKA_DEB_PACKAGE_${component}})
  set(CPACK_DEBIAN_${upper}_FILE_NAME DEB-DEFAULT)
  # Each holds files of the single package of the builds before the split.
  set(CPACK_DEBIAN_${upper}_PACKAGE_BREAKS "${VESKA_DEB_OLD_PACKAGE}")
  set(CPACK_DEBIAN_${upper}_PACKAGE_REPLACES "${VESKA_DEB_OLD_PACKAGE}")
endforeach()

# CPack takes a component's first description line as the summary.
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "smart-card PKI client libraries
 The run-time libraries of a smart-card public-key infrastructure client:
 the card access library (readers, PINs, signing, verification, envelopes),
 the text-oriented provider library, its adapter for managed callers, the
 secure module, the card client library builds in their private folder and
 the PKCS#11 module. Settings are in /etc/veska.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The PC/SC readers need a running resource manager.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS pcscd)
# Other packages depend on the libraries at this version or later; dpkg
# refreshes the loader's cache through the triggers file.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# CPack would write postinst and postrm scripts that call ldconfig into any
# package with libraries in /usr/lib; it leaves them out when the extra
# control files name scripts of those names, and adds only the named files
# that exist. The triggers file does that work without scripts.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers
    ${CMAKE_BINARY_DIR}/no-maintainer-scripts/postinst ${CMAKE_BINARY_DIR}/no-maintainer-scripts/postrm)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  list(APPEND CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles
       ${PROJECT_BINARY_DIR}/debian/preinst)
endif()

set(CPACK_COMPONENT_DEV_DESCRIPTION "smart-card PKI client libraries - development files
 C headers (in /usr/include/veska, named by the pkg-config files so that
 programs include <TKV.h> and the others by their own names), pkg-config
 files and the link-time names of the libraries of libveska1.")
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)

set(CPACK_COMPONENT_TOOLS_DESCRIPTION "smart-card PKI client - command-line tool
 The veska command: readers and cards, PINs, signing and verification,
 certificates and envelopes from the shell, with its manual page, bash
 completion and the guides of the system.")
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)

set(CPACK_COMPONENT_CONSOLE_DESCRIPTION "smart-card PKI client - test console
 TestTKVWin, a dialog that tries every operation of the provider library on
 the card in the reader. It is the only program of the system on wxWidgets
 and GTK.")
set(CPACK_COMPONENT_CONSOLE_DEPENDS runtime)
set(CPACK_DEBIAN_CONSOLE_PACKAGE_SECTION utils)

set(CPACK_COMPONENT_EMULATOR_DESCRIPTION "smart-card PKI client - card emulator for test machines
 A card emulator behind a virtual reader of pcscd, simulated reader drivers
 that serve emulated cards in process, and sample card profiles: for trying
 the system without hardware. Not for production machines: nothing else
 depends on it.")
set(CPACK_DEBIAN_EMULATOR_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_EMULATOR_PACKAGE_SUGGESTS "pcscd, vsmartcard-vpcd")

include(CPack)
