// The table reader behind nongauss::read_table, with its seams exposed for
// tests and benchmarks.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "nongauss/nongauss.h"

namespace nongauss {

struct ReadTableOptions {
  int column = 0;           // C counted from 1; used when column_name is empty
  std::string column_name;  // C named in the header line
  char delimiter = '\0';    // '\0': detected; ' ': runs of blanks
  // Bytes per read of the file (more while one record is longer than that);
  // tests use tiny chunks so that records and fields straddle the reads.
  std::size_t chunk_bytes = std::size_t{1} << 18;
  // Whether the common data line (a plain decimal in field C, no quotes)
  // is taken by the short path; tests hold it to the general path.
  bool plain_lines = true;
};

TableResult read_table_with(const std::string& path, const ReadTableOptions& options);
// From a stream the caller opened and closes (plain text, never gzip);
// `name` stands for it in messages.
TableResult read_table_with(std::FILE* stream, const std::string& name, const ReadTableOptions& options);

// Whether a field (blanks already dropped) marks a missing value: empty,
// NA, NaN or null, in any case.
bool is_missing_marker(std::string_view field);

// Converts a whole field (blanks already dropped) as the series reader
// converts a number: from_chars for plain decimals, strtod for the other
// forms (hexadecimal, infinities, not-a-numbers, values out of range).
// False when any byte of the field is not part of the number.
bool parse_field_number(std::string_view field, double* value);

}  // namespace nongauss
