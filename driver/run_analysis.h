#pragma once
#include "driver/run_settings.h"

namespace nongauss {

// Reads the series, builds and centres the increments, writes the report
// and ends the process: status 0 after the result line, 1 on failure.
[[noreturn]] void run_analysis(const RunSettings& settings);

}  // namespace nongauss
