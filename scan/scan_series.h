// The scales of one series, computed on worker threads.
#pragma once
#include <string>
#include <vector>

#include "numeric/arrays.h"
#include "scan/progress_bar.h"
#include "scan/scan_options.h"
#include "scan/scan_table.h"

namespace nongauss {

// Fills rows[k] for scale options.scales[k] of the mean-removed series
// x[1..N] (read only; shared by the workers): n, K, zeros, mu3 and lambda
// as nongauss computes them with the same options, or the status
// too_short or scale_overflow. The file, W, f and n fields are left as
// they are. Runs up to options.jobs threads, each with its own increment buffer,
// and advances `bar` once per row. Returns one message per failed row.
std::vector<std::string> scan_series(Vector x, int N, const ScanOptions& options, std::vector<ScanRow>& rows,
                                     ProgressBar& bar);

}  // namespace nongauss
