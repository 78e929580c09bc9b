"""The picture of a scan in sliding windows: lambda by window and scale."""

from __future__ import annotations

import math
from typing import Any, Optional

import numpy as np
import pandas as pd

# A p_value above 1 - level by more than this is hatched: 1 - 0.9 is
# 0.09999999999999998 in binary, and a p_value of 1/10 on that line is not.
_MARK_TOLERANCE = 1e-9


def marking_legend(table: pd.DataFrame) -> str:
    """The caption of the hatching, as nongauss-scan's heat map words it:
    ``"hatched: λ not above 90% of phase surrogates (p_value > 0.1)"``."""
    from ._plot import legend_texts

    level = float(table.attrs.get("level", 0.9))
    return f"hatched: λ not above {legend_texts(table)[1]} (p_value > {1.0 - level:.10g})"


def heat_map_cells(rows: pd.DataFrame, level: float) -> list[tuple[float, float, float, float, float, bool]]:
    """(x0, x1, W0, W1, lambda, hatched) of each ok row of one file, as
    nongauss-scan's heat map places them: across, the window's centre
    (sample, or sample / f) plus and minus half the step (half the window
    when shorter); up, between the geometric midpoints to the neighbouring
    scales (as far beyond the first and last as the nearest midpoint, a
    tenth of a decade for a single scale)."""
    windowed = rows[rows["start"].notna()]
    if windowed.empty:
        return []
    scales = sorted(set(int(w) for w in windowed["W"]))
    row_of = {w: k for k, w in enumerate(scales)}
    logs = np.log10(np.array(scales, dtype=float))
    edges = np.empty(len(logs) + 1)
    edges[1:-1] = 0.5 * (logs[:-1] + logs[1:])
    edges[0] = logs[0] - (edges[1] - logs[0] if len(logs) > 1 else 0.1)
    edges[-1] = logs[-1] + (logs[-1] - edges[-2] if len(logs) > 1 else 0.1)
    starts = list(dict.fromkeys(int(s) for s in windowed["start"]))
    ok = windowed[windowed["status"] == "ok"]
    p_values = ok["p_value"] if "p_value" in ok.columns else pd.Series(math.nan, index=ok.index)
    cells = []
    for start, end, w, f, lam, p in zip(ok["start"], ok["end"], ok["W"], ok["f"], ok["lambda"], p_values):
        length = float(int(end) - int(start) + 1)
        step = float(starts[1] - starts[0]) if len(starts) > 1 else length
        half, centre = 0.5 * min(step, length), 0.5 * (int(start) + int(end))
        per = 1.0 / max(1, int(f))
        k = row_of[int(w)]
        marked = not pd.isna(p) and float(p) > 1.0 - level + _MARK_TOLERANCE
        cells.append(((centre - half) * per, (centre + half) * per, 10.0 ** edges[k], 10.0 ** edges[k + 1],
                      float(lam), marked))
    return cells


def plot_windows(table: pd.DataFrame, ax: Optional[Any] = None) -> Any:
    """The heat map of a windowed table, as ``nongauss-scan --window --plot``
    draws it; see ``plot``."""
    import matplotlib.pyplot as plt
    from matplotlib.cm import ScalarMappable
    from matplotlib.colors import Normalize
    from matplotlib.patches import Patch, Rectangle
    from matplotlib.ticker import FuncFormatter

    from ._plot import file_labels

    level = float(table.attrs.get("level", 0.9))
    groups = list(table.groupby("file", sort=False))
    labels = file_labels([str(name) for name, _ in groups])
    panels = [(label, cells) for (_, rows), label in zip(groups, labels) if (cells := heat_map_cells(rows, level))]
    if not panels:
        raise ValueError("no row of the table has a window with a value to plot")
    if ax is None:
        _, grid = plt.subplots(len(panels), 1, sharey=True, squeeze=False, layout="constrained")
        axes = list(grid[:, 0])
    else:
        axes = list(np.asarray(ax, dtype=object).ravel()) if np.iterable(ax) else [ax]
        if len(axes) < len(panels):
            raise ValueError(f"{len(panels)} files to draw on {len(axes)} Axes: give one Axes per file")
    lambda_max = max(max(c[4] for c in cells) for _, cells in panels)
    norm = Normalize(0.0, lambda_max if lambda_max > 0 else 1.0)
    cmap = plt.get_cmap("viridis")
    null_levels = "p_value" in table.columns and bool(table.loc[table["status"] == "ok", "p_value"].notna().any())
    per_f = bool((table["f"] > 1).any())
    for target, (label, cells) in zip(axes, panels):
        for x0, x1, w0, w1, lam, marked in cells:
            target.add_patch(Rectangle((x0, w0), x1 - x0, w1 - w0, facecolor=cmap(norm(lam)), edgecolor="none",
                                       linewidth=0))
            if marked:
                target.add_patch(Rectangle((x0, w0), x1 - x0, w1 - w0, facecolor="none", edgecolor="white",
                                           linewidth=0, hatch="///"))
        target.set_xlim(min(c[0] for c in cells), max(c[1] for c in cells))
        target.set_yscale("log")
        target.set_ylim(min(c[2] for c in cells), max(c[3] for c in cells))
        # Scales as the numbers they are (1, 10, 100), as nongauss-scan draws them.
        target.yaxis.set_major_formatter(FuncFormatter(lambda value, _: f"{value:g}"))
        target.set_title(label, loc="left", fontsize="medium")
    figure = axes[0].figure
    axes[-1].set_xlabel("window centre (sample / f, the unit of W)" if per_f else "window centre (sample)")
    if len(axes) == 1:
        axes[0].set_ylabel("scale W")
    else:
        figure.supylabel("scale W")
    figure.colorbar(ScalarMappable(norm=norm, cmap=cmap), ax=axes, label="non-Gaussianity parameter λ")
    if null_levels:
        sample = Patch(facecolor=cmap(0.5), edgecolor="white", hatch="///", linewidth=0,
                       label=marking_legend(table))
        figure.legend(handles=[sample], loc="upper center", bbox_to_anchor=(0.5, 1.0), frameon=False)
        engine = figure.get_layout_engine()
        if engine is not None and hasattr(engine, "set") and "rect" in engine.get():
            # Room above the panels for the caption, which this layout does not see.
            engine.set(rect=(0.0, 0.0, 1.0, 1.0 - 0.45 / figure.get_size_inches()[1]))
    return np.asarray(axes, dtype=object)
