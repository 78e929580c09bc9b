"""What estimate() takes and refuses, the caller's array, and threads."""

from __future__ import annotations

import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pandas as pd
import pytest
from conftest import run

import nongauss

RNG = np.random.default_rng(12)
VALUES = np.round(RNG.standard_normal(600) * 1000.0)  # integers, exact in every dtype below


@pytest.mark.parametrize(
    "make",
    [
        lambda v: v.tolist(),
        lambda v: tuple(v.tolist()),
        lambda v: v.astype(np.int16),
        lambda v: v.astype(np.int64),
        lambda v: v.astype(np.float32),
        lambda v: v.astype(np.longdouble),
        lambda v: v.astype(">f8"),
        lambda v: pd.Series(v, index=np.arange(len(v))[::-1] * 3),
        lambda v: np.repeat(v, 3)[::3],  # a strided view
        lambda v: v.astype(object),
    ],
    ids=["list", "tuple", "int16", "int64", "float32", "longdouble", "big-endian", "pandas", "strided", "object"],
)
def test_any_real_sequence_gives_the_float64_result(make):
    keywords = {"scale": 3, "trend_order": 2, "backward": True}
    assert repr(nongauss.estimate(make(VALUES), **keywords)) == repr(nongauss.estimate(VALUES, **keywords))


@pytest.mark.parametrize(
    "make",
    [
        lambda v: [None if np.isnan(x) else x for x in v],
        lambda v: pd.Series(v).astype("Int64"),
        lambda v: pd.Series(v).astype("Float64"),
        lambda v: pd.array([pd.NA if np.isnan(x) else x for x in v], dtype="Int64"),
        lambda v: np.array([pd.NA if np.isnan(x) else x for x in v], dtype=object),
    ],
    ids=["None in a list", "Int64 Series", "Float64 Series", "Int64 array", "pd.NA in an object array"],
)
def test_missing_values_of_python_and_pandas_are_gaps(make):
    gappy = VALUES.copy()
    gappy[[5, 6, 300]] = np.nan
    expected = nongauss.estimate(gappy, scale=3, gaps="split")
    assert (expected.missing, expected.segments) == (3, 3)
    assert repr(nongauss.estimate(make(gappy), scale=3, gaps="split")) == repr(expected)
    with pytest.raises(ValueError, match="x has 3 missing values .*, the first at index 5"):
        nongauss.estimate(make(gappy), scale=3)
    table = nongauss.scan({"gappy": make(gappy)}, [1, 3], gaps="split")
    assert table.equals(nongauss.scan({"gappy": gappy}, [1, 3], gaps="split"))


def test_unsigned_and_bool_dtypes_are_taken_as_their_values():
    u = (np.arange(50, dtype=np.uint8) * 37) % 101  # no increment equal to the mean: no zero
    assert repr(nongauss.estimate(u, scale=2)) == repr(nongauss.estimate(u.astype(float), scale=2))
    b = (np.arange(64) % 3 == 0)
    assert repr(nongauss.estimate(b, scale=5)) == repr(nongauss.estimate(b.astype(float), scale=5))


@pytest.mark.parametrize(
    "call",
    [
        lambda a: nongauss.estimate(a, scale=5, trend_order=3, method="svd", backward=True, median=True),
        lambda a: nongauss.estimate(a),
        lambda a: nongauss.scan(a, [1, 4, 40], trend_order=2, jobs=2),
        lambda a: nongauss.scan({"a": a, "b": a}, [1, 2, 3]),
    ],
    ids=["estimate detrended", "estimate plain", "scan", "scan dict"],
)
def test_the_callers_array_is_not_changed(call):
    a = RNG.standard_normal(300)
    a[::7] = 0.0
    before = a.copy()
    call(a)
    assert np.array_equal(a, before) and a.flags.writeable


def test_read_only_arrays_are_accepted():
    a = VALUES.copy()
    a.flags.writeable = False
    assert repr(nongauss.estimate(a, scale=2)) == repr(nongauss.estimate(VALUES, scale=2))


