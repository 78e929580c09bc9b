"""plot(): lambda against W, with the bands when the table has them."""

from __future__ import annotations

import re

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


def _legend_texts(legend):
    return [t.get_text() for t in legend.get_texts()]


@pytest.mark.parametrize(
    "options, interval, band",
    [
        ({}, "90% interval (moving-block bootstrap)", "90% of phase surrogates"),
        ({"level": 0.8, "surrogate_kind": "iaaft"}, "80% interval (moving-block bootstrap)", "80% of IAAFT surrogates"),
        ({"level": 0.975}, "97.5% interval (moving-block bootstrap)", "97.5% of phase surrogates"),
    ],
)
def test_the_legend_says_what_bars_and_band_are(ax, options, interval, band):
    table = nongauss.scan({"a": np.sin(np.arange(800.0)) ** 3}, [1, 2, 4], surrogates=9, bootstrap=19, **options)
    assert table.attrs["level"] == options.get("level", 0.9)
    assert table.attrs["surrogate_kind"] == options.get("surrogate_kind", "phase")
    nongauss.plot(table, ax=ax)
    assert _legend_texts(ax.get_legend()) == ["a", interval, band]


def test_a_table_without_its_settings_gets_neutral_words(ax):
    table = pd.DataFrame({"file": "a", "W": [1, 10], "lambda": [0.3, 0.4], "null_hi": [0.1, 0.2],
                          "lambda_lo": [0.2, 0.3], "lambda_hi": [0.4, 0.5], "status": "ok"})
    nongauss.plot(table, ax=ax)
    assert _legend_texts(ax.get_legend()) == ["a", "interval lambda_lo to lambda_hi",
                                              "band from 0 to null_hi (surrogates)"]


def _four_files() -> pd.DataFrame:
    w = np.array([1, 10, 100])
    return pd.concat([pd.DataFrame({"file": f"s0{k}/rr.csv", "W": w, "lambda": [0.3, 0.4, 0.5], "null_hi": 0.2,
                                    "status": "ok"}) for k in range(1, 5)])


def test_past_three_files_each_gets_axes_on_shared_scales():
    axes = nongauss.plot(_four_files())
    try:
        assert len(axes) == 4
        assert [a.get_title(loc="left") for a in axes] == ["s01/rr", "s02/rr", "s03/rr", "s04/rr"]
        assert all(a.get_xscale() == "log" for a in axes)
        assert axes[0].get_shared_y_axes().joined(axes[0], axes[3])
        assert all(len(a.collections) == 1 for a in axes)  # each its own filled band
        (legend,) = axes[0].figure.legends
        assert _legend_texts(legend) == ["band from 0 to null_hi (surrogates)"]
    finally:
        plt.close(axes[0].figure)


def test_many_files_on_one_axes_get_outlined_bands(ax):
    nongauss.plot(_four_files(), ax=ax)
    assert len(ax.collections) == 0  # no fill: the bands' dashed edges only
    assert sum(line.get_linestyle() == "--" for line in ax.get_lines()) == 4
    assert _legend_texts(ax.get_legend())[:4] == ["s01/rr", "s02/rr", "s03/rr", "s04/rr"]


def test_too_few_axes_for_the_files_are_refused():
    figure, axes = plt.subplots(1, 2)
    with pytest.raises(ValueError, match="4 files to draw on 2 Axes"):
        nongauss.plot(_four_files(), ax=axes)
    plt.close(figure)


def test_svg_keeps_its_text_as_text(tmp_path):
    table = nongauss.scan({"s01/rr.csv": np.sin(np.arange(600.0)) ** 3, "s02/rr.csv": np.cos(np.arange(600.0)) ** 3},
                          [1, 3, 10], bootstrap=9)
    ax = nongauss.plot(table)
    with plt.rc_context({"svg.fonttype": "none"}):
        ax.figure.savefig(tmp_path / "scan.svg")
    plt.close(ax.figure)
    svg = (tmp_path / "scan.svg").read_text(encoding="utf-8")
    texts = " | ".join(re.sub(r"<[^>]*>", "", t) for t in re.findall(r"<text[^>]*>.*?</text>", svg, re.S))
    for label in ("s01/rr", "s02/rr", "90% interval (moving-block bootstrap)", "scale W",
                  "non-Gaussianity parameter λ"):
        assert label in texts


def _windowed(p_values, level=0.9):
    """Two windows of 100 stepped by 50 at W = 1 and 10, and a failed row."""
    table = pd.DataFrame({"file": "x/a.txt", "start": [1, 1, 51, 51, 51], "end": [100, 100, 150, 150, 150],
                          "W": [1, 10, 1, 10, 100], "f": 1, "lambda": [0.5, 0.4, 0.3, 0.2, np.nan],
                          "p_value": p_values, "status": ["ok", "ok", "ok", "ok", "too_short"]})
    table.attrs.update(level=level, surrogate_kind="phase")
    return table


def test_heat_map_cells_span_the_step_and_the_midpoints_between_scales():
    from nongauss._heat_map import heat_map_cells

    cells = heat_map_cells(_windowed([0.1, 0.11, 1.0, 0.01, np.nan]), 0.9)
    edges = 10.0 ** np.array([-0.5, 0.5, 1.5])
    want = [(25.5, 75.5, edges[0], edges[1], 0.5, False),  # p on the line 1 - 0.9: not hatched
            (25.5, 75.5, edges[1], edges[2], 0.4, True),
            (75.5, 125.5, edges[0], edges[1], 0.3, True),
            (75.5, 125.5, edges[1], edges[2], 0.2, False)]
    assert len(cells) == len(want)
    for got, expected in zip(cells, want):
        assert got[:4] == pytest.approx(expected[:4], rel=1e-12)
        assert got[4:] == expected[4:]


def test_a_windowed_table_is_a_heat_map_per_file():
    table = nongauss.scan(EUSTOCK[:2], [1, 2, 5, 10, 20], window=500, step=100, surrogates=9)
    axes = nongauss.plot(table)
    figure = axes[0].figure
    assert len(axes) == 2
    assert [a.get_title(loc="left") for a in axes] == ["eustock_cac_logret", "eustock_dax_logret"]
    assert all(a.get_yscale() == "log" for a in axes)
    assert axes[-1].get_xlabel() == "window centre (sample)"
    figure.canvas.draw()
    assert {"1", "10"} <= {t.get_text() for t in axes[0].get_yticklabels()}
    texts = {t.get_text() for t in figure.findobj(matplotlib.text.Text)}
    assert {"scale W", "non-Gaussianity parameter λ",
            "hatched: λ not above 90% of phase surrogates (p_value > 0.1)"} <= texts
    # A cell per ok row, and a hatched one over each whose p_value is above 0.1.
    ok = table[(table["file"] == EUSTOCK[0]) & (table["status"] == "ok")]
    patches = axes[0].patches
    assert len(patches) == len(ok) + int((ok["p_value"] > 0.1 + 1e-9).sum())
    assert sum(p.get_hatch() == "///" for p in patches) == int((ok["p_value"] > 0.1 + 1e-9).sum())
    plt.close(figure)


def test_a_heat_map_without_surrogates_has_no_caption():
    table = nongauss.scan({"a": np.sin(np.arange(900.0)) ** 3}, [1, 3, 10], window=300, freq=2, step=75)
    axes = nongauss.plot(table)
    figure = axes[0].figure
    texts = {t.get_text() for t in figure.findobj(matplotlib.text.Text)}
    assert not any(t.startswith("hatched") for t in texts)
    assert axes[0].get_xlabel() == "window centre (sample / f, the unit of W)"
    plt.close(figure)
