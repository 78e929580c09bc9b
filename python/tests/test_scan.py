"""scan() against nongauss-scan: the same columns, rows and values."""

from __future__ import annotations

import math

import numpy as np
import pandas as pd
import pytest
from conftest import EXAMPLES, printed, run

import nongauss

EUSTOCK = [str(p) for p in sorted(EXAMPLES.glob("eustock_*_logret.txt"))]
INTEGER_COLUMNS = ("start", "end", "W", "f", "n", "K", "zeros", "missing", "segments")


def tool_table(scan_exe, args):
    """The header and rows of nongauss-scan's table, as strings."""
    result = run(scan_exe, *args)
    lines = result.stdout.splitlines()
    return lines[0].split("\t"), [line.split("\t") for line in lines[1:]], result


def assert_table_matches(table: pd.DataFrame, header, rows):
    """The tool's columns, and every field as the DataFrame's value prints."""
    assert list(table.columns) == header
    assert len(table) == len(rows)
    for k, fields in enumerate(rows):
        for column, text in zip(header, fields):
            value = table[column].iloc[k]
            where = f"row {k}, {column}"
            if text == "NA":
                assert pd.isna(value), where
            elif column == "file" or column == "status":
                assert value == text, where
            elif column in INTEGER_COLUMNS:
                assert not pd.isna(value) and int(value) == int(text), where
            else:
                assert printed(float(value)) == text, where


SCALES = [1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 300]

CASES = [
    # (tool options, scan keywords, scales, files by fixture name or path)
    ([], {}, SCALES, EUSTOCK),
    (["-d", "2", "-m", "2", "-b"], {"trend_order": 2, "method": "svd", "backward": True},
     [1, 5, 50, 999, 1000, 1001, 3000], ["gauss2000", "rounded", "missing", "nonum", "directory"]),
    (["-c", "-f", "3"], {"median": True, "freq": 3}, [1, 7, 40, 1000000000], ["rounded", "gauss2000"]),
    (["-d", "72"], {"trend_order": 72}, list(range(70, 77)), ["gauss2000"]),
    (["-d", "1", "-m", "1", "-c"], {"trend_order": 1, "method": "normal", "median": True}, [2, 3, 4, 6, 9],
     ["sunspot", "dax"]),
    (["--surrogates", "9", "--bootstrap", "19", "--level", "0.8", "--seed", "5"],
     {"surrogates": 9, "bootstrap": 19, "level": 0.8, "seed": 5}, [1, 4, 30, 3000], ["dax", "rounded", "missing"]),
    (["--surrogates", "5", "--surrogate-kind", "iaaft", "-d", "2"],
     {"surrogates": 5, "surrogate_kind": "iaaft", "trend_order": 2}, [3, 20], ["sunspot", "nonfinite"]),
    (["--bootstrap", "9", "-d", "72"], {"bootstrap": 9, "trend_order": 72}, [72, 74], ["gauss2000"]),
    # rank_deficient and zero_increments rows, and the orthogonal fit.
    (["-d", "6", "-m", "2", "-c"], {"trend_order": 6, "method": "svd", "median": True}, [1, 3, 100],
     ["dax", "rounded"]),
    (["-d", "6", "--fit", "orthogonal"], {"trend_order": 6, "method": "orthogonal"}, [3, 100, 1000],
     ["dax", "sunspot"]),
]


@pytest.fixture
def scan_inputs(series_files, tmp_path):
    nonum = tmp_path / "nonum.txt"
    nonum.write_text("no numbers\n")
    nonfinite = tmp_path / "nonfinite.txt"
    nonfinite.write_text("1\n2\ninf\n" + "3\n-4\n" * 50)
    named = {name: str(path) for name, path in series_files.items()}
    named.update(missing=str(tmp_path / "missing.txt"), nonum=str(nonum), directory=str(tmp_path),
                 nonfinite=str(nonfinite))
    return named


@pytest.mark.parametrize("jobs", [1, 2])
@pytest.mark.parametrize("args, keywords, scales, files", CASES, ids=[" ".join(c[0]) or "default" for c in CASES])
def test_scan_gives_the_table_of_nongauss_scan(scan_exe, scan_inputs, args, keywords, scales, files, jobs):
    paths = [scan_inputs.get(f, f) for f in files]
    header, rows, _ = tool_table(scan_exe, ["--scales", ",".join(map(str, scales)), *args, *paths])
    table = nongauss.scan(paths, scales, jobs=jobs, **keywords)
    assert_table_matches(table, header, rows)


