#!/usr/bin/env bash
# The lambda that Gaussian white noise gives after detrending. Removing a
# polynomial trend window by window leaves increments whose variance varies
# with their place in the window, so their distribution is a mixture of
# Gaussians of different widths and lambda is above 0 even for white
# noise. This is the baseline to read a detrended lambda against.
#
#   bench/gaussian_baseline.sh [BUILD_DIR [REPLICATES [LENGTH]]]
#       defaults: build, 16, 262144
#
# REPLICATES series of LENGTH standard Gaussian values (fixed seeds, one
# per replicate) are scanned at W = 2, 3, 5, 10, 30, 100 with -d 0 (plain
# increments, the reference) and -d 1, 2, 3. Prints the markdown table
# README.md quotes: for each W and order, the baseline lambda, sqrt of the
# mean lambda2 over the replicates (0 where the mean is not positive), and
# in parentheses that mean lambda2 with its standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
replicates=${2:-16}
length=${3:-262144}
scan=$build/nongauss-scan
[ -x "$scan" ] || { echo "missing $scan: build it first (cmake --build $build --target nongauss-scan)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=()
for r in $(seq 1 "$replicates"); do
  # Box-Muller from awk's generator, seeded by the replicate.
  awk -v seed=$((20261212 + r)) -v n="$length" 'BEGIN { srand(seed); pi = atan2(0, -1);
      for (i = 0; i < n; i += 2) {
        u = 1 - rand(); v = rand(); m = sqrt(-2 * log(u));
        printf "%.17g\n%.17g\n", m * cos(2 * pi * v), m * sin(2 * pi * v) } }' > "$work/noise$r.txt"
  files+=("$work/noise$r.txt")
done

scales=2,3,5,10,30,100
for order in 0 1 2 3; do
  "$scan" --scales "$scales" -d "$order" "${files[@]}" > "$work/d$order.tsv"
done

echo "White noise, $replicates replicates of $length values, $(date -u +%Y-%m-%d)."
echo
echo "| W | plain (-d 0) | -d 1 | -d 2 | -d 3 |"
echo "|---:|---:|---:|---:|---:|"
for w in ${scales//,/ }; do
  line="| $w |"
  for order in 0 1 2 3; do
    # Columns: file W f n K zeros missing segments mu3 lambda lambda2 ... status.
    cell=$(awk -F'\t' -v w="$w" 'NR > 1 && $2 == w && $NF == "ok" { s += $11; q += $11 * $11; k++ }
      END { if (k == 0) { print "NA"; exit }
            m = s / k; se = k > 1 ? sqrt((q - k * m * m) / (k - 1) / k) : 0
            printf "%.3f (%.4f ± %.4f)", (m > 0 ? sqrt(m) : 0), m, se }' "$work/d$order.tsv")
    line="$line $cell |"
  done
  echo "$line"
done
