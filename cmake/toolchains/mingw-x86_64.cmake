# SPDX-License-Identifier: Apache-2.0
# Cross-build for x86_64 Windows with Debian's mingw-w64 compilers:
#   cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-x86_64.cmake
set(VESKA_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
