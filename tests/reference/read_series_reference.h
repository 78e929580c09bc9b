// The series reader through the plain fscanf loop, which the chunked
// scanner is held to.
#pragma once
#include "input/series_reader.h"

namespace nongauss {

// read_series_values with one fscanf(f, "%lf", &v) per value.
SeriesReading read_series_reference(const char* file_name);

}  // namespace nongauss
