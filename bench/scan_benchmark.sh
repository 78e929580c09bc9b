#!/usr/bin/env bash
# Wall time of one nongauss-scan over 10^6 samples at the log-spaced scales
# 1:1000 with 10 per decade (27 distinct scales), against nongauss started
# once per scale, one after another. Each side runs ROUNDS times and its
# shortest time counts, so that a passing load on the machine does not
# decide the ratio.
#
# Then the page faults of the scan with one worker (perf stat, or the minor
# page faults of /usr/bin/time -v where perf is not allowed), beside those
# of one nongauss run at W = 1: a worker that keeps one increment buffer
# for all its scales faults in about one such buffer, one that maps a fresh
# buffer per scale about 27.
#
#   bench/scan_benchmark.sh [BUILD_DIR [ROUNDS]]     (defaults: build, 3)
#
# Prints both times and their ratio, the page faults, and checks that every
# lambda agrees.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-3}
scan=$build/nongauss-scan
single=$build/nongauss
for exe in "$scan" "$single"; do
  [ -x "$exe" ] || { echo "missing $exe: build it first (cmake --build $build)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$work/gauss_1e6.txt
# Fixed-seed Gaussian samples (Box-Muller), one per line.
awk 'BEGIN { srand(20261212); pi = atan2(0, -1);
             for (i = 0; i < 500000; i++) {
               u = 1 - rand(); v = rand(); r = sqrt(-2 * log(u));
               printf "%.17g\n%.17g\n", r * cos(2 * pi * v), r * sin(2 * pi * v) } }' > "$data"

now() { date +%s.%N; }

run_scan() { "$scan" --scales 1:1000 --per-decade 10 "$data" > "$work/scan.tsv"; }
run_singles() {
  : > "$work/single.tsv"
  while read -r w; do
    "$single" -s "$w" "$data" 2>/dev/null >> "$work/single.tsv"
  done < "$work/scales"
}

# Seconds of the shortest of $rounds runs of the function $1.
shortest() {
  local best="" t0 t1
  for ((r = 0; r < rounds; r++)); do
    t0=$(now)
    "$1"
    t1=$(now)
    best=$(awk -v a="$t0" -v b="$t1" -v best="$best" 'BEGIN { t = b - a; print (best == "" || t < best) ? t : best }')
  done
  echo "$best"
}

run_scan
cut -f2 "$work/scan.tsv" | tail -n +2 > "$work/scales"
scan_time=$(shortest run_scan)
single_time=$(shortest run_singles)

# Same lambda, as printed, for every scale.
# The columns file, W and lambda, found by their names in the header.
lambda_column=$(head -n 1 "$work/scan.tsv" | tr '\t' '\n' | grep -nx lambda | cut -d: -f1)
if ! diff <(tail -n +2 "$work/scan.tsv" | cut -f1,2,"$lambda_column") "$work/single.tsv" > /dev/null; then
  echo "lambda differs between nongauss-scan and nongauss" >&2
  exit 1
fi

# Page faults of one command.
page_faults() {
  if perf stat -e page-faults -x, -o "$work/perf" "$@" > /dev/null 2>&1; then
    grep page-faults "$work/perf" | cut -d, -f1
  else
    /usr/bin/time -v "$@" 2> "$work/time" > /dev/null
    awk -F': ' '/Minor/ { print $2 }' "$work/time"
  fi
}
scan_faults=$(page_faults "$scan" --jobs 1 --scales 1:1000 --per-decade 10 "$data")
single_faults=$(page_faults "$single" -s 1 "$data")

awk -v s="$scan_time" -v q="$single_time" -v n="$(wc -l < "$work/scales")" -v j="$(nproc)" -v r="$rounds" \
    -v pf="$scan_faults" -v pf1="$single_faults" 'BEGIN {
  printf "scales: %d (1:1000, 10 per decade), samples: 1000000, cores: %d, best of %d\n", n, j, r
  printf "nongauss-scan:            %6.2f s\n", s
  printf "nongauss once per scale:  %6.2f s\n", q
  printf "ratio:                    %6.2f\n", q / s
  printf "page faults, nongauss-scan --jobs 1: %d\n", pf
  printf "page faults, one nongauss -s 1:      %d\n", pf1 }'
