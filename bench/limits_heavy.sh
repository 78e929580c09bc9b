#!/usr/bin/env bash
# The heavy limit case, kept out of the test suite: a file of 10^8 values.
# Runs the tool on it in a few modes and reports, for each, the wall time and
# the peak resident memory in bytes per sample (measured with /usr/bin/time),
# and fails when a run does not end in its report or needs 40 bytes or more
# per sample.
#
#   bench/limits_heavy.sh [build-dir] [values]     (defaults: build, 100000000)
#
# The series repeats eight dyadic values that sum to 0, so every sum is exact,
# the mean is 0 and the estimate is that of one period of eight values: the
# result is checked against a run on 8000 values of the same pattern.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
values=${2:-100000000}
exe=$build/nongauss
[ -x "$exe" ] || { echo "no $exe: build first" >&2; exit 1; }
[ $((values % 8)) -eq 0 ] || { echo "the value count must be a multiple of 8" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/nongauss-heavy-XXXXXX")
trap 'rm -rf "$dir"' EXIT
period="64 -0.125 0.5 -32 0.25 -16 -0.0625 -16.5625"
{ yes "$period" || true; } | head -n $((values / 8)) >"$dir/heavy.txt"
{ yes "$period" || true; } | head -n 1000 >"$dir/short.txt"
echo "series: $values values, $(stat -c %s "$dir/heavy.txt") bytes"

status=0
run_mode() {
  local -a options=("$@")
  local want got
  want=$("$exe" "${options[@]}" "$dir/short.txt" 2>/dev/null | cut -f3)
  if ! /usr/bin/time -f "%e %M" -o "$dir/time" "$exe" "${options[@]}" "$dir/heavy.txt" >"$dir/out" 2>"$dir/err"; then
    echo "FAIL ${options[*]}: exit status $?" >&2
    cat "$dir/err" >&2
    status=1
    return
  fi
  read -r seconds kib <"$dir/time"
  got=$(cut -f3 "$dir/out")
  local per_sample
  per_sample=$(awk -v k="$kib" -v n="$values" 'BEGIN { printf "%.1f", k * 1024 / n }')
  printf '%-22s %8ss %8d MiB %6s bytes/sample  lambda %s (8000 values: %s)\n' \
    "${options[*]:-(defaults)}" "$seconds" $((kib / 1024)) "$per_sample" "$got" "$want"
  if ! grep -qx "data length: $values" "$dir/err"; then
    echo "FAIL ${options[*]}: data length line missing" >&2
    status=1
  fi
  if ! awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d < 2e-6 && d > -2e-6) }'; then
    echo "FAIL ${options[*]}: lambda $got differs from $want" >&2
    status=1
  fi
  if ! awk -v p="$per_sample" 'BEGIN { exit !(p < 40) }'; then
    echo "FAIL ${options[*]}: $per_sample bytes per sample" >&2
    status=1
  fi
}

run_mode
run_mode -s 3
run_mode -c
run_mode -s 8 -d 2
run_mode -s 8 -d 2 -m 2 -c
exit $status
