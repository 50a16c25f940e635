#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the Debian packages of a tree configured for /usr, checks their
# control fields and contents, runs lintian on each, and installs them with
# dpkg into a root folder of their own: over the single package of the
# releases up to 0.1.0, then an upgrade, a removal and a purge. Programs run
# from that root against an emulated card; /etc/veska of the root stands in
# for the system's in a private mount namespace (root only, as in CI).
#
# From the environment (tests/packaging/CMakeLists.txt):
#   DEB_CPACK DEB_BUILD_DIR DEB_SOURCE_DIR DEB_PROJECT_DIR DEB_CC DEB_LIBDIR DEB_VERSION
#   DEB_FIXTURES DEB_MANAGED_CALLER (the C# caller of TKVC) DEB_CONSOLE (ON/OFF)
set -euo pipefail

work=$(mktemp -d /tmp/veska-debian.XXXXXX)
made_etc_veska=false
cleanup() {
  rm -rf "$work"
  if $made_etc_veska; then rmdir /etc/veska; fi
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

packages=(libveska1 libveska-dev veska-tools veska-emulator)
[ "$DEB_CONSOLE" = ON ] && packages+=(veska-console)
libdir=usr/$DEB_LIBDIR
arch=$(dpkg --print-architecture)

make_packages() {  # <folder> [cpack -D settings...]
  local folder=$1
  shift
  "$DEB_CPACK" -G DEB -B "$folder" --config "$DEB_BUILD_DIR/CPackConfig.cmake" "$@" \
    >"$folder.log" 2>&1 || { cat "$folder.log" >&2; return 1; }
}

deb_of() {  # <folder> <package>
  local debs=("$1/$2"_*_"$arch".deb)
  echo "${debs[0]}"
}

field() { dpkg-deb -f "$(deb_of "$work/deb" "$1")" "$2"; }

# Every package at the build's version; the libraries' users depend on the
# run-time package at exactly that version; nothing asks for the emulator;
# only the console brings wxWidgets; all take over from the old package.
check_control_fields() {
  local package depends
  for package in "${packages[@]}"; do
    [ -f "$(deb_of "$work/deb" "$package")" ] || { fail "no package $package"; continue; }
    [ "$(field "$package" Version)" = "$DEB_VERSION" ] || fail "$package: Version $(field "$package" Version)"
    [ "$(field "$package" Breaks)" = "veska (<< $DEB_VERSION)" ] || fail "$package: Breaks $(field "$package" Breaks)"
    [ "$(field "$package" Replaces)" = "veska (<< $DEB_VERSION)" ] || fail "$package: Replaces $(field "$package" Replaces)"
    depends="$(field "$package" Depends) $(field "$package" Recommends) $(field "$package" Suggests)"
    [[ "$depends" != *veska-emulator* ]] || fail "$package asks for the emulator: $depends"
    if [ "$package" != veska-console ] && [[ "$depends" == *libwx* ]]; then
      fail "$package depends on wxWidgets: $depends"
    fi
    case $package in
      libveska-dev | veska-tools | veska-console)
        [[ "$(field "$package" Depends)" == *"libveska1 (= $DEB_VERSION)"* ]] ||
          fail "$package does not depend on libveska1 at its version" ;;
    esac
  done
  [ "$(field veska-emulator Suggests)" = "pcscd, vsmartcard-vpcd" ] ||
    fail "veska-emulator suggests: $(field veska-emulator Suggests)"
  local control=$work/control
  dpkg-deb -e "$(deb_of "$work/deb" libveska1)" "$control"
  [ "$(sort "$control/conffiles")" = "$(printf '/etc/veska/tkvconfig.ini\n/etc/veska/vkveska.conf')" ] ||
    fail "libveska1 conffiles: $(cat "$control/conffiles")"
  grep -q "^libTKV 1 libveska1 (>= $DEB_VERSION)" "$control/shlibs" || fail "libveska1 has no shlibs entry for libTKV.so.1"
  # Maintainer scripts only where needed: the loader's cache comes from the
  # triggers file.
  local files
  files=$(find "$control" -mindepth 1 -printf '%f ' | tr ' ' '\n' | sort | tr '\n' ' ')
  [ "$files" = "conffiles control md5sums preinst shlibs triggers " ] || fail "libveska1's control files: $files"
}

