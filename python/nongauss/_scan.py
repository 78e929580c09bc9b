"""Scans of many scales of one or more series: the table of nongauss-scan."""

from __future__ import annotations

import math
import operator
import os
from collections.abc import Iterable, Mapping
from typing import Any, Optional, Union

import numpy as np
import pandas as pd

from . import _core
from ._arguments import INT32_MAX, as_count, as_int32, fit_code, gap_policy, series_values
from ._compare import GROUP_COLUMN, grouped_inputs
from ._failure_lines import grouped_messages
from ._recording import FileNotes, ReadingOptions, failure_text, kind_of, open_file, reading_options, refuse_misfits
from ._scale_list import per_decade_scales
from ._summary import SlopeRecorder, fit_scale_range

DEFAULT_SEED: int = _core.DEFAULT_SEED
DEFAULT_LEVEL: float = _core.DEFAULT_LEVEL
SURROGATE_KINDS = ("phase", "iaaft")


def scale_list(scales: Union[int, Iterable[int]]) -> list[int]:
    """The scales as ``nongauss-scan`` takes them: ascending, without
    duplicates, values below 1 taken as 1."""
    if isinstance(scales, (str, bytes)):
        raise TypeError("scales must be an integer or a sequence of integers, not str")
    if isinstance(scales, Iterable):
        items = list(scales)
    else:
        items = [scales]
    if not items:
        raise ValueError("scales is empty")
    return sorted({max(1, as_int32(w, "a scale")) for w in items})


def scan_settings(
    freq: Any = None,
    trend_order: Any = 0,
    method: Any = None,
    backward: Any = False,
    median: Any = False,
    gaps: Any = None,
    column: Any = None,
    delimiter: Any = None,
    jobs: Any = None,
    surrogates: Any = 0,
    surrogate_kind: Any = None,
    bootstrap: Any = 0,
    level: Any = None,
    seed: Any = None,
    channel: Any = None,
    annotator: Any = None,
    beats: Any = None,
    ectopic_filter: Any = None,
    resample: Any = None,
    intervals: Any = None,
    beat_times: Any = False,
) -> tuple[dict[str, Any], ReadingOptions]:
    """The checked keyword arguments of ``_core.analyse_scales`` for series
    given as arrays (``gaps`` None is ``"fail"``), and how files are read
    through the library's door, which gives each file its own f, gap
    policy (``gaps`` when given) and unit of W. ``method``,
    ``surrogate_kind``, ``level`` and ``seed`` are None when not given
    (then "normal", "phase", 0.9 and the default seed); ``method`` and
    ``backward`` are refused without a trend order, the others without the
    surrogates or resamples they act on."""
    if jobs is None:
        jobs = os.cpu_count() or 1
    jobs = as_int32(jobs, "jobs")
    if jobs < 1:
        raise ValueError(f"jobs must be at least 1, not {jobs}")
    surrogates = as_count(surrogates, "surrogates")
    bootstrap = as_count(bootstrap, "bootstrap")
    trend_order = as_int32(trend_order, "trend_order")
    given = {"surrogate_kind": surrogate_kind is not None, "level": level is not None, "seed": seed is not None}
    if method is not None and trend_order < 1:
        fit_code(method)  # an unknown name is refused as such first
        raise ValueError("method needs a trend_order of at least 1: it chooses how the trend is fitted")
    method = "normal" if method is None else method
    surrogate_kind = "phase" if surrogate_kind is None else surrogate_kind
    level = DEFAULT_LEVEL if level is None else level
    seed = DEFAULT_SEED if seed is None else seed
    if surrogate_kind not in SURROGATE_KINDS:
        raise ValueError(f"surrogate_kind must be 'phase' or 'iaaft', not {surrogate_kind!r}")
    if isinstance(level, (bool, np.bool_)) or not isinstance(level, (int, float, np.integer, np.floating)):
        raise TypeError(f"level must be a number, not {type(level).__name__}")
    if not 0.0 < float(level) < 1.0:
        raise ValueError(f"level must lie strictly between 0 and 1, not {level}")
    if isinstance(seed, (bool, np.bool_)):
        raise TypeError("seed must be an integer, not bool")
    try:
        seed = operator.index(seed)
    except TypeError:
        raise TypeError(f"seed must be an integer, not {type(seed).__name__}") from None
    if not 0 <= seed < 2**64:
        raise ValueError(f"seed must lie in [0, 2**64), not {seed}")
    # An option that would change nothing is refused, naming what it needs.
    if given["surrogate_kind"] and surrogates == 0:
        raise ValueError("surrogate_kind needs surrogates of at least 1")
    for name in ("level", "seed"):
        if given[name] and surrogates == 0 and bootstrap == 0:
            raise ValueError(f"{name} needs surrogates or bootstrap of at least 1")
    if bool(backward) and trend_order < 1:
        raise ValueError("backward needs a trend_order of at least 1: the backward pass belongs to the detrending")
    return {
        "sampling_freq": 1 if freq is None else as_int32(freq, "freq"),
        "trend_order": trend_order,
        "fit": fit_code(method),
        "backward": bool(backward),
        "median": bool(median),
        "gaps": gap_policy("fail" if gaps is None else gaps),
        "jobs": jobs,
        "surrogates": surrogates,
        "iaaft": surrogate_kind == "iaaft",
        "bootstrap": bootstrap,
        "level": float(level),
        "seed": seed,
    }, reading_options(freq, column, delimiter, channel, annotator, beats, ectopic_filter, resample, intervals,
                       beat_times, gaps)


