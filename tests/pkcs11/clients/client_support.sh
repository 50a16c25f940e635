# SPDX-License-Identifier: Apache-2.0
# Shared by the outside-client scripts of this folder, which run inside
# veska-bench (PCSCLITE_CSOCK_NAME names its pcscd) with the 300 family
# fixture card in slot 0:
#   <script> <module file> <fixture folder>
# Sets module, fixtures, work (a private folder removed at exit) and the
# card's files; fail() counts a failure, finish() reports them.
set -euo pipefail

# The script runs again in a mount namespace of its own where p11-kit's
# module folders are empty and HOME is private with user configuration off:
# no module registered on this machine (opensc registers its own) takes part.
if [ -z "${VESKA_P11KIT_ISOLATED:-}" ]; then
  export VESKA_P11KIT_ISOLATED=1
  exec unshare --mount bash "$0" "$@"
fi

module=$1
fixtures=$2
work=$(mktemp -d /tmp/veska-p11-clients.XXXXXX)
bound=()
# The folders bound in this namespace are unbound first: a folder that is
# bound elsewhere cannot be removed.
cleanup() {
  local i
  for ((i = ${#bound[@]} - 1; i >= 0; i--)); do umount "${bound[i]}" || true; done
  rm -rf "$work"
}
trap cleanup EXIT
signing_cert=$fixtures/card300-sign.der
encryption_cert=$fixtures/card300-enc.der
root_cert=$fixtures/root.der
failures=0
mkdir -p "$work/home"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config P11_KIT_NO_USER_CONFIG=1

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

finish() {  # <message on success>
  [ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
  echo "$1"
}

# The card's user PIN from its profile (test material), for the tools that
# take it from their environment or configuration; never echoed.
card_pin() {
  sed -n 's/^user *= *//p' "$fixtures/card300.ini"
}

# Inside the namespace: binds folder (empty when not given) over p11-kit's
# module config folders, so that only its files register modules.
p11kit_module_folders() {  # [folder]
  local source=${1:-$work/empty} folder configs
  mkdir -p "$work/empty"
  configs=$(pkg-config --variable p11_module_configs p11-kit-1 2>/dev/null || true)
  for folder in ${configs:-/usr/share/p11-kit/modules} /etc/pkcs11/modules; do
    if [ -d "$folder" ]; then bind_over "$source" "$folder"; fi
  done
}

bind_over() {  # <source folder> <target folder>
  mount --bind "$1" "$2" && bound+=("$2")
}

# Runs an outside program that loads the module. In the sanitizer build the
# module needs the sanitizer runtimes loaded first: VESKA_TOOL_PRELOAD names
# them, and the program's own leaks are not ours to judge (the module's are,
# in the GoogleTest group).
outside() {  # <program> <arguments>...
  if [ -n "${VESKA_TOOL_PRELOAD:-}" ]; then
    LD_PRELOAD="$VESKA_TOOL_PRELOAD" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$@"
  else
    "$@"
  fi
}

# The exit status of a program that failed cleanly: non-zero and not a signal.
clean_failure() {  # <status>
  [ "$1" -ne 0 ] && [ "$1" -lt 128 ]
}
p11kit_module_folders
