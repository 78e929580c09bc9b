"""read_table(), gaps, and scans of table columns against nongauss-scan."""

from __future__ import annotations

import gzip

import numpy as np
import pytest
from conftest import EXAMPLES
from test_scan import assert_table_matches, tool_table

import nongauss

SUNSPOT = np.loadtxt(EXAMPLES / "sunspot_monthly.txt")


@pytest.fixture(scope="module")
def tables(tmp_path_factory):
    """A CSV with a header, a time column and gaps; the same without gaps,
    gzipped; a file with a bad field."""
    folder = tmp_path_factory.mktemp("tables")
    values = SUNSPOT[:400].tolist()
    gappy = [repr(v) for v in values]
    for k, marker in [(17, "NA"), (18, ""), (150, "nan"), (151, "NULL"), (300, "NaN")]:
        gappy[k] = marker
    lines = ["# monthly sunspot numbers", "time,sunspots"]
    lines += [f"{k},{v}" for k, v in enumerate(gappy)]
    paths = {"gappy": folder / "gappy.csv", "whole": folder / "whole.csv.gz", "bad": folder / "bad.tsv"}
    paths["gappy"].write_text("\r\n".join(lines) + "\r\n")
    with gzip.open(paths["whole"], "wt") as out:
        out.write("time;sunspots\n" + "".join(f'"{k}";{v!r}\n' for k, v in enumerate(values)))
    paths["bad"].write_text("1\t2\n3\tfour\n")
    return {name: str(path) for name, path in paths.items()}


def test_read_table_gives_nan_at_the_gaps(tables):
    by_name = nongauss.read_table(tables["gappy"], "sunspots")
    by_index = nongauss.read_table(tables["gappy"], 2, delimiter=",")
    expected = SUNSPOT[:400].copy()
    expected[[17, 18, 150, 151, 300]] = np.nan
    np.testing.assert_array_equal(by_name, expected)
    np.testing.assert_array_equal(by_index, expected)
    np.testing.assert_array_equal(nongauss.read_table(tables["whole"], 2), SUNSPOT[:400])


def test_an_int_is_a_column_number_and_a_str_a_name_whatever_its_text(tmp_path):
    path = tmp_path / "digits.csv"
    path.write_text("2,RR\n10,20\n11,21\n")
    np.testing.assert_array_equal(nongauss.read_table(path, "2"), [10.0, 11.0])
    np.testing.assert_array_equal(nongauss.read_table(path, 2), [20.0, 21.0])
    with pytest.raises(ValueError, match='no column named "3"'):
        nongauss.read_table(path, "3")


@pytest.mark.parametrize(
    "column, keywords, error, reason",
    [
        (2, {"path": "bad"}, ValueError, "line 2"),
        ("height", {}, ValueError, "height"),
        (0, {}, ValueError, "column must be at least 1"),
        ("", {}, ValueError, "column is empty"),
        (2.0, {}, TypeError, "column must be an index from 1 or a header name"),
        (2, {"delimiter": ";;"}, ValueError, "delimiter must be one character"),
        (2, {"delimiter": "."}, ValueError, "which can occur inside a number"),
        (2, {"delimiter": "N"}, ValueError, "which can occur inside a number"),
        (2, {"delimiter": "x"}, ValueError, "which can occur inside a number"),
        (2, {"path": "absent"}, OSError, "absent.csv"),
    ],
)
def test_read_table_errors(tables, tmp_path, column, keywords, error, reason):
    path = {"bad": tables["bad"], "absent": str(tmp_path / "absent.csv")}.get(keywords.pop("path", ""),
                                                                               tables["gappy"])
    with pytest.raises(error) as failure:
        nongauss.read_table(path, column, **keywords)
    assert reason in str(failure.value)


def test_estimate_refuses_gaps_naming_the_first_and_splits_them():
    x = SUNSPOT[:500].copy()
    x[[40, 41, 300]] = [np.nan, np.inf, np.nan]
    with pytest.raises(ValueError, match="x has 3 missing values .*, the first at index 40"):
        nongauss.estimate(x, scale=3)
    with pytest.raises(ValueError, match="gaps must be 'fail' or 'split'"):
        nongauss.estimate(x, gaps="skip")
    split = nongauss.estimate(x, scale=3, trend_order=1, gaps="split")
    row = nongauss.scan(x, [3], trend_order=1, gaps="split").iloc[0]
    assert (row["missing"], row["segments"], row["K"]) == (3, 3, split.K)
    assert repr((row["mu3"], row["lambda2"])) == repr((split.mu3, split.lambda2))
    whole = SUNSPOT[:500]
    assert repr(nongauss.estimate(whole, scale=3, gaps="split")) == repr(nongauss.estimate(whole, scale=3))


CASES = [
    # (tool options, scan keywords)
    (["--column", "sunspots"], {"column": "sunspots"}),
    (["--column", "2", "--gaps", "split", "-d", "2", "-b"], {"column": 2, "gaps": "split", "trend_order": 2,
                                                              "backward": True}),
    (["--column", "2", "--delimiter", ",", "--gaps", "split", "--surrogates", "5"],
     {"column": 2, "delimiter": ",", "gaps": "split", "surrogates": 5}),
]


@pytest.mark.parametrize("args, keywords", CASES, ids=[" ".join(a) for a, _ in CASES])
def test_scan_of_table_columns_gives_the_table_of_nongauss_scan(scan_exe, tables, tmp_path, args, keywords):
    paths = [tables["gappy"], tables["whole"], tables["bad"], str(tmp_path)]
    scales = [1, 3, 10, 100, 300]
    header, rows, _ = tool_table(scan_exe, ["--scales", ",".join(map(str, scales)), *args, *paths])
    assert_table_matches(nongauss.scan(paths, scales, **keywords), header, rows)


def test_plain_files_with_gaps(scan_exe, tmp_path):
    path = tmp_path / "gappy.txt"
    path.write_text("1\n2\n5\n-3\nnan\n4\n2\ninf\n7\n1\n2\n8\n")
    for gaps in ("fail", "split"):
        header, rows, _ = tool_table(scan_exe, ["--scales", "1,2,3", "--gaps", gaps, str(path)])
        assert_table_matches(nongauss.scan([str(path)], [1, 2, 3], gaps=gaps), header, rows)
