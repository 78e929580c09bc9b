// Feeds arbitrary bytes, as a table, to the table reader: the first byte
// chooses the column (1 to 4) and the delimiter (detected, tab, ',', ';'
// or blanks); the rest is the file. Aborts when the short path for plain
// data lines and the general path disagree in anything they return, when
// the result breaks its own promises (NaN exactly at the counted gaps, no
// values unless ok, a message exactly when not ok), or when reading in
// small chunks gives anything else than reading in one.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "input/read_table.h"

namespace {

bool same(const nongauss::TableResult& a, const nongauss::TableResult& b) {
  if (a.status != b.status || a.message != b.message || a.missing != b.missing ||
      a.first_gap_line != b.first_gap_line || a.values.size() != b.values.size())
    return false;
  for (std::size_t i = 0; i < a.values.size(); ++i)
    if (std::bit_cast<std::uint64_t>(a.values[i]) != std::bit_cast<std::uint64_t>(b.values[i])) return false;
  return true;
}

nongauss::TableResult read(const std::uint8_t* data, std::size_t size, const nongauss::ReadTableOptions& options) {
  // fmemopen of zero bytes fails; an empty file is a stream at its end.
  std::FILE* f = size > 0 ? fmemopen(const_cast<std::uint8_t*>(data), size, "r") : std::tmpfile();
  if (f == nullptr) std::abort();
  nongauss::TableResult r = nongauss::read_table_with(f, "fuzz", options);
  std::fclose(f);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char delimiters[] = {'\0', '\t', ',', ';', ' '};
  nongauss::ReadTableOptions options;
  options.column = 1 + data[0] % 4;
  options.delimiter = delimiters[(data[0] / 4) % 5];
  ++data;
  --size;

  const nongauss::TableResult fast = read(data, size, options);
  options.plain_lines = false;
  const nongauss::TableResult general = read(data, size, options);
  options.chunk_bytes = 3;
  const nongauss::TableResult chunked = read(data, size, options);
  if (!same(fast, general) || !same(general, chunked)) std::abort();

  const bool ok = fast.status == nongauss::Status::ok;
  if (ok != fast.message.empty() || ok == fast.values.empty()) std::abort();
  long nans = 0;
  for (double v : fast.values) nans += std::isnan(v) ? 1 : 0;
  if (nans != fast.missing || (fast.missing > 0) != (fast.first_gap_line > 0)) std::abort();
  return 0;
}
