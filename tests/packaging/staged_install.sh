#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the build tree into a staging folder (DESTDIR), builds small C
# programs against the staged headers and libraries with pkg-config and runs
# them. Nothing is installed into the system; the Debian packages have a test
# of their own (debian_packages.sh).
#
# The build's layout comes from the environment (tests/packaging/CMakeLists.txt):
#   STAGE_CMAKE STAGE_PYTHON STAGE_BUILD_DIR STAGE_SOURCE_DIR STAGE_CC STAGE_CFLAGS STAGE_PREFIX
#   STAGE_BINDIR STAGE_LIBDIR STAGE_INCLUDEDIR STAGE_DATADIR STAGE_DOCDIR
#   STAGE_VERSION STAGE_PROGRAMS (the programs an install must hold, no more)
set -euo pipefail

work=$(mktemp -d /tmp/veska-packaging.XXXXXX)
trap 'rm -rf "$work"' EXIT
destdir=$work/destdir
stage=$destdir$STAGE_PREFIX
failures=0

# Under /usr the files carry no run path: the loader finds the libraries in
# its own folders, for which the staged <libdir> stands in here.
system_layout=false
loader_path=()
if [ "$STAGE_PREFIX" = /usr ]; then
  system_layout=true
  loader_path=(LD_LIBRARY_PATH="$stage/$STAGE_LIBDIR")
fi

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

expect_files() {  # <root> <path>...
  local root=$1
  shift
  local path
  for path in "$@"; do
    [ -e "$root/$path" ] || fail "$path is not installed"
  done
}

check_staged_layout() {
  local libdir=$STAGE_LIBDIR sysdir=$STAGE_LIBDIR/veska
  expect_files "$stage" \
    "$libdir"/lib{vkVeskaApp,TKV,TKVC,MirexSecure}.so{,.1} \
    "$sysdir"/libcpucard_client{,1,pcsc,1pcsc}.so \
    "$sysdir"/simulated/lib{cpucard,usbcrw,VeskaReader}.so \
    "$libdir"/pkgconfig/{vkveskaapp,tkv,tkvc,mirexsecure}.pc \
    "$STAGE_INCLUDEDIR"/veska/{vkVeskaApp,TKV,TKVC,MirexSecure,cpucard_client}.h \
    "$STAGE_DATADIR"/veska/profiles/card300.ini \
    "$STAGE_DATADIR"/bash-completion/completions/veska
  if $system_layout; then
    expect_files "$destdir" etc/veska/{tkvconfig.ini,vkveska.conf}
    expect_files "$stage" "$STAGE_DATADIR"/doc/veska-tools/{README.md,packaging.md} \
      "$STAGE_DATADIR"/doc/libveska1/{copyright,THIRD-PARTY-NOTICES.txt}
    [ "$(readlink "$stage/$libdir/tkvconfig.ini")" = /etc/veska/tkvconfig.ini ] ||
      fail "tkvconfig.ini beside the provider is no link to /etc/veska"
  else
    expect_files "$stage" "$STAGE_DATADIR"/veska/settings/{tkvconfig.ini,vkveska.conf} \
      "$STAGE_DOCDIR"/{README.md,packaging.md,LICENSE,THIRD-PARTY-NOTICES.txt}
    [ ! -e "$destdir/etc" ] || fail "an install outside /usr wrote into /etc"
  fi
  # Drivers for the system directory come with the hardware: a simulated one
  # there would answer for it.
  [ ! -e "$stage/$sysdir/libcpucard.so" ] || fail "a simulated driver sits in the system directory"
  [ ! -e "$stage/${libdir}/veska-broken" ] || fail "the broken test drivers are installed"
  local programs
  programs=$(find "$stage/$STAGE_BINDIR" -mindepth 1 -printf '%f\n' | sort | tr '\n' ' ')
  [ "$programs" = "$STAGE_PROGRAMS " ] || fail "programs installed: $programs; expected: $STAGE_PROGRAMS"
}

