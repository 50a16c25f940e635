# SPDX-License-Identifier: Apache-2.0
# The Debian packages and the install components they hold, in one place for
# the install rules (packaging/DebianLayout.cmake) and CPack
# (cmake/Packaging.cmake).
#
#   runtime   libveska1       the libraries, the card client builds, the
#                             PKCS#11 module, /etc/veska
#   dev       libveska-dev    headers, pkg-config files, unversioned links
#   tools     veska-tools     veska, its man page and completion, the docs
#   console   veska-console   the test console (the only one on wxWidgets)
#   emulator  veska-emulator  card emulator, simulated drivers, profiles
set(VESKA_DEB_COMPONENTS runtime dev tools console emulator)
set(VESKA_DEB_PACKAGE_runtime libveska1)
set(VESKA_DEB_PACKAGE_dev libveska-dev)
set(VESKA_DEB_PACKAGE_tools veska-tools)
set(VESKA_DEB_PACKAGE_console veska-console)
set(VESKA_DEB_PACKAGE_emulator veska-emulator)
# The single package that held all of it: 0.1.0 and the builds after it up
# to the split. Any version before this build's, as a later one could only
# be a transitional package.
set(VESKA_DEB_OLD_PACKAGE "veska (<< ${VESKA_VERSION_FULL})")
