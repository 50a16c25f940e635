# SPDX-License-Identifier: Apache-2.0
# The Debian package: `cpack -G DEB` in a build tree packs what
# `cmake --install` installs.
#
# The package installs under the prefix the tree was configured with, because
# the libraries carry the system directory (<libdir>/veska) built in: a
# package for /usr comes from a tree configured with
# -DCMAKE_INSTALL_PREFIX=/usr.
set(CPACK_PACKAGE_NAME veska)
# The build's full version (cmake/Version.cmake) is already in dpkg's form.
set(CPACK_PACKAGE_VERSION ${VESKA_VERSION_FULL})
set(CPACK_DEBIAN_PACKAGE_VERSION ${VESKA_VERSION_FULL})
set(CPACK_PACKAGE_VENDOR "Veska project")
set(CPACK_PACKAGE_CONTACT "Veska maintainers <veska-maintainers@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Smart-card PKI client libraries and tools")
set(CPACK_PACKAGE_DESCRIPTION
    "The client side of a smart-card public-key infrastructure: the card access library, \
the card client library builds, the provider and adapter libraries, the secure module, \
their C headers and pkg-config files, the veska command-line tool, the test console, \
and the card emulator with simulated reader drivers for trying it without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Debug information stays in the build tree.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# Run-time dependencies from the ELF files themselves (dpkg-shlibdeps); the
# project's own libraries, found beside each other, are left out.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/lib ${CMAKE_BINARY_DIR}/lib/veska)
# The loader's cache learns of the libraries when the package comes and goes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The PC/SC readers need a running resource manager.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS pcscd)

include(CPack)