# What each package holds: the packages together hold the install exactly
# once, and each file is where its package says.
check_contents() {
  local package
  : >"$work/all-files"
  for package in "${packages[@]}"; do
    dpkg-deb -c "$(deb_of "$work/deb" "$package")" | awk '$1 !~ /^d/ {print substr($6, 3)}' |
      sort >"$work/$package.files"
    cat "$work/$package.files" >>"$work/all-files"
  done
  local doubled
  doubled=$(sort "$work/all-files" | uniq -d)
  [ -z "$doubled" ] || fail "files in two packages: $doubled"
  DESTDIR=$work/install cmake --install "$DEB_BUILD_DIR" >/dev/null
  (cd "$work/install" && find . ! -type d | sed 's|^\./||' | sort) >"$work/installed-files"
  diff -u "$work/installed-files" <(sort "$work/all-files") >&2 ||
    fail "the packages do not hold exactly what an install holds"
  holds() {  # <package> <path pattern>...
    local pattern
    for pattern in "${@:2}"; do
      grep -qx "$pattern" "$work/$1.files" || fail "$1 holds no $pattern"
    done
  }
  holds libveska1 "$libdir/lib\(vkVeskaApp\|TKV\|TKVC\|MirexSecure\)\.so\.1" "$libdir/libTKVC\.so" \
    "$libdir/veska/libcpucard_client1pcsc\.so" "$libdir/tkvconfig\.ini" "$libdir/veska/root\.cer" \
    "etc/veska/vkveska\.conf"
  holds libveska-dev "$libdir/libTKV\.so" "usr/include/veska/TKV\.h" "$libdir/pkgconfig/tkv\.pc"
  holds veska-tools "usr/bin/veska" "usr/share/bash-completion/completions/veska" \
    "usr/share/man/man1/veska\.1\.gz"
  holds veska-emulator "usr/bin/veska-card-emu" "usr/share/man/man1/veska-card-emu\.1\.gz" \
    "$libdir/veska/simulated/libcpucard\.so" \
    "usr/share/veska/profiles/card300\.ini"
  [ "$DEB_CONSOLE" = ON ] && holds veska-console "usr/bin/TestTKVWin"
  ! grep -q "^$libdir/veska/simulated/" "$work/libveska1.files" || fail "simulated drivers in libveska1"
  [ "$(grep '^usr/bin/' "$work/veska-tools.files")" = usr/bin/veska ] ||
    fail "veska-tools holds other programs: $(grep '^usr/bin/' "$work/veska-tools.files" | tr '\n' ' ')"
}

