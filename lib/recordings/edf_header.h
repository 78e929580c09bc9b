// The header of an EDF, EDF+ or BDF file, read from its bytes.
//
// The header is ASCII: 256 bytes for the file, then 256 bytes per signal
// laid out field by field (all labels, then all transducers, ...). Numbers
// are decimal text padded with blanks. The data records follow: in each,
// every signal's samples in signal order, 16-bit (EDF) or 24-bit (BDF)
// little-endian two's complement. EDF+ marks itself "EDF+C" (continuous) or
// "EDF+D" (discontinuous) in the reserved field and keeps its time-keeping
// in "EDF Annotations" signals.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nongauss {

// Time in units of 100 ns, the finest the onsets and durations are read to.
inline constexpr std::int64_t edf_ticks_per_second = 10000000;

struct EdfSignalHeader {
  std::string label;  // blanks around it removed
  std::string unit;   // the physical dimension, blanks around it removed
  double physical_min = 0.0, physical_max = 0.0;
  int digital_min = 0, digital_max = 0;
  std::int64_t samples_per_record = 0;
  std::int64_t offset_in_record = 0;  // bytes from the record's start to this signal's first sample
  bool annotations = false;           // an "EDF Annotations" (BDF: "BDF Annotations") signal of EDF+
};

// A header field that breaks the format while its numbers are sound.
struct EdfFormatFault {
  // A byte outside printable ASCII (such faults are told together, the
  // first named and the others counted) rather than a field's form.
  bool text = false;
  std::string what;                   // "signal 9's unit holds a byte outside ASCII (0xB0)"
  std::size_t offset = 0, width = 0;  // the field's bytes in the header
  std::string conforming;             // the field's text in a header without the fault
};

struct EdfHeader {
  int bytes_per_sample = 2;  // 3 for BDF
  bool plus = false;         // EDF+ or BDF+
  bool discontinuous = false;
  std::int64_t header_bytes = 0;
  // As the header gives it. The header may say -1 (unknown: a recording
  // not closed); then records_unknown is set, records is the count of whole
  // records the file's size holds (0 when its size is unknown) and
  // partial_record_bytes the bytes after them, part of a record.
  std::int64_t records = 0;
  bool records_unknown = false;
  std::int64_t partial_record_bytes = 0;
  std::int64_t record_bytes = 0;
  // A data record's duration: positive, or 0 in an EDF+ file of annotation
  // signals alone, the one file the format lets have it.
  std::int64_t record_ticks = 0;
  std::vector<EdfSignalHeader> signals;
  // Bytes after the records the header counts (0 when its count is
  // unknown, or the file's size is): a file longer than its header says.
  std::int64_t unread_bytes = 0;
  // What the header holds that breaks the format, though the numbers do
  // not depend on it: text outside printable ASCII, a date or time not
  // written with '.', an EDF+ patient or recording field not in EDF+'s
  // subfields. The file's fields first, in their order, then each
  // signal's in turn.
  std::vector<EdfFormatFault> format_faults;

  // Whether every signal is an annotation signal (EDF+ only).
  bool annotations_only() const {
    for (const EdfSignalHeader& s : signals)
      if (!s.annotations) return false;
    return !signals.empty();
  }

  // Samples per second of a signal: samples per record / record duration.
  double sampling_freq(const EdfSignalHeader& s) const {
    return static_cast<double>(s.samples_per_record) * static_cast<double>(edf_ticks_per_second) /
           static_cast<double>(record_ticks);
  }
};

// Whether the first 256 bytes look like the start of an EDF or BDF header:
// the version "0" padded with blanks (BDF: byte 255 and "BIOSEMI"), a start
// date dd.mm.yy and time hh.mm.ss, and a header size of 256 bytes per
// signal plus 256. A text of numbers never passes: it holds no dates there
// and no header size that matches its signal count.
bool plausible_edf_start(const unsigned char* bytes, std::size_t size);

struct EdfHeaderReading {
  bool ok = false;
  std::string error;       // what is wrong, without the file's name; empty when ok
  bool truncated = false;  // the header is sound but the file ends inside a data record
  EdfHeader header;
  // The duration's text when it is 0 in an EDF+ header, whose signals
  // (read next) must then all be annotation signals.
  std::string zero_duration;
};

// Reads the first 256 bytes: every field but the signals. On success,
// header.header_bytes says how many bytes the whole header holds.
EdfHeaderReading parse_edf_file_header(const unsigned char* bytes, std::size_t size);

// Reads the signal fields from the whole header (`size` bytes, at least
// header_bytes of the first reading), and checks the data against
// `file_bytes`, the file's size (-1: unknown, a pipe): a file that ends
// inside one of the records its header counts is refused, naming the
// record.
EdfHeaderReading parse_edf_signals(EdfHeaderReading file_header, const unsigned char* bytes, std::size_t size,
                                   std::int64_t file_bytes);

// A decimal number of seconds ("+12.5", "0.25", "-3") in 100 ns units,
// digits beyond the seventh decimal dropped; false for any other text or a
// value beyond 10^11 s.
bool parse_edf_seconds(const char* text, std::size_t length, std::int64_t& ticks);

}  // namespace nongauss
