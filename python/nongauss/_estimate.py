"""The estimate of lambda at one scale."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any

import numpy as np

from . import _core
from ._arguments import as_int32, fit_code, gap_policy, series_copy, series_values
from ._errors import raise_for_status


@dataclass(frozen=True)
class Estimate:
    """The log-amplitude cumulants of the increments at one scale.

    Attributes
    ----------
    lambda_ : float
        The non-Gaussianity parameter: the square root of ``lambda2``, or 0
        when ``lambda2`` is not positive. ``'%f' % lambda_`` is the value
        ``nongauss`` prints.
    lambda2 : float
        m2 - pi**2/8, signed: the variance of ln|increment| above its
        Gaussian value.
    mu3 : float
        The third cumulant of ln|increment| plus 7 zeta(3)/4 (0 for a
        Gaussian); ``'%f' % mu3`` is ``nongauss``'s ``mu3`` line.
    K : int
        The number of increments.
    zeros : int
        Increments exactly 0 after centring among those in the log sums: 0
        unless some increment is not finite (zero increments otherwise
        raise).
    missing : int
        Gaps in the series (0 without any).
    segments : int
        Segments between gaps that gave at least one increment (1 for a
        series without gaps).
    """

    lambda_: float
    lambda2: float
    mu3: float
    K: int
    zeros: int
    missing: int = 0
    segments: int = 1


def estimate(
    x: Any,
    scale: int = 1,
    freq: int = 1,
    trend_order: int = 0,
    method: str = "normal",
    backward: bool = False,
    median: bool = False,
    gaps: str = "fail",
) -> Estimate:
    """Estimate lambda of the increments of a series at one scale.

    Does what the ``nongauss`` tool does with a file holding these values,
    with bit for bit the same results: the mean is removed, the increments
    of n = scale * freq samples are formed (plain sums, or detrended), centred
    and their log-amplitude cumulants estimated. The computation runs without
    the GIL, so several threads can estimate at once.

    Parameters
    ----------
    x : array_like
        A one-dimensional sequence of real numbers: a list, a numpy array of
        any real dtype, a pandas Series. It is copied, never changed. A
        Series indexed by time (a DatetimeIndex or TimedeltaIndex) is put
        on its regular grid, whose step is the median step of the index: a
        step longer than 1.5 times the median is a gap of the missing steps
        (NaN), so that ``gaps`` decides what it does.
    scale : int, default 1
        The coarse-graining scale W (``-s``); values below 1 are taken as 1.
    freq : int, default 1
        The sampling frequency f (``-f``); values below 1 are taken as 1.
    trend_order : int, default 0
        Order of the polynomial trend removed in each window (``-d``); 0 or
        less for plain increments, at most n - 1 (larger orders are taken as
        n - 1).
    method : {"normal", "svd", "orthogonal"}, default "normal"
        Least-squares method of the trend fit: normal equations (``-m 1``,
        the tool's numbers), singular value decomposition (``-m 2``), or a
        projection on orthonormal polynomials (``nongauss-scan --fit
        orthogonal``), the least-squares fit at every order.
    backward : bool, default False
        With detrending, add the pass over the series read from its end
        (``-b``).
    median : bool, default False
        Centre the increments on their median instead of their mean (``-c``).
    gaps : {"fail", "split"}, default "fail"
        What a gap (a NaN or infinite value) does: ``"fail"`` refuses the
        series, ``"split"`` cuts it at the gaps into segments whose
        increments are pooled, none spanning a gap (the mean of the values
        present is removed first). Without gaps both give the same numbers.

    Returns
    -------
    Estimate
        ``lambda_``, ``lambda2``, ``mu3``, ``K``, ``zeros``, and the
        ``missing`` values and ``segments`` used.

    Raises
    ------
    TypeError
        If ``x`` does not hold real numbers, or an integer argument is not
        an integer.
    ValueError
        If ``x`` is not one-dimensional, ``method`` or ``gaps`` is unknown,
        the series gives fewer than 3 increments at the scale (two centred
        increments are +-d, whose log-amplitudes have no variance),
        increments are 0 or within rounding of their centre, |d| <=
        4 * DBL_EPSILON * (|s| + |c|) for d = s - c (ln|0| is undefined),
        an increment or its centre is not finite (sums of finite values
        beyond the range of a double, or a fit that blew up), scale * freq
        does not fit a 32-bit signed integer, or ``x`` holds a
        gap and ``gaps`` is ``"fail"`` (the message names the index of the
        first, or the count of steps a time index skips and where), or its
        time index holds NaT or does not increase.
    NumericalError
        If the trend fit fails (a singular system, a decomposition that does
        not converge), the SVD fit drops terms, or memory runs out.
    """
    values, skipped = series_values(x, "x")
    if values.size == 0:
        raise ValueError("x is empty")
    policy = gap_policy(gaps)
    result = _core.analyse(
        values,
        as_int32(scale, "scale"),
        as_int32(freq, "freq"),
        as_int32(trend_order, "trend_order"),
        fit_code(method),
        bool(backward),
        bool(median),
        policy,
    )
    if result["status"] == "gaps" and skipped:
        raise ValueError(f"x has {skipped}; gaps='split' cuts the series at the gaps")
    if result["status"] == "gaps":
        # The analysis consumed the copy; the gaps are found again in a new one.
        first = int(np.flatnonzero(~np.isfinite(series_copy(x, "x")))[0])
        count = result["missing"]
        raise ValueError(f"x has {count} missing value{'s' if count != 1 else ''} (NaN or infinite), the first at "
                         f"index {first}; gaps='split' cuts the series at the gaps")
    raise_for_status(result["status"], result["message"])
    return Estimate(
        lambda_=result["lambda"],
        lambda2=result["lambda2"],
        mu3=result["mu3"],
        K=result["K"],
        zeros=result["zeros"],
        missing=result["missing"],
        segments=result["segments"],
    )
