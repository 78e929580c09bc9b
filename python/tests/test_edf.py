"""read_edf() and scans of EDF files, against EDFlib and nongauss-scan.

The fixtures are written here through EDFlib's own writer (Debian's
libedf, called through ctypes), and EDF+D files are patched from them.
"""

from __future__ import annotations

import ctypes
import ctypes.util

import numpy as np
import pandas as pd
import pytest
from test_scan import assert_table_matches, tool_table

import nongauss

EDFLIB = ctypes.CDLL(ctypes.util.find_library("edf") or "libedf.so.1")
EDFLIB.edf_set_physical_maximum.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_double]
EDFLIB.edf_set_physical_minimum.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_double]
EDFPLUS = 1

# label, samples per data record, physical min and max, digital min and max.
SIGNALS = [
    ("ECG II", 16, -3.3333, 7.77, -32768, 32767),
    ("RR", 1, 300.0, 2000.0, 0, 17000),
]


def digital(k: int, s: int, lo: int, hi: int) -> int:
    """A stride through the digital range, meeting both ends."""
    return lo + (k * 7919 + s * 31) % (hi - lo + 1)


def write_edf(path, signals, records: int, record_duration: int = 100000) -> str:
    """An EDF+ file through EDFlib: ``record_duration`` in its 10 us units.
    EDFlib adds its annotation signal after ``signals``."""
    h = EDFLIB.edfopen_file_writeonly(str(path).encode(), EDFPLUS, len(signals))
    assert h >= 0
    assert EDFLIB.edf_set_datarecord_duration(h, record_duration) == 0
    assert EDFLIB.edf_set_startdatetime(h, 2020, 1, 2, 3, 4, 5) == 0
    for s, (label, spr, pmin, pmax, dmin, dmax) in enumerate(signals):
        assert EDFLIB.edf_set_samplefrequency(h, s, spr) == 0
        assert EDFLIB.edf_set_physical_minimum(h, s, pmin) == 0
        assert EDFLIB.edf_set_physical_maximum(h, s, pmax) == 0
        assert EDFLIB.edf_set_digital_minimum(h, s, dmin) == 0
        assert EDFLIB.edf_set_digital_maximum(h, s, dmax) == 0
        assert EDFLIB.edf_set_label(h, s, label.encode()) == 0
    for r in range(records):
        for s, (_, spr, _, _, dmin, dmax) in enumerate(signals):
            buf = (ctypes.c_int * spr)(*[digital(r * spr + k, s, dmin, dmax) for k in range(spr)])
            assert EDFLIB.edfwrite_digital_samples(h, buf) == 0
    assert EDFLIB.edfclose_file(h) == 0
    return str(path)


def edflib_values(path: str, signal: int, count: int) -> np.ndarray:
    """EDFlib's physical values of a signal (annotation signals not
    counted). Its header structure is opaque here: its first member is
    the handle."""
    header = ctypes.create_string_buffer(1 << 20)
    assert EDFLIB.edfopen_file_readonly(path.encode(), header, 0) == 0
    handle = ctypes.c_int.from_buffer(header).value
    out = np.empty(count)
    got = EDFLIB.edfread_physical_samples(handle, signal, count, out.ctypes.data_as(ctypes.POINTER(ctypes.c_double)))
    EDFLIB.edfclose_file(handle)
    assert got == count
    return out


def make_discontinuous(source: str, target, spr: list[int], onsets: list[str]) -> str:
    """``source`` (one-second records of signals with ``spr`` samples, then
    EDFlib's annotation signal) made EDF+D, record r starting at ``onsets[r]``."""
    data = bytearray(open(source, "rb").read())
    ns = len(spr) + 1
    header = 256 * (ns + 1)
    record = (len(data) - header) // len(onsets)
    ordinary = 2 * sum(spr)
    data[192:236] = b"EDF+D".ljust(44)
    for r, onset in enumerate(onsets):
        at = header + r * record + ordinary
        assert data[at:at + 1] == b"+"
        tal = onset.encode() + b"\x14\x14"
        data[at:at + record - ordinary] = tal.ljust(record - ordinary, b"\0")
    with open(target, "wb") as out:
        out.write(data)
    return str(target)


