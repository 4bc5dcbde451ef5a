#!/usr/bin/env bash
# The bridge's numbers, counted in brennix-avrsim at 1 Mbaud with 1 ms of
# latency added to every answer: a whole 27512 read (the microcontroller's
# time from the host's first byte to the last answer, the bytes on the line,
# the round trips the host waited for) and a whole 2764 programmed in mode
# "1 ms/ 1x" (that time over the sum of the pulses the simulated board saw). Usage: tools/avrsim/bridge-numbers.sh [BUILD_DIR]
# (default build/bench, as `make bench` configures it).
set -euo pipefail
build=${1:-build/bench}
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Random bytes, none 0xFF, so that every byte takes its pulses.
image() { head -c "$2" /dev/urandom | tr '\377' '\125' >"$1"; }

# avrsim's --stats as shell variables: mcu_us, bytes_from_host, ...
run() { # name, avrsim options..., --, brennix-cli arguments...
  local name=$1; shift
  local sim=()
  while [ "$1" != -- ]; do sim+=("$1"); shift; done; shift
  "$bin/brennix-avrsim" --latency-us 1000 --stats "$work/$name.stats" "${sim[@]}" >"$work/$name.out" 2>&1 &
  local pid=$!
  local pts=""
  for _ in $(seq 50); do pts=$(head -1 "$work/$name.out" 2>/dev/null || true); [ -n "$pts" ] && break; sleep 0.1; done
  "$bin/brennix-cli" "$@" --yes --port "serial:$pts" >"$work/$name.cli" 2>&1 || { cat "$work/$name.cli"; kill "$pid"; exit 1; }
  kill -TERM "$pid"; wait "$pid" || true
  eval "$(sed 's/ /=/' "$work/$name.stats")"
}

image "$work/27512.bin" 65536
run read --sim-chip 27512 --sim-image "$work/27512.bin" -- read "$work/27512-out.bin" --type 27512
cmp -s "$work/27512.bin" "$work/27512-out.bin" || { echo "27512: die Bytes stimmen nicht" >&2; exit 1; }
awk -v t="$mcu_us" -v sent="$bytes_from_host" -v got="$bytes_to_host" -v rt="$round_trips" 'BEGIN {
  port = 65536 * 231 / 1e6
  printf "27512 lesen: %.2f s (Drucker-Port %.2f s: %.2f-fach), %d + %d Bytes auf der Leitung (%.2f s + %.2f s),\n",
         t / 1e6, port, t / 1e6 / port, sent, got, sent * 10 / 1e6, got * 10 / 1e6
  printf "             %d abgewartete Rundreisen, %.3f je 64 Bytes\n", rt, rt / (65536 / 64)
}'

image "$work/2764.bin" 8192
head -c 8192 /dev/zero | tr '\0' '\377' >"$work/2764-chip.bin"
run program --sim-chip 2764 --sim-image "$work/2764-chip.bin" --sim-persist -- \
  program "$work/2764.bin" --type 2764 --mode "1 ms/ 1x"
cmp -s "$work/2764.bin" "$work/2764-chip.bin" || { echo "2764: die Bytes stimmen nicht" >&2; exit 1; }
awk -v t="$mcu_us" -v n="$pulses" -v sum="$pulse_us" 'BEGIN {
  printf "2764 \"1 ms/ 1x\" programmieren: %.2f s, %d Pulse zusammen %.2f s: %.3f-fach\n",
         t / 1e6, n, sum / 1e6, t / sum }'