def table_columns(settings: Mapping[str, Any], windows: bool = False) -> list[str]:
    """The columns of ``nongauss-scan``'s table for these settings (with
    ``start`` and ``end`` for windows)."""
    columns = ["file", *(["start", "end"] if windows else []),
               "W", "f", "n", "K", "zeros", "missing", "segments", "mu3", "lambda", "lambda2"]
    if settings["surrogates"] > 0:
        columns += ["null_median", "null_hi", "p_value"]
    if settings["bootstrap"] > 0:
        columns += ["lambda_lo", "lambda_hi"]
    return columns + ["status"]


def _is_path(item: Any) -> bool:
    return isinstance(item, (str, os.PathLike))


def _named_series(series: Any) -> list[tuple[str, Any, bool]]:
    """(name, series or path, whether it is a path) for each input."""
    if _is_path(series):
        return [(os.fsdecode(os.fspath(series)), series, True)]
    if isinstance(series, Mapping):
        if not series:
            raise ValueError("series is an empty dict")
        return [(str(name), values, False) for name, values in series.items()]
    if isinstance(series, (list, tuple)) and series and all(_is_path(item) for item in series):
        return [(os.fsdecode(os.fspath(p)), p, True) for p in series]
    if isinstance(series, (list, tuple)) and not series:
        raise ValueError("series is empty")
    return [("series", series, False)]


def _failed_rows(name: str, scales: list[int], freq: int, status: str) -> list[dict[str, Any]]:
    """The rows of a file that could not be read."""
    rows = []
    for w in scales:
        n = max(1, freq) * w
        rows.append({"file": name, "W": w, "f": freq, "n": n if n <= INT32_MAX else None, "missing": None,
                     "status": status})
    return rows


def window_settings(window: Any, step: Any) -> Optional[tuple[float, float]]:
    """(L, S) of ``scan``'s windows, None without windows; the step is L
    when not given. Raises as nongauss-scan refuses ``--window``/``--step``."""
    if window is None:
        if step is not None:
            raise ValueError("step needs window")
        return None
    numbers = []
    for name, value in (("window", window), ("step", window if step is None else step)):
        if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, float, np.integer, np.floating)):
            raise TypeError(f"{name} must be a number, not {type(value).__name__}")
        numbers.append(float(value))
    return numbers[0], numbers[1]


def check_windows(windows: tuple[float, float], settings: Mapping[str, Any], files_only: bool = False) -> None:
    """Raises ValueError with the library's message when the windows are
    not whole numbers of samples at f = ``settings["sampling_freq"]`` (or
    not positive). With ``files_only``, whose f is each file's own, only
    what no f can mend is refused here: whether L * f and S * f are whole
    is each file's rows' status, as in ``nongauss-scan``."""
    if files_only:
        settings = {**settings, "sampling_freq": 1}
    status, message, _ = _core.analyse_windows(np.empty(0), [1], windows[0], windows[1], **settings)
    if status == "invalid_option" and not (files_only and "not a whole number" in message):
        raise ValueError(message)