def test_arrays_and_dicts_give_the_rows_of_their_files(series_files):
    paths = [str(series_files["dax"]), str(series_files["rounded"])]
    by_path = nongauss.scan(paths, [1, 10, 100], trend_order=1)
    arrays = {p: np.loadtxt(p) for p in paths}
    by_name = nongauss.scan(arrays, [100, 10, 1, 10], trend_order=1)
    pd.testing.assert_frame_equal(by_name, by_path)
    one = nongauss.scan(arrays[paths[0]], [1, 10, 100], trend_order=1)
    assert (one["file"] == "series").all()
    pd.testing.assert_frame_equal(one.drop(columns="file"), by_path.iloc[:3].drop(columns="file"))


def test_rows_agree_with_estimate(series_files):
    x = np.loadtxt(series_files["sunspot"])
    table = nongauss.scan(x, [1, 12, 120], trend_order=2, method="svd")
    for row in table.itertuples():
        e = nongauss.estimate(x, scale=row.W, trend_order=2, method="svd")
        assert (row.K, row.zeros) == (e.K, e.zeros)
        assert repr((row.mu3, row.lambda2)) == repr((e.mu3, e.lambda2))
        assert row.status == "ok"


def test_dtypes_of_the_columns(series_files):
    table = nongauss.scan([str(series_files["gauss2000"])], [1, 3000])
    assert table["W"].dtype == np.int64 and table["K"].dtype == pd.Int64Dtype()
    assert table["mu3"].dtype == np.float64
    assert table["status"].tolist() == ["ok", "too_short"]
    assert pd.isna(table["K"].iloc[1]) and math.isnan(table["lambda"].iloc[1])
    assert len(table.attrs["messages"]) == 1 and "W = 3000" in table.attrs["messages"][0]


def test_fewer_than_three_increments_fail_their_rows():
    table = nongauss.scan([0.3, -1.2, 2.5], [1, 2, 3, 4])
    assert table["status"].tolist() == ["ok", "too_short", "too_short", "too_short"]
    # One line per status, as the tool groups its failure lines: the first
    # scale's reason for all three.
    assert table.attrs["messages"] == [
        "series: W = 2-4 (3 scales): too_short: at W = 2: K = 2 increments: two centred increments are \u00b1d and "
        "their log-amplitudes have no variance",
    ]


IAAFT_NOTE = ("IAAFT surrogates keep the values of the series, and at n = 1 the increments are those values in a new "
              "order: their lambda is the series' own, so null_median, null_hi and p_value test nothing and are NA")


@pytest.mark.parametrize("keywords, untested", [
    ({"surrogate_kind": "iaaft"}, True),
    ({"surrogate_kind": "iaaft", "window": 300}, True),
    ({"surrogate_kind": "iaaft", "freq": 2}, False),
    ({}, False),
])
def test_iaaft_at_unit_scale_is_nan_with_the_reason_once_per_series(series_files, keywords, untested):
    x = np.loadtxt(series_files["dax"])
    table = nongauss.scan({"a": x, "b": x[:900]}, [1, 4], surrogates=9, **keywords)
    assert (table["status"] == "ok").all()
    at_one = (table["W"] == 1) & untested
    for column in ("null_median", "null_hi", "p_value"):
        assert table[column].isna().tolist() == at_one.tolist()
    assert table.attrs["messages"] == ([f"a: {IAAFT_NOTE}", f"b: {IAAFT_NOTE}"] if untested else [])


