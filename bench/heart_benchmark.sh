#!/usr/bin/env bash
# PhysioNet records through nongauss-scan and the Python package.
#
# 1. One synthetic record of 10^5 beats (2% ectopic beats, noise stretches
#    and signal losses; bench/make_heart_record.py): nongauss-scan reading
#    the record and scanning 20 scales, against the same scan of its NN
#    intervals written as a one-column file (NA at the gaps, --column 1
#    --gaps split). Each side runs ROUNDS times, alternating, and its
#    shortest time counts. The rows are checked to agree.
# 2. A cohort of COHORT such records (each its own seed), on 2 cores:
#    nongauss-scan --jobs 2 over all of them, and
#    nongauss.distributed.scan_files on a LocalCluster of 2 one-thread
#    workers; the single record's one-column scan is the yardstick of both.
#
#   bench/heart_benchmark.sh [BUILD_DIR [ROUNDS [COHORT]]]   (defaults: build, 5, 500)
#
# Needs the package installed in .venv (README.md, the third command).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-5}
cohort=${3:-500}
scan=$build/nongauss-scan
python=.venv/bin/python
[ -x "$scan" ] || { echo "missing $scan: build it first (cmake --build $build)" >&2; exit 1; }
[ -x "$python" ] || { echo "missing $python: install the package (README.md)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scales=1,2,3,4,6,8,11,16,22,32,45,63,89,126,178,251,355,501,708,1000  # 20 scales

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
from_record() { "$scan" --jobs 1 --scales "$scales" "$record" > "$work/record.tsv" 2> /dev/null; }
from_column() { "$scan" --jobs 1 --scales "$scales" --column 1 --gaps split "$work/nn.txt" > "$work/column.tsv"; }
best_record="" best_column=""
for ((r = 0; r < rounds; r++)); do
  for side in record column; do
    t0=$(now)
    "from_$side"
    t1=$(now)
    var=best_$side
    printf -v "$var" '%s' "$(awk -v a="$t0" -v b="$t1" -v best="${!var}" 'BEGIN { t = b - a; print (best == "" || t < best) ? t : best }')"
  done
done
if ! diff <(cut -f2- "$work/record.tsv") <(cut -f2- "$work/column.tsv") > /dev/null; then
  echo "the record's rows differ from its intervals' rows" >&2
  exit 1
fi
echo "one record of 10^5 beats, 20 scales, shortest of $rounds:"
awk -v a="$best_record" -v b="$best_column" 'BEGIN {
  printf "  record (.hea + .atr)        %.3f s\n  NN intervals, one column    %.3f s\n  ratio record / column       %.2f\n", a, b, a / b }'

"$python" bench/make_heart_record.py "$work/cohort" --records "$cohort" --seed 1
t0=$(now)
"$scan" --jobs 2 --scales "$scales" "$work"/cohort/*.hea > "$work/cohort_scan.tsv" 2> /dev/null
t1=$(now)
tool=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
t0=$(now)
"$python" - "$work/cohort" "$scales" "$work/cohort_py.tsv" <<'PY'
import sys
from pathlib import Path
from dask.distributed import Client, LocalCluster
import nongauss.distributed
paths = sorted(str(p) for p in Path(sys.argv[1]).glob("*.hea"))
scales = [int(w) for w in sys.argv[2].split(",")]
with LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=":0") as cluster, Client(cluster) as client:
    table = nongauss.distributed.scan_files(paths, scales, client=client)
table.to_csv(sys.argv[3], sep="\t", index=False)
PY
t1=$(now)
py=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
rows=$(($(wc -l < "$work/cohort_scan.tsv") - 1))
[ "$rows" -eq $((cohort * 20)) ] || { echo "the cohort scan gave $rows rows" >&2; exit 1; }
echo "cohort of $cohort records ($rows rows), 2 cores:"
awk -v a="$tool" -v b="$py" -v y="$best_column" -v c="$cohort" 'BEGIN {
  printf "  nongauss-scan --jobs 2                        %.1f s (%.0f x one column scan, %.3f per record)\n", a, a / y, a / c
  printf "  scan_files, LocalCluster 2 workers x 1 thread %.1f s (%.0f x one column scan, %.3f per record)\n", b, b / y, b / c
  printf "  ratio scan_files / nongauss-scan              %.2f\n", b / a }'