def scan_rows(name: str, values: np.ndarray, scales: list[int], settings: Mapping[str, Any],
              gaps_where: str = "", slopes: Optional[SlopeRecorder] = None,
              windows: Optional[tuple[float, float]] = None) -> list[dict[str, Any]]:
    """The table rows of one series, one per scale (and window, with
    ``windows``), each with the message of its failure; a series refused
    for its gaps is reported once, where ``gaps_where`` (from a table) or
    the library's message says. With ``slopes``, the series' (or each
    window's) cascade slope is computed with the rows and recorded there."""
    fit = {} if slopes is None else {"fit_min": slopes.fit_scales[0], "fit_max": slopes.fit_scales[1]}
    if windows is None:
        if slopes is None:
            results = _core.analyse_scales(values, scales, **settings)
        else:
            results, slope = _core.analyse_scales_with_slope(values, scales, **settings, **fit)
            slopes.add(name, slope)
        return result_rows(name, results, scales, settings, gaps_where)
    status, message, scanned = _core.analyse_windows(values, scales, windows[0], windows[1], **settings, **fit)
    if status != "ok":
        rows = _failed_rows(name, scales, max(1, settings["sampling_freq"]), status)
        rows[0]["message"] = f"{name}: {message}"
        if slopes is not None:
            slopes.add_failure(name, status, message)
        return rows
    rows = []
    noted = False  # a note is given once per series, at the first window that has it
    for first, last, results, slope in scanned:
        for row in result_rows(name, results, scales, settings, gaps_where, f"{name}: samples {first}-{last}",
                               note=not noted):
            row.update(start=first, end=last)
            rows.append(row)
        noted = noted or any(r.get("note") for r in results)
        if slopes is not None:
            slopes.add(name, slope, first, last)
    return rows


def result_rows(name: str, results: list[dict[str, Any]], scales: list[int], settings: Mapping[str, Any],
                gaps_where: str = "", where: str = "", note: bool = True) -> list[dict[str, Any]]:
    """The table rows of one series' results; ``where`` names the series in
    messages (its name by default). With ``note``, the first ok row whose
    numbers are NA for a reason (IAAFT surrogates at n = 1) has the reason
    as its message."""
    where = where or name
    rows = []
    gaps_reported = False
    for w, r in zip(scales, results):
        row = dict(r)
        row.update(file=name, W=w, f=settings["sampling_freq"])
        status = r["status"]
        if status == "ok":
            row["message"] = ""
            if note and r.get("note"):
                row["message"] = f"{name}: {r['note']}"
                note = False
        else:
            # A rank_deficient result carries the numbers of the lower-order
            # trend the fit removed; the table, like nongauss-scan's, has none.
            row.update(K=None, zeros=None, segments=None, mu3=math.nan, message="")
            row["lambda"] = row["lambda2"] = math.nan
            reason = r["message"].strip() or status
            if status == "scale_overflow":
                row["n"] = None
                reason = f"W*f = {w * max(1, settings['sampling_freq'])} exceeds 2147483647"
            # The failure's own words, for the grouped messages.
            row["reason"] = (gaps_where or reason) if status == "gaps" else reason
            if status != "gaps":
                row["message"] = f"{where}: W = {w}: {reason}"
            elif not gaps_reported:
                row["message"] = f"{where}: {gaps_where or reason}; gaps='split' cuts the series at the gaps"
                gaps_reported = True
        rows.append(row)
    return rows


def scan_file_rows(path: Any, scales: list[int], settings: Mapping[str, Any], reading: ReadingOptions,
                   slopes: Optional[SlopeRecorder] = None, windows: Optional[tuple[float, float]] = None,
                   notes: Optional[FileNotes] = None) -> list[dict[str, Any]]:
    """The rows of the series in a file, read through the library's door,
    which gives its f, gap policy and unit of W; a file that cannot be read
    gives one failed row per scale (and with ``slopes`` a failed slope).
    ``notes`` gets what reading said and the unit of W."""
    name = os.fsdecode(os.fspath(path))
    recording = open_file(name, reading)
    if notes is not None:
        notes.add(name, recording, reading)
    file_settings = {**settings, "sampling_freq": recording.sampling_freq, "gaps": recording.gaps}
    if recording.status != "ok":
        rows = _failed_rows(name, scales, recording.sampling_freq, recording.status)
        rows[0]["message"] = failure_text(recording)
    else:
        gaps_where = ""
        if recording.first_gap_line > 0:
            missing, line = recording.missing, recording.first_gap_line
            gaps_where = (f"{missing} missing value, on line {line}" if missing == 1 else
                          f"{missing} missing values, the first on line {line}")
        rows = scan_rows(name, recording.values, scales, file_settings, gaps_where, slopes, windows)
    if slopes is not None and not slopes.has(name):
        slopes.add_failure(name, rows[0]["status"], rows[0]["message"])
    return rows


