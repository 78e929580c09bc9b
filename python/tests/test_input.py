"""The input door: the package reads every form of a file as the tools do."""

from __future__ import annotations

import gzip
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest
from test_scan import assert_table_matches, tool_table

import nongauss

TEXT = "0.8125\n-0.796875\n1e-3\n2.5\n-7\n0.25\n3\n-1.5\n"
VALUES = np.array([0.8125, -0.796875, 1e-3, 2.5, -7.0, 0.25, 3.0, -1.5])
BOM = b"\xef\xbb\xbf"


def _corrupt(data: bytes) -> bytes:
    spoiled = bytearray(data)
    spoiled[-8] ^= 0x5A  # the CRC of the data
    return bytes(spoiled)


GZ = gzip.compress(TEXT.encode(), mtime=0)
# (case, file name, bytes, whether reading fails)
CASES = [
    ("plain", "series.txt", TEXT.encode(), False),
    ("gzip named .gz", "series.txt.gz", GZ, False),
    ("gzip by content", "series.dat", GZ, False),
    ("byte-order mark", "bom.txt", BOM + TEXT.encode(), False),
    ("two members", "two.gz", gzip.compress(TEXT[:20].encode()) + gzip.compress(TEXT[20:].encode()), False),
    ("cut short", "cut.gz", GZ[:-5], True),
    ("corrupt", "corrupt.gz", _corrupt(GZ), True),
]


@pytest.mark.parametrize("case, name, data, fails", CASES, ids=[c[0] for c in CASES])
def test_every_form_reads_as_the_tools_read_it(tmp_path: Path, scan_exe, case, name, data, fails):
    path = tmp_path / name
    path.write_bytes(data)
    if fails:
        with pytest.raises(OSError, match="Read error in"):
            nongauss.read_series(path)
        with pytest.raises(OSError, match="read error after line"):
            nongauss.read_table(path, 1)
    else:
        np.testing.assert_array_equal(nongauss.read_series(path), VALUES)
        np.testing.assert_array_equal(nongauss.read_table(path, 1), VALUES)
    for args, keywords in [([], {}), (["--column", "1"], {"column": 1})]:
        header, rows, _ = tool_table(scan_exe, ["--scales", "1,2", *args, str(path)])
        assert {row[-1] for row in rows} == ({"read_error"} if fails else {"ok"})
        assert_table_matches(nongauss.scan([str(path)], [1, 2], **keywords), header, rows)


def test_directories_and_missing_files(tmp_path: Path):
    with pytest.raises(IsADirectoryError) as failure:
        nongauss.read_series(tmp_path)
    assert failure.value.filename == str(tmp_path)
    with pytest.raises(OSError, match="cannot open: Is a directory"):
        nongauss.read_table(tmp_path, 1)
    with pytest.raises(FileNotFoundError):
        nongauss.read_series(tmp_path / "absent.gz")


@pytest.mark.parametrize("data", [TEXT.encode(), GZ], ids=["plain", "gzip"])
@pytest.mark.parametrize("call", ["read_series('-')", "read_table('-', 1)"])
def test_a_dash_is_standard_input(data, call):
    script = f"import nongauss; print(nongauss.{call}.tolist())"
    done = subprocess.run([sys.executable, "-c", script], input=data, capture_output=True, check=True)
    assert done.stdout.decode() == f"{VALUES.tolist()}\n"
