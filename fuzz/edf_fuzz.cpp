// Feeds arbitrary bytes, as an EDF file, to the header parser and the
// reader of data records, for each ordinary signal. Aborts when a result
// breaks its promises: a header accepted whose records do not fit the
// bytes, a record duration of 0 outside a file of annotations alone, an
// unknown count (-1) that is not the whole records the bytes hold, bytes
// after the counted records that are not the rest, a fault of the header
// that names no entry or mends bytes outside it, a message exactly when not ok,
// values unless ok, a NaN anywhere but between two segments, segments that
// do not tile the values.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "recordings/edf_header.h"
#include "recordings/edf_records.h"

namespace {

void check_signal(const std::uint8_t* data, std::size_t size, const nongauss::EdfHeader& h, std::size_t signal) {
  std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
  if (f == nullptr) std::abort();
  if (std::fseek(f, static_cast<long>(h.header_bytes), SEEK_SET) != 0) std::abort();
  const nongauss::EdfRecordsReading r = nongauss::read_edf_records(f, h, signal);
  std::fclose(f);
  const bool ok = r.status == nongauss::Status::ok;
  // The header parser checked that the file holds every record.
  if (r.status == nongauss::Status::read_error) std::abort();
  if (ok == !r.error.empty()) std::abort();
  if (!ok) {
    return;
  }
  if (r.records != h.records || r.partial_record_bytes != (h.records_unknown ? h.partial_record_bytes : 0)) std::abort();
  const auto per_record = static_cast<std::size_t>(h.signals[signal].samples_per_record);
  const std::size_t gaps = r.segments.size() - 1;
  if (r.segments.empty() || r.values.size() != static_cast<std::size_t>(h.records) * per_record + gaps) std::abort();
  std::size_t at = 0;
  for (std::size_t g = 0; g < r.segments.size(); ++g) {
    const nongauss::EdfSegment& s = r.segments[g];
    if (s.first != at || (g > 0 && !(s.onset > r.segments[g - 1].onset))) std::abort();
    for (std::size_t k = s.first; k < s.first + s.count; ++k)
      if (std::isnan(r.values[k])) std::abort();
    at = s.first + s.count;
    if (g + 1 < r.segments.size()) {
      if (!std::isnan(r.values[at])) std::abort();
      ++at;
    }
  }
  if (at != r.values.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  nongauss::EdfHeaderReading reading = nongauss::parse_edf_file_header(data, size);
  if (reading.ok == !reading.error.empty()) std::abort();
  if (!reading.ok) return 0;
  reading = nongauss::parse_edf_signals(std::move(reading), data, size, static_cast<std::int64_t>(size));
  if (reading.ok == !reading.error.empty() || (reading.truncated && reading.ok)) std::abort();
  if (!reading.ok) return 0;
  const nongauss::EdfHeader& h = reading.header;
  if (h.header_bytes + h.records * h.record_bytes > static_cast<std::int64_t>(size)) std::abort();
  if (h.records_unknown && (h.partial_record_bytes < 0 || h.partial_record_bytes >= h.record_bytes ||
                            h.header_bytes + h.records * h.record_bytes + h.partial_record_bytes !=
                                static_cast<std::int64_t>(size)))
    std::abort();
  if (h.record_ticks < 0 || (h.record_ticks == 0 && !h.annotations_only())) std::abort();
  // One fault of text at most for each text entry, five of the file's and
  // five of each signal's, and one of form for each of its date, time,
  // patient and recording fields; each mends bytes of the header.
  if (h.format_faults.size() > 9 + 5 * h.signals.size()) std::abort();
  for (const nongauss::EdfFormatFault& fault : h.format_faults)
    if ((fault.text && fault.what.find(" holds a byte outside ") == std::string::npos) || fault.what.empty() ||
        fault.offset + fault.width > static_cast<std::size_t>(h.header_bytes) || fault.conforming.size() > fault.width)
      std::abort();
  // Bytes after the counted records are the rest of the file, none when the count is unknown.
  const std::int64_t counted = h.header_bytes + h.records * h.record_bytes;
  if (h.records_unknown ? h.unread_bytes != 0 : counted + h.unread_bytes != static_cast<std::int64_t>(size))
    std::abort();
  // A record far beyond what a fuzz input holds would only spend time.
  if (h.record_bytes > (std::int64_t{1} << 20) || h.records * h.record_bytes > (std::int64_t{1} << 20)) return 0;
  for (std::size_t s = 0; s < h.signals.size(); ++s)
    if (!h.signals[s].annotations) check_signal(data, size, h, s);
  return 0;
}
