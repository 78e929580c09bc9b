"""The picture of a scan: lambda against W."""

from __future__ import annotations

from typing import Any, Optional

import numpy as np
import pandas as pd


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

    missing = {"file", "W", "lambda", "status"} - set(table.columns)
    if missing:
        raise ValueError(f"table lacks the columns {sorted(missing)}")
    if ax is None:
        _, ax = plt.subplots()
    markers = "osD^v<>ph*"
    for k, (name, rows) in enumerate(table.groupby("file", sort=False)):
        rows = rows[rows["status"] == "ok"].sort_values("W")
        if rows.empty:
            continue
        w = rows["W"].to_numpy(dtype=float)
        lam = rows["lambda"].to_numpy(dtype=float)
        (line,) = ax.plot(w, lam, marker=markers[k % len(markers)], markersize=4, label=str(name))
        colour = line.get_color()
        if "null_hi" in rows:
            ax.fill_between(w, 0.0, rows["null_hi"].to_numpy(dtype=float), color=colour, alpha=0.15, linewidth=0)
        if "lambda_lo" in rows and "lambda_hi" in rows:
            low = lam - rows["lambda_lo"].to_numpy(dtype=float)
            high = rows["lambda_hi"].to_numpy(dtype=float) - lam
            ax.errorbar(w, lam, yerr=np.vstack([low, high]), fmt="none", ecolor=colour, elinewidth=0.8, capsize=2)
    ax.set_xscale("log")
    ax.set_xlabel("W")
    ax.set_ylabel("lambda")
    ax.legend()
    return ax
