// The limits every front end applies to the options, in one place.
#pragma once
#include <cstdint>
#include <string>

#include "nongauss/nongauss.h"

namespace nongauss {

// The options of one scale as the engine takes them.
struct ScaleOptions {
  std::int32_t scale_samples = 1;  // n
  std::int32_t trend_order = 0;    // already limited to at most n - 1
  FitMethod fit = FitMethod::normal_equations;
  bool backward = false;
};

// The engine's form of options that limit_options accepted.
ScaleOptions scale_options_of(const LimitedOptions& limited);

// "the scale in samples, W * f = ... exceeds 2147483647".
std::string scale_overflow_message(const LimitedOptions& limited);

}  // namespace nongauss
