#include "input/read_series.h"

#include <cerrno>
#include <cstdio>
#include <limits>

#include "input/series_reader.h"
#include "numeric/arrays.h"
#include "numeric/heap.h"

namespace nongauss {

std::int32_t grown_series_capacity(std::int32_t capacity) {
  if (capacity > std::numeric_limits<std::int32_t>::max() - series_growth) return -1;
  return capacity + series_growth;
}

namespace {

// Gives the block back. It starts as a toolkit vector but is resized in
// place, so it is released directly, never through a vector's owner.
void release_block(double* block) { heap_release(block); }

SeriesReading read_open_series(std::FILE* f, double*& block, const ReadSeriesOptions& options);

}  // namespace

SeriesReading read_series_with(const char* file_name, const ReadSeriesOptions& options) {
  std::FILE* f = options.open(file_name, "r");
  if (f == nullptr) {
    SeriesReading reading;
    reading.outcome = SeriesReadOutcome::cannot_open;
    reading.error_number = errno;
    return reading;
  }
  try {
    SeriesReading reading = read_series_stream(f, options);
    std::fclose(f);
    return reading;
  } catch (...) {
    std::fclose(f);
    throw;
  }
}

SeriesReading read_series_stream(std::FILE* f, const ReadSeriesOptions& options) {
  double* block = nullptr;
  try {
    // A refusal here ends the reading with the allocator's FatalError.
    block = vector(1, 10000).origin();
    SeriesReading reading = read_open_series(f, block, options);
    if (reading.outcome != SeriesReadOutcome::ok) release_block(block);
    return reading;
  } catch (...) {
    if (block != nullptr) release_block(block);
    throw;
  }
}

namespace {

SeriesReading read_open_series(std::FILE* f, double*& block, const ReadSeriesOptions& options) {
  SeriesReading reading;
  // The block is taken to hold `capacity` doubles, index 0 included,
  // whatever its real size (it starts at 0, so the first value already
  // resizes it). r counts the values converted.
  std::int32_t r = 0;
  std::int32_t capacity = 0;
  NumberScanner scanner(f, options.chunk_bytes);
  auto next_value = [&](double* v) {
    return options.scan == NumberScan::fscanf_loop ? scan_double_with_fscanf(f, v) : scanner.next(v);
  };
  double value;
  while (next_value(&value)) {
    // r < capacity holds after every store and capacity stays in the
    // 32-bit range, so this cannot overflow.
    ++r;
    if (r >= capacity) {
      const std::int32_t grown = grown_series_capacity(capacity);
      void* grown_block =
          grown < 0 ? nullptr : options.resize(block, static_cast<std::size_t>(grown) * sizeof(double));
      if (grown_block == nullptr) {
        reading.truncated_at_row = r;
        break;
      }
      capacity = grown;
      block = static_cast<double*>(grown_block);
    }
    block[r] = value;
  }
  // A read error ends the values as the end of the file would; a series
  // cut short by one is not the file's series, so nothing is reported on it.
  const bool read_failed = reading.truncated_at_row == 0 && std::ferror(f);
  const std::int32_t stored = reading.truncated_at_row != 0 ? r - 1 : r;
  if (stored < 1 || read_failed) {
    reading.outcome = stored < 1 ? SeriesReadOutcome::no_data : SeriesReadOutcome::read_error;
    reading.N = stored < 1 ? 0 : stored;
    return reading;
  }
  reading.x = Vector(block, 0);
  reading.N = stored;
  return reading;
}

}  // namespace

SeriesReading read_series_values(const char* file_name) { return read_series_with(file_name, ReadSeriesOptions{}); }

}  // namespace nongauss
