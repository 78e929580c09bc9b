#!/usr/bin/env python3
"""Writes synthetic PhysioNet records (NAME.hea and NAME.atr) of RR
intervals, for the heart-rate benchmarks and the README's picture.

    make_heart_record.py OUT_DIR [--records K] [--beats N] [--ectopic F] [--seed S]

Each record has N beats (default 10^5, about 24 hours) at 250 Hz. Its
intervals are 850 ms times exp(x), x the sum of a slow random walk held
to its level and fast Gaussian steps whose size is itself modulated
log-normally over minutes (which is what makes lambda positive at short
scales). A fraction F (default 2%) of the beats are ectopic (V, premature at 60% of the interval,
then a compensatory pause); a few noise stretches (a noise mark, then
unclassifiable Q beats for about 30 s, then a rhythm mark with an AUX text
ending the noise) and two signal losses (a SKIP over 40 s, the beat after
it marked Q) give gaps. Record K uses the seed S + K: the same command
writes the same bytes.
"""

from __future__ import annotations

import argparse
from pathlib import Path

import numpy as np

FREQ = 250
N, V, Q, NOISE, RHYTHM, SKIP, AUX = 1, 5, 13, 14, 28, 59, 63


def intervals(rng: np.random.Generator, beats: int) -> np.ndarray:
    """RR intervals in samples, each below 1024 (one annotation word)."""
    slow = np.zeros(beats)
    steps = rng.normal(0.0, 0.004, beats)
    for k in range(1, beats):  # an AR(1) close to a walk, held to its level
        slow[k] = 0.999 * slow[k - 1] + steps[k]
    modulation = np.exp(np.repeat(rng.normal(0.0, 0.8, beats // 200 + 1), 200)[:beats])
    fast = rng.normal(0.0, 0.02, beats) * modulation
    rr = 850.0 * np.exp(slow + fast)
    return np.clip(np.rint(rr * FREQ / 1000.0), 60, 1000).astype(np.int64)


def words(code: np.ndarray, diff: np.ndarray) -> np.ndarray:
    return (code.astype(np.uint16) << 10) | diff.astype(np.uint16)


def make_record(base: Path, seed: int, beats: int, ectopic_fraction: float = 0.02) -> None:
    rng = np.random.default_rng(seed)
    rr = intervals(rng, beats)
    code = np.full(beats, N)
    # Ectopic beats: premature, then the pause that restores the rhythm.
    # (two beats apart at least, so that each has its own pause)
    ectopic = np.sort(rng.choice(np.arange(10, beats - 10), size=round(beats * ectopic_fraction), replace=False))
    ectopic = ectopic[np.diff(ectopic, prepend=0) > 2]
    code[ectopic] = V
    early = np.rint(rr[ectopic] * 0.4).astype(np.int64)
    rr[ectopic] -= early
    rr[ectopic + 1] += early
    stream = [words(code, rr)]
    # The extra words go in before given beats, latest first so that the
    # positions stay right.
    inserts: list[tuple[int, np.ndarray, np.ndarray | None]] = []
    for start in rng.choice(np.arange(100, beats - 100), size=3, replace=False):
        length = 35
        code[start:start + length] = Q
        stream[0][start:start + length] = words(code[start:start + length], rr[start:start + length])
        text = np.frombuffer(b"(N", dtype=np.uint16)
        inserts.append((int(start), np.array([NOISE << 10], dtype=np.uint16), None))
        inserts.append((int(start + length), np.array([RHYTHM << 10, AUX << 10 | 2], dtype=np.uint16), text))
    for start in rng.choice(np.arange(100, beats - 100), size=2, replace=False):
        lost = 40 * FREQ
        stream[0][start] = words(np.array([Q]), rr[start:start + 1])[0]
        skip = np.array([SKIP << 10, lost >> 16, lost & 0xFFFF], dtype=np.uint16)
        inserts.append((int(start), skip, None))
    out = stream[0]
    for position, head, tail in sorted(inserts, key=lambda i: -i[0]):
        block = head if tail is None else np.concatenate((head, tail))
        out = np.insert(out, position, block)
    data = np.concatenate((out, np.zeros(1, dtype=np.uint16))).astype("<u2")
    base.with_suffix(".atr").write_bytes(data.tobytes())
    base.with_suffix(".hea").write_text(f"{base.name} 1 {FREQ} {int(rr.sum())}\n{base.name}.dat 16 200 16 0 0 0 0 ECG\n")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out_dir", type=Path)
    parser.add_argument("--records", type=int, default=1)
    parser.add_argument("--beats", type=int, default=100000)
    parser.add_argument("--ectopic", type=float, default=0.02)
    parser.add_argument("--seed", type=int, default=20261213)
    args = parser.parse_args()
    args.out_dir.mkdir(parents=True, exist_ok=True)
    for k in range(args.records):
        make_record(args.out_dir / f"rec{k:04d}", args.seed + k, args.beats, args.ectopic)


if __name__ == "__main__":
    main()
