#include "engine/option_limits.h"

#include <cstdint>
#include <limits>

namespace nongauss {

LimitedOptions limit_options(const Options& options) {
  LimitedOptions limited;
  Options& o = limited.options;
  o = options;
  if (o.scale < 1) o.scale = 1;
  if (o.sampling_freq < 1) o.sampling_freq = 1;
  limited.samples = static_cast<std::int64_t>(o.scale) * o.sampling_freq;
  if (limited.samples > std::numeric_limits<std::int32_t>::max()) {
    limited.status = Status::scale_overflow;
    return limited;
  }
  if (o.trend_order > limited.samples - 1) o.trend_order = static_cast<int>(limited.samples - 1);
  return limited;
}

ScaleOptions scale_options_of(const LimitedOptions& limited) {
  ScaleOptions s;
  s.scale_samples = static_cast<std::int32_t>(limited.samples);
  s.trend_order = limited.options.trend_order;
  s.fit = limited.options.fit;
  s.backward = limited.options.backward;
  return s;
}

std::string scale_overflow_message(const LimitedOptions& limited) {
  return "the scale in samples, W * f = " + std::to_string(limited.options.scale) + " * " +
         std::to_string(limited.options.sampling_freq) + " = " + std::to_string(limited.samples) +
         ", exceeds 2147483647";
}

}  // namespace nongauss