# Every staged ELF file finds its libraries (without LD_LIBRARY_PATH outside
# /usr), no run path points back into the build tree, none has an empty
# entry (the working directory), and under /usr none has a run path at all. (Outputs are read whole: with pipefail, grep -q closing
# a pipe early would fail the writer.)
check_staged_run_paths() {
  "$STAGE_PYTHON" "$STAGE_SOURCE_DIR/check_run_paths.py" "$stage" >&2 ||
    fail "an installed program or library has an empty run path entry"
  local file libraries dynamic
  while IFS= read -r file; do
    [[ "$(file -b "$file")" == ELF* ]] || continue
    libraries=$(env -u LD_LIBRARY_PATH "${loader_path[@]}" ldd "$file" 2>&1) || true
    [[ "$libraries" != *"not found"* ]] ||
      fail "$file: $(grep 'not found' <<<"$libraries" | tr -s ' \t\n' ' ')"
    dynamic=$(readelf -d "$file")
    [[ "$dynamic" != *"$STAGE_BUILD_DIR"* ]] || fail "$file: run path into the build tree"
    if $system_layout && [[ "$dynamic" == *PATH* ]]; then
      fail "$file: a run path under /usr: $(grep PATH <<<"$dynamic")"
    fi
  done < <(find "$stage/$STAGE_BINDIR" "$stage/$STAGE_LIBDIR" -type f)
}

# pkg-config flags with the staged prefix in place of the configured one.
staged_pkg_config() {
  PKG_CONFIG_PATH=$stage/$STAGE_LIBDIR/pkgconfig pkg-config --define-variable=prefix="$stage" "$@"
}

# Every pkg-config file, every program and every library tells the build's version.
check_versions() {
  local module version program library
  for module in vkveskaapp tkv tkvc mirexsecure; do
    version=$(staged_pkg_config --modversion "$module")
    [ "$version" = "$STAGE_VERSION" ] || fail "$module.pc has Version $version, not $STAGE_VERSION"
  done
  for program in $STAGE_PROGRAMS; do
    [ "$program" = TestTKVWin ] && continue  # a dialog, no command line
    version=$(env -u LD_LIBRARY_PATH "${loader_path[@]}" "$stage/$STAGE_BINDIR/$program" --version)
    [ "$version" = "$program $STAGE_VERSION" ] || fail "$program --version says: $version"
  done
  while IFS= read -r library; do
    [[ "$(strings "$library")" == *"veska $STAGE_VERSION"* ]] || fail "$library carries no version"
  done < <(find "$stage/$STAGE_LIBDIR" -type f -name '*.so*')
}

build_program() {  # <program> <pkg-config modules>
  local program=$1 modules=$2
  local flags libdir
  # shellcheck disable=SC2086  # the module list and the flags split on purpose
  flags=$(staged_pkg_config --cflags --libs $modules) || { fail "pkg-config $modules"; return 1; }
  # shellcheck disable=SC2086
  libdir=$(staged_pkg_config --variable=libdir ${modules%% *})
  # shellcheck disable=SC2086
  "$STAGE_CC" -std=c11 -Wall -Wextra -Wpedantic -Werror $STAGE_CFLAGS \
    -o "$work/$program" "$STAGE_SOURCE_DIR/$program.c" $flags -Wl,-rpath,"$libdir" ||
    { fail "$program does not build with: $flags"; return 1; }
}

# Runs a built program with no pcscd and no settings file of the system;
# variables given before the program name are added to its environment.
run_program() {  # [NAME=value...] <program> [arguments...]
  local settings=()
  while [[ "$1" == *=* ]]; do
    settings+=("$1")
    shift
  done
  local program=$1
  shift
  env -u LD_LIBRARY_PATH -u VESKA_SYSTEM_DIR -u VESKA_SIMDRIVER_CONF \
    PCSCLITE_CSOCK_NAME="$work/no-pcscd.comm" VKVESKA_CONFIG="$work/no-settings.conf" \
    "${loader_path[@]}" "${settings[@]}" "$work/$program" "$@" || fail "$program $*"
}

# The simulated drivers answer only from their own folder, with a reader
# table that puts an installed card profile in COM1.
check_simulated_card() {
  build_program simulated_card vkveskaapp || return
  printf '[cpucard]\nCOM1 = %s\n' "$stage/$STAGE_DATADIR/veska/profiles/card300.ini" >"$work/readers.ini"
  run_program VESKA_SIMDRIVER_CONF="$work/readers.ini" simulated_card absent
  run_program VESKA_SIMDRIVER_CONF="$work/readers.ini" \
    LD_LIBRARY_PATH="$stage/$STAGE_LIBDIR/veska/simulated:$stage/$STAGE_LIBDIR" simulated_card open
}

DESTDIR=$destdir "$STAGE_CMAKE" --install "$STAGE_BUILD_DIR" >"$work/install.log" ||
  { cat "$work/install.log" >&2; exit 1; }
check_staged_layout
check_staged_run_paths
check_versions
build_program offline_exports "vkveskaapp tkv tkvc mirexsecure" &&
  run_program offline_exports "$stage/$STAGE_LIBDIR/veska"
build_program provider_only tkv && run_program provider_only
check_simulated_card

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "staged install and programs all hold"
