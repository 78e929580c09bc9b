// The checks on the settings of the null levels and intervals, and on the
// series they resample.
#pragma once
#include <span>
#include <string>

#include "nongauss/nongauss.h"

namespace nongauss {

struct NullLevelCheck {
  Status status = Status::ok;
  std::string message;
};

// invalid_option for S < 0, B < 0 or a level outside (0, 1); non_finite for
// a NaN or infinite value in the series (the first one named) unless the
// gap policy is split; else ok.
NullLevelCheck check_null_level_settings(std::span<const double> series, const ScanSettings& settings);

}  // namespace nongauss
