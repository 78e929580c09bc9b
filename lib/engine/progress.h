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

}  // namespace nongauss
