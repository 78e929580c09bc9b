#pragma once
#include "run_settings.h"

namespace nongauss {

// Reads the series, analyses it through the library and writes the report:
// progress, mu3 and the header on standard error, the result line on
// standard output. Returns the exit status: 0 after the result line, 1 on
// any failure (its message already written).
int run_analysis(const RunSettings& settings);

}  // namespace nongauss
