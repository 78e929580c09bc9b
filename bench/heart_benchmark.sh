#!/usr/bin/env bash
# PhysioNet records through nongauss-scan and the Python package.
#
# 1. One synthetic record of 10^5 beats (2% ectopic beats, noise stretches
#    and signal losses; bench/make_heart_record.py): nongauss-scan reading
#    the record and scanning 20 scales, against the same scan of its NN
#    intervals written as a one-column file (NA at the gaps, --column 1
#    --gaps split). Each side runs ROUNDS rounds of 5 runs, taking turns; the medians
#    of wall and processor (user + system) time count, since the machine is
#    shared. The rows are checked to agree.
#    The medians are per run.
#    And the instructions of one run of each, under callgrind.
# 2. A cohort of COHORT such records (each its own seed), on 2 cores:
#    nongauss-scan --jobs 2 over all of them, and
#    nongauss.distributed.scan_files on a LocalCluster of 2 one-thread
#    workers; the single record's one-column scan is the yardstick of both.
#
#   bench/heart_benchmark.sh [BUILD_DIR [ROUNDS [COHORT]]]   (defaults: build, 21, 500)
#
# Needs the package installed in .venv (README.md, the third command).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-21}
cohort=${3:-500}
scan=$build/nongauss-scan
python=.venv/bin/python
[ -x "$scan" ] || { echo "missing $scan: build it first (cmake --build $build)" >&2; exit 1; }
[ -x "$python" ] || { echo "missing $python: install the package (README.md)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 20 scales in beats: with 2% ectopic beats, each making two gaps, the
# segments run about 25 intervals on average, and a scale no segment can
# hold gives too_short rows (which cost as little as the reading decides).
scales=1:20

"$python" bench/make_heart_record.py "$work/one" --records 1
record=$work/one/rec0000.hea
"$python" - "$record" "$work/nn.txt" <<'PY'
import math, sys
import nongauss
series = nongauss.read_wfdb(sys.argv[1])
with open(sys.argv[2], "w") as out:
    out.writelines("NA\n" if math.isnan(v) else f"{v!r}\n" for v in series.tolist())
PY

now() { date +%s.%N; }
# Wall and processor (user + system) seconds of 5 runs in a row, one line
# per round (the time command counts in hundredths). A row that fails
# (too_short) would make the exit status 1; the rows are compared below.
timed() {
  local side=$1
  shift
  /usr/bin/time -f "%e %U %S" -a -o "$work/$side.times" \
    sh -c 'for i in 1 2 3 4 5; do "$@" > "$OUT" 2> /dev/null || true; done' sh "$@"
}
export OUT
for ((r = 0; r < rounds; r++)); do
  OUT=$work/record.tsv timed record "$scan" --jobs 1 --scales "$scales" "$record"
  OUT=$work/column.tsv timed column "$scan" --jobs 1 --scales "$scales" --column 1 --gaps split "$work/nn.txt"
done
median() { awk '{ print $1 }' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
wall_record=$(awk '{ print $1 / 5 }' "$work/record.times" | median)
wall_column=$(awk '{ print $1 / 5 }' "$work/column.times" | median)
cpu_record=$(awk '{ print ($2 + $3) / 5 }' "$work/record.times" | median)
cpu_column=$(awk '{ print ($2 + $3) / 5 }' "$work/column.times" | median)
if ! diff <(cut -f2- "$work/record.tsv") <(cut -f2- "$work/column.tsv") > /dev/null; then
  echo "the record's rows differ from its intervals' rows" >&2
  exit 1
fi
echo "one record of 10^5 beats, scales $scales, medians of $rounds rounds of 5 runs each, taking turns; rows: $(cut -f12 "$work/record.tsv" | tail -n +2 | sort | uniq -c | tr -s ' \n' ' ')"
awk -v a="$wall_record" -v b="$wall_column" -v c="$cpu_record" -v d="$cpu_column" 'BEGIN {
  printf "                              wall s  processor s\n"
  printf "  record (.hea + .atr)        %6.3f  %6.3f\n", a, c
  printf "  NN intervals, one column    %6.3f  %6.3f\n", b, d
  printf "  ratio record / column       %6.2f  %6.2f   (target <= 1.2)\n", a / b, c / d }'

# Instructions, which the load of a shared machine does not move: one run
# of each under valgrind's callgrind, when valgrind is installed.
if command -v valgrind > /dev/null; then
  refs() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 > /dev/null | awk '/refs:/ { gsub(",", "", $NF); print $NF }'; }
  i_record=$(refs "$scan" --jobs 1 --scales "$scales" "$record")
  i_column=$(refs "$scan" --jobs 1 --scales "$scales" --column 1 --gaps split "$work/nn.txt")
  awk -v a="$i_record" -v b="$i_column" 'BEGIN {
    printf "  instructions: record %.1f M, column %.1f M, ratio %.2f\n", a / 1e6, b / 1e6, a / b }'
fi

"$python" bench/make_heart_record.py "$work/cohort" --records "$cohort" --seed 1
t0=$(now)
"$scan" --jobs 2 --scales "$scales" "$work"/cohort/*.hea > "$work/cohort_scan.tsv" 2> /dev/null || true
t1=$(now)
tool=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
# A file of its own: dask's worker processes import the main module.
cat > "$work/cohort.py" <<'PY'
import sys
from pathlib import Path

from dask.distributed import Client, LocalCluster

import nongauss.distributed

if __name__ == "__main__":
    paths = sorted(str(p) for p in Path(sys.argv[1]).glob("*.hea"))
    first, last = (int(w) for w in sys.argv[2].split(":"))
    with LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=":0") as cluster, Client(cluster) as client:
        table = nongauss.distributed.scan_files(paths, range(first, last + 1), client=client)
    table.to_csv(sys.argv[3], sep="\t", index=False)
PY
t0=$(now)
"$python" "$work/cohort.py" "$work/cohort" "$scales" "$work/cohort_py.tsv" 2> "$work/cohort_py.err" ||
  { cat "$work/cohort_py.err" >&2; exit 1; }
t1=$(now)
py=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
rows=$(($(wc -l < "$work/cohort_scan.tsv") - 1))
py_rows=$(($(wc -l < "$work/cohort_py.tsv") - 1))
[ "$rows" -eq $((cohort * 20)) ] && [ "$py_rows" -eq "$rows" ] ||
  { echo "the cohort scans gave $rows and $py_rows rows" >&2; exit 1; }
# The same statuses, row for row.
cmp -s <(cut -f12 "$work/cohort_scan.tsv") <(cut -f12 "$work/cohort_py.tsv") ||
  { echo "the cohort scans differ in their statuses" >&2; exit 1; }
echo "cohort of $cohort records ($rows rows), 2 cores:"
awk -v a="$tool" -v b="$py" -v y="$wall_column" -v c="$cohort" 'BEGIN {
  printf "  nongauss-scan --jobs 2                        %.1f s wall (%.0f x one column scan, %.3f s per record)\n", a, a / y, a / c
  printf "  scan_files, LocalCluster 2 workers x 1 thread %.1f s wall (%.0f x one column scan, %.3f s per record)\n", b, b / y, b / c
  printf "  ratio scan_files / nongauss-scan              %.2f\n", b / a }'
