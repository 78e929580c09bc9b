#!/usr/bin/env bash
# Reading a table against reading the one-column file of the same values,
# 10^7 Gaussian samples written with "%.17g", as ratios within one run:
#
#   series        the plain reader on the one-column file (read_series): the yardstick
#   csv           column 2 of the two-column CSV "time,value" with a header (read_table)
#   gz            the same CSV gzipped (gzip -6), through the build's inflater
#                 (ISA-L when found, else zlib)
#   gz-zlib       the same through zlib, for comparison
#   gz-2          gz inflated on a second thread while the first parses (wall time)
#   inflate       the build's inflater alone on the gzipped CSV, counting line
#                 ends: the floor under gz
#   inflate-zlib  zlib alone
#
# Then the scan end to end, `nongauss-scan --scales 1 --column 2` on the
# first 2*10^6 rows of the CSV, plain and gzipped, with --jobs 1 (processor
# time) and --jobs 2 (wall time), as ratios to the plain CSV with the same
# jobs.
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
cmake --build "$build" -j2 --target make_gaussian_series read_table_only nongauss-scan >/dev/null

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

small_csv=bench/data/gauss2e6_time_value.csv
small_gz=$small_csv.gz
if [ ! -s "$small_csv" ]; then
  echo "writing $small_csv" >&2
  head -n 2000001 "$csv" >"$small_csv.part" && mv "$small_csv.part" "$small_csv"
fi
if [ ! -s "$small_gz" ]; then
  echo "writing $small_gz" >&2
  gzip -6 -c "$small_csv" >"$small_gz.part" && mv "$small_gz.part" "$small_gz"
fi

reader=$build/bench/read_table_only
scan="$build/nongauss-scan --scales 1 --column 2"
names=(series csv gz gz-zlib gz-2 inflate inflate-zlib scan-csv-1 scan-gz-1 scan-csv-2 scan-gz-2)
declare -A cmd=(
  [series]="$reader series $txt"
  [csv]="$reader table $csv 2"
  [gz]="$reader table $gz 2"
  [gz-zlib]="$reader table $gz 2 zlib"
  [gz-2]="$reader table $gz 2 default 2"
  [inflate]="$reader inflate $gz"
  [inflate-zlib]="$reader inflate $gz zlib"
  [scan-csv-1]="$scan --jobs 1 $small_csv"
  [scan-gz-1]="$scan --jobs 1 $small_gz"
  [scan-csv-2]="$scan --jobs 2 $small_csv"
  [scan-gz-2]="$scan --jobs 2 $small_gz"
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
  case $name in
    scan-*) [ "$(tail -n 1 "$work/$name.out" | cut -f5)" = 2000000 ] || { echo "$name: $(cat "$work/$name.out")" >&2; exit 1; } ;;
    *) [ "$(cat "$work/$name.out")" = "$samples" ] || { echo "$name read $(cat "$work/$name.out") values" >&2; exit 1; } ;;
  esac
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
  local name=$1 file=$2 target=$3 base=${4:-series}
  awk -v c="${cpu[$name]}" -v c0="${cpu[$base]}" -v w="${wall[$name]}" -v w0="${wall[$base]}" \
      -v r="${rss[$name]}" -v n="$samples" -v name="$name" -v file="$file" -v target="$target" \
    'BEGIN { printf "| %s | %s | %.2f | %.2f | %.2f | %.2f | %s | %.1f |\n", name, file, c, w, c / c0, w / w0, target, r * 1024 / n }'
}
row series "one column, $(du -m "$txt" | cut -f1) MB" "1"
row csv "time,value CSV, $(du -m "$csv" | cut -f1) MB" "<= 1.5"
row gz "the CSV gzipped, $(du -m "$gz" | cut -f1) MB" "<= 2.0"
row gz-zlib "the same through zlib" ""
row gz-2 "the same, inflated on a second thread" ""
row inflate "the inflater alone on the gzipped CSV" ""
row inflate-zlib "zlib alone on the gzipped CSV" ""
echo
echo "| scan, --scales 1 --column 2 | file | processor s | wall s | ratio (processor) | ratio (wall) | target | peak memory, bytes per value |"
echo "|---|---|---|---|---|---|---|---|"
samples=2000000
row scan-csv-1 "CSV, 2*10^6 rows, --jobs 1" "1" scan-csv-1
row scan-gz-1 "the CSV gzipped, --jobs 1" "<= 1.2 (processor)" scan-csv-1
row scan-csv-2 "CSV, --jobs 2" "1" scan-csv-2
row scan-gz-2 "the CSV gzipped, --jobs 2" "<= 1.1 (wall)" scan-csv-2
echo
echo "$rounds rounds; medians; $(nproc) processors; load average $(cut -d' ' -f1-3 /proc/loadavg)"
