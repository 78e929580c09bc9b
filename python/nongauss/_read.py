"""Reading a series from a text file, as the tool reads it."""

from __future__ import annotations

import errno
import os
import warnings
from typing import NamedTuple, Union

import numpy as np

from . import _core

PathLike = Union[str, "os.PathLike[str]"]


class Reading(NamedTuple):
    status: str
    message: str
    truncation: str
    error_number: int
    values: np.ndarray


def read_file(name: str) -> Reading:
    """The library's reading of a file; a directory is refused by name
    before it is opened, as ``nongauss-scan`` refuses it."""
    if os.path.isdir(name):
        return Reading("cannot_open", os.strerror(errno.EISDIR), "", errno.EISDIR, np.empty(0))
    return Reading(*_core.read_series(name))


def read_series(path: PathLike) -> np.ndarray:
    """Read the white-space separated numbers of a text file.

    Reads exactly the values ``nongauss`` reads: up to the end of the file
    or the first text that is not a number. The path is taken literally.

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
        If the file cannot be opened (a subclass such as FileNotFoundError
        when the system said why), or reading fails after some values.
    ValueError
        If the file holds no number.
    MemoryError
        If no memory could be had for the first values.

    Warns
    -----
    RuntimeWarning
        When memory ran out part-way: the values read so far are returned.
    """
    name = os.fsdecode(os.fspath(path))
    status, message, truncation, error_number, values = read_file(name)
    text = message.strip() or status
    if status in ("cannot_open", "read_error"):
        # With the system's errno, OSError becomes FileNotFoundError,
        # PermissionError, IsADirectoryError, ... as Python's open() raises.
        raise OSError(error_number, text, name) if error_number else OSError(text)
    if status == "numerical_failure":
        raise MemoryError(text)
    if status != "ok":
        raise ValueError(text)
    if truncation:
        warnings.warn(truncation.strip(), RuntimeWarning, stacklevel=2)
    return values
