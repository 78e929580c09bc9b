"""The density panel: the standardised increments' density at several
scales, with the log-normal scale mixture and the Gaussian."""

from __future__ import annotations

import math
from collections.abc import Iterable
from typing import Any, Optional, Union

import numpy as np
import pandas as pd

from . import _core
from ._arguments import series_copy
from ._plot import file_labels
from ._recording import ReadingOptions, failure_text, open_file, refuse_misfits
from ._scan import _named_series, input_kinds, scale_list, scan_settings

COLUMNS = ["file", "W", "x", "density", "mixture", "gaussian", "count", "lambda"]

# Decades between one scale's curves and the next one's, as nongauss-scan
# draws them.
DECADES_PER_SCALE = 3.0

# The y axis's label, as nongauss-scan writes it.
DENSITY_AXIS_LABEL = "density (each W shifted 10³ below the one above)"

# nongauss-scan's colours (Okabe-Ito).
PALETTE = ["#0072b2", "#d55e00", "#009e73", "#cc79a7", "#e69f00", "#56b4e9", "#787878", "#000000"]


def _values(name: str, item: Any, is_path: bool, reading: ReadingOptions,
            options: dict[str, Any]) -> tuple[Optional[np.ndarray], str, dict[str, Any]]:
    """The series of one input and the options of its analysis (a file's
    f and gap policy are the door's), or None and why it could not be
    read."""
    if not is_path:
        return item, "", options
    recording = open_file(name, reading)
    if recording.status != "ok":
        return None, failure_text(recording), options
    return recording.values, "", {**options, "sampling_freq": recording.sampling_freq, "gaps": recording.gaps}


def pdf_panel(
    series: Any,
    scales: Union[int, Iterable[int]],
    *,
    freq: Optional[int] = None,
    trend_order: int = 0,
    method: Optional[str] = None,
    backward: bool = False,
    median: bool = False,
    gaps: Optional[str] = None,
    column: Optional[Union[int, str]] = None,
    delimiter: Optional[str] = None,
    channel: Optional[Union[int, str]] = None,
    annotator: Optional[Union[str, list[str]]] = None,
    beats: Optional[str] = None,
    ectopic_filter: Optional[float] = None,
    resample: Optional[int] = None,
    intervals: Optional[str] = None,
    beat_times: bool = False,
) -> pd.DataFrame:
    """The density of the standardised increments at each scale: the table
    of ``nongauss-scan --pdf-table``.

    At each scale the increments are formed and centred as for the
    estimate (on their mean, or median with ``median``), divided by the
    square root of their mean square, and counted in 80 bins of width 0.25
    over [-10, 10). Each bin also gets the density of the log-normal scale
    mixture of Gaussians (Castaing, Gagne and Hopfinger, Physica D 46, 177,
    1990) at the scale's estimated lambda2, and of the standard Gaussian.

    Parameters
    ----------
    series : array_like, dict, path or list of paths
        As in ``scan``: one series (named ``"series"``), a dict from name to
        series, or the paths of files of any kind ``scan`` reads.
    scales : int or iterable of int
        The scales W, sorted, duplicates dropped, values below 1 taken as 1.
    freq, trend_order, method, backward, median, gaps, column, delimiter
        As in ``scan``.
    channel, annotator, beats, ectopic_filter, resample, intervals, beat_times
        As in ``scan``.

    Returns
    -------
    pandas.DataFrame
        One row per bin of each series and scale that was analysed, with the
        columns ``file``, ``W``, ``x`` (the bin's centre), ``density``
        (count / (K * 0.25), K counting every increment), ``mixture``,
        ``gaussian``, ``count`` and ``lambda`` (the scale's estimate). A
        scale or file that fails has no rows; the messages are in
        ``table.attrs["messages"]``.

    Raises
    ------
    TypeError, ValueError
        For arguments as ``scan`` refuses them (an option of records, EDF
        files or intervals given when no input is one of them, too).
    """
    settings, reading = scan_settings(freq, trend_order, method, backward, median, gaps, column, delimiter,
                                      channel=channel, annotator=annotator, beats=beats,
                                      ectopic_filter=ectopic_filter, resample=resample, intervals=intervals,
                                      beat_times=beat_times)
    options = {key: settings[key] for key in ("sampling_freq", "trend_order", "fit", "backward", "median", "gaps")}
    w_list = scale_list(scales)
    inputs = _named_series(series)
    refuse_misfits(input_kinds(inputs, reading), reading)
    prepared = [(name, item if is_path else series_copy(item, f"series {name!r}"), is_path)
                for name, item, is_path in inputs]
    parts: list[pd.DataFrame] = []
    messages: list[str] = []
    for name, item, is_path in prepared:
        values, message, series_options = _values(name, item, is_path, reading, options)
        if values is None:
            messages.append(message)
            continue
        for row in _core.increment_densities(values, w_list, **series_options):
            if row["status"] != "ok":
                messages.append(f"{name}: W = {row['W']}: {row['message'].strip() or row['status']}")
                continue
            bins = len(row["x"])
            parts.append(pd.DataFrame({
                "file": [name] * bins, "W": np.full(bins, row["W"], dtype=np.int64), "x": row["x"],
                "density": row["density"], "mixture": row["mixture"], "gaussian": row["gaussian"],
                "count": row["count"], "lambda": np.full(bins, row["lambda"]),
            }))
    if parts:
        table = pd.concat(parts, ignore_index=True)
    else:
        table = pd.DataFrame({"file": pd.Series(dtype=object), "W": pd.Series(dtype=np.int64),
                              **{c: pd.Series(dtype=np.float64) for c in ("x", "density", "mixture", "gaussian")},
                              "count": pd.Series(dtype=np.int64), "lambda": pd.Series(dtype=np.float64)})
    table = table[COLUMNS]
    table.attrs["messages"] = messages
    return table