@pytest.mark.parametrize(
    "x, keywords, error, reason",
    [
        (VALUES, {"method": "qr"}, ValueError, "method must be 'normal' or 'svd' or 'orthogonal'"),
        (VALUES, {"method": 2}, ValueError, "method must be 'normal' or 'svd'"),
        (VALUES, {"scale": 2.5}, TypeError, "scale must be an integer, not float"),
        (VALUES, {"scale": "3"}, TypeError, "scale must be an integer, not str"),
        (VALUES, {"scale": True}, TypeError, "scale must be an integer, not bool"),
        (VALUES, {"trend_order": 1.0}, TypeError, "trend_order must be an integer"),
        (VALUES, {"freq": 2**31}, ValueError, "freq = 2147483648 does not fit a 32-bit signed integer"),
        (VALUES.reshape(2, 300), {}, ValueError, "x must be one-dimensional, not of shape (2, 300)"),
        (np.float64(3.0), {}, ValueError, "x must be one-dimensional, not of shape ()"),
        (VALUES + 1j, {}, TypeError, "x must hold real numbers, not values of dtype complex128"),
        (["1", "2"], {}, TypeError, "x must hold real numbers, not values of dtype <U1"),
        ("1 2 3", {}, TypeError, "x must be a sequence of numbers, not str"),
        ([1.0, "2", None], {}, TypeError, "x must hold only real numbers or missing values; x[1] is '2'"),
        ([1.0, None, 2.0], {}, ValueError, "missing"),
        (VALUES, {"scale": 700}, ValueError, ""),
        (VALUES, {"scale": 301, "trend_order": 1}, ValueError, "The data length is not enough!"),
        (VALUES, {"scale": 2, "freq": 1 << 30}, ValueError, "exceeds 2147483647"),
        ([], {}, ValueError, "x is empty"),
    ],
)
def test_bad_arguments_raise_with_the_reason(x, keywords, error, reason):
    with pytest.raises(error) as failure:
        nongauss.estimate(x, **keywords)
    assert reason in str(failure.value)
    assert str(failure.value)


def test_estimate_is_a_frozen_record():
    e = nongauss.estimate(VALUES)
    with pytest.raises(AttributeError):
        e.lambda_ = 1.0  # type: ignore[misc]
    assert (type(e.K), type(e.zeros)) == (int, int)


def test_two_threads_at_once_give_the_results_of_one():
    series = [RNG.standard_normal(200_000) for _ in range(4)]
    cases = [(x, {"scale": s, "trend_order": d, "method": m})
             for x in series for s, d, m in [(1, 0, "normal"), (30, 3, "svd"), (10, 2, "normal")]]
    alone = [nongauss.estimate(x, **k) for x, k in cases]
    with ThreadPoolExecutor(max_workers=2) as pool:
        together = list(pool.map(lambda case: nongauss.estimate(case[0], **case[1]), cases))
    assert repr(together) == repr(alone)


@pytest.mark.parametrize(
    "compute",
    [
        lambda x: nongauss._core.analyse(x, 10, 1, 2, False, True, False, 1),
        lambda x: nongauss._core.analyse_scales(x, [1, 10], 1, 2, True, False, False, 1, 1, 0, False, 0, 0.9, 1),
    ],
    ids=["analyse", "analyse_scales"],
)
def test_the_gil_is_let_go_while_the_library_computes(compute):
    # With a switch interval far beyond the test, a thread holding the GIL
    # keeps it until it lets go itself. The worker calls the library again
    # and again; the main thread, waiting for the GIL, can only take it
    # while a call has let go of it, and then marks that it ran. A binding
    # that kept the GIL would leave the mark unset for every call.
    x = RNG.standard_normal(20_000)
    started = threading.Event()
    main_ran: list[bool] = []
    outcome: list[str] = []

    def worker():
        started.set()
        for _ in range(20_000):
            before = bool(main_ran)
            compute(x)
            if bool(main_ran) != before:
                outcome.append("the main thread ran during a call")
                return
        outcome.append("the main thread never ran during a call")

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        thread = threading.Thread(target=worker)
        thread.start()
        started.wait()
        main_ran.append(True)
        thread.join()
    finally:
        sys.setswitchinterval(interval)
    assert outcome == ["the main thread ran during a call"]


def test_version_is_the_librarys(scan_exe):
    assert run(scan_exe, "--version").stdout == f"nongauss-scan {nongauss.__version__}\n"