def input_kinds(inputs: Iterable[tuple[str, Any, bool]], reading: ReadingOptions) -> list[str]:
    """What the door reads each input as; a series given as values is
    samples, as text is."""
    return [kind_of(os.fsdecode(os.fspath(item)), reading) if is_path else "text" for _, item, is_path in inputs]


def rows_table(rows: list[dict[str, Any]], columns: list[str],
               settings: Optional[Mapping[str, Any]] = None) -> pd.DataFrame:
    """The DataFrame of the rows, with the dtypes of the table's columns:
    integers that can be missing as pandas' Int64, estimates as float64 (NaN
    where not computed). With the settings, ``attrs`` keeps the ``level``
    and ``surrogate_kind``, for the legend of ``plot``."""
    table = pd.DataFrame.from_records(rows, columns=columns + ["message"])
    table.pop("message")
    messages = grouped_messages(rows)
    table["W"] = table["W"].astype("int64")
    table["f"] = table["f"].astype("int64")
    integers = ("start", "end", "n", "K", "zeros", "missing", "segments")
    for column in integers:
        if column in table:
            table[column] = table[column].astype("Int64")
    for column in columns:
        if column not in ("file", GROUP_COLUMN, "W", "f", "status", *integers):
            table[column] = table[column].astype("float64")
    table.attrs["messages"] = messages
    if settings is not None:
        table.attrs["level"] = settings["level"]
        table.attrs["surrogate_kind"] = "iaaft" if settings["iaaft"] else "phase"
    return table


