"""PhysioNet records: the intervals between annotated beats."""

from __future__ import annotations

import math
import os
from typing import Any, NamedTuple, Optional, Union

import numpy as np
import pandas as pd

from . import _core
from ._arguments import as_int32
from ._errors import raise_for_status

PathLike = Union[str, "os.PathLike[str]"]
BEAT_CHOICES = ("nn", "all")


class RecordIntervals(NamedTuple):
    status: str
    message: str
    times: np.ndarray  # seconds
    values: np.ndarray  # milliseconds, NaN at the gaps
    beats: int
    intervals: int
    removed_by_beats: int
    removed_by_filter: int
    sampling_freq: float


def is_record(name: str) -> bool:
    """Whether a file name is a PhysioNet record's header (``.hea``), as
    ``nongauss-scan`` tells them."""
    return len(name) > 4 and name.endswith(".hea")


def record_options(annotator: Any = "atr", beats: Any = "nn", ectopic_filter: Any = None,
                   resample: Any = None) -> dict[str, Any]:
    """The checked options of a record's reading, as ``_core.read_wfdb``
    takes them (``ectopic_filter`` 0.0 and ``resample`` 0 for off)."""
    if not isinstance(annotator, str) or not annotator or "/" in annotator:
        raise ValueError(f"annotator must be the suffix of an annotation file (atr, qrs, ...), not {annotator!r}")
    if beats not in BEAT_CHOICES:
        raise ValueError(f"beats must be 'nn' or 'all', not {beats!r}")
    fraction = 0.0
    if ectopic_filter is not None:
        if isinstance(ectopic_filter, (bool, np.bool_)) or not isinstance(
                ectopic_filter, (int, float, np.integer, np.floating)):
            raise TypeError(f"ectopic_filter must be a number, not {type(ectopic_filter).__name__}")
        fraction = float(ectopic_filter)
        if not (fraction > 0.0 and math.isfinite(fraction)):
            raise ValueError(f"ectopic_filter must be a fraction above 0 (such as 0.2), not {ectopic_filter}")
    hz = 0
    if resample is not None:
        hz = as_int32(resample, "resample")
        if not 1 <= hz <= _core.MAX_RESAMPLE:
            raise ValueError(f"resample must lie in 1..{_core.MAX_RESAMPLE} points per second, not {resample}")
    return {"annotator": annotator, "all_beats": beats == "all", "ectopic_filter": fraction, "resample": hz}


def read_record(name: str, options: dict[str, Any]) -> RecordIntervals:
    """The library's reading of a record with checked options."""
    return RecordIntervals(*_core.read_wfdb(name, **options))


def read_wfdb(record: PathLike, annotator: str = "atr", beats: str = "nn", ectopic_filter: Optional[float] = None,
              resample: Optional[int] = None) -> pd.Series:
    """Read the intervals between the beats of a PhysioNet record.

    The header ``NAME.hea`` gives the sampling frequency (250 Hz when its
    record line has none), and the annotation file ``NAME.<annotator>``
    (the MIT format) the beats. Rhythm, noise, comment and other non-beat
    annotations are not beats and do not split an interval.

    Parameters
    ----------
    record : str or os.PathLike
        ``path/NAME`` or ``path/NAME.hea``.
    annotator : str, default "atr"
        The suffix of the annotation file (``atr``, ``qrs``, ``ecg``, ...).
    beats : {"nn", "all"}, default "nn"
        ``nn`` keeps an interval only when both its beats are normal (N, L,
        R, B) and puts NaN in place of any other; ``all`` keeps every
        beat-to-beat interval.
    ectopic_filter : float, optional
        A fraction P: an interval that differs from the median of its
        neighbours (the intervals kept among the 5 before and 5 after it)
        by more than P times that median becomes NaN too. 0.2 is customary.
    resample : int, optional
        Points per second of a uniform grid (times k / resample): the
        intervals linearly interpolated between beat times, NaN at any grid
        time beside a gap. Then W counts seconds with ``freq=resample``.

    Returns
    -------
    pandas.Series
        Intervals in milliseconds (float64, NaN at the gaps), indexed by the
        time in seconds of each interval's second beat (or of the grid
        point), named ``"rr_ms"``. ``attrs`` holds ``beats``, ``intervals``,
        ``removed_by_beats``, ``removed_by_filter`` and ``sampling_freq``.

    Raises
    ------
    OSError
        If the header or the annotation file cannot be opened or read, or
        the annotation file ends before its end mark.
    ValueError
        For a bad option, a header without a record line or with a
        frequency that is not a positive number, an unknown annotation
        code, or beats out of time order. The message names the file.
    """
    options = record_options(annotator, beats, ectopic_filter, resample)
    r = read_record(os.fsdecode(os.fspath(record)), options)
    raise_for_status(r.status, r.message)
    series = pd.Series(r.values, index=pd.Index(r.times, name="time_s"), name="rr_ms", copy=False)
    series.attrs.update(beats=r.beats, intervals=r.intervals, removed_by_beats=r.removed_by_beats,
                        removed_by_filter=r.removed_by_filter, sampling_freq=r.sampling_freq)
    return series
