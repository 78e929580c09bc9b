"""read_series(): the values and stop point of the tool's reader, and its errors."""

from __future__ import annotations

import gzip
import re
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest
from conftest import EXAMPLES, run

import nongauss


@pytest.mark.parametrize("name", ["eustock_dax_logret.txt", "sunspot_monthly.txt"])
def test_bundled_series_read_as_numpy_reads_them(name):
    values = nongauss.read_series(EXAMPLES / name)
    assert values.dtype == np.float64 and values.ndim == 1 and values.flags.writeable
    assert np.array_equal(values, np.loadtxt(EXAMPLES / name))


@pytest.mark.parametrize(
    "text, expected",
    [
        ("  4\n\n5\r\n6", [4.0, 5.0, 6.0]),
        ("0x10 inf -0.0 1e-320\n", [16.0, np.inf, -0.0, 1e-320]),
        ("1 2\n3\n", [1.0, 2.0, 3.0]),
        ("7 8 9\n", [7.0, 8.0, 9.0]),
        ("1\n2e\n \t\n", [1.0, 2.0]),
    ],
)
def test_whole_files_read_as_the_tool_reads_them(tmp_path, nongauss_exe, text, expected):
    path = tmp_path / "series.txt"
    path.write_text(text)
    values = nongauss.read_series(str(path))
    assert values.tolist() == expected
    assert np.array_equal(np.signbit(values), np.signbit(expected))
    stderr = run(nongauss_exe, str(path)).stderr
    length = [line for line in stderr.splitlines() if line.startswith("data length")]
    if np.all(np.isfinite(expected)):
        assert length == [f"data length: {len(expected)}"]
    else:
        # The tool refuses a value that is not finite before it says the length.
        first = int(np.flatnonzero(~np.isfinite(expected))[0]) + 1
        assert length == [] and f"value {first} of the series is not finite" in stderr


@pytest.mark.parametrize(
    "text, reason",
    [
        ("1.5 -2e3\n\t7 abc 8\n", "reading stopped at line 2 before the end of the file (3 values read)"),
        ("3 4,5 6", "reading stopped at line 1 before the end of the file (2 values read)"),
        ("1\n2\nNA\n4\n", "reading stopped at line 3 before the end of the file (2 values read)"),
        ("0 0.8\n0.8 0.9\n1.7 0.8\n", "every line holds 2 numbers, a table read as one series"),
    ],
)
def test_files_the_tool_reads_in_part_or_as_a_table_raise(tmp_path, nongauss_exe, scan_exe, text, reason):
    path = tmp_path / "series.txt"
    path.write_text(text)
    with pytest.raises(ValueError) as failure:
        nongauss.read_series(path)
    assert str(failure.value) == f"{path}: {reason}: use read_table for a table"
    # nongauss reads on and says where it stopped; the scan fails the file.
    tool = run(nongauss_exe, str(path)).stderr.splitlines()
    warned = [f"warning: {reason}"] if reason.startswith("reading stopped") else []
    assert [line for line in tool if line.startswith("warning")] == warned
    table = nongauss.scan(path, [1, 2])
    assert table["status"].tolist() == ["parse_error"] * 2
    assert table["missing"].isna().all() and table["lambda"].isna().all()
    assert table.attrs["messages"] == [f"{path}: {reason}: use column= for a table"]
    scanned = run(scan_exe, "--scales", "1,2", str(path))
    assert scanned.stdout.count("\tparse_error\n") == 2
    assert scanned.stderr == f"nongauss-scan: {path}: {reason}: use --column for a table\n"


def test_a_file_that_cannot_be_opened_raises_oserror(tmp_path, nongauss_exe):
    path = tmp_path / "absent.txt"
    with pytest.raises(FileNotFoundError) as failure:
        nongauss.read_series(path)
    assert failure.value.filename == str(path)
    assert failure.value.strerror in run(nongauss_exe, str(path)).stderr


@pytest.mark.parametrize("text", ["", "no numbers here\n", "   \n\t"])
def test_a_file_without_numbers_raises_valueerror(tmp_path, nongauss_exe, text):
    path = tmp_path / "empty.txt"
    path.write_text(text)
    with pytest.raises(ValueError) as failure:
        nongauss.read_series(path)
    assert str(failure.value) in run(nongauss_exe, str(path)).stderr


def test_a_directory_is_refused_by_name(tmp_path: Path):
    with pytest.raises(IsADirectoryError) as failure:
        nongauss.read_series(tmp_path)
    assert failure.value.filename == str(tmp_path)


MEMORY_CAPPED = r'''
import resource, sys
import nongauss
size = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmSize:")) * 1024
# 40 MB more than the interpreter holds: less than the file's 80 MB of values.
resource.setrlimit(resource.RLIMIT_AS, (size + 40 * 2**20, size + 40 * 2**20))
try:
    nongauss.read_series(sys.argv[1])
except MemoryError as e:
    print(f"MemoryError: {e}")
table = nongauss.scan(sys.argv[1], [1], jobs=1)
print(table["status"].iloc[0], *table.attrs["messages"])
'''


def test_a_series_cut_short_for_lack_of_memory_raises_memoryerror(tmp_path):
    path = tmp_path / "long.txt.gz"
    path.write_bytes(gzip.compress(b"1\n" * 10_000_000, 1))
    done = subprocess.run([sys.executable, "-c", MEMORY_CAPPED, str(path)], capture_output=True, text=True,
                          check=False)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert re.fullmatch(rf"MemoryError: {re.escape(str(path))}: insufficient memory after \d+ values", lines[0])
    # The scan fails the file's rows, as nongauss-scan does, without raising
    # (where it stops depends on what the failed read left of the memory).
    assert re.fullmatch(rf"numerical_failure {re.escape(str(path))}: insufficient memory after \d+ values", lines[1])


def test_records_and_edf_files_are_not_read_as_text(tmp_path):
    (tmp_path / "r.hea").write_text("r 1 250\n")
    (tmp_path / "s.edf").write_text("1\n2\n")
    for reader in (nongauss.read_series, lambda p: nongauss.read_table(p, 1)):
        with pytest.raises(ValueError, match=r"r\.hea is a record, not .*: read_wfdb reads it"):
            reader(tmp_path / "r.hea")
        with pytest.raises(ValueError, match=r"s\.edf is an EDF file, not .*: read_edf reads it"):
            reader(tmp_path / "s.edf")
