"""Checks and conversions of the arguments of the public functions."""

from __future__ import annotations

import numbers
import operator
from typing import Any

import numpy as np
import pandas as pd

INT32_MAX = 2**31 - 1
INT32_MIN = -(2**31)

# The trend fits by name, as the library's codes (-m 1, 2, 3 of nongauss-scan).
METHODS = {"normal": 1, "svd": 2, "orthogonal": 3}

# The library's gap policies by name.
GAP_POLICIES = {"fail": 1, "split": 2}


def as_int32(value: Any, name: str) -> int:
    """An integer argument as a C int; bools and floats are refused."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be an integer, not bool")
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None
    if not INT32_MIN <= number <= INT32_MAX:
        raise ValueError(f"{name} = {number} does not fit a 32-bit signed integer")
    return number


def as_count(value: Any, name: str) -> int:
    """A non-negative integer argument."""
    number = as_int32(value, name)
    if number < 0:
        raise ValueError(f"{name} must be at least 0, not {number}")
    return number


def fit_code(method: Any) -> int:
    """The library's code of a trend fit: "normal", "svd" or "orthogonal"."""
    if not isinstance(method, str) or method not in METHODS:
        raise ValueError(f"method must be 'normal' or 'svd' or 'orthogonal', not {method!r}")
    return METHODS[method]


def gap_policy(gaps: Any) -> int:
    """The library's code of a gap policy, "fail" or "split"."""
    if not isinstance(gaps, str) or gaps not in GAP_POLICIES:
        raise ValueError(f"gaps must be 'fail' or 'split', not {gaps!r}")
    return GAP_POLICIES[gaps]


def series_copy(values: Any, name: str = "x") -> np.ndarray:
    """A new C-contiguous float64 copy of a one-dimensional series.

    Takes a list or tuple of numbers, a numpy array of a real dtype (bool,
    integer or floating) or anything ``numpy.asarray`` turns into one, such
    as a pandas Series. Missing values (``None``, ``pandas.NA`` in the
    nullable ``Int64``, ``Float64`` and ``boolean`` columns, ``NaN``) become
    NaN, the gaps of the analysis. The caller's object is never written to,
    and the copy shares no memory with it.
    """
    if isinstance(values, (str, bytes)):
        raise TypeError(f"{name} must be a sequence of numbers, not {type(values).__name__}")
    if isinstance(values, (pd.Series, pd.Index)):
        values = values.array
    if isinstance(values, pd.api.extensions.ExtensionArray) and values.dtype.kind in "biuf":
        # pandas' nullable numbers: their missing values as NaN.
        values = values.to_numpy(dtype=np.float64, na_value=np.nan)
    array = np.asarray(values)
    if array.dtype.kind == "O" and array.ndim == 1:
        converted = np.empty(len(array), dtype=np.float64)
        for k, item in enumerate(array):
            if item is None or item is pd.NA:
                converted[k] = np.nan
            elif isinstance(item, numbers.Real):
                converted[k] = float(item)
            else:
                raise TypeError(f"{name} must hold only real numbers or missing values; {name}[{k}] is {item!r}")
        array = converted
    if array.dtype.kind not in "biuf":
        raise TypeError(f"{name} must hold real numbers, not values of dtype {array.dtype}")
    if array.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, not of shape {array.shape}")
    return np.array(array, dtype=np.float64, order="C", copy=True)
