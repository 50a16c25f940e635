# SPDX-License-Identifier: Apache-2.0
# The parts of the mingw-w64 cross toolchains that both targets share. The
# including file sets VESKA_MINGW_ARCH (i686 or x86_64) first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VESKA_MINGW_ARCH})

set(VESKA_MINGW_PREFIX ${VESKA_MINGW_ARCH}-w64-mingw32)
# The -posix compilers: their C++ runtime has std::thread and std::mutex.
set(CMAKE_C_COMPILER ${VESKA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESKA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VESKA_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${VESKA_MINGW_PREFIX}-dlltool)

# OpenSSL's static libcrypto built by scripts/build-openssl-mingw.sh.
if(DEFINED ENV{VESKA_OPENSSL_CACHE})
  set(VESKA_OPENSSL_CACHE $ENV{VESKA_OPENSSL_CACHE})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(VESKA_OPENSSL_CACHE $ENV{XDG_CACHE_HOME}/veska)
else()
  set(VESKA_OPENSSL_CACHE $ENV{HOME}/.cache/veska)
endif()
set(OPENSSL_ROOT_DIR ${VESKA_OPENSSL_CACHE}/openssl-${VESKA_MINGW_ARCH} CACHE PATH
    "OpenSSL for ${VESKA_MINGW_ARCH} Windows")
set(OPENSSL_USE_STATIC_LIBS ON)

set(CMAKE_FIND_ROOT_PATH /usr/${VESKA_MINGW_PREFIX} ${OPENSSL_ROOT_DIR})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