@pytest.fixture(scope="module")
def holter(tmp_path_factory) -> str:
    return write_edf(tmp_path_factory.mktemp("edf") / "holter.edf", SIGNALS, 300)


@pytest.mark.parametrize("channel, signal", [("ECG II", 0), (1, 0), ("RR", 1), (2, 1), ("  RR ", 1)])
def test_read_edf_gives_edflibs_values_indexed_by_time(holter, channel, signal):
    label, spr = SIGNALS[signal][:2]
    series = nongauss.read_edf(holter, channel)
    expected = edflib_values(holter, signal, 300 * spr)
    assert series.dtype == np.float64
    assert series.to_numpy().tobytes() == expected.tobytes()
    np.testing.assert_array_equal(series.index.to_numpy(), np.arange(300 * spr) / spr)
    assert series.name == label
    assert series.attrs["sampling_freq"] == spr


def test_read_edf_of_an_edf_plus_d_file_has_nan_at_each_gap(tmp_path):
    source = write_edf(tmp_path / "c.edf", [SIGNALS[1]], 5)
    whole = edflib_values(source, 0, 5)
    path = make_discontinuous(source, tmp_path / "d.edf", [1], ["+0", "+1", "+4.5", "+5.5", "+9"])
    series = nongauss.read_edf(path)
    values = series.to_numpy()
    assert np.isnan(values).tolist() == [False, False, True, False, False, True, False]
    assert values[~np.isnan(values)].tobytes() == whole.tobytes()
    # A gap's NaN stands where the next sample would have been.
    np.testing.assert_allclose(series.index.to_numpy(), [0, 1, 2, 4.5, 5.5, 6.5, 9])


@pytest.mark.parametrize("channel, error, reason", [
    ("V1", ValueError, r"no signal labelled 'V1'; the file has 3 signals, 1 of them annotations \(1 'ECG II', 2 'RR', "
                       r"3 'EDF Annotations'"),
    (3, ValueError, r"signal 3 'EDF Annotations' holds annotations"),
    (9, ValueError, r"no signal 9: the file has 3 signals, 1 of them annotations"),
    (None, ValueError, r"name one signal by label or number; the file has 3 signals, 1 of them annotations"),
    (0, ValueError, r"count from 1"),
    (True, TypeError, r"not bool"),
    (1.5, TypeError, r"not float"),
])
def test_read_edf_refuses_a_channel_the_file_does_not_have(holter, channel, error, reason):
    with pytest.raises(error, match=reason):
        nongauss.read_edf(holter, channel)


def test_read_edf_refuses_damaged_files_naming_them(holter, tmp_path):
    data = open(holter, "rb").read()
    (tmp_path / "cut.edf").write_bytes(data[:-3])
    (tmp_path / "header.edf").write_bytes(data[:184] + b"2048    " + data[192:])
    (tmp_path / "text.edf").write_bytes(b"1 2 3\n" * 100)
    cases = [("cut.edf", OSError, "ends inside data record 300 of 300"),
             ("header.edf", ValueError, "damaged EDF header: its header size '2048'"),
             ("text.edf", ValueError, "not an EDF file"),
             ("absent.edf", OSError, "cannot open: No such file or directory")]
    for name, error, reason in cases:
        with pytest.raises(error) as raised:
            nongauss.read_edf(tmp_path / name, "RR")
        assert str(tmp_path / name) in str(raised.value)
        assert reason in str(raised.value)


