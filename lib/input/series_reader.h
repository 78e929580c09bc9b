// The series reader with its seams exposed, for tests and benchmarks:
// which number scanner is used and how the series block grows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "input/number_scan.h"
#include "input/open_input.h"
#include "input/read_series.h"
#include "numeric/heap.h"

namespace nongauss {

// The series block grows by this many doubles whenever a value would not
// fit; the capacity count starts at 0, so the first value already grows it.
inline constexpr std::int32_t series_growth = 10000;

// The capacity after one growth step from `capacity`, or -1 when the step
// would leave the 32-bit range of the value count. The reader treats -1 like
// a refused resize, so the value count can never overflow.
std::int32_t grown_series_capacity(std::int32_t capacity);

enum class NumberScan {
  chunked,      // NumberScanner: fread chunks, from_chars, strtod for rare forms
  fscanf_loop,  // one fscanf(f, "%lf", &v) per value: the reference
};

struct ReadSeriesOptions {
  NumberScan scan = NumberScan::chunked;
  // Bytes per fread of the chunked scanner (more while one number is
  // longer than that).
  std::size_t chunk_bytes = NumberScanner::default_chunk_bytes;
  // Resizes the series block; returns nullptr on refusal, leaving the old
  // block untouched. Tests substitute a routine that refuses chosen sizes.
  void* (*resize)(void* block, std::size_t bytes) = heap_resize;
  // How the input is opened: "-", gzip, the open routine (tests
  // substitute streams that fail part-way).
  InputRequest input;
};

// read_series_values with the given scanner, resize and opening.
SeriesReading read_series_with(const char* file_name, const ReadSeriesOptions& options);

// The same from a stream already open, which is left open.
SeriesReading read_series_stream(std::FILE* f, const ReadSeriesOptions& options = {});

}  // namespace nongauss
