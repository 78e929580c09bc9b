#!/usr/bin/env bash
# Calibration of the null levels and intervals of nongauss-scan: builds
# build-bench with the benchmarks, runs bench/null_calibration (size and
# power of the phase-surrogate test, coverage of the bootstrap interval, the
# cost of 99 surrogates in the library) and adds the cost of 99 surrogates
# in nongauss-scan itself, one job, on 2^16 Gaussian AR(1)-like samples at
# the 31 scales of 1:1000 with 10 per decade (shortest of ROUNDS runs each).
#
#   bench/null_calibration.sh [REPLICATES [THREADS [IAAFT_REPLICATES [ROUNDS]]]]
#       defaults: 2000, the number of cores, 200, 3
#
# Prints the table README.md quotes (markdown) on standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
replicates=${1:-2000}
threads=${2:-$(nproc)}
iaaft=${3:-200}
rounds=${4:-3}
build=build-bench

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNONGAUSS_BENCH=ON -DNONGAUSS_TESTS=OFF -DNONGAUSS_SCAN=ON >/dev/null
cmake --build "$build" -j"$threads" --target null_calibration nongauss-scan >/dev/null

echo "Replicates $replicates (IAAFT $iaaft), $threads threads, $(date -u +%Y-%m-%d)."
echo
"$build/bench/null_calibration" --replicates "$replicates" --threads "$threads" --iaaft "$iaaft"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$work/ar1.txt
# Fixed-seed AR(1), phi = 0.8, from Box-Muller Gaussians.
awk 'BEGIN { srand(20261212); pi = atan2(0, -1); x = 0;
             for (i = 0; i < 65536; i++) {
               u = 1 - rand(); v = rand(); x = 0.8 * x + sqrt(-2 * log(u)) * cos(2 * pi * v);
               printf "%.17g\n", x } }' > "$data"
now() { date +%s.%N; }
shortest() {
  local best="" t0 t1
  for ((r = 0; r < rounds; r++)); do
    t0=$(now)
    "$build/nongauss-scan" --jobs 1 --scales 1:1000 --per-decade 10 "$@" "$data" > /dev/null
    t1=$(now)
    best=$(awk -v a="$t0" -v b="$t1" -v best="$best" 'BEGIN { t = b - a; print (best == "" || t < best) ? t : best }')
  done
  echo "$best"
}
plain=$(shortest)
with=$(shortest --surrogates 99)
awk -v p="$plain" -v w="$with" -v r="$rounds" 'BEGIN {
  ratio = w / p
  printf "| cost, 99 phase surrogates | nongauss-scan --jobs 1 --scales 1:1000 --per-decade 10, AR(1) N = 65536: %.3f s / %.4f s | %d | %.4f | <= 130 | %s |\n",
    w, p, r, ratio, ratio <= 130 ? "yes" : "no" }'
