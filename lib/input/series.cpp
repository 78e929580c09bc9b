// The library's reader: the values a file holds, as the command line reads
// them, with every outcome worded as the command line words it.
#include <cerrno>
#include <new>
#include <string>

#include "input/read_series.h"
#include "input/series_reader.h"
#include "nongauss/nongauss.h"
#include "numeric/fatal_error.h"
#include "numeric/heap.h"

namespace nongauss {

// The storage is the reader's block, the values at block[1 .. size].
struct SeriesAccess {
  static Series make(double* block, std::size_t size) {
    Series s;
    s.storage_ = block;
    s.data_ = block + 1;
    s.size_ = size;
    return s;
  }
};

Series::Series(Series&& other) noexcept : storage_(other.storage_), data_(other.data_), size_(other.size_) {
  other.storage_ = nullptr;
  other.data_ = nullptr;
  other.size_ = 0;
}

Series& Series::operator=(Series&& other) noexcept {
  if (this != &other) {
    if (storage_ != nullptr) heap_release(storage_);
    storage_ = other.storage_;
    data_ = other.data_;
    size_ = other.size_;
    other.storage_ = nullptr;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

Series::~Series() {
  if (storage_ != nullptr) heap_release(storage_);
}

namespace {

template <class Read>
ReadResult read_and_word(const std::string& name, Read read) {
  ReadResult result;
  SeriesReading reading;
  try {
    reading = read();
  } catch (const FatalError& e) {
    result.status = Status::numerical_failure;
    result.message = e.message();
    return result;
  } catch (const std::bad_alloc&) {
    result.status = Status::numerical_failure;
    result.message = "out of memory";
    return result;
  }
  result.stop_line = reading.stop_line;
  result.numbers_per_line = reading.numbers_per_line;
  result.number_lines = reading.number_lines;
  if (reading.truncated_at_row != 0)
    result.truncation = "insufficient memory, truncating input at row " + std::to_string(reading.truncated_at_row);
  switch (reading.outcome) {
    case SeriesReadOutcome::ok:
      result.series = SeriesAccess::make(reading.x.origin(), static_cast<std::size_t>(reading.N));
      break;
    case SeriesReadOutcome::cannot_open:
      result.status = Status::cannot_open;
      result.error_number = reading.error_number;
      result.message = reading.error_number == EISDIR ? name + ": cannot open: " + error_text(EISDIR)
                                                      : "File " + name + " not found!";
      break;
    case SeriesReadOutcome::no_data:
      result.status = Status::no_data;
      result.message = "No data was read!";
      break;
    case SeriesReadOutcome::read_error:
      result.status = Status::read_error;
      result.message = "Read error in " + name + " after row " + std::to_string(reading.N) + "!";
      break;
  }
  return result;
}

}  // namespace

ReadResult read_series(const std::string& path, const InputOptions& input) {
  return read_and_word(path, [&] { return read_series_values(path.c_str(), input_request(input)); });
}

ReadResult read_series(std::FILE* stream, const std::string& name) {
  return read_and_word(name, [&] { return read_series_stream(stream); });
}

}  // namespace nongauss
