#!/usr/bin/env bash
# `make package-check`: installs the two packages into a minimal Debian 12
# root made with debootstrap, checks what a user would meet, removes them
# again and looks for anything left. Prints each check; fails on any miss.
# Needs root (debootstrap, chroot, mount) and the Debian mirror of the host.
set -uo pipefail
release_dir=${1:-build/release}
work=${2:-build/package-check}

if [ "$(id -u)" -ne 0 ]; then
  echo "package-check: needs root (debootstrap and chroot): sudo make package-check" >&2
  exit 1
fi
shopt -s nullglob
cli_deb=("$release_dir"/brennix-cli_*.deb)
gui_deb=("$release_dir"/brennix_*.deb)
if [ ${#cli_deb[@]} -ne 1 ] || [ ${#gui_deb[@]} -ne 1 ]; then
  echo "package-check: expected one brennix-cli_*.deb and one brennix_*.deb in $release_dir" >&2
  exit 1
fi

# The host's own Debian mirror, for the packages the root and ours depend on.
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
[ -z "$mirror" ] && mirror=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
[ -z "$mirror" ] && mirror=http://deb.debian.org/debian

mkdir -p "$work"
base="$work/base.tar"
root="$work/root"
log="$work/package-check.log"
: >"$log"

# The minimal root is made once and kept as a tar file; every check starts
# from a fresh copy of it.
if [ ! -f "$base" ]; then
  echo "making a minimal Debian 12 root with debootstrap (once; kept in $base) ..."
  rm -rf "$work/base"
  if ! debootstrap --variant=minbase bookworm "$work/base" "$mirror" >>"$log" 2>&1; then
    tail -20 "$log" >&2
    echo "package-check: debootstrap failed; the log is $log" >&2
    exit 1
  fi
  # man-db for `man -w`: part of the user's system, not of our packages.
  cp /etc/resolv.conf "$work/base/etc/resolv.conf" 2>/dev/null
  chroot "$work/base" apt-get install -y -q --no-install-recommends man-db >>"$log" 2>&1
  tar -C "$work/base" -cf "$base" . && rm -rf "$work/base"
fi

cleanup() {
  umount "$root/proc" 2>/dev/null
  umount "$root/dev/shm" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
cleanup
mkdir -p "$root" && tar -C "$root" -xf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null
mount -t proc proc "$root/proc"
mkdir -p "$root/dev/shm" && mount -t tmpfs shm "$root/dev/shm"
mkdir -p "$root/tmp/debs"
cp "${cli_deb[0]}" "${gui_deb[0]}" "$root/tmp/debs/"
cli_name=$(basename "${cli_deb[0]}")
gui_name=$(basename "${gui_deb[0]}")

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }

failures=0
check() {
  local what=$1
  shift
  if "$@" >>"$log" 2>&1; then
    echo "ok    $what"
  else
    echo "FAIL  $what"
    failures=$((failures + 1))
  fi
}

installed_packages() { in_root dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }
no_qt() { ! in_root dpkg-query -W -f='${Package} ${Status}\n' 'libqt6*' 2>/dev/null | grep -q 'install ok installed'; }
german_page() { in_root man -L de -w brennix-portsim | grep -qx /usr/share/man/de/man1/brennix-portsim.1.gz; }
help_file_is_sqlite() { [ "$(head -c 15 "$root/usr/share/brennix/$1")" = "SQLite format 3" ]; }
english_page() { in_root man -L en -w brennix | grep -qx /usr/share/man/man1/brennix.1.gz; }
# Started offscreen on the simulated board, the window stays up until ended
# (timeout's 124): every library and plugin it needs at start was there.
window_stays_up() {
  in_root env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp timeout 5 brennix --port sim \
    --sim-chip 2764
  [ $? -eq 124 ]
}

in_root apt-get update -q >>"$log" 2>&1
before=$(installed_packages)

echo "in a minimal Debian 12 root ($root), from $mirror:"
check "apt install ./$cli_name" in_root apt-get install -y -q ./tmp/debs/"$cli_name"
check "brennix-cli --help" in_root brennix-cli --help
check "brennix-cli --version" in_root brennix-cli --version
check "brennix-portsim --version" in_root brennix-portsim --version
check "brennix-cli alone brings no Qt library" no_qt
check "man -w brennix-cli" in_root man -w brennix-cli
check "brennix-cli detect --port sim" in_root brennix-cli detect --port sim
check "the group brennix for the real-time grant exists" in_root getent group brennix
check "bash completion for brennix-cli is where bash-completion looks" \
  test -f "$root/usr/share/bash-completion/completions/brennix-cli"
check "apt install ./$gui_name" in_root apt-get install -y -q ./tmp/debs/"$gui_name"
check "brennix --version" in_root brennix --version
check "man -w brennix" in_root man -w brennix
check "man -L de -w brennix-portsim finds the German page" german_page
check "man -L en -w brennix finds the English page" english_page
check "the help file /usr/share/brennix/brennix.qch is there" help_file_is_sqlite brennix.qch
check "the English help file /usr/share/brennix/brennix-en.qch is there" help_file_is_sqlite brennix-en.qch
check "the help engine's SQLite plugin is installed" \
  in_root sh -c 'ls /usr/lib/*/qt6/plugins/sqldrivers/libqsqlite.so'
check "brennix starts offscreen and keeps its window up" window_stays_up
check "the MIME database knows *.s19 and *.ihx" \
  sh -c "grep -q ':text/x-srecord:\*\.s19$' '$root/usr/share/mime/globs2' &&
         grep -q ':text/x-ihex:\*\.ihx$' '$root/usr/share/mime/globs2'"
check "the desktop entry offers the two types" \
  grep -qx 'MimeType=text/x-ihex;text/x-srecord;' "$root/usr/share/applications/brennix.desktop"

ours=$(in_root dpkg-query -L brennix brennix-cli | sort -u)
conffiles=$(in_root dpkg-query -W -f='${Conffiles}\n' brennix-cli | awk 'NF { print $1 }')
check "apt remove brennix brennix-cli" in_root apt-get remove -y -q brennix brennix-cli
check "apt autoremove --purge" in_root apt-get autoremove --purge -y -q
# Left after a remove: what is not a conffile of ours, and not a folder
# another package owns too.
left_after() {
  local path
  for path in $ours; do
    [ -e "$root$path" ] || continue
    [ -d "$root$path" ] && continue
    grep -qxF "$path" <<<"$conffiles" && [ "$1" = remove ] && continue
    echo "left: $path"
    return 1
  done
  return 0
}
check "after remove only the conffiles are left" left_after remove
# apt no longer knows packages installed from files once they are removed.
check "dpkg --purge brennix brennix-cli" in_root dpkg --purge brennix brennix-cli
check "after purge no file of ours is left" left_after purge
check "no folder of ours is left" sh -c "! find '$root/usr' '$root/etc' -name '*brennix*' | grep -q ."
check "the same packages are installed as before" test "$before" = "$(installed_packages)"

echo "full log: $log"
if [ $failures -ne 0 ]; then
  echo "package-check: $failures checks failed" >&2
  exit 1
fi
echo "package-check: all checks passed"