def scan(
    series: Any = None,
    scales: Union[int, Iterable[int], None] = None,
    *,
    per_decade: Optional[int] = None,
    freq: Optional[int] = None,
    trend_order: int = 0,
    method: Optional[str] = None,
    backward: bool = False,
    median: bool = False,
    gaps: Optional[str] = None,
    column: Optional[Union[int, str]] = None,
    delimiter: Optional[str] = None,
    jobs: Optional[int] = None,
    surrogates: int = 0,
    surrogate_kind: Optional[str] = None,
    bootstrap: int = 0,
    level: Optional[float] = None,
    seed: Optional[int] = None,
    summary: bool = False,
    fit_scales: Optional[tuple[int, int]] = None,
    window: Optional[float] = None,
    step: Optional[float] = None,
    channel: Optional[Union[int, str]] = None,
    annotator: Optional[Union[str, list[str]]] = None,
    beats: Optional[str] = None,
    ectopic_filter: Optional[float] = None,
    resample: Optional[int] = None,
    intervals: Optional[str] = None,
    beat_times: bool = False,
    groups: Optional[Mapping[str, Any]] = None,
) -> pd.DataFrame:
    """Estimate lambda at many scales: the table of ``nongauss-scan``.

    Parameters
    ----------
    series : array_like, dict, path or list of paths
        One series (its rows are named ``"series"``), a dict from name to
        series, or the paths of files (named by path). A Series indexed by
        time is put on its regular grid, as ``estimate`` does; a time
        index that skips steps gives gaps. Every file is read through the
        library's one door, as ``nongauss-scan`` reads it: a name ending in
        ``.hea`` is a PhysioNet record, a name ending in .edf or .bdf or a
        file starting with an EDF header an EDF file, and any other file
        text: RR intervals or beat times with ``intervals``, a column of a
        table with ``column``, or else the numbers ``read_series`` reads
        (a file ``read_series`` refuses gets status ``parse_error`` on its
        rows instead of an exception). Each file's rows have its own f and
        gap policy: ``freq`` for text and tables, the signal's samples per
        second for an EDF file, 1 for intervals (W counts beats) or
        ``resample`` (W counts seconds). None when ``groups`` is given.
    scales : int or iterable of int
        The scales W. As in ``nongauss-scan`` they are sorted, duplicates
        dropped and values below 1 taken as 1.
    per_decade : int, optional
        As ``--per-decade K``: a range of scales (``range(1, 301)``, or a
        range among the items of ``scales``) gives K log-spaced integer
        scales per decade, round(A * 10**(k/K)) below its last value B, and
        B itself (``range(1, 301)`` with 10: 1, 2, 3, 4, 5, 6, 8, 10, 13,
        ..., 251, 300).
    freq, trend_order, method, backward, median, gaps
        As in ``estimate`` (``freq`` 1 when not given); the trend order is
        limited to n - 1 at each scale; ``method`` and ``backward`` without
        a ``trend_order`` of at least 1 are refused. ``freq``, ``column`` and
        ``delimiter`` act on series, text files and tables only: given for
        inputs none of which they fit (records and EDF files have their own
        f), they are refused, as ``nongauss-scan`` refuses them. A series
        refused for its gaps gets status ``gaps`` on its rows. When ``gaps`` is not given it is ``"fail"``, except for
        records and intervals, whose gaps (the beat rules') are split.
    column, delimiter : optional
        The column of a table (an index from 1, or a header name), read as
        ``read_table`` reads it, or of intervals in text.
    channel : int or str, optional
        The signal of EDF files, read as ``read_edf`` reads it: its label
        or its number from 1; by default the file's only signal. A signal
        whose rate is not a whole number gets status ``invalid_option``.
    annotator, beats : optional
        A record's annotation file, or a list of them of which each record
        reads the first that exists ("atr" by default), and its beats
        ("nn" by default), as ``read_wfdb`` takes them.
    ectopic_filter, resample : optional
        The ectopic filter and the resampling grid of records and
        intervals, as ``read_wfdb`` takes them.
    intervals : {"ms", "s"}, optional
        Text files hold RR intervals in this unit (the column ``column``,
        or the first field of each line), read as ``read_intervals`` reads
        them: their series is the intervals in ms.
    beat_times : bool, default False
        With ``intervals``, the values are the beats' times in that unit.
    jobs : int, optional
        Worker threads for the scales of a series; the number of cores by
        default.
    surrogates : int, default 0
        Surrogate series per input, for the columns ``null_median``,
        ``null_hi`` and ``p_value``.
    surrogate_kind : {"phase", "iaaft"}, optional
        Fourier phase randomisation (the default), or the iterative
        amplitude-adjusted Fourier transform; only with ``surrogates``.
    bootstrap : int, default 0
        Bootstrap resamples, for the interval ``lambda_lo``, ``lambda_hi``.
    level : float, optional
        The level of ``null_hi`` and of the interval, in (0, 1); 0.9 unless
        given, and only with ``surrogates`` or ``bootstrap``.
    seed : int, optional
        Seed of the surrogates and resamples; the same seed gives the same
        table whatever ``jobs``. Only with ``surrogates`` or ``bootstrap``.
    summary : bool, default False
        Also compute each series' cascade slope, as ``nongauss-scan
        --summary`` does, with its interval from ``bootstrap`` resamples at
        ``level``: it needs the series, so it is computed here and kept in
        ``table.attrs["summary"]`` (with ``table.attrs["fit_scales"]``) for
        ``nongauss.summary``.
    fit_scales : (int, int), optional
        The scales A <= W <= B of that fit (``--fit-scales A:B``); every
        scale by default.
    window, step : float, optional
        Sliding windows, as ``nongauss-scan --window L --step S``: windows
        of ``window * f`` samples whose starts are ``step * f`` samples
        apart (``step`` defaults to ``window``: no overlap), f the series'
        own (``freq``, or a file's), each analysed as a series of its own,
        bit for bit as if its values were a file; the samples after the
        last whole window are left out. Both must give whole numbers of
        samples: a series given as values is refused at once, a file gets
        status ``invalid_option`` on its rows. The rows get the columns
        ``start`` and ``end`` after ``file`` (the window's first and last
        sample, from 1); a series shorter than one window gives one
        ``too_short`` row per scale, ``start`` and ``end`` NA.
    groups : dict, optional
        In place of ``series``: a dict from group name to what ``series``
        takes (a list of paths, a dict from name to array, ...), as
        ``nongauss-scan --group NAME FILE...``. The table gets the column
        ``group`` after ``file``, and ``table.attrs["groups"]`` the names
        in order, for ``compare``. A name may not be empty, be ``"all"``
        or hold a tab or a line end.

    Returns
    -------
    pandas.DataFrame
        One row per series (and window) and scale, in the order of the
        inputs (and windows) and of ascending W, with ``nongauss-scan``'s columns: ``file``, ``W``,
        ``f``, ``n``, ``K``, ``zeros``, ``missing`` (values missing in the
        series), ``segments`` (segments that gave increments), ``mu3``,
        ``lambda``, ``lambda2``,
        then ``null_median``, ``null_hi``, ``p_value`` with surrogates and
        ``lambda_lo``, ``lambda_hi`` with a bootstrap, and ``status``. A row
        that failed has its status (``too_short``, ``numerical_failure``,
        ``cannot_open``, ...) and NA where nothing was computed; the
        messages of the failures are in ``table.attrs["messages"]``, and
        ``table.attrs["level"]`` and ``table.attrs["surrogate_kind"]`` say
        what ``null_hi`` and the interval are, for ``plot``'s legend.
        ``table.attrs["notes"]`` holds what reading said (for each record
        and intervals: the annotator read, the beats, and what the beat
        rules removed), and ``table.attrs["units"]`` what W counts in each
        file's (or series') rows: ``"samples"`` (W * f samples),
        ``"beats"`` or ``"s"``.

    Raises
    ------
    TypeError, ValueError
        For arguments as ``estimate`` refuses them, both or neither of
        ``series`` and ``groups``, a bad group name, an empty list of scales,
        a negative count, an unknown ``surrogate_kind``, a ``level``
        outside (0, 1), windows that are not a positive whole number of
        samples (of a file: its rows' status), a time index that does not
        increase, or an option of records, EDF files or intervals
        (``channel``, ``annotator``, ``beats``, ``ectopic_filter``,
        ``resample``) given when no input is one of them. Failures of
        single rows or files are not raised.
    """
    settings, reading = scan_settings(freq, trend_order, method, backward, median, gaps, column, delimiter, jobs,
                                      surrogates, surrogate_kind, bootstrap, level, seed, channel, annotator, beats,
                                      ectopic_filter, resample, intervals, beat_times)
    if scales is None:
        raise TypeError("scan() needs scales")
    w_list = scale_list(scales if per_decade is None else per_decade_scales(scales, per_decade))
    slopes = SlopeRecorder(fit_scale_range(fit_scales)) if summary else None
    if fit_scales is not None and not summary:
        raise ValueError("fit_scales needs summary=True")
    windows = window_settings(window, step)
    group_names, grouped = grouped_inputs(series, groups, _named_series)
    inputs = [(name, item, is_path) for _, name, item, is_path in grouped]
    if windows is not None:
        check_windows(windows, settings, files_only=all(is_path for _, _, is_path in inputs))
    refuse_misfits(input_kinds(inputs, reading), reading)
    # Convert every array before the first computation, so that a bad
    # argument is reported before any work is done.
    prepared = [(group, name, item if is_path else series_values(item, f"series {name!r}"), is_path)
                for group, name, item, is_path in grouped]
    rows: list[dict[str, Any]] = []
    notes = FileNotes()
    for group, name, item, is_path in prepared:
        first_row, first_slope = len(rows), len(slopes.records) if slopes is not None else 0
        if is_path:
            rows += scan_file_rows(item, w_list, settings, reading, slopes, windows, notes)
        else:
            values, skipped = item
            notes.units[name] = "samples"
            rows += scan_rows(name, values, w_list, settings, skipped, slopes=slopes, windows=windows)
        if group is not None:
            for record in rows[first_row:] + (slopes.records[first_slope:] if slopes is not None else []):
                record[GROUP_COLUMN] = group
    columns = table_columns(settings, windows is not None)
    if group_names is not None:
        columns.insert(1, GROUP_COLUMN)
    table = rows_table(rows, columns, settings)
    if group_names is not None:
        table.attrs["groups"] = group_names
    table.attrs["notes"] = notes.notes
    table.attrs["units"] = notes.units
    if slopes is not None:
        table.attrs["summary"] = slopes.records
        table.attrs["fit_scales"] = slopes.fit_scales
    return table
