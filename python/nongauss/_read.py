"""Reading a series from a text file, as the tool reads it."""

from __future__ import annotations

import operator
import os
import warnings
from typing import Any, NamedTuple, Optional, Union

import numpy as np

from . import _core

PathLike = Union[str, "os.PathLike[str]"]


class Reading(NamedTuple):
    status: str
    message: str
    truncation: str
    error_number: int
    values: np.ndarray
    stop_line: int = 0  # line of the text that stopped the reader; 0 at the end
    numbers_per_line: int = 0  # k when every line holding a number holds k; else 0
    number_lines: int = 0  # lines holding at least one number


def read_file(name: str) -> Reading:
    """The library's reading of a file, opened as ``nongauss-scan`` opens it
    ("-" standard input, gzip by content, a directory refused)."""
    return Reading(*_core.read_series(name))


def layout_problem(reading: Reading) -> str:
    """Why the values read are not the file's series, as ``nongauss-scan``
    words it before its advice, or "": reading stopped at text that is not a
    number before the end of the file (a word, ``NA``, a comment, a header),
    or every line holds the same count of numbers (a table)."""
    if reading.stop_line > 0:
        return (f"reading stopped at line {reading.stop_line} before the end of the file "
                f"({len(reading.values)} values read)")
    if reading.numbers_per_line > 1 and reading.number_lines > 1:
        return f"every line holds {reading.numbers_per_line} numbers, a table read as one series"
    return ""


def read_series(path: PathLike) -> np.ndarray:
    """Read the white-space separated numbers of a text file.

    Reads the values ``nongauss`` reads, but only when they are the whole
    file: text that is not a number before the end of the file (a word,
    ``NA``, a comment), where ``nongauss`` stops and warns, and a file whose
    every line holds the same count k > 1 of numbers (a table) raise
    ValueError; ``read_table`` reads such files. Gzip data are decompressed,
    whatever the file's name, and a UTF-8 byte-order mark at the start is
    skipped.

    Parameters
    ----------
    path : str or os.PathLike
        The file; ``"-"`` is standard input.

    Returns
    -------
    numpy.ndarray
        The values, float64, one-dimensional.

    Raises
    ------
    OSError
        If the file cannot be opened (a subclass such as FileNotFoundError
        or IsADirectoryError when the system said why), or reading fails
        after some values (gzip data cut short or corrupt).
    ValueError
        If the file holds no number, holds text that is not a number before
        its end (the message names the line), or is a table.
    MemoryError
        If no memory could be had for the first values.

    Warns
    -----
    RuntimeWarning
        When memory ran out part-way: the values read so far are returned.
    """
    name = os.fsdecode(os.fspath(path))
    reading = read_file(name)
    status, message, truncation, error_number, values = reading[:5]
    text = message.strip() or status
    if status in ("cannot_open", "read_error"):
        # With the system's errno, OSError becomes FileNotFoundError,
        # PermissionError, IsADirectoryError, ... as Python's open() raises.
        raise OSError(error_number, text, name) if error_number else OSError(text)
    if status == "numerical_failure":
        raise MemoryError(text)
    if status != "ok":
        raise ValueError(text)
    problem = layout_problem(reading)
    if problem:
        raise ValueError(f"{name}: {problem}: use read_table for a table")
    if truncation:
        warnings.warn(truncation.strip(), RuntimeWarning, stacklevel=2)
    return values


def table_column(column: Any) -> Union[int, str]:
    """A column as the library takes it: an int is an index from 1, a str a
    header name, whatever its text ("2" is the column named 2)."""
    if isinstance(column, (bool, np.bool_)):
        raise TypeError("column must be an index from 1 or a header name, not bool")
    if isinstance(column, str):
        if not column:
            raise ValueError("column is empty")
        return column
    try:
        index = operator.index(column)
    except TypeError:
        raise TypeError(f"column must be an index from 1 or a header name, not {type(column).__name__}") from None
    if not 1 <= index <= 2**31 - 1:
        raise ValueError(f"column must be at least 1, not {index}")
    return index


# What a field's number may hold (decimal, hexadecimal, inf, infinity and
# nan in any case), as the library refuses it for a delimiter.
_NUMBER_CHARACTERS = frozenset("0123456789.+-abcdefinptxyABCDEFINPTXY")


def table_delimiter(delimiter: Optional[str]) -> str:
    """The delimiter as the library takes it: one character, or "\\0" to
    detect it."""
    if delimiter is None:
        return "\0"
    if not isinstance(delimiter, str) or len(delimiter) != 1 or delimiter == "\0":
        raise ValueError(f"delimiter must be one character, not {delimiter!r}")
    if delimiter in _NUMBER_CHARACTERS:
        raise ValueError(f"delimiter cannot be {delimiter!r}, which can occur inside a number")
    return delimiter


class TableReading(NamedTuple):
    status: str
    message: str
    missing: int
    first_gap_line: int
    values: np.ndarray


def read_table_file(name: str, column: Union[int, str], delimiter: str) -> TableReading:
    """The library's reading of a table column, opened as
    ``nongauss-scan`` opens it."""
    return TableReading(*_core.read_table(name, column, delimiter))


def read_table(path: PathLike, column: Union[int, str], delimiter: Optional[str] = None) -> np.ndarray:
    """Read one column of a delimited text table, with NaN at the gaps.

    Parameters
    ----------
    path : str or os.PathLike
        The file; ``"-"`` is standard input. Gzip data are decompressed,
        whatever the file's name; a UTF-8 byte-order mark is skipped.
    column : int or str
        The column: an int is an index counted from 1, a str a name in the
        header line (``"2"`` is the column named 2).
    delimiter : str, optional
        One character (``" "`` for runs of blanks); detected from the first
        line when not given: tab, ``;``, ``,`` or else runs of blanks.

    Returns
    -------
    numpy.ndarray
        The column's values, float64, in file order. An empty field,
        ``NA``, ``NaN`` or ``null`` (in any case) and a value that is not
        finite are gaps, NaN here. Fields may be quoted as in CSV; lines
        starting with ``#`` and blank lines are skipped; a first line whose
        field is not a number is the header.

    Raises
    ------
    OSError
        If the file cannot be opened or read.
    ValueError
        If the file has no data line, a field is neither a number nor a
        missing marker, a line has too few fields or the header no such
        name (the message names the line and field), or the column or
        delimiter is invalid.
    MemoryError
        If memory ran out.
    """
    name = os.fsdecode(os.fspath(path))
    status, message, _, _, values = read_table_file(name, table_column(column), table_delimiter(delimiter))
    text = message.strip() or status
    if status in ("cannot_open", "read_error"):
        raise OSError(text)
    if status == "numerical_failure":
        raise MemoryError(text)
    if status != "ok":
        raise ValueError(text)
    return values
