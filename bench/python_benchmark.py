"""Speed of the Python package against the nongauss tool, in one run.

    .venv/bin/python bench/python_benchmark.py [--exe build/nongauss] [--rounds 7]

Times, on 10^7 Gaussian samples (fixed seed, written once to
bench/data/python_gauss1e7.txt with "%.17g"):

  tool      the nongauss command on the file (it reads and parses the file)
  estimate  nongauss.estimate on the same values in a numpy array
  threads   two nongauss.estimate calls at once, on two threads
  log       the machine's yardstick for two threads: ten numpy.log passes
            over the values on one thread, and on two at once

After a warm-up round, the rounds interleave the three so that a passing load on the shared
machine falls on all alike; the median wall time of each counts. Prints a
markdown table and the ratios, estimate / tool (target at most 0.35; in wall
time, and in CPU time, which a load on the machine disturbs less) and two
threads / one estimate in wall time (target well under 2: the GIL is let go
while the library computes), and checks that every estimate prints the
tool's lambda.
"""

from __future__ import annotations

import argparse
import os
import resource
import statistics
import subprocess
import sys
import threading
import time
from datetime import date
from pathlib import Path

import numpy as np

import nongauss

ROOT = Path(__file__).resolve().parents[1]
SAMPLES = 10_000_000


def data_file(path: Path) -> Path:
    if not path.is_file():
        path.parent.mkdir(parents=True, exist_ok=True)
        print(f"writing {path} ({SAMPLES} samples)", file=sys.stderr)
        values = np.random.default_rng(20261212).standard_normal(SAMPLES)
        part = path.with_suffix(".part")
        np.savetxt(part, values, fmt="%.17g")
        part.rename(path)
    return path


def children_cpu() -> float:
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def time_tool(exe: Path, path: Path) -> tuple[float, float, str]:
    """Wall and CPU seconds of one run of the tool, and its lambda."""
    cpu = children_cpu()
    start = time.perf_counter()
    done = subprocess.run([str(exe), str(path)], capture_output=True, text=True, check=True)
    return time.perf_counter() - start, children_cpu() - cpu, done.stdout.split("\t")[2].strip()


def time_estimate(values: np.ndarray) -> tuple[float, float, str]:
    """Wall and CPU seconds of one estimate on this thread, and its lambda."""
    cpu = time.thread_time()
    start = time.perf_counter()
    e = nongauss.estimate(values)
    return time.perf_counter() - start, time.thread_time() - cpu, "%f" % e.lambda_


def time_two_threads(a: np.ndarray, b: np.ndarray) -> tuple[float, list[str]]:
    printed: list[str] = ["", ""]
    go = threading.Barrier(3)

    def work(k: int, values: np.ndarray) -> None:
        go.wait()
        printed[k] = "%f" % nongauss.estimate(values).lambda_

    threads = [threading.Thread(target=work, args=(k, v)) for k, v in enumerate((a, b))]
    for t in threads:
        t.start()
    go.wait()
    start = time.perf_counter()
    for t in threads:
        t.join()
    return time.perf_counter() - start, printed


def log_passes(values: np.ndarray, out: np.ndarray) -> None:
    """The yardstick of two threads: numpy's log, which runs without the GIL,
    ten times over the values."""
    for _ in range(10):
        np.log(np.abs(values, out=out), out=out)


def time_yardstick(a: np.ndarray, b: np.ndarray, two: bool) -> float:
    outs = [np.empty_like(a), np.empty_like(b)]
    work = [(a, outs[0]), (b, outs[1])] if two else [(a, outs[0])]
    threads = [threading.Thread(target=log_passes, args=w) for w in work]
    start = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return time.perf_counter() - start


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", type=Path, default=Path(os.environ.get("NONGAUSS_EXE", ROOT / "build" / "nongauss")))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--data", type=Path, default=ROOT / "bench" / "data" / "python_gauss1e7.txt")
    args = parser.parse_args()

    path = data_file(args.data)
    values = nongauss.read_series(path)
    other = values.copy()
    times: dict[str, list[float]] = {"tool": [], "estimate": [], "threads": [], "tool cpu": [], "estimate cpu": [],
                                     "log one": [], "log two": []}
    load_before = os.getloadavg()[0]
    # A first round, not counted, brings the page cache and the memory the
    # copies fault in (on a virtual machine, its first touch is slow) to the
    # state the other rounds see.
    time_tool(args.exe, path)
    time_estimate(values)
    time_two_threads(values, other)
    for _ in range(args.rounds):
        t, cpu, tool_lambda = time_tool(args.exe, path)
        times["tool"].append(t)
        times["tool cpu"].append(cpu)
        t, cpu, lam = time_estimate(values)
        times["estimate"].append(t)
        times["estimate cpu"].append(cpu)
        if lam != tool_lambda:
            print(f"estimate printed {lam}, the tool {tool_lambda}", file=sys.stderr)
            return 1
        t, both = time_two_threads(values, other)
        times["threads"].append(t)
        times["log one"].append(time_yardstick(values, other, False))
        times["log two"].append(time_yardstick(values, other, True))
        if both != [tool_lambda, tool_lambda]:
            print(f"two threads printed {both}, the tool {tool_lambda}", file=sys.stderr)
            return 1

    median = {name: statistics.median(ts) for name, ts in times.items()}
    print(f"Medians of {args.rounds} rounds, {len(values)} samples, {os.cpu_count()} cores, {date.today()}; "
          f"load average {load_before:.1f} before the rounds, {os.getloadavg()[0]:.1f} after.")
    print()
    print("| run | what | median wall s | median CPU s |")
    print("|---|---|---:|---:|")
    shown = [p.resolve().relative_to(ROOT) if p.resolve().is_relative_to(ROOT) else p for p in (args.exe, path)]
    print(f"| tool | `{shown[0]} {shown[1]}` | {median['tool']:.3f} | {median['tool cpu']:.3f} |")
    print(f"| estimate | `nongauss.estimate(x)`, x a numpy array of the same values | {median['estimate']:.3f} "
          f"| {median['estimate cpu']:.3f} |")
    print(f"| threads | two `nongauss.estimate` calls at once on two threads | {median['threads']:.3f} | |")
    print(f"| log one | yardstick: ten `numpy.log` passes over the values, one thread | {median['log one']:.3f} | |")
    print(f"| log two | the same on two threads at once, each over its own values | {median['log two']:.3f} | |")
    print()
    ratios = [
        ("estimate / tool, wall time", median["estimate"] / median["tool"], "<= 0.35", 0.35),
        ("estimate / tool, CPU time", median["estimate cpu"] / median["tool cpu"], "<= 0.35", 0.35),
        ("two threads / one estimate, wall time", median["threads"] / median["estimate"], "< 1.5", 1.5),
        ("yardstick: numpy.log two threads / one, wall time", median["log two"] / median["log one"], "(machine)",
         float("inf")),
    ]
    print("| target | measured | limit | met |")
    print("|---|---:|---:|---|")
    for what, ratio, limit, bound in ratios:
        met = "" if bound == float("inf") else ("yes" if ratio <= bound else "no")
        print(f"| {what} | {ratio:.2f} | {limit} | {met} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
