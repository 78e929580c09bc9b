"""The picture of a scan: lambda against W."""

from __future__ import annotations

from typing import Any, Optional

import numpy as np
import pandas as pd


def _components(path: str, keep_extensions: bool) -> list[str]:
    parts = [p for p in path.split("/") if p] or [path]
    if not keep_extensions:
        dot = parts[-1].find(".", 1)
        if dot != -1:
            parts[-1] = parts[-1][:dot]
    return parts


def _shortest_distinct_endings(parts: list[list[str]]) -> list[str]:
    labels = []
    for i, mine in enumerate(parts):
        k = 1
        while k < len(mine) and any(j != i and other[-k:] == mine[-k:] for j, other in enumerate(parts)):
            k += 1
        labels.append("/".join(mine[-k:]))
    return labels


def file_labels(paths: list[str]) -> list[str]:
    """Short names that tell files apart, as nongauss-scan's legend gives
    them: each path's shortest ending of whole components that no other
    path ends with, every extension dropped from the last component unless
    the extensions alone tell files apart (``s01/rr.csv`` and
    ``s02/rr.csv`` give ``s01/rr`` and ``s02/rr``)."""
    short = _shortest_distinct_endings([_components(p, False) for p in paths])
    whole = _shortest_distinct_endings([_components(p, True) for p in paths])
    return [whole[i] if any(short[j] == short[i] and paths[j] != paths[i] for j in range(len(paths))) else short[i]
            for i in range(len(paths))]


def plot(table: pd.DataFrame, ax: Optional[Any] = None) -> Any:
    """Draw lambda against W on a logarithmic axis, one line per file.

    Only rows with status ``ok`` are drawn. Where the table has the
    bootstrap columns ``lambda_lo`` and ``lambda_hi``, each point gets an
    error bar between them; where it has ``null_hi`` (surrogates), a band
    from 0 to ``null_hi`` is shaded in the file's colour.

    Parameters
    ----------
    table : pandas.DataFrame
        A table as ``scan`` or ``distributed.scan_files`` return it.
    ax : matplotlib.axes.Axes, optional
        The axes to draw on; a new figure's when not given.

    Returns
    -------
    matplotlib.axes.Axes
        The axes drawn on.
    """
    import matplotlib.pyplot as plt
    from matplotlib.ticker import FuncFormatter

    missing = {"file", "W", "lambda", "status"} - set(table.columns)
    if missing:
        raise ValueError(f"table lacks the columns {sorted(missing)}")
    if ax is None:
        _, ax = plt.subplots()
    markers = "osD^v<>ph*"
    groups = list(table.groupby("file", sort=False))
    labels = file_labels([str(name) for name, _ in groups])
    for k, ((name, rows), label) in enumerate(zip(groups, labels)):
        rows = rows[rows["status"] == "ok"].sort_values("W")
        if rows.empty:
            continue
        w = rows["W"].to_numpy(dtype=float)
        lam = rows["lambda"].to_numpy(dtype=float)
        (line,) = ax.plot(w, lam, marker=markers[k % len(markers)], markersize=4, label=label)
        colour = line.get_color()
        if "null_hi" in rows:
            ax.fill_between(w, 0.0, rows["null_hi"].to_numpy(dtype=float), color=colour, alpha=0.15, linewidth=0)
        if "lambda_lo" in rows and "lambda_hi" in rows:
            low = lam - rows["lambda_lo"].to_numpy(dtype=float)
            high = rows["lambda_hi"].to_numpy(dtype=float) - lam
            ax.errorbar(w, lam, yerr=np.vstack([low, high]), fmt="none", ecolor=colour, elinewidth=0.8, capsize=2)
    ax.set_xscale("log")
    # Scales as the numbers they are (1, 10, 100), as nongauss-scan draws them.
    ax.xaxis.set_major_formatter(FuncFormatter(lambda value, _: f"{value:g}"))
    ax.set_xlabel("scale W")
    ax.set_ylabel("non-Gaussianity parameter λ")
    ax.legend()
    return ax
