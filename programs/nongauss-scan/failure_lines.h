// The scan's standard error for the failed rows of one file: a line per
// status, not per row, so that a long scale list on a short file does not
// bury the terminal.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nongauss/nongauss.h"

namespace nongauss {

struct RowFailure {
  std::size_t index = 0;  // the row's place in the scale list
  std::int32_t scale = 1;  // its W
  Status status = Status::ok;
  std::string message;     // why it failed, in the row's own words
};

// One line (without the program's name or a line end) per status among
// `failures`, which are in scale-list order, in the order the statuses
// first occur. A status of one row keeps the row's wording,
// "FILE: W = w: MESSAGE". Several rows give
// "FILE: W = a-b, c (N scales): STATUS: MESSAGE": the runs of consecutive
// entries of the scale list (at most eight shown, then "..."), and the first
// row's message, preceded by "at W = a: " when the rows' messages differ.
std::vector<std::string> failure_lines(const std::string& file, const std::vector<RowFailure>& failures);

}  // namespace nongauss
