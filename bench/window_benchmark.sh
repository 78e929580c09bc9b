#!/usr/bin/env bash
# Wall time of sliding windows: nongauss-scan --window 3600 --step 300 over
# 10^5 samples at 10 scales with 99 phase surrogates (322 windows), against
# the same 322 windows written as separate files and scanned in one
# nongauss-scan run with the same options. The sides take turns, ROUNDS
# runs each, and each side's shortest time counts, so that a passing load
# on the machine does not decide the ratio.
#
#   bench/window_benchmark.sh [BUILD_DIR [ROUNDS]]     (defaults: build, 3)
#
# Prints both times and their ratio (windows / files), and checks that
# every window's row equals the row of its file, field for field.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-3}
scan=$build/nongauss-scan
[ -x "$scan" ] || { echo "missing $scan: build it first (cmake --build $build)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$work/gauss_1e5.txt
# Fixed-seed Gaussian samples (Box-Muller), one per line.
awk 'BEGIN { srand(20261212); pi = atan2(0, -1);
             for (i = 0; i < 50000; i++) {
               u = 1 - rand(); v = rand(); r = sqrt(-2 * log(u));
               printf "%.17g\n%.17g\n", r * cos(2 * pi * v), r * sin(2 * pi * v) } }' > "$data"

length=3600
step=300
options=(--scales 1,2,4,8,16,32,64,128,256,512 --surrogates 99 --surrogate-kind phase)

# The windows as files, named by their first and last sample, listed in
# window order.
mkdir "$work/windows"
awk -v L="$length" -v S="$step" -v dir="$work/windows" '
  { x[NR] = $0 }
  END {
    for (first = 1; first + L - 1 <= NR; first += S) {
      name = sprintf("%s/%07d-%07d.txt", dir, first, first + L - 1)
      for (i = first; i < first + L; i++) print x[i] > name
      close(name)
      print name
    }
  }' "$data" > "$work/files"
mapfile -t files < "$work/files"

now() { date +%s.%N; }
run_windows() { "$scan" "${options[@]}" --window "$length" --step "$step" "$data" > "$work/windows.tsv"; }
run_files() { "$scan" "${options[@]}" "${files[@]}" > "$work/files.tsv"; }

# Seconds of one run of the function $1.
seconds() {
  local t0 t1
  t0=$(now)
  "$1"
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'
}

# The two sides take turns, so that a change in the machine's load between
# rounds falls on both; each keeps its shortest time.
windows_time="" files_time=""
for ((r = 0; r < rounds; r++)); do
  t=$(seconds run_windows)
  windows_time=$(awk -v t="$t" -v best="$windows_time" 'BEGIN { print (best == "" || t < best) ? t : best }')
  t=$(seconds run_files)
  files_time=$(awk -v t="$t" -v best="$files_time" 'BEGIN { print (best == "" || t < best) ? t : best }')
done

# Every row: the window's start, end and the rest of its row against the
# file's name (its first and last sample) and the rest of the file's row.
if ! diff <(tail -n +2 "$work/windows.tsv" | cut -f2-) \
          <(tail -n +2 "$work/files.tsv" | sed -E 's|^[^\t]*/0*([0-9]+)-0*([0-9]+)\.txt\t|\1\t\2\t|') > /dev/null; then
  echo "the windows' rows differ from the rows of their files" >&2
  exit 1
fi

awk -v w="$windows_time" -v f="$files_time" -v n="${#files[@]}" -v j="$(nproc)" -v r="$rounds" 'BEGIN {
  printf "samples: 100000, windows: %d of 3600 stepped by 300, scales: 10, phase surrogates: 99, cores: %d, best of %d\n", n, j, r
  printf "nongauss-scan --window:        %7.2f s\n", w
  printf "nongauss-scan on window files: %7.2f s\n", f
  printf "ratio (windows / files):       %7.3f\n", w / f }'