def _above(x: np.ndarray, y: np.ndarray, floor: float) -> tuple[np.ndarray, np.ndarray]:
    """The one run of the curve that lies above ``floor``."""
    inside = np.flatnonzero(y >= floor)
    if inside.size < 2:
        return x[:0], y[:0]
    return x[inside[0]:inside[-1] + 1], y[inside[0]:inside[-1] + 1]


def density_axis_extent(largest_x: float) -> float:
    """The half width of the x axis for bins reaching out to
    ``largest_x``, as nongauss-scan draws it: at least 3, and far enough
    beyond the outermost bin that its marker lies inside the frame."""
    return max(3.0, float(math.ceil(largest_x + 0.4)))


def power_of_ten_label(exponent: int) -> str:
    """``"10⁻³"``: 10 to the power, in superscript digits, as nongauss-scan
    numbers the density axis (one text, which an editor finds whole)."""
    digits = str(abs(exponent)).translate(str.maketrans("0123456789", "⁰¹²³⁴⁵⁶⁷⁸⁹"))
    return "10" + ("⁻" if exponent < 0 else "") + digits


def _table_extent(table: pd.DataFrame) -> float:
    """The largest |x| of a non-empty bin's edge over every file of the
    table: panels drawn from one table share their x range."""
    extent = 0.0
    for _, rows in table.groupby(["file", "W"], sort=False):
        rows = rows.sort_values("x")
        x = rows["x"].to_numpy(dtype=float)
        filled = rows["density"].to_numpy(dtype=float) > 0
        if filled.any():
            width = x[1] - x[0] if x.size > 1 else 0.0
            extent = max(extent, float(np.abs(x[filled]).max()) + 0.5 * width)
    return extent


