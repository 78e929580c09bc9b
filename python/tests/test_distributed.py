"""scan_files() on a LocalCluster: the rows of nongauss-scan, in order."""

from __future__ import annotations

import pytest
from test_scan import EUSTOCK, assert_table_matches, tool_table

import nongauss.distributed

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as c:
        yield c


def test_scan_files_gives_the_rows_of_nongauss_scan(client, scan_exe, series_files, tmp_path):
    paths = EUSTOCK + [str(tmp_path / "missing.txt"), str(series_files["gauss2000"]), str(series_files["sunspot"])]
    scales = [1, 4, 16, 64, 256, 1024]
    header, rows, _ = tool_table(scan_exe, ["--scales", ",".join(map(str, scales)), "-d", "2", "-b",
                                            "--surrogates", "5", "--bootstrap", "9", "--seed", "77", *paths])
    table = nongauss.distributed.scan_files(paths, scales, client=client, trend_order=2, backward=True,
                                            surrogates=5, bootstrap=9, seed=77)
    assert_table_matches(table, header, rows)
    assert len(client.scheduler_info()["workers"]) == 2


def test_scan_files_equals_scan(client, series_files):
    paths = [str(series_files[name]) for name in ("dax", "rounded", "gauss2000")]
    expected = nongauss.scan(paths, [1, 2, 3], median=True)
    table = nongauss.distributed.scan_files(paths, [3, 2, 1], client=client, median=True)
    assert table.equals(expected)


def test_unknown_options_are_refused(client):
    with pytest.raises(TypeError, match="unknown options"):
        nongauss.distributed.scan_files(EUSTOCK, [1], client=client, scale=3)


def test_without_a_client_a_local_cluster_runs_the_scan(series_files):
    paths = [str(series_files["dax"]), str(series_files["sunspot"])]
    table = nongauss.distributed.scan_files(paths, [1, 12], trend_order=1)
    assert table.equals(nongauss.scan(paths, [1, 12], trend_order=1))
