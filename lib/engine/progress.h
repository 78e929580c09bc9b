// The analysis's progress lines go to a caller's callback, never to a
// stream: the command line prints them, the other front ends drop them.
#pragma once
#include <cstdio>
#include <string_view>

#include "nongauss/nongauss.h"

namespace nongauss {

// Null, or a callback that may itself be empty: both mean nowhere.
using Progress = const ProgressLines*;

inline void report_progress(Progress progress, std::string_view line) {
  if (progress != nullptr && *progress) (*progress)(line);
}

// "detrend using polynomial fits of order K\n".
inline void report_detrend_order(Progress progress, int order) {
  if (progress == nullptr || !*progress) return;
  char line[64];
  const int length = std::snprintf(line, sizeof line, "detrend using polynomial fits of order %d\n", order);
  (*progress)(std::string_view(line, static_cast<std::size_t>(length)));
}

// "warning: Z of M polynomial terms dropped (...)...\n", the line of a fit
// that dropped terms, right after the detrending order; nothing when Z is 0.
inline void report_dropped_terms(Progress progress, int dropped, int ma) {
  if (dropped == 0 || progress == nullptr || !*progress) return;
  char line[160];
  const int length = std::snprintf(line, sizeof line,
                                   "warning: %d of %d polynomial terms dropped (singular values below 1e-10 of the "
                                   "largest): the trend removed is of lower order\n",
                                   dropped, ma);
  (*progress)(std::string_view(line, static_cast<std::size_t>(length)));
}

}  // namespace nongauss
