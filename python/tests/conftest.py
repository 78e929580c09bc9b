"""Shared fixtures: the built tools the package is compared with, and series.

The tools are found through NONGAUSS_EXE and NONGAUSS_SCAN_EXE, by default
build/nongauss and build/nongauss-scan of the repository.
"""

from __future__ import annotations

import os
import subprocess
from dataclasses import dataclass
from pathlib import Path

import numpy as np
import pytest

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"


def _tool(variable: str, default: str) -> Path:
    path = Path(os.environ.get(variable, ROOT / "build" / default))
    if not path.is_file():
        pytest.fail(f"{path} not found: build it with CMake or set {variable}")
    return path


@pytest.fixture(scope="session")
def nongauss_exe() -> Path:
    return _tool("NONGAUSS_EXE", "nongauss")


@pytest.fixture(scope="session")
def scan_exe() -> Path:
    return _tool("NONGAUSS_SCAN_EXE", "nongauss-scan")


@dataclass
class ToolRun:
    status: int
    stdout: str
    stderr: str


def run(exe: Path, *args: str) -> ToolRun:
    done = subprocess.run([str(exe), *args], capture_output=True, text=True, check=False)
    return ToolRun(done.returncode, done.stdout, done.stderr)


def write_series(path: Path, values: np.ndarray) -> Path:
    """One value a line, printed so that the tool reads back the same doubles."""
    path.write_text("".join(f"{v!r}\n" for v in values.tolist()))
    return path


@pytest.fixture(scope="session")
def series_files(tmp_path_factory: pytest.TempPathFactory) -> dict[str, Path]:
    """Named series files: two bundled ones and fixed-seed random ones."""
    folder = tmp_path_factory.mktemp("series")
    rng = np.random.default_rng(20261212)
    gauss = rng.standard_normal(2000)
    # Heavy tails and many exact repeats, so that centring leaves zeros.
    rounded = np.round(rng.standard_t(3, 1500) * 4.0)
    return {
        "dax": EXAMPLES / "eustock_dax_logret.txt",
        "sunspot": EXAMPLES / "sunspot_monthly.txt",
        "gauss2000": write_series(folder / "gauss2000.txt", gauss),
        "rounded": write_series(folder / "rounded.txt", rounded),
    }


def printed(value: float) -> str:
    """A double as the tool prints it with %lf (glibc spells NaN with its sign)."""
    if np.isnan(value):
        return "-nan" if np.signbit(value) else "nan"
    return "%f" % value
