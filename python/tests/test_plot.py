"""plot(): lambda against W, with the bands when the table has them."""

from __future__ import annotations

import matplotlib
import numpy as np
import pandas as pd
import pytest
from test_scan import EUSTOCK

import nongauss

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


@pytest.fixture
def ax():
    figure, axes = plt.subplots()
    yield axes
    plt.close(figure)


def test_one_line_per_file_on_a_log_axis(ax):
    table = nongauss.scan(EUSTOCK + ["absent.txt"], [1, 2, 5, 10, 20])
    assert nongauss.plot(table, ax=ax) is ax
    assert ax.get_xscale() == "log"
    assert [line.get_label() for line in ax.get_lines()] == [p.split("/")[-1][:-4] for p in EUSTOCK]
    assert np.array_equal(ax.get_lines()[0].get_xdata(), [1, 2, 5, 10, 20])
    assert (ax.get_xlabel(), ax.get_ylabel()) == ("scale W", "non-Gaussianity parameter λ")
    ax.figure.canvas.draw()
    assert {"1", "10"} <= {t.get_text() for t in ax.get_xticklabels()}


def test_bands_and_error_bars_when_present(ax):
    w = np.array([1, 10, 100])
    table = pd.DataFrame({"file": "a", "W": w, "lambda": [0.3, 0.4, 0.5], "null_hi": [0.1, 0.2, 0.3],
                          "lambda_lo": [0.2, 0.3, 0.4], "lambda_hi": [0.4, 0.5, 0.6], "status": "ok"})
    nongauss.plot(table, ax=ax)
    assert len(ax.collections) == 2  # the shaded band and the error bars


def test_a_new_figure_without_axes():
    axes = nongauss.plot(nongauss.scan(np.sin(np.arange(500.0)), [1, 3]))
    assert axes.figure is not None
    plt.close(axes.figure)


def test_a_table_without_the_columns_is_refused():
    with pytest.raises(ValueError, match="lacks the columns"):
        nongauss.plot(pd.DataFrame({"W": [1]}))


@pytest.mark.parametrize(
    "paths, labels",
    [
        (["data/s01/rr.csv", "data/s02/rr.csv"], ["s01/rr", "s02/rr"]),
        (["a/s01/rr.csv", "b/s01/rr.csv", "c/x.csv"], ["a/s01/rr", "b/s01/rr", "x"]),
        (["x.csv.gz"], ["x"]),
        (["rr.csv", "rr.txt", "q/x.csv"], ["rr.csv", "rr.txt", "x"]),
        (["/abs/path//run.1.tsv", "run.tsv"], ["path/run", "run"]),
        (["dir/.hidden.txt"], [".hidden"]),
        (["same/f.txt", "same/f.txt"], ["same/f", "same/f"]),
    ],
)
def test_legend_labels_tell_files_apart_as_the_scans_do(paths, labels):
    from nongauss._plot import file_labels

    assert file_labels(paths) == labels
