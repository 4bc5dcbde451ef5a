#!/usr/bin/env bash
# Installs the Debian packages a make target needs, and only those that are
# missing. Usage: install-deps.sh [SET...], SET one of
#   build          the programs, their help file, manual pages and icons (default)
#   test           build, plus the tests, benchmarks and fuzzing toolchain
#   package        build, plus what `make package` needs to write the .debs
#   check          package, plus the checkers of `make package-check`
#   firmware       the USB bridge's firmware toolchain and avrdude (no build set)
# As root it runs apt-get; otherwise it prints the command to run and fails.
set -euo pipefail

build=(cmake make g++ ninja-build gettext qt6-base-dev qt6-tools-dev qt6-documentation-tools
       libqt6help6 libqt6sql6-sqlite qt6-translations-l10n fonts-dejavu-core librsvg2-bin)
# The bridge's tests run its firmware in simavr: the test set builds both.
test=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev binutils
      gcc-avr avr-libc libsimavr-dev)
package=(file dpkg-dev)
check=(lintian appstream desktop-file-utils debootstrap)
firmware=(make gcc-avr avr-libc avrdude)

[ $# -eq 0 ] && set -- build
packages=()
[ "$*" = firmware ] || packages=("${build[@]}")
for set in "$@"; do
  case "$set" in
    build) ;;
    firmware) packages+=("${firmware[@]}") ;;
    test) packages+=("${test[@]}") ;;
    package) packages+=("${package[@]}") ;;
    check) packages+=("${package[@]}" "${check[@]}") ;;
    *) echo "install-deps.sh: unknown set \"$set\" (build, test, package, check, firmware)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
