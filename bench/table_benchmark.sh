#!/usr/bin/env bash
# Reading a table against reading the one-column file of the same values,
# 10^7 Gaussian samples written with "%.17g", as ratios within one run:
#
#   series   the plain reader on the one-column file (read_series): the yardstick
#   csv      column 2 of the two-column CSV "time,value" with a header (read_table)
#   gz       the same CSV gzipped (gzip -6), read through zlib
#   inflate  zlib's gzread of the gzipped CSV alone, counting line ends:
#            the floor under gz
#
# Each reader runs ROUNDS times, taking turns so that a passing load on the
# machine falls on all alike. The median of the processor time (user +
# system) counts, since the machine is shared; the median wall time is
# printed beside it. Peak memory is the largest maximum resident set size.
#
#   bench/table_benchmark.sh [ROUNDS]      (default 5)
#
# Builds a Release tree with the bench programs in build-bench and writes
# the data files to bench/data/ unless they exist. Prints a markdown table.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
build=build-bench
samples=10000000
txt=bench/data/gauss1e7.txt
csv=bench/data/gauss1e7_time_value.csv
gz=$csv.gz

[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNONGAUSS_BENCH=ON -DNONGAUSS_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target make_gaussian_series read_table_only >/dev/null

mkdir -p bench/data
if [ ! -s "$txt" ]; then
  echo "writing $txt" >&2
  "$build/bench/make_gaussian_series" "$samples" "$txt.part" && mv "$txt.part" "$txt"
fi
if [ ! -s "$csv" ]; then
  echo "writing $csv" >&2
  "$build/bench/make_gaussian_series" "$samples" "$csv.part" csv && mv "$csv.part" "$csv"
fi
if [ ! -s "$gz" ]; then
  echo "writing $gz" >&2
  gzip -6 -c "$csv" >"$gz.part" && mv "$gz.part" "$gz"
fi

names=(series csv gz inflate)
declare -A cmd=(
  [series]="$build/bench/read_table_only series $txt"
  [csv]="$build/bench/read_table_only table $csv 2"
  [gz]="$build/bench/read_table_only table $gz 2"
  [inflate]="$build/bench/read_table_only inflate $gz"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_once() {
  local name=$1
  # shellcheck disable=SC2086
  if ! /usr/bin/time -f "%e %U %S %M" -o "$work/$name.one" ${cmd[$name]} >"$work/$name.out" 2>"$work/$name.err"; then
    echo "$name failed: ${cmd[$name]}" >&2
    cat "$work/$name.err" >&2
    exit 1
  fi
  [ "$(cat "$work/$name.out")" = "$samples" ] || { echo "$name read $(cat "$work/$name.out") values" >&2; exit 1; }
  read -r wall user sys rss < <(tail -n 1 "$work/$name.one")
  echo "$wall" >>"$work/$name.wall"
  awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f\n", u + s }' >>"$work/$name.cpu"
  echo "$rss" >>"$work/$name.rss"
}

for _ in $(seq "$rounds"); do
  for name in "${names[@]}"; do run_once "$name"; done
done

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak() { sort -g "$1" | tail -n 1; }

declare -A cpu wall rss
for name in "${names[@]}"; do
  cpu[$name]=$(median "$work/$name.cpu")
  wall[$name]=$(median "$work/$name.wall")
  rss[$name]=$(peak "$work/$name.rss")
done

echo "| reader | file | processor s | wall s | ratio (processor) | ratio (wall) | target | peak memory, bytes per value |"
echo "|---|---|---|---|---|---|---|---|"
row() {
  local name=$1 file=$2 target=$3
  awk -v c="${cpu[$name]}" -v c0="${cpu[series]}" -v w="${wall[$name]}" -v w0="${wall[series]}" \
      -v r="${rss[$name]}" -v n="$samples" -v name="$name" -v file="$file" -v target="$target" \
    'BEGIN { printf "| %s | %s | %.2f | %.2f | %.2f | %.2f | %s | %.1f |\n", name, file, c, w, c / c0, w / w0, target, r * 1024 / n }'
}
row series "one column, $(du -m "$txt" | cut -f1) MB" "1"
row csv "time,value CSV, $(du -m "$csv" | cut -f1) MB" "<= 1.5"
row gz "the CSV gzipped, $(du -m "$gz" | cut -f1) MB" "<= 2.5"
row inflate "zlib alone on the gzipped CSV" ""
echo
echo "$rounds rounds; medians; $(nproc) processors; load average $(cut -d' ' -f1-3 /proc/loadavg)"
