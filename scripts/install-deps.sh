#!/usr/bin/env bash
# Installs the Debian packages the build needs, and only those that are missing.
# As root it runs apt-get; otherwise it prints the command to run and fails.
set -euo pipefail

packages=(cmake make g++ ninja-build libgtest-dev libgmock-dev libbenchmark-dev
          clang libclang-rt-14-dev binutils qt6-base-dev qt6-translations-l10n fonts-dejavu-core
          qt6-tools-dev libqt6help6 qt6-documentation-tools libqt6sql6-sqlite)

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
