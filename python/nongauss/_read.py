"""Reading a series from a text file, as the tool reads it."""

from __future__ import annotations

import os
import warnings
from typing import Union

import numpy as np

from . import _core

PathLike = Union[str, "os.PathLike[str]"]


def read_series(path: PathLike) -> np.ndarray:
    """Read the white-space separated numbers of a text file.

    Reads exactly the values ``nongauss`` reads: up to the end of the file
    or the first text that is not a number. ``"-"`` reads standard input.

    Parameters
    ----------
    path : str or os.PathLike
        The file.

    Returns
    -------
    numpy.ndarray
        The values, float64, one-dimensional.

    Raises
    ------
    OSError
        If the file cannot be opened, or reading fails after some values.
    ValueError
        If the file holds no number.
    MemoryError
        If no memory could be had for the first values.

    Warns
    -----
    RuntimeWarning
        When memory ran out part-way: the values read so far are returned.
    """
    status, message, truncation, values = _core.read_series(os.fsdecode(os.fspath(path)))
    text = message.strip() or status
    if status in ("cannot_open", "read_error"):
        raise OSError(text)
    if status == "numerical_failure":
        raise MemoryError(text)
    if status != "ok":
        raise ValueError(text)
    if truncation:
        warnings.warn(truncation.strip(), RuntimeWarning, stacklevel=2)
    return values