@pytest.mark.parametrize(
    "keywords, error, reason",
    [
        ({"scales": []}, ValueError, "scales is empty"),
        ({"scales": [1, 2.0]}, TypeError, "a scale must be an integer, not float"),
        ({"scales": "1:10"}, TypeError, "not str"),
        ({"jobs": 0}, ValueError, "jobs must be at least 1"),
        ({"method": "lu"}, ValueError, "method must be"),
        ({"surrogates": -1}, ValueError, "surrogates must be at least 0"),
        ({"bootstrap": 1.5}, TypeError, "bootstrap must be an integer"),
        ({"surrogate_kind": "aaft"}, ValueError, "surrogate_kind must be 'phase' or 'iaaft'"),
        ({"level": 1.0}, ValueError, "level must lie strictly between 0 and 1"),
        ({"level": "0.9"}, TypeError, "level must be a number"),
        ({"seed": -1}, ValueError, "seed must lie in [0, 2**64)"),
        ({"seed": 1.0}, TypeError, "seed must be an integer"),
        # Options that would change nothing without the ones they act on.
        ({"surrogate_kind": "phase"}, ValueError, "surrogate_kind needs surrogates of at least 1"),
        ({"surrogate_kind": "iaaft", "bootstrap": 9}, ValueError, "surrogate_kind needs surrogates"),
        ({"level": 0.95}, ValueError, "level needs surrogates or bootstrap of at least 1"),
        ({"level": 0.95, "surrogates": 0, "bootstrap": 0}, ValueError, "level needs surrogates or bootstrap"),
        ({"seed": 7}, ValueError, "seed needs surrogates or bootstrap of at least 1"),
        ({"backward": True}, ValueError, "backward needs a trend_order of at least 1"),
        ({"method": "svd"}, ValueError, "method needs a trend_order of at least 1"),
        ({"method": "lu"}, ValueError, "method must be"),
        ({"series": {}}, ValueError, "series is an empty dict"),
        ({"gaps": "drop"}, ValueError, "gaps must be 'fail' or 'split'"),
        ({"column": 0}, ValueError, "column must be at least 1"),
        ({"delimiter": "\t\t"}, ValueError, "delimiter must be one character"),
        ({"delimiter": "e"}, ValueError, "delimiter cannot be 'e', which can occur inside a number"),
        ({"series": np.zeros((3, 3))}, ValueError, "one-dimensional"),
    ],
)
def test_bad_arguments_raise_before_any_work(keywords, error, reason):
    arguments = {"series": np.arange(100.0), "scales": [1, 2]}
    arguments.update(keywords)
    with pytest.raises(error) as failure:
        nongauss.scan(arguments.pop("series"), arguments.pop("scales"), **arguments)
    assert reason in str(failure.value)


WINDOW_CASES = [
    # (tool options, scan keywords, scales, files by fixture name or path)
    (["--window", "500", "--step", "200"], {"window": 500, "step": 200}, [1, 4, 30, 600], ["dax", "gauss2000"]),
    (["--window", "400", "--surrogates", "7", "--bootstrap", "9", "-d", "1", "--seed", "3"],
     {"window": 400, "surrogates": 7, "bootstrap": 9, "trend_order": 1, "seed": 3}, [2, 16], ["sunspot"]),
    (["-f", "4", "--window", "62.5", "--step", "100", "-c"], {"freq": 4, "window": 62.5, "step": 100, "median": True},
     [1, 5], ["rounded", "missing"]),
    (["--window", "3000"], {"window": 3000}, [1, 2], ["gauss2000", "dax"]),
]


@pytest.mark.parametrize("jobs", [1, 2])
@pytest.mark.parametrize("args, keywords, scales, files", WINDOW_CASES,
                         ids=[" ".join(c[0]) for c in WINDOW_CASES])
def test_windows_give_the_table_of_nongauss_scan(scan_exe, scan_inputs, args, keywords, scales, files, jobs):
    paths = [scan_inputs.get(f, f) for f in files]
    header, rows, _ = tool_table(scan_exe, ["--scales", ",".join(map(str, scales)), *args, *paths])
    table = nongauss.scan(paths, scales, jobs=jobs, **keywords)
    assert header[:4] == ["file", "start", "end", "W"]
    assert_table_matches(table, header, rows)


def test_a_windows_rows_are_the_scan_of_its_values_alone(series_files):
    x = np.loadtxt(series_files["sunspot"])
    options = {"surrogates": 5, "bootstrap": 9, "trend_order": 2}
    table = nongauss.scan(x, [1, 12, 120], window=1000, step=700, **options)
    assert table[["start", "end"]].drop_duplicates().values.tolist() == [[1, 1000], [701, 1700], [1401, 2400],
                                                                       [2101, 3100]]
    for (start, end), rows in table.groupby(["start", "end"], sort=False):
        alone = nongauss.scan(x[start - 1:end], [1, 12, 120], **options)
        pd.testing.assert_frame_equal(rows.drop(columns=["start", "end"]).reset_index(drop=True), alone,
                                      check_exact=True)