def _place_labels(ax: Any, labels: list[tuple[str, float, str]], obstacles: list[Any], x_max: float) -> None:
    """Each label (text, log10 of its curve's peak, colour) where it covers
    no marker, curve, legend or label drawn before: near the peak, at the
    left edge, the right edge or between, a little above the peak first,
    then beside the curve's top, then further up or down; else where it
    covers fewest. Measured on the figure as it is now."""
    renderer = ax.figure.canvas.get_renderer()
    frame = ax.get_window_extent(renderer)
    margin = 0.06 * x_max

    def hits(box: Any) -> int:
        outside = box.x0 < frame.x0 or box.x1 > frame.x1 or box.y0 < frame.y0 or box.y1 > frame.y1
        return 1000 * outside + sum(box.x0 < o.x1 and o.x0 < box.x1 and box.y0 < o.y1 and o.y0 < box.y1
                                    for o in obstacles)

    for text, peak, colour in labels:
        artist = ax.text(-x_max + margin, 10.0 ** (peak + 0.25), text, color=colour, fontsize=9, va="center")
        best, best_hits = None, None
        for dy in (0.25, -0.45, 0.55, -0.75, 0.85, -1.05, 1.15):
            xs = [(-x_max + margin, "left"), (x_max - margin, "right")]
            xs += [(x, "left") for x in np.arange(-x_max + margin + 0.25, x_max - margin, 0.25)]
            for x, align in xs:
                artist.set_position((x, 10.0 ** (peak + dy)))
                artist.set_horizontalalignment(align)
                box = artist.get_window_extent(renderer)
                count = hits(box)
                if best_hits is None or count < best_hits:
                    best, best_hits = (x, peak + dy, align), count
                if count == 0:
                    break
            if best_hits == 0:
                break
        artist.set_position((best[0], 10.0 ** best[1]))
        artist.set_horizontalalignment(best[2])
        obstacles.append(artist.get_window_extent(renderer))