# lintian on every package: no errors (the warnings left are printed).
check_lintian() {
  command -v lintian >/dev/null || { fail "lintian is not installed (scripts/setup.sh installs it)"; return; }
  local output
  output=$(lintian --tag-display-limit 0 "$work"/deb/*.deb 2>&1) || true
  [ -z "$output" ] || echo "$output"
  grep -q "^E: " <<<"$output" && fail "lintian reports errors"
  return 0
}

# No ELF file of the packages names the build or source tree.
check_no_build_paths() {
  local deb file unpacked=$work/unpacked
  for deb in "$work"/deb/*.deb; do dpkg-deb -x "$deb" "$unpacked"; done
  while IFS= read -r file; do
    [[ "$(file -b "$file")" == ELF* ]] || continue
    strings "$file" | grep -q -e "$DEB_BUILD_DIR" -e "$DEB_PROJECT_DIR" &&
      fail "${file#"$unpacked"} names the build tree: $(strings "$file" | grep -m1 -e "$DEB_BUILD_DIR" -e "$DEB_PROJECT_DIR")"
  done < <(find "$unpacked" -type f)
}

# dpkg into a root of its own, with every dependency checked: the system
# packages ours depend on are stood in for by one package that provides
# them at the versions this machine has.
root=$work/root
# The root has no shell of its own: maintainer scripts run outside it and
# reach it through $DPKG_ROOT.
rootdpkg() { dpkg --root="$root" --force-not-root --force-script-chrootless "$@" </dev/null; }

make_system_package() {
  local names name version provides=()
  names=$(for deb in "$work"/deb/*.deb; do dpkg-deb -f "$deb" Depends; done | tr ',' '\n' |
    sed 's/^ *//; s/[ (].*//' | grep -v -e '^libveska' -e '^$' | sort -u) || true
  for name in $names; do
    version=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null) || version=0
    provides+=("$name (= $version)")
  done
  local system=$work/system
  mkdir -p "$system/DEBIAN"
  printf 'Package: system-stand-in\nVersion: 1\nArchitecture: all\nMaintainer: Veska maintainers <veska-maintainers@example.org>\nProvides: %s\nDescription: the system packages of this machine\n' \
    "$(printf '%s, ' "${provides[@]}" | sed 's/, $//')" >"$system/DEBIAN/control"
  dpkg-deb --root-owner-group -b "$system" "$work/system.deb" >/dev/null
  rootdpkg -i "$work/system.deb" >/dev/null
}
status_of() { dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Status}' "$1" 2>/dev/null || echo absent; }

# The single package of the releases up to 0.1.0, with the paths it held.
make_old_package() {
  local old=$work/old
  mkdir -p "$old/DEBIAN"
  local path
  for path in "$libdir"/lib{vkVeskaApp,TKV,TKVC,MirexSecure}.so "$libdir"/veska/libcpucard_client.so \
    "$libdir"/veska/simulated/libcpucard.so "$libdir"/pkgconfig/tkv.pc usr/include/TKV.h \
    usr/bin/{veska,veska-card-emu,TestTKVWin} usr/share/veska/profiles/card300.ini \
    usr/share/veska/settings/vkveska.conf usr/share/bash-completion/completions/veska \
    usr/share/doc/veska/README.md; do
    mkdir -p "$old/$(dirname "$path")"
    echo "veska 0.1.0" >"$old/$path"
  done
  printf 'Package: veska\nVersion: 0.1.0\nArchitecture: %s\nMaintainer: Veska maintainers <veska-maintainers@example.org>\nDescription: the single package of 0.1.0\n' \
    "$arch" >"$old/DEBIAN/control"
  dpkg-deb --root-owner-group -b "$old" "$work/veska_0.1.0.deb" >/dev/null
}

# The old package goes as apt takes it away: the new ones break it, take its
# files over, and removing it then leaves those files with their new owners.
check_transition() {
  mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
  touch "$root/var/lib/dpkg/status"
  make_system_package || { fail "the stand-in of the system packages"; return 1; }
  make_old_package
  rootdpkg -i "$work/veska_0.1.0.deb" >/dev/null || { fail "the old package does not install"; return 1; }
  # The administrator's copy of tkvconfig.ini beside the provider, as the
  # old package's instructions had it.
  local admin_copy="; the administrator's copy"
  { echo "$admin_copy"; cat "$DEB_PROJECT_DIR/packaging/settings/tkvconfig.ini"; } >"$root/$libdir/tkvconfig.ini"
  if rootdpkg -i "$work"/deb/*.deb >"$work/dpkg.log" 2>&1; then
    fail "the new packages installed beside the old one they break"
  fi
  grep -q "breaks veska" "$work/dpkg.log" || fail "dpkg refused for another reason: $(cat "$work/dpkg.log")"
  # dpkg leaves the broken old package deconfigured (and says so in its exit
  # status); apt removes it next.
  rootdpkg --auto-deconfigure --force-confold -i "$work"/deb/*.deb >"$work/dpkg.log" 2>&1 || true
  rootdpkg -r veska >>"$work/dpkg.log" 2>&1 || fail "the old package does not remove"
  [ "$(status_of veska)" != installed ] || fail "the old package is still installed"
  local package
  for package in "${packages[@]}"; do
    [ "$(status_of "$package")" = installed ] || fail "$package is $(status_of "$package")"
  done
  [ "$failures" -eq 0 ] || { cat "$work/dpkg.log" >&2; return 1; }
  local path
  for path in usr/bin/veska "$libdir/libTKV.so" usr/share/bash-completion/completions/veska; do
    [ -e "$root/$path" ] || fail "removing the old package took $path of the new ones"
  done
  cmp -s "$root/usr/bin/veska" "$work/unpacked/usr/bin/veska" || fail "usr/bin/veska is not the new one"
  [ "$(head -n1 "$root/etc/veska/tkvconfig.ini")" = "$admin_copy" ] ||
    fail "the administrator's tkvconfig.ini did not move to /etc/veska"
  [ -L "$root/$libdir/tkvconfig.ini" ] || fail "tkvconfig.ini beside the provider is no link"
}

# Runs a command with the root's /etc/veska in place of the system's and its
# libraries where the loader looks first; the system directory is the
# root's. (The root has no loader cache of its own.)
in_root() {
  [ -d /etc/veska ] || { mkdir /etc/veska && made_etc_veska=true; }
  # shellcheck disable=SC2016  # expanded by the inner shell
  unshare --mount sh -c 'mount --bind "$0" /etc/veska && exec "$@"' "$root/etc/veska" \
    env LD_LIBRARY_PATH="$root/$libdir:$root/$libdir/veska/simulated" VESKA_SYSTEM_DIR="$root/$libdir/veska" \
    PCSCLITE_CSOCK_NAME="$work/no-pcscd.comm" VESKA_SIMDRIVER_CONF="$work/readers.ini" "$@"
}

# A C program built against libveska-dev with pkg-config, run against the
# emulated card of the simulated drivers.
check_dev_package() {
  printf '[VeskaReader]\nKM4101 = %s\n[cpucard]\nCOM1 = %s\n' "$DEB_FIXTURES/card300.ini" \
    "$root/usr/share/veska/profiles/card300.ini" >"$work/readers.ini"
  # The system directory built into the libraries is the packages' one (a
  # tree first configured for another prefix may keep an old one).
  local systemdir
  systemdir=$(PKG_CONFIG_PATH="$root/$libdir/pkgconfig" pkg-config --variable=systemdir vkveskaapp)
  [ "$systemdir" = "/$libdir/veska" ] || fail "the libraries look for the system directory in $systemdir"
  local flags
  flags=$(PKG_CONFIG_PATH="$root/$libdir/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$root" pkg-config --cflags --libs vkveskaapp) ||
    { fail "pkg-config vkveskaapp"; return; }
  # shellcheck disable=SC2086  # the flags split on purpose
  "$DEB_CC" -std=c11 -Wall -Wextra -Werror -o "$work/simulated_card" "$DEB_SOURCE_DIR/simulated_card.c" $flags ||
    { fail "simulated_card does not build with: $flags"; return; }
  in_root "$work/simulated_card" open || fail "the installed packages do not open the emulated card"
}

# The provider loaded as libTKV.so.1 reads tkvconfig.ini through its link to
# /etc/veska: a verify certificate named there that does not exist makes the
# signature check fail for want of the file, not of the default one.
check_provider_settings() {
  cp "$DEB_FIXTURES/root.der" "$root/etc/veska/root.cer"
  cp "$DEB_FIXTURES/server1s.cer" "$root/etc/veska/server1s.cer"
  cp "$DEB_FIXTURES/card300-enc.der" "$root/etc/veska/env.cer"
  local signed
  signed=$(printf 'server checks this' | openssl dgst -sha1 -sign "$DEB_FIXTURES/server-key.pem" | base64 -w0)
  # The managed caller, with only the run-time and emulator packages installed.
  rootdpkg -r libveska-dev veska-tools >/dev/null 2>&1 || fail "libveska-dev and veska-tools do not remove"
  [ ! -e "$root/$libdir/libTKV.so" ] || fail "libTKV.so stayed without libveska-dev"
  local output
  output=$(in_root env MONO_ENV_OPTIONS= mono "$DEB_MANAGED_CALLER" "$(printf 'server checks this' | base64 -w0)" "$signed" 2>&1) ||
    fail "the managed caller on the run-time package: $output"
  [[ "$output" == *"unit 2: 张伟"* ]] || fail "the managed caller read no unit text: $output"
  # Now a tkvconfig.ini that names an absent server certificate.
  sed -i 's/^server=server1s.cer/server=absent.cer/' "$root/etc/veska/tkvconfig.ini"
  output=$(in_root env MONO_ENV_OPTIONS= mono "$DEB_MANAGED_CALLER" "$(printf 'server checks this' | base64 -w0)" "$signed" 2>&1) &&
    fail "the provider did not read tkvconfig.ini from /etc/veska: $output"
  [[ "$output" == *"verify: "[1-9]* ]] || fail "the verify step did not fail on the absent certificate: $output"
  rootdpkg -i "$(deb_of "$work/deb" libveska-dev)" "$(deb_of "$work/deb" veska-tools)" >/dev/null ||
    fail "libveska-dev and veska-tools do not come back"
}

# An upgrade to a later build keeps a changed conffile; removing leaves it,
# purging takes it and /etc/veska away.
check_upgrade_remove_purge() {
  # The version the next commit gets (cmake/Version.cmake); after a release,
  # the next release's.
  local conf=$root/etc/veska/vkveska.conf next
  if [[ "$DEB_VERSION" =~ ^(.*~dev\+)([0-9]+)(\..*)$ ]]; then
    next=${BASH_REMATCH[1]}$((BASH_REMATCH[2] + 1))${BASH_REMATCH[3]}
  else
    next=$DEB_VERSION+1
  fi
  printf 'builtInPin=87654321\n' >>"$conf"
  make_packages "$work/next" -D CPACK_PACKAGE_VERSION="$next" -D CPACK_DEBIAN_PACKAGE_VERSION="$next" ||
    { fail "the later build's packages"; return; }
  dpkg --compare-versions "$next" gt "$DEB_VERSION" || fail "$next does not order after $DEB_VERSION"
  rootdpkg -i "$work"/next/*.deb >"$work/upgrade.log" 2>&1 || { cat "$work/upgrade.log" >&2; fail "upgrade"; }
  [ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Version}' libveska1)" = "$next" ] || fail "libveska1 not upgraded"
  grep -q '^builtInPin=87654321$' "$conf" || fail "the upgrade did not keep the changed vkveska.conf"
  rootdpkg -r "${packages[@]}" >/dev/null 2>&1 || fail "remove"
  [ "$(status_of libveska1)" = config-files ] || fail "libveska1 after remove: $(status_of libveska1)"
  grep -q '^builtInPin=87654321$' "$conf" || fail "remove took the changed vkveska.conf"
  [ ! -e "$root/$libdir/libTKV.so.1" ] || fail "remove left the libraries"
  rootdpkg -P libveska1 >/dev/null 2>&1 || fail "purge"
  [ ! -e "$conf" ] || fail "purge left vkveska.conf"
  [ "$(status_of libveska1)" != config-files ] || fail "libveska1 after purge: $(status_of libveska1)"
}

make_packages "$work/deb" || { echo "FAILED: cpack -G DEB" >&2; exit 1; }
echo "packages: $(find "$work/deb" -maxdepth 1 -name '*.deb' -printf '%f ')"
check_control_fields
check_contents
check_lintian
check_no_build_paths
check_transition && {
  check_dev_package
  check_provider_settings
  check_upgrade_remove_purge
}

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "the Debian packages build, install, upgrade and go as they should"