@pytest.mark.parametrize(
    "keywords, error, reason",
    [
        ({"window": 0}, ValueError, "the window 0 must be a positive number"),
        ({"window": 2.5}, ValueError, "the window 2.5 times f = 1 is 2.5 samples, not a whole number"),
        ({"window": 10, "step": 0}, ValueError, "the step 0 must be a positive number"),
        ({"window": 10, "step": -1}, ValueError, "the step -1 must be a positive number"),
        ({"step": 10}, ValueError, "step needs window"),
        ({"window": "10"}, TypeError, "window must be a number, not str"),
        ({"window": True}, TypeError, "window must be a number, not bool"),
    ],
)
def test_bad_windows_raise_before_any_work(keywords, error, reason):
    with pytest.raises(error) as failure:
        nongauss.scan(np.arange(100.0), [1, 2], **keywords)
    assert reason in str(failure.value)


MISFITS = [
    # (scan keywords, the tool's option, why)
    ({"resample": 2}, ["--resample", "2"],
     "resample applies to records and intervals; no file is one: give intervals="),
    ({"ectopic_filter": 0.2}, ["--ectopic-filter", "0.2"],
     "ectopic_filter applies to records and intervals; no file is one: give intervals="),
    ({"channel": 1}, ["--channel", "1"], "channel applies to EDF files; no file is one"),
    ({"annotator": ["atr", "qrs"]}, ["--annotator", "atr,qrs"],
     "annotator applies to records; no file is one (a record is a file ending in .hea)"),
    ({"beats": "nn"}, ["--beats", "nn"],
     "beats applies to records; no file is one (a record is a file ending in .hea)"),
]


@pytest.mark.parametrize("keywords, args, reason", MISFITS, ids=[m[1][0] for m in MISFITS])
def test_options_that_fit_no_input_are_refused(scan_exe, series_files, tmp_path, keywords, args, reason):
    paths = [str(series_files["dax"]), str(tmp_path / "absent.txt")]
    done = run(scan_exe, "--scales", "1", *args, *paths)
    assert done.status == 2 and done.stdout == ""
    assert done.stderr.startswith(f"nongauss-scan: --{args[0][2:]} applies to ")
    for call in (lambda: nongauss.scan(paths, [1], **keywords), lambda: nongauss.scan(np.arange(50.0), [1], **keywords),
                 lambda: nongauss.pdf_panel(paths, [1], **keywords)):
        with pytest.raises(ValueError) as failure:
            call()
        assert str(failure.value) == reason
    if "resample" in keywords or "ectopic_filter" in keywords:
        # Intervals take them.
        rr = tmp_path / "rr.txt"
        rr.write_text("".join(f"{800 + (k * 37) % 90}\n" for k in range(100)))
        table = nongauss.scan(str(rr), [1], intervals="ms", **keywords)
        assert table["status"].tolist() == ["ok"]
        assert table.attrs["units"] == {str(rr): "s" if "resample" in keywords else "beats"}


@pytest.mark.parametrize("keywords, args, reason", [
    ({"freq": 4}, ["-f", "4"],
     "freq applies to text and tables; no file is one (a record's f is 1 or resample, an EDF file's its signal's "
     "rate)"),
    ({"column": 2}, ["--column", "2"], "column applies to tables and intervals; no file is one"),
    ({"delimiter": ";"}, ["--delimiter", ";"], "delimiter applies to tables and intervals; no file is one: give column="),
])
def test_options_of_text_given_for_recordings_alone_are_refused(scan_exe, tmp_path, keywords, args, reason):
    # Whether a name is a record is decided before anything is read.
    paths = [str(tmp_path / "r1.hea"), str(tmp_path / "r2.hea")]
    done = run(scan_exe, "--scales", "1", *args, *paths)
    assert done.status == 2 and done.stdout == ""
    assert done.stderr.startswith(f"nongauss-scan: {args[0]} applies to ")
    with pytest.raises(ValueError) as failure:
        nongauss.scan(paths, [1], **keywords)
    assert str(failure.value) == reason