def test_scan_of_edf_files_gives_the_table_of_nongauss_scan(scan_exe, holter, tmp_path):
    gappy = make_discontinuous(write_edf(tmp_path / "c.edf", [SIGNALS[1]], 200), tmp_path / "gappy.edf", [1],
                               [f"+{r if r < 120 else r + 30}" for r in range(200)])
    slow = write_edf(tmp_path / "slow.edf", [SIGNALS[1]], 100, 200000)
    renamed = tmp_path / "holter.dat"
    renamed.write_bytes(open(holter, "rb").read())
    paths = [holter, str(renamed), gappy, slow, str(tmp_path / "absent.edf")]
    scales = [1, 2, 5, 20]
    for args, keywords in [(["--channel", "RR"], {"channel": "RR"}),
                           (["--channel", "1", "--gaps", "split"], {"channel": 1, "gaps": "split"}),
                           ([], {})]:
        header, rows, _ = tool_table(scan_exe, ["--scales", "1,2,5,20", *args, *paths])
        table = nongauss.scan(paths, scales, **keywords)
        assert_table_matches(table, header, rows)
        assert isinstance(table, pd.DataFrame)


def test_scan_files_reads_edf_files_as_scan_does(holter, tmp_path):
    distributed = pytest.importorskip("distributed")
    import nongauss.distributed

    other = write_edf(tmp_path / "other.edf", SIGNALS, 200)
    paths = [holter, other]
    expected = nongauss.scan(paths, [1, 3, 9], channel="RR")
    with distributed.LocalCluster(n_workers=1, processes=False, dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        table = nongauss.distributed.scan_files(paths, [1, 3, 9], client=client, channel="RR")
    assert table.equals(expected)
    assert (table["status"] == "ok").all()
    assert (table["f"] == 1).all()


def test_windows_are_whole_in_each_files_own_f(scan_exe, holter, series_files):
    # 5.5 s is 88 samples of the 16 Hz signal, and 5.5 samples of the text.
    paths = [holter, str(series_files["dax"])]
    header, rows, _ = tool_table(scan_exe, ["--scales", "1,2", "--channel", "1", "--window", "5.5", *paths])
    table = nongauss.scan(paths, [1, 2], channel=1, window=5.5)
    assert_table_matches(table, header, rows)
    assert (table[table["file"] == holter]["f"] == 16).all()
    assert table[table["file"] == paths[1]]["status"].tolist() == ["invalid_option"] * 2
    assert table.attrs["units"] == {holter: "s", paths[1]: "samples"}
    with pytest.raises(ValueError, match="the window 5.5 times f = 1 is 5.5 samples"):
        nongauss.scan({"holter": nongauss.read_edf(holter, 1)}, [1], window=5.5)


def test_read_edf_gives_a_signal_whose_rate_the_scan_refuses(tmp_path):
    # One sample per 2-second record: 0.5 Hz, no whole count of samples a
    # second for W * f, but a signal all the same.
    slow = write_edf(tmp_path / "slow.edf", [SIGNALS[1]], 10, 200000)
    series = nongauss.read_edf(slow)
    assert series.attrs["sampling_freq"] == 0.5
    assert series.to_numpy().tobytes() == edflib_values(slow, 0, 10).tobytes()
    np.testing.assert_array_equal(series.index.to_numpy(), np.arange(10) * 2.0)
    table = nongauss.scan(slow, [1])
    assert table["status"].tolist() == ["invalid_option"]
    assert "0.5 samples per second, not a whole number" in table.attrs["messages"][0]


def test_a_date_edflib_refuses_is_read_without_it_and_said_in_the_notes(holter, tmp_path):
    # "02/01/20" for the format's "02.01.20": EDFlib refuses the header,
    # the library reads the values from the format, to the same bits.
    data = open(holter, "rb").read()
    path = tmp_path / "slash.edf"
    path.write_bytes(data[:168] + b"02/01/20" + data[176:])
    note = f"{path}: its start date '02/01/20' is not written dd.mm.yy; read without EDFlib"
    series = nongauss.read_edf(path, "RR")
    assert series.to_numpy().tobytes() == edflib_values(holter, 1, 300).tobytes()
    assert series.attrs["notes"] == [note]
    assert nongauss.read_edf(holter, "RR").attrs["notes"] == []
    table = nongauss.scan(path, [1, 2], channel="RR")
    assert table["status"].tolist() == ["ok", "ok"]
    assert table.attrs["notes"] == [note]
