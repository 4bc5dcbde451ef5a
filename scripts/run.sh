#!/usr/bin/env bash
# A demonstration on the simulated board: the desktop program with a 2764 in
# the socket where a display is there, otherwise a short run of brennix-cli.
set -euo pipefail
dir=${1:-build/release}
cli="$dir/bin/brennix-cli"
gui="$dir/bin/brennix"

# The demonstration image: a banner, then a counting pattern, in 8 KB.
demo_image() {
  {
    printf 'Brennix Demo-EPROM 2764 - simulierter Brenner\n'
    printf 'Lesen mit F2, Programmieren mit F6\n'
    i=0
    while [ $i -lt 256 ]; do printf "\\$(printf %03o $i)"; i=$((i + 1)); done
  } >"$1.head"
  head -c 8192 /dev/zero | tr '\0' '\377' >"$1.fill"
  cat "$1.head" "$1.fill" | head -c 8192 >"$1"
  rm -f "$1.head" "$1.fill"
}

if [ -x "$gui" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  home="${XDG_DATA_HOME:-$HOME/.local/share}/brennix"
  mkdir -p "$home"
  [ -f "$home/demo-2764.bin" ] || demo_image "$home/demo-2764.bin"
  echo "Brennix mit einem 2764 im simulierten Brenner: F2 liest den Baustein, F6 programmiert ihn; er behält seinen Inhalt zwischen den Läufen in $home/demo-2764.bin."
  exec "$gui" --port sim --type 2764 --sim-chip 2764 --sim-image "$home/demo-2764.bin" \
    --sim-persist
fi
[ -x "$gui" ] && echo "Kein Bildschirm (DISPLAY/WAYLAND_DISPLAY nicht gesetzt): Vorführung mit brennix-cli."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

say() { printf '\n== %s\n' "$*"; }

say "Die bekannten Bausteintypen (brennix-cli list)"
"$cli" list

say "Den simulierten Brenner suchen (brennix-cli detect --port sim)"
"$cli" detect --port sim

say "Ein 2764 mit einem Testmuster in den simulierten Sockel legen und lesen"
python3 - "$work/chip.bin" <<'PY' 2>/dev/null || head -c 8192 /dev/urandom >"$work/chip.bin"
import sys
open(sys.argv[1], "wb").write(bytes((i * 7 + i // 256) & 0xFF for i in range(8192)))
PY
"$cli" read "$work/gelesen.hex" --port sim --type 2764 --sim-image "$work/chip.bin" --yes
head -3 "$work/gelesen.hex"
echo "..."

say "Prüfsumme desselben Bausteins (brennix-cli checksum)"
"$cli" checksum --port sim --type 2764 --sim-image "$work/chip.bin" --yes

say "Einen leeren 28C64 programmieren, dann mit der Datei vergleichen"
head -c 8192 /dev/zero | tr '\0' '\377' >"$work/eeprom.bin"
"$cli" program "$work/chip.bin" --port sim --type 28C64 --sim-image "$work/eeprom.bin" \
  --sim-persist --yes
"$cli" verify "$work/chip.bin" --port sim --type 28C64 --sim-image "$work/eeprom.bin" --yes

say "Fertig. Mehr: $cli --help"
