"""estimate() against the nongauss tool, bit for bit, in every mode."""

from __future__ import annotations

import numpy as np
import pytest
from conftest import printed, run

import nongauss

# (tool arguments, estimate keywords). Each runs on every series file.
CASES = [
    ([], {}),
    (["-s", "10"], {"scale": 10}),
    (["-s", "7", "-f", "3"], {"scale": 7, "freq": 3}),
    (["-s", "0", "-f", "-4"], {"scale": 0, "freq": -4}),
    (["-c"], {"median": True}),
    (["-s", "4", "-c"], {"scale": 4, "median": True}),
    (["-s", "25", "-d", "1"], {"scale": 25, "trend_order": 1}),
    (["-s", "25", "-d", "2", "-m", "2"], {"scale": 25, "trend_order": 2, "method": "svd"}),
    (["-s", "13", "-d", "3", "-b"], {"scale": 13, "trend_order": 3, "backward": True}),
    (["-s", "13", "-d", "3", "-m", "2", "-b", "-c"],
     {"scale": 13, "trend_order": 3, "method": "svd", "backward": True, "median": True}),
    (["-s", "3", "-d", "9"], {"scale": 3, "trend_order": 9}),
    (["-s", "6", "-d", "-2", "-b"], {"scale": 6, "trend_order": -2, "backward": True}),
    (["-s", "1", "-d", "2"], {"scale": 1, "trend_order": 2}),
    (["-s", "700", "-d", "2", "-m", "2"], {"scale": 700, "trend_order": 2, "method": "svd"}),
    (["-s", "1490"], {"scale": 1490}),
    (["-s", "1501"], {"scale": 1501}),
]

FILES = ["dax", "sunspot", "gauss2000", "rounded"]


def tool_estimate(exe, path, args):
    """(lambda, mu3) as the tool prints them, or the failure's stderr."""
    result = run(exe, *args, str(path))
    if result.status != 0:
        return None, None, result.stderr
    lam = result.stdout.rstrip("\n").split("\t")[2]
    mu3 = [line for line in result.stderr.splitlines() if line.startswith("mu3 = ")][0][len("mu3 = "):]
    return lam, mu3, result.stderr


@pytest.mark.parametrize("name", FILES)
@pytest.mark.parametrize("args, keywords", CASES, ids=[" ".join(a) or "default" for a, _ in CASES])
def test_estimate_prints_what_the_tool_prints(nongauss_exe, series_files, name, args, keywords):
    path = series_files[name]
    values = np.loadtxt(path, dtype=np.float64, ndmin=1)
    lam, mu3, stderr = tool_estimate(nongauss_exe, path, args)
    if lam is None:
        with pytest.raises((ValueError, nongauss.NumericalError)) as failure:
            nongauss.estimate(values, **keywords)
        assert str(failure.value) in stderr
        return
    e = nongauss.estimate(values, **keywords)
    assert printed(e.lambda_) == lam
    assert printed(e.mu3) == mu3
    assert e.lambda_ == (np.sqrt(e.lambda2) if e.lambda2 > 0 else 0.0)


# Failures, each with the exception the tool's exit stands for.
FAILURES = [
    (["-s", "3000"], {"scale": 3000}, ValueError),  # N <= n - 2: too short
    (["-s", "1001", "-d", "1"], {"scale": 1001, "trend_order": 1}, ValueError),  # N < 2n with detrending
    (["-s", "74", "-d", "72"], {"scale": 74, "trend_order": 72}, nongauss.NumericalError),  # singular fit
]


@pytest.mark.parametrize("args, keywords, error", FAILURES, ids=[" ".join(a) for a, _, _ in FAILURES])
def test_failures_raise_with_the_tools_message(nongauss_exe, series_files, args, keywords, error):
    path = series_files["gauss2000"]
    result = run(nongauss_exe, *args, str(path))
    assert result.status == 1
    with pytest.raises(error) as failure:
        nongauss.estimate(np.loadtxt(path), **keywords)
    assert str(failure.value)
    assert str(failure.value) in result.stderr


