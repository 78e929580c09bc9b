#!/usr/bin/env bash
# Calibration of the interval for the cascade slope of nongauss-scan
# --summary: builds build-bench with the benchmarks and runs
# bench/cascade_slope_calibration (coverage of the 90% interval on a
# multifractal random walk and on Gaussian white noise).
#
#   bench/cascade_slope_calibration.sh [REPLICATES [THREADS [RESAMPLES]]]
#       defaults: 1000, the number of cores, 499
#
# Prints the table README.md quotes (markdown) on standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
replicates=${1:-1000}
threads=${2:-$(nproc)}
resamples=${3:-499}
build=build-bench

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNONGAUSS_BENCH=ON -DNONGAUSS_TESTS=OFF -DNONGAUSS_SCAN=ON >/dev/null
cmake --build "$build" -j"$threads" --target cascade_slope_calibration >/dev/null

echo "Replicates $replicates, $threads threads, $(date -u +%Y-%m-%d)."
echo
"$build/bench/cascade_slope_calibration" --replicates "$replicates" --threads "$threads" --bootstrap "$resamples"
