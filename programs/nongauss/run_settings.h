#pragma once
#include <cstdint>
#include <string>

namespace nongauss {

// What the command line asks for, with its limits already applied.
struct RunSettings {
  std::int32_t scale = 1;          // W, in units of the sampling period of f
  std::int32_t sampling_freq = 1;  // f
  std::int32_t trend_order = 0;    // at most scale_samples - 1, no lower limit
  std::int32_t fit_method = 1;     // 0 or 1: normal equations; 2: SVD
  bool backward = false;
  bool median = false;
  std::string data_file;
  std::int32_t scale_samples = 1;  // n = W * f, samples per increment
};

}  // namespace nongauss
