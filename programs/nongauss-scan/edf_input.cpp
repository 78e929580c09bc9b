#include "edf_input.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace nongauss {

EdfInput read_edf_input(const std::string& file, const ScanOptions& options) {
  EdfInput in;
  in.signal = options.channel.empty() ? read_edf(file)
              : options.channel_index > 0 ? read_edf(file, options.channel_index)
                                          : read_edf(file, options.channel);
  in.status = in.signal.status;
  in.message = in.signal.message;
  if (in.status == Status::invalid_option && options.channel.empty()) in.message += ": use --channel NAME|INDEX";
  if (in.status != Status::ok) return in;
  const double f = in.signal.sampling_freq;
  if (f != std::floor(f) || f < 1.0 || f > std::numeric_limits<std::int32_t>::max()) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", f);
    in.status = Status::invalid_option;
    in.message = file + ": signal '" + in.signal.label + "' has " + text +
                 " samples per second, not a whole number: the scales W*f must count whole samples";
    in.signal = EdfResult{};
    return in;
  }
  in.sampling_freq = static_cast<std::int32_t>(f);
  return in;
}

}  // namespace nongauss