def plot_pdf_panel(table: pd.DataFrame, ax: Optional[Any] = None, file: Optional[str] = None) -> Any:
    """Draw one file's densities as ``nongauss-scan --pdf`` draws a panel.

    Each scale, from the smallest W at the top, is drawn 1000 times below
    the one before on a logarithmic axis: markers for the non-empty bins, a
    solid line for the scale mixture at the scale's lambda and a dashed
    grey line for the Gaussian, both stopping half a decade below the
    lowest marker, and the label "W = 10, λ = 0.27" where it covers no
    marker or curve. The x range is symmetric and the same for every file
    of the table (from the largest |x| of any), so that panels drawn from
    one table compare; every marker lies inside the frame.

    Parameters
    ----------
    table : pandas.DataFrame
        A table as ``pdf_panel`` returns it (or ``nongauss-scan
        --pdf-table`` writes it).
    ax : matplotlib.axes.Axes, optional
        The axes to draw on; a new figure's when not given.
    file : str, optional
        The file to draw, when the table holds more than one.

    Returns
    -------
    matplotlib.axes.Axes
        The axes drawn on.

    Raises
    ------
    ValueError
        If the table lacks a column, holds no row (of ``file``), or holds
        several files and ``file`` is not given.
    """
    import matplotlib.pyplot as plt
    from matplotlib.lines import Line2D
    from matplotlib.ticker import FixedLocator, FuncFormatter, MaxNLocator

    missing = set(COLUMNS) - {"count"} - set(table.columns)
    if missing:
        raise ValueError(f"table lacks the columns {sorted(missing)}")
    files = list(dict.fromkeys(str(f) for f in table["file"]))
    if file is None:
        if len(files) > 1:
            raise ValueError(f"the table holds {len(files)} files: choose one with file=")
        if not files:
            raise ValueError("the table has no rows")
        file = files[0]
    rows = table[table["file"].astype(str) == file]
    if rows.empty:
        raise ValueError(f"the table has no rows of {file!r}")
    if ax is None:
        _, ax = plt.subplots(figsize=(6.2, 7.6))
    x_max = density_axis_extent(_table_extent(table))
    k = 0
    markers: list[tuple[np.ndarray, np.ndarray]] = []
    curves: list[tuple[np.ndarray, np.ndarray]] = []
    labels: list[tuple[str, float, str]] = []
    log_low, log_high = math.inf, -math.inf
    for w, group in rows.groupby("W", sort=True):
        group = group.sort_values("x")
        x = group["x"].to_numpy(dtype=float)
        density = group["density"].to_numpy(dtype=float)
        filled = density > 0
        if not filled.any():
            continue
        shift = 10.0 ** (-DECADES_PER_SCALE * k)
        colour = PALETTE[k % len(PALETTE)]
        k += 1
        floor = math.log10(density[filled].min() * shift) - 0.5
        for name, style in (("gaussian", dict(color="#6e6e6e", linestyle="--", linewidth=0.9)),
                            ("mixture", dict(color=colour, linewidth=1.4))):
            with np.errstate(divide="ignore"):
                log_y = np.log10(group[name].to_numpy(dtype=float) * shift)
            cx, cy = _above(x, log_y, floor)
            ax.plot(cx, 10.0 ** cy, **style)
            curves.append((cx, 10.0 ** cy))
        ax.plot(x[filled], density[filled] * shift, linestyle="none", marker="o", markersize=4, color=colour)
        markers.append((x[filled], density[filled] * shift))
        log_markers = np.log10(density[filled] * shift)
        log_low, log_high = min(log_low, float(log_markers.min())), max(log_high, float(log_markers.max()))
        peak = max(float(density[filled].max()), float(group["mixture"].max())) * shift
        labels.append((f"W = {w}, λ = {float(group['lambda'].iloc[0]):.2f}", math.log10(peak), colour))
    ax.set_xlim(-x_max, x_max)
    ax.xaxis.set_major_locator(MaxNLocator(nbins=5, steps=[1, 2, 5, 10], integer=True))
    ax.set_yscale("log")
    # Room above the top curve for its label and the legend, as nongauss-scan leaves it.
    low = math.floor(log_low - 0.3) if k else -1.0
    high = (log_high + 2.2) if k else 1.0
    ax.set_ylim(10.0 ** low, 10.0 ** high)
    ax.yaxis.set_major_locator(FixedLocator([10.0 ** e for e in range(0, int(low) - 1, -int(DECADES_PER_SCALE))]))
    ax.yaxis.set_major_formatter(FuncFormatter(lambda value, _: power_of_ten_label(round(math.log10(value)))))
    ax.yaxis.set_minor_locator(FixedLocator([]))
    ax.set_xlabel("standardised increment x")
    ax.set_ylabel(DENSITY_AXIS_LABEL)
    ax.set_title(file_labels([file])[0])
    ax.grid(True, color="#dcdcdc", linewidth=0.6)
    legend = ax.legend(handles=[Line2D([], [], linestyle="none", marker="o", markersize=4, color="black",
                                       label="histogram"),
                                Line2D([], [], color="black", linewidth=1.4, label="scale mixture at λ"),
                                Line2D([], [], color="#6e6e6e", linestyle="--", linewidth=0.9, label="Gaussian")],
                       loc="upper right", fontsize=8, frameon=False)
    # What a label must not cover, on the figure as it is laid out now.
    from matplotlib.transforms import Bbox

    renderer = ax.figure.canvas.get_renderer()
    obstacles = [legend.get_window_extent(renderer)]
    radius = 2.5 * ax.figure.dpi / 72.0  # half a marker of 4 points, and a little
    for mx, my in markers:
        for px, py in ax.transData.transform(np.column_stack([mx, my])):
            obstacles.append(Bbox([[px - radius, py - radius], [px + radius, py + radius]]))
    for cx, cy in curves:
        points = ax.transData.transform(np.column_stack([cx, cy]))
        for (x0, y0), (x1, y1) in zip(points[:-1], points[1:]):
            obstacles.append(Bbox([[min(x0, x1), min(y0, y1)], [max(x0, x1), max(y0, y1)]]))
    _place_labels(ax, labels, obstacles, x_max)
    return ax
