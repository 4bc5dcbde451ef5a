#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a while.
set -euo pipefail
dir=${1:-build/fuzz}
seconds=${2:-10}
if [ -z "$(ls fuzz/*.cpp 2>/dev/null)" ]; then
  exit 0
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DBRENNIX_FUZZ=ON \
  -DBRENNIX_TESTS=OFF -DBRENNIX_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target brennix-fuzzers >"$dir/build.log" 2>&1 ||
  { tail -40 "$dir/build.log" >&2; exit 1; }
status=0
passed=0
failed=0
for bin in "$dir"/fuzz/fuzz-*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  echo "fuzzing $name for ${seconds}s"
  if ! "$bin" -max_total_time="$seconds" -print_final_stats=0 "$corpus" fuzz/seeds/"${name#fuzz-}" \
        >"$dir/$name.log" 2>&1; then
    echo "$name found a failure:" >&2
    tail -40 "$dir/$name.log" >&2
    status=1
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
exit $status
