"""Signals of EDF and EDF+ files, as the library reads them."""

from __future__ import annotations

import os
from typing import NamedTuple, Optional, Union

import numpy as np
import pandas as pd

from . import _core
from ._recording import edf_channel

PathLike = Union[str, "os.PathLike[str]"]


class EdfReading(NamedTuple):
    status: str
    message: str
    values: np.ndarray
    sampling_freq: float  # samples per second
    label: str
    unit: str
    segments: list[tuple[int, int, float]]  # (first, count, onset in seconds) of each run between gaps
    warnings: list[str]  # how a header that breaks the format was read, a line each


def read_edf_file(name: str, channel: Union[int, str]) -> EdfReading:
    """The library's EDF reader's reading of one signal (``channel`` as
    ``edf_channel`` gives it), whatever the file's name: the reader the
    door uses for EDF files, called without the door, which refuses a
    signal whose rate is not a whole number of samples per second (the
    scales' W * f must count whole samples) where ``read_edf`` gives it."""
    return EdfReading(*_core.read_edf(name, channel))


def signal_times(reading: EdfReading) -> np.ndarray:
    """The time in seconds of each value: a segment's onset plus the sample
    count over the sampling frequency; a gap's NaN where the next sample
    after the segment before it would have been."""
    times = np.empty(len(reading.values))
    f = reading.sampling_freq
    for k, (first, count, onset) in enumerate(reading.segments):
        times[first:first + count] = onset + np.arange(count) / f
        if k + 1 < len(reading.segments):
            times[first + count] = onset + count / f
    return times


def read_edf(path: PathLike, channel: Optional[Union[int, str]] = None) -> pd.Series:
    """Read one signal of an EDF, EDF+ or BDF file.

    The physical values as EDFlib computes them from the digital samples,
    bit for bit. An EDF+D (discontinuous) file has one NaN between two
    data records where the second does not start where the first ends, so
    that ``gaps="split"`` cuts the series there.

    Parameters
    ----------
    path : str or os.PathLike
        The file.
    channel : int or str, optional
        The signal's label (compared without the label's padding blanks) or
        its number counted from 1 among all the file's signals, annotation
        signals included. By default the file's only signal that is not an
        annotation signal.

    Returns
    -------
    pandas.Series
        The values, float64, indexed by time in seconds from the start of
        the first data record (a gap's NaN at the time the next sample
        would have had), named by the signal's label; ``attrs`` holds
        ``unit`` (the physical dimension) and ``sampling_freq`` (samples
        per data record over the record's duration, in Hz), and ``notes``,
        the lines saying how a header that breaks the format was read
        (EDFlib refuses it: a unit in Latin-1, a date written "02/01/20",
        a count of records of -1 or short of the file, ...), empty for a
        file EDFlib reads.

    Raises
    ------
    OSError
        If the file cannot be opened or read, or ends inside a data record.
    ValueError
        If it is not an EDF file, its header or time-keeping is damaged, it
        holds no data record, or it has no such channel (the message lists
        its signals), or the channel is an annotation signal.
    MemoryError
        If no memory could be had for the signal.
    """
    name = os.fsdecode(os.fspath(path))
    reading = read_edf_file(name, edf_channel(channel))
    text = reading.message.strip() or reading.status
    if reading.status in ("cannot_open", "read_error"):
        raise OSError(text)
    if reading.status == "numerical_failure":
        raise MemoryError(text)
    if reading.status != "ok":
        raise ValueError(text)
    series = pd.Series(reading.values, index=pd.Index(signal_times(reading), name="time"), name=reading.label)
    series.attrs["unit"] = reading.unit
    series.attrs["sampling_freq"] = reading.sampling_freq
    series.attrs["notes"] = list(reading.warnings)
    return series
