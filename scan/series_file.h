// Reading one data file of a scan through the series reader.
#pragma once
#include <string>

#include "numeric/arrays.h"
#include "scan/scan_table.h"

namespace nongauss {

struct LoadedSeries {
  Vector x;       // x[1..N], owned; null unless status is ok
  int N = 0;
  RowStatus status = RowStatus::ok;  // ok, cannot_open or no_data
  std::string message;               // why not ok, for standard error
};

// Reads `path` with read_series and takes the array over from the global
// `series` (which is left null). The reader's own lines ("Input file: ...",
// "File ... not found!", "No data was read!") are kept off standard error;
// the scan reports those cases in its rows. Anything else it writes, such
// as a truncation warning, is passed on. Must not run while another thread
// writes to standard error.
LoadedSeries load_series(const std::string& path);

// Releases the array of a loaded series.
void release_series(LoadedSeries& s);

}  // namespace nongauss