def row_lines(messages: list[str]) -> list[str]:
    """The lines of failed rows (a file's scales, or its windows' gaps)."""
    return [m for m in messages if ": W = " in m or " windows hold missing values" in m]


def tool_messages(result) -> list[str]:
    """nongauss-scan's lines of failed rows, without its name, in Python's
    words for the option that splits at the gaps."""
    prefix = "nongauss-scan: "
    return row_lines([line[len(prefix):].replace("--gaps split", "gaps='split'")
                      for line in result.stderr.splitlines() if line.startswith(prefix)])


@pytest.mark.parametrize("args, keywords, scales, files", CASES + WINDOW_CASES,
                         ids=[" ".join(c[0]) or "default" for c in CASES + WINDOW_CASES])
def test_messages_are_grouped_as_the_tools_failure_lines(scan_exe, scan_inputs, args, keywords, scales, files):
    paths = [scan_inputs.get(f, f) for f in files]
    _, _, result = tool_table(scan_exe, ["--scales", ",".join(map(str, scales)), *args, *paths])
    table = nongauss.scan(paths, scales, **keywords)
    assert row_lines(table.attrs["messages"]) == tool_messages(result)


@pytest.mark.parametrize("scales, options", [
    ("1:300", []),
    ("1:1000", ["--window", "500", "--step", "250"]),
    ("5,2:3000,7", ["-d", "2"]),
])
def test_a_short_series_gives_one_line_per_status(scan_exe, tmp_path, scales, options):
    path = tmp_path / "short.txt"
    path.write_text("".join(f"{v}\n" for v in np.random.default_rng(4).standard_normal(1200 if options else 150)))
    _, _, result = tool_table(scan_exe, ["--scales", scales, "--per-decade", "10", *options, str(path)])
    ranges = [range(int(a), int(b) + 1) if b else int(a)
              for a, _, b in (item.partition(":") for item in scales.split(","))]
    keywords = {"window": int(options[1]), "step": int(options[3])} if options[:1] == ["--window"] else {}
    if options[:1] == ["-d"]:
        keywords["trend_order"] = 2
    table = nongauss.scan(str(path), ranges, per_decade=10, **keywords)
    messages = table.attrs["messages"]
    assert messages == tool_messages(result)
    assert 1 <= len(messages) <= 2
    assert len(messages) < (table["status"] != "ok").sum()


@pytest.mark.parametrize("scales, per_decade, tool", [
    (range(1, 301), 10, "1:300"),
    (range(3, 1001), 7, "3:1000"),
    ([1, range(50, 5001), 7], 4, "1,50:5000,7"),
    (range(1, 2), 10, "1:1"),
    (range(1, 11), 1, "1:10"),
])
def test_per_decade_gives_the_tools_scales(scan_exe, series_files, scales, per_decade, tool):
    header, rows, _ = tool_table(scan_exe, ["--scales", tool, "--per-decade", str(per_decade),
                                            str(series_files["gauss2000"])])
    table = nongauss.scan(str(series_files["gauss2000"]), scales, per_decade=per_decade)
    assert table["W"].tolist() == [int(r[header.index("W")]) for r in rows]


def test_per_decade_draws_twenty_to_thirty_scales_for_the_readme():
    table = nongauss.scan(EUSTOCK[:1], range(1, 301), per_decade=10)
    assert 20 <= len(table) <= 30


@pytest.mark.parametrize("scales, per_decade, error, reason", [
    (range(1, 301), 0, ValueError, "per_decade takes 1 to 10000"),
    (range(1, 301), 10001, ValueError, "per_decade takes 1 to 10000"),
    (range(1, 301), 2.5, TypeError, "per_decade must be an integer"),
    (range(1, 301), True, TypeError, "not bool"),
    ([1, 2, 5], 10, ValueError, "per_decade needs scales as a range"),
    (range(1, 301, 2), 10, ValueError, "ranges of step 1"),
])
def test_bad_per_decade_is_refused(scales, per_decade, error, reason):
    with pytest.raises(error, match=reason):
        nongauss.scan(np.arange(100.0), scales, per_decade=per_decade)
