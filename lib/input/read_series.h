#pragma once
#include <cstdint>

#include "input/open_input.h"
#include "numeric/arrays.h"

namespace nongauss {

enum class SeriesReadOutcome {
  ok,           // x[1..N] holds the values (maybe fewer than the file's: see truncated_at_row)
  cannot_open,  // the file could not be opened, or is a directory
  no_data,      // no value was stored
  read_error,   // reading failed after `N` values; x is released
};

// A reading of the white-space separated numbers of a text file, exactly as
// a loop of fscanf("%lf") would take them. Nothing is written anywhere: the
// front ends word the outcome.
struct SeriesReading {
  SeriesReadOutcome outcome = SeriesReadOutcome::ok;
  // With ok: x[1..N] in one toolkit block (release_vector(x, 1, N)); its
  // origin is the block. With read_error: N is the count of values read
  // before the error, and x is null. Otherwise x is null and N is 0.
  Vector x;
  std::int32_t N = 0;
  // Memory ran out while growing the block: value number R (counted from
  // 1) and those after it were not stored. 0 when it did not happen.
  std::int32_t truncated_at_row = 0;
  int error_number = 0;  // with cannot_open: errno of the failed open (EISDIR for a directory)
  // How the numbers lay in the text, from the chunked scanner (the fscanf
  // loop leaves them 0). Lines count from 1.
  long stop_line = 0;         // line of the text that is not a number where reading stopped; 0 at the end
  long numbers_per_line = 0;  // k when every line holding a number holds k of them; 0 otherwise
  long number_lines = 0;      // lines holding at least one number
};

// Reads the file `file_name` through open_input ("-" is standard input,
// gzip is read decompressed). A refused first block throws
// FatalError("allocation failure in vector()").
SeriesReading read_series_values(const char* file_name, const InputRequest& input = {});

}  // namespace nongauss
