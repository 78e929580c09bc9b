// nongauss-scan's reading of an EDF file: one signal, chosen with
// --channel, and its sampling frequency as the file's f.
#pragma once
#include <cstdint>
#include <string>

#include "nongauss/nongauss.h"
#include "scan_options.h"

namespace nongauss {

struct EdfInput {
  Status status = Status::ok;
  std::string message;  // why not ok, naming the file, for standard error
  EdfResult signal;
  // f of the file's rows: the signal's samples per second, which must be
  // a whole number, since n = W * f counts samples. It replaces -f.
  std::int32_t sampling_freq = 0;
};

// Reads signal --channel (a label, or a number from 1) of `file`; without
// --channel, the file's only signal, or a message listing its signals.
EdfInput read_edf_input(const std::string& file, const ScanOptions& options);

}  // namespace nongauss
