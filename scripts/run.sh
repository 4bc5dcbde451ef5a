#!/usr/bin/env bash
# A short demonstration on the simulated board, through brennix-cli.
set -euo pipefail
dir=${1:-build/release}
cli="$dir/bin/brennix-cli"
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
