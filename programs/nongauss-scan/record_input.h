// PhysioNet records among the scan's files: a FILE ending in .hea is read
// as the intervals between its annotated beats.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "nongauss/nongauss.h"
#include "scan_options.h"

namespace nongauss {

struct RecordInput {
  Status status = Status::ok;
  std::string message;         // why not ok, naming the file
  std::vector<double> values;  // intervals in ms, NaN at the gaps
  std::string summary;         // what the beat rules removed, for standard error
};

bool is_record_file(const std::string& file);

// f of a record's rows: the --resample frequency, or 1 (W counts beats).
std::int32_t record_sampling_freq(const ScanOptions& options);

// A record's gaps are the beat rules' own: split unless --gaps was given.
GapPolicy record_gap_policy(const ScanOptions& options);

void read_record(const std::string& file, const ScanOptions& options, RecordInput& in);

}  // namespace nongauss
