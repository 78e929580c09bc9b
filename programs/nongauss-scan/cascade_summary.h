// The cascade slope of nongauss-scan: --summary and --fit-scales.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "nongauss/nongauss.h"
#include "scan_table.h"

namespace nongauss {

struct ScanOptions;

// One series' slope: a file's, or a window's of that file (its first and
// last sample, from 1; 0 when the file was not cut into windows or the file
// had no window).
struct SummaryRow {
  std::string label;
  SlopeFit fit;
  std::int64_t start = 0, end = 0;
};

// Takes --summary FILE or --fit-scales A:B (two integers, 1 <= A <= B)
// into `options`. Returns false with a message in `error`.
bool take_summary_option(const std::string& name, const std::string& value, ScanOptions& options,
                         std::string& error);

// After every option is read: --fit-scales without --summary is an error.
bool check_summary_options(const ScanOptions& options, std::string& error);

// The slope of one series from its rows (analyse_scales(values, settings)),
// with the interval when settings.bootstrap > 0.
SummaryRow summarise_series(const std::string& label, std::span<const double> values, const ScanSettings& settings,
                            std::span<const Result> rows, FitScales range);

// A series that gave no rows (its file could not be read): its status and
// message, no numbers.
SummaryRow failed_summary(const std::string& label, Status status, const std::string& message);

// The summary table: a header, then a row per series, in `format`:
//   file [start end] scales_used W_min W_max beta a beta_lo beta_hi status message
// start and end with `windows` (NA for a file that had no window)
// beta, a and the interval with 17 significant digits (they read back as
// the same doubles), NA where not computed; W_min and W_max NA when no
// scale was used; message empty when there is nothing to say.
void write_summary_table(std::FILE* out, const std::vector<SummaryRow>& rows, TableFormat format, bool windows);

}  // namespace nongauss
