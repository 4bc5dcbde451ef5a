#!/usr/bin/env bash
# `make test`: builds everything with the sanitizers, runs ctest and the fuzz
# targets, and prints a short summary; the full output goes to a log file.
# A failure prints what failed: the compiler's errors, or the failing tests'
# own output. ctest's closing line ("100% tests passed, ...") comes last.
set -uo pipefail
dir=${1:-build/test}
jobs=${2:-$(nproc)}
fuzz_dir=${3:-build/fuzz}
fuzz_seconds=${4:-10}

mkdir -p "$dir"
log="$dir/make-test.log"
: >"$log"

step() { printf '== %s\n' "$*" >>"$log"; }

step "configure"
if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRENNIX_SANITIZE=ON >>"$log" 2>&1; then
  tail -30 "$log" >&2
  echo "make test: configuring failed; the full log is $log" >&2
  exit 1
fi

step "build"
build_start=$(wc -l <"$log")
if ! cmake --build "$dir" -j "$jobs" >>"$log" 2>&1; then
  # Ninja's own lines and the compiler's diagnostics, without the progress.
  tail -n +"$((build_start + 1))" "$log" | grep -v '^\[[0-9]*/[0-9]*\] ' | tail -60 >&2
  echo "make test: the build failed; the full log is $log" >&2
  exit 1
fi
programs=()
for p in brennix brennix-cli brennix-portsim brennix-ui-shots; do
  [ -x "$dir/bin/$p" ] && programs+=("$p")
done
test_programs=$(find "$dir/tests" -maxdepth 1 -name 'brennix-*-tests' -type f -perm -u+x | wc -l)
bench=""
[ -x "$dir/bench/brennix-bench" ] && bench=", the benchmarks"
printf -v built '%s, ' "${programs[@]}"
echo "built in $dir (Debug, AddressSanitizer + UndefinedBehaviorSanitizer): ${built}" \
     "$test_programs test programs$bench"

step "ctest"
ctest_log="$dir/ctest.log"
(cd "$dir" && ctest --output-on-failure -j "$jobs") >"$ctest_log" 2>&1
ctest_status=$?
cat "$ctest_log" >>"$log"
if [ $ctest_status -ne 0 ]; then
  # Each failing test's result line and the output ctest prints after it, up
  # to the next test's line.
  awk '
    /^ *Start +[0-9]+: / { keep = 0; next }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { keep = ($0 !~ / Passed /) }
    /^[0-9]+% tests passed/ { keep = 0 }
    keep { print }
  ' "$ctest_log" >&2
  sed -n '/^The following tests FAILED:/,$p' "$ctest_log" | grep -v '^Errors while running' >&2
fi

step "fuzz"
fuzz_line=""
fuzz_status=0
if [ -n "$(ls fuzz/*.cpp 2>/dev/null)" ]; then
  fuzz_out="$dir/fuzz.log"
  scripts/fuzz.sh "$fuzz_dir" "$fuzz_seconds" >"$fuzz_out" 2>&1
  fuzz_status=$?
  cat "$fuzz_out" >>"$log"
  totals=$(grep -E '^fuzz: [0-9]+ passed, [0-9]+ failed$' "$fuzz_out" | tail -1)
  if [ $fuzz_status -ne 0 ]; then
    grep -v '^fuzzing ' "$fuzz_out" | grep -v '^fuzz: ' >&2
  fi
  # Not in ctest's "N passed, N failed" form, which would read as the test totals.
  fuzz_line="fuzz targets for ${fuzz_seconds} s each: ${totals#fuzz: }"
  fuzz_line=${fuzz_line/ passed, / clean, }
  fuzz_line=${fuzz_line/% failed/ found a failure}
  [ -z "$totals" ] && fuzz_line="fuzz: did not run to the end (see $log)"
fi

echo "full log: $log"
[ -n "$fuzz_line" ] && echo "$fuzz_line"
closing=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$ctest_log" | tail -1)
if [ -n "$closing" ]; then
  echo "$closing"
else
  echo "ctest did not finish (see $log)"
  [ $ctest_status -eq 0 ] && ctest_status=1
fi

[ $ctest_status -eq 0 ] && [ $fuzz_status -eq 0 ]
