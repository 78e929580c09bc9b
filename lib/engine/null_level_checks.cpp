#include "engine/null_level_checks.h"

#include <cmath>
#include <cstdio>

namespace nongauss {

NullLevelCheck check_null_level_settings(std::span<const double> series, const ScanSettings& settings) {
  const int S = settings.surrogates, B = settings.bootstrap;
  NullLevelCheck check;
  if (S < 0 || B < 0 || !(settings.level > 0.0 && settings.level < 1.0)) {
    char text[160];
    if (S < 0)
      std::snprintf(text, sizeof text, "the number of surrogates must be 0 or more, not %d", S);
    else if (B < 0)
      std::snprintf(text, sizeof text, "the number of bootstrap resamples must be 0 or more, not %d", B);
    else
      std::snprintf(text, sizeof text, "the level must lie between 0 and 1, not %g", settings.level);
    check.status = Status::invalid_option;
    check.message = text;
    return check;
  }
  // Cut at its gaps, the series is resampled from the values present.
  if (settings.options.gaps == GapPolicy::split) return check;
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (!std::isfinite(series[i])) {
      check.status = Status::non_finite;
      check.message = "value " + std::to_string(i + 1) +
                      " of the series is not finite; surrogates and the bootstrap need finite values";
      return check;
    }
  }
  return check;
}

}  // namespace nongauss
