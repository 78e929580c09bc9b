#pragma once
#include "numeric/arrays.h"

namespace nongauss {

// The name the program was started by; set once at start-up, printed in the
// reader's truncation message and in the usage text.
extern const char* program_name;

// The series x[1..N] read by read_series. Owned by whoever called the
// reader, who releases it with release_vector(series, 1, ...).
extern Vector series;

// Reads the white-space separated numbers of a text file, exactly as a loop
// of fscanf("%lf") would, into `series`, and returns how many were stored.
// Returns 0 after writing "File %s not found!" or "No data was read!" to
// standard error.
int read_series(const char* file_name);

}  // namespace nongauss
