#include "input/read_series.h"

#include <cstdio>
#include <limits>

#include "input/series_reader.h"

namespace nongauss {

const char* program_name = "nongauss";
Vector series;

std::int32_t grown_series_capacity(std::int32_t capacity) {
  if (capacity > std::numeric_limits<std::int32_t>::max() - series_growth) return -1;
  return capacity + series_growth;
}

int read_series_with(const char* file_name, const ReadSeriesOptions& options) {
  std::FILE* f = options.open(file_name, "r");
  if (f == nullptr) {
    std::fprintf(stderr, "File %s not found!\n", file_name);
    return 0;
  }
  std::fprintf(stderr, "Input file: %s.\n", file_name);
  series = vector(1, 10000);
  // r counts the values converted; the block is taken to hold `capacity`
  // doubles, index 0 included, whatever its real size (it starts at 0).
  std::int32_t r = 0;
  std::int32_t capacity = 0;
  bool truncated = false;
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
      void* block = grown < 0 ? nullptr
                              : options.resize(series.origin(), static_cast<std::size_t>(grown) * sizeof(double));
      if (block == nullptr) {
        std::fprintf(stderr, "%s: insufficient memory, truncating input at row %d\n", program_name, r);
        truncated = true;
        break;
      }
      capacity = grown;
      // The block may have moved: the slot must follow it.
      series = Vector(static_cast<double*>(block), 0);
    }
    series[r] = value;
  }
  // A read error ends the values as the end of the file would; a series
  // cut short by one is not the file's series, so nothing is reported on it.
  const bool read_failed = !truncated && std::ferror(f);
  std::fclose(f);
  const std::int32_t stored = truncated ? r - 1 : r;
  if (stored < 1) {
    std::fprintf(stderr, "No data was read!\n");
    return 0;
  }
  if (read_failed) {
    std::fprintf(stderr, "Read error in %s after row %d!\n", file_name, stored);
    return 0;
  }
  return stored;
}

int read_series(const char* file_name) { return read_series_with(file_name, ReadSeriesOptions{}); }

int read_series_reference(const char* file_name) {
  ReadSeriesOptions options;
  options.scan = NumberScan::fscanf_loop;
  return read_series_with(file_name, options);
}

}  // namespace nongauss