def test_numerical_error_is_a_runtime_error():
    assert issubclass(nongauss.NumericalError, RuntimeError)


# Data that cannot give an estimate, and a fit that did not remove the trend
# asked for: each status with its exception and the library's message.
NO_ESTIMATE = [
    # After the mean, 2, is removed, a third of the increments are exactly 0.
    ([1.0, 2.0, 3.0] * 10, {}, ValueError,
     "10 of 30 centred increments are 0 (within rounding of their centre): ln|0| is undefined"),
    ([1.0, 2.0, 3.0, 4.0], {"scale": 5}, ValueError, "The data length is not enough!"),  # K = 0
    # Fewer than 3 increments: one is 0 once centred (with the median, the
    # median itself); two centred increments are +-d, whatever the data.
    ([1.0, 2.0, 3.0, 4.0, 5.0], {"scale": 5, "median": True}, ValueError,
     "K = 1 increment: the one centred increment is 0 and ln|0| is undefined"),
    ([1.0, 2.0, 3.0, 4.0, 5.0], {"scale": 5}, ValueError,
     "K = 1 increment: the one centred increment is 0 and ln|0| is undefined"),
    ([0.3, -1.2, 2.5], {"scale": 2}, ValueError,
     "K = 2 increments: two centred increments are \u00b1d and their log-amplitudes have no variance"),
    ([0.3, -1.2, 2.5], {"scale": 2, "median": True}, ValueError, "K = 2 increments"),
    ([1.0, 4.0, 2.0, 8.0], {"scale": 2, "trend_order": 1}, ValueError, "K = 2 increments"),
    # Two equal middle values: one is the median's own, the other is 0.
    ([1.0, 4.0, 2.0, 8.0, 5.0, 7.0, 3.0, 6.0, 9.0, 2.0, 5.0], {"median": True}, ValueError,
     "1 of 10 centred increments are 0"),
    ([1.0, float("nan"), 2.0], {}, ValueError, "the first at index 1"),
    # Finite values whose mean is not: 1e308 + 1e308 overflows.
    ([1e308, 1e308, -1e308, -1e308], {}, ValueError,
     "an increment or its centre is not finite: the sums of the values, or the fit of the trend, left the range "
     "of a double"),
    (np.random.default_rng(5).standard_normal(1003), {"scale": 100, "trend_order": 6, "method": "svd"},
     nongauss.NumericalError,
     "3 of 7 polynomial terms dropped (singular values below 1e-10 of the largest): the trend removed is of "
     "lower order"),
]


@pytest.mark.parametrize("x, keywords, error, message", NO_ESTIMATE)
def test_data_without_an_estimate_raise(x, keywords, error, message):
    with pytest.raises(error) as failure:
        nongauss.estimate(x, **keywords)
    assert message in str(failure.value)


def test_median_centring_of_an_odd_count_leaves_the_median_out(nongauss_exe, tmp_path):
    x = [3.0, 1.0, 4.0, 10.0, 5.0, 9.0, 2.0, 6.0, 8.0, 7.0, 0.0]
    e = nongauss.estimate(x, median=True)
    assert (e.K, e.zeros) == (11, 0)
    assert printed(e.mu3) == "1.996086"
    path = tmp_path / "distinct.txt"
    path.write_text(" ".join(str(v) for v in x) + "\n")
    lam, mu3, _ = tool_estimate(nongauss_exe, path, ["-c"])
    assert (printed(e.lambda_), printed(e.mu3)) == (lam, mu3)


def test_orthogonal_fit_removes_the_trend_the_svd_cannot(series_files):
    values = np.loadtxt(series_files["dax"])
    e = nongauss.estimate(values, scale=100, trend_order=6, method="orthogonal")
    normal = nongauss.estimate(values, scale=100, trend_order=6)
    assert printed(e.lambda_) == printed(normal.lambda_) == "0.523739"
    with pytest.raises(nongauss.NumericalError, match="3 of 7 polynomial terms dropped"):
        nongauss.estimate(values, scale=100, trend_order=6, method="svd")
