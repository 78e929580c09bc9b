// The rows of a scan and the table they are printed as.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "nongauss/nongauss.h"

namespace nongauss {


struct ScanRow {
  std::string file;
  std::int32_t scale = 1;          // W
  std::int32_t sampling_freq = 1;  // f
  std::int64_t scale_samples = 1;  // n = W * f; beyond 32 bits only with scale_overflow
  long count = 0;                  // K, the number of increments
  long zeros = 0;                  // increments exactly 0 after centring
  double mu3 = 0.0;
  double lambda = 0.0;
  Status status = Status::ok;  // its word in the status column is status_name(status)
};

enum class TableFormat { tsv, csv };

// The header line: the column names file, W, f, n, K, zeros, mu3, lambda,
// status, separated as the format says.
void write_table_header(std::FILE* out, TableFormat format);

// One row of the table. mu3 and lambda are printed with
// "%lf", as nongauss prints them. In a row whose status is not ok, every
// value that was not computed is NA (n too, when W * f overflows). In csv a
// file name holding a comma, a double quote or a line end is quoted, with
// its double quotes doubled; tsv prints it unchanged.
void write_table_row(std::FILE* out, const ScanRow& row, TableFormat format);

}  // namespace nongauss
