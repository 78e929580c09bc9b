#include "recordings/edf_header.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace nongauss {

namespace {

constexpr std::size_t kFixedBytes = 256;
// The byte offsets of the fixed part's fields.
constexpr std::size_t kStartDate = 168, kStartTime = 176, kHeaderBytes = 184, kReserved = 192, kRecords = 236,
                      kDuration = 244, kSignalCount = 252;
// The largest signal count whose header fits the 8 digits of its size.
constexpr std::int64_t kMaxSignals = 99999999 / 256 - 1;
// A data record beyond this (EDFlib takes 10 MB at most) is a damaged
// field, not data.
constexpr std::int64_t kMaxRecordBytes = std::int64_t{1} << 30;

std::string_view field(const unsigned char* bytes, std::size_t offset, std::size_t length) {
  std::string_view text(reinterpret_cast<const char*>(bytes) + offset, length);
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

bool parse_integer(std::string_view text, std::int64_t& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

// A physical minimum or maximum: [+-]digits[.digits][(e|E)[+-]digits],
// with at least one digit before the exponent. The value is built the way
// EDFlib builds it, which is not always the double nearest the text (for
// "1.747" and "3.3e-1" it is one unit in the last place below), so that both
// readers scale the samples alike: the whole part and the fraction's digits
// as integers, each carrying the sign, their sum whole + fraction / 10^k,
// then one multiplication or division by 10 for each unit of the exponent.
// False for any other text and for a value that is not finite.
bool parse_real(std::string_view text, double& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  auto digit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  // At most 8 bytes reach here: every count of digits fits an int64.
  std::int64_t whole = 0, fraction = 0;
  double scale = 1.0;
  int digits = 0;
  for (; digit(i); ++i, ++digits) whole = whole * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.')
    for (++i; digit(i); ++i, ++digits) {
      fraction = fraction * 10 + (text[i] - '0');
      scale *= 10.0;
    }
  if (digits == 0 || digits > 18) return false;
  if (negative) {
    whole = -whole;
    fraction = -fraction;
  }
  double v = static_cast<double>(whole) + static_cast<double>(fraction) / scale;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool down = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) down = text[i++] == '-';
    if (!digit(i)) return false;
    std::int64_t exponent = 0;
    for (; digit(i); ++i) exponent = exponent < 100000 ? exponent * 10 + (text[i] - '0') : exponent;
    // Once 0 or infinite the value stays so: the loop ends there.
    for (std::int64_t k = 0; k < exponent && v != 0.0 && std::isfinite(v); ++k) v = down ? v / 10.0 : v * 10.0;
  }
  if (i != text.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// dd.mm.yy or hh.mm.ss: two digits, a separator, two digits, a separator,
// two digits. Dates in EDF files are written with '.', some writers use
// other punctuation; any non-digit separator passes.
bool two_digit_triple(const unsigned char* p) {
  auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
  return digit(p[0]) && digit(p[1]) && !digit(p[2]) && digit(p[3]) && digit(p[4]) && !digit(p[5]) && digit(p[6]) &&
         digit(p[7]);
}

int version_bytes_per_sample(const unsigned char* bytes) {
  if (std::memcmp(bytes, "0       ", 8) == 0) return 2;
  if (bytes[0] == 0xff && std::memcmp(bytes + 1, "BIOSEMI", 7) == 0) return 3;
  return 0;
}

// A text entry with every byte outside printable ASCII made a blank.
std::string printable_text(const unsigned char* bytes, std::size_t offset, std::size_t length) {
  std::string text(reinterpret_cast<const char*>(bytes) + offset, length);
  for (char& b : text)
    if (static_cast<unsigned char>(b) < 32 || static_cast<unsigned char>(b) > 126) b = ' ';
  return text;
}

// The first byte of a text entry outside printable ASCII, as a fault
// naming the entry (conforming: every such byte made a blank, as the
// fields of an annotation signal must be); nothing when every byte is
// printable.
void check_text(const unsigned char* bytes, std::size_t offset, std::size_t length, const std::string& entry,
                std::vector<EdfFormatFault>& faults) {
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = bytes[offset + i];
    if (c >= 32 && c <= 126) continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(c));
    faults.push_back({true, entry + " holds a byte outside " + (c >= 128 ? "ASCII (" : "printable ASCII (") + hex + ")",
                      offset, length, printable_text(bytes, offset, length)});
    return;
  }
}

// A start date or time read as three numbers of one or two digits, each
// after any blanks, separated by a printable byte that is not a digit,
// blanks after the last: "02.08.51", and also what writers have put there,
// "2.8.51", " 2. 8.51", "02/08/51", "10:11:12", "10 11 12". False for
// anything else.
bool date_numbers(const unsigned char* p, int (&numbers)[3]) {
  auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    while (i < 8 && p[i] == ' ') ++i;
    int digits = 0;
    numbers[k] = 0;
    for (; i < 8 && digit(p[i]) && digits < 2; ++i, ++digits) numbers[k] = numbers[k] * 10 + (p[i] - '0');
    if (digits == 0) return false;
    if (k == 2) break;
    if (i >= 8 || digit(p[i]) || p[i] < ' ' || p[i] > 126) return false;
    ++i;
  }
  while (i < 8 && p[i] == ' ') ++i;
  return i == 8;
}

// A start date or time that date_numbers reads but that is not written as
// the format has it, two digits each and '.' between them: "2.8.51",
// "12/05/21", "23:10:05". Its conforming text is those numbers so written.
void check_date_form(const unsigned char* bytes, std::size_t offset, const char* entry, const char* form,
                     std::vector<EdfFormatFault>& faults) {
  int numbers[3];
  if (!date_numbers(bytes + offset, numbers)) return;
  char conforming[16];
  std::snprintf(conforming, sizeof conforming, "%02d.%02d.%02d", numbers[0], numbers[1], numbers[2]);
  if (std::memcmp(bytes + offset, conforming, 8) == 0) return;
  faults.push_back({false, std::string(entry) + " '" + std::string(field(bytes, offset, 8)) + "' is not written " + form,
                    offset, 8, conforming});
}

// The subfields of an EDF+ identification field: its text up to its
// trailing blanks, cut at every blank (two blanks in a row make an empty
// subfield). A byte outside printable ASCII counts as the blank it is
// mended to: its fault is told once, as a fault of text.
std::vector<std::string> subfields(const unsigned char* bytes, std::size_t offset, std::size_t length) {
  const std::string mended = printable_text(bytes, offset, length);
  std::string_view text(mended);
  const std::size_t last = text.find_last_not_of(' ');
  text = last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
  std::vector<std::string> out;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    out.emplace_back(text.substr(0, blank));
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
  }
  return out;
}

constexpr std::string_view kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// EDF+'s dates in its identification fields: dd-MMM-yyyy, the month in
// English capitals ("02-AUG-1951"), or X for unknown.
bool edfplus_date(std::string_view text) {
  if (text == "X") return true;
  auto digits = [&](std::size_t at, std::size_t n) {
    for (std::size_t i = at; i < at + n; ++i)
      if (text[i] < '0' || text[i] > '9') return false;
    return true;
  };
  if (text.size() != 11 || !digits(0, 2) || text[2] != '-' || text[6] != '-' || !digits(7, 4)) return false;
  const int day = (text[0] - '0') * 10 + (text[1] - '0');
  bool month = false;
  for (std::string_view m : kMonths) month = month || text.substr(3, 3) == m;
  return month && day >= 1 && day <= 31;
}

// Whether a date dd-MMM-yyyy (edfplus_date, not X) is another day than
// the header's start date, whose two digits of the year EDF+ reads as 1985
// to 1999 from 85 and 2000 to 2084 below; false when the header's date
// cannot be read (date_numbers).
bool other_day(std::string_view date, const unsigned char* header_date) {
  int numbers[3];
  if (!date_numbers(header_date, numbers)) return false;
  int month = 0;
  for (int m = 0; m < 12; ++m)
    if (date.substr(3, 3) == kMonths[m]) month = m + 1;
  const int day = (date[0] - '0') * 10 + (date[1] - '0');
  int year = 0;
  for (std::size_t i = 7; i < 11; ++i) year = year * 10 + (date[i] - '0');
  const int header_year = numbers[2] >= 85 ? 1900 + numbers[2] : 2000 + numbers[2];
  return day != numbers[0] || month != numbers[1] || year != header_year;
}

// EDF+'s patient field: code, sex (F, M or X), birthdate and name, each
// without blanks, X for unknown; more subfields may follow.
void check_patient(const unsigned char* bytes, std::vector<EdfFormatFault>& faults) {
  const std::vector<std::string> f = subfields(bytes, 8, 80);
  const std::string quoted = "its patient field '" + std::string(field(bytes, 8, 80)) + "'";
  std::string what;
  if (f.size() < 4 || f[0].empty() || f[1].empty() || f[2].empty() || f[3].empty())
    what = quoted + " is not EDF+'s subfields 'code sex birthdate name' (X for unknown)";
  else if (f[1] != "F" && f[1] != "M" && f[1] != "X")
    what = quoted + " gives sex '" + f[1] + "', not EDF+'s F, M or X";
  else if (!edfplus_date(f[2]))
    what = quoted + " gives birthdate '" + f[2] + "', not EDF+'s dd-MMM-yyyy (02-AUG-1951) or X";
  if (!what.empty()) faults.push_back({false, what, 8, 80, "X X X X"});
}

// EDF+'s recording field: "Startdate", the start date (or X), then the
// investigation's code, the investigator's and the equipment's, each
// without blanks, X for unknown; more subfields may follow.
void check_recording(const unsigned char* bytes, std::vector<EdfFormatFault>& faults) {
  const std::vector<std::string> f = subfields(bytes, 88, 80);
  const std::string quoted = "its recording field '" + std::string(field(bytes, 88, 80)) + "'";
  std::string what;
  if (f.size() < 5 || f[0] != "Startdate" || f[1].empty() || f[2].empty() || f[3].empty() || f[4].empty())
    what = quoted + " is not EDF+'s subfields 'Startdate dd-MMM-yyyy investigation investigator equipment' (X for "
                    "unknown)";
  else if (!edfplus_date(f[1]))
    what = quoted + " gives start date '" + f[1] + "', not EDF+'s dd-MMM-yyyy (02-AUG-1951) or X";
  else if (f[1] != "X" && other_day(f[1], bytes + kStartDate))
    what = quoted + " gives start date '" + f[1] + "', another day than its start date '" +
           std::string(field(bytes, kStartDate, 8)) + "'";
  if (!what.empty()) faults.push_back({false, what, 88, 80, "Startdate X X X X"});
}

std::string signal_error(std::size_t s, const char* what, std::string_view text) {
  return "signal " + std::to_string(s + 1) + ": " + what + " '" + std::string(text) + "'";
}

}  // namespace

bool parse_edf_seconds(const char* text, std::size_t length, std::int64_t& ticks) {
  std::string_view t(text, length);
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  std::int64_t whole = 0, fraction = 0;
  int whole_digits = 0, fraction_digits = 0;
  std::size_t i = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    if (++whole_digits > 11) return false;
    whole = whole * 10 + (t[i] - '0');
  }
  if (i < t.size() && t[i] == '.') {
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
      if (++fraction_digits <= 7) fraction = fraction * 10 + (t[i] - '0');
  }
  if (i != t.size() || whole_digits + fraction_digits == 0 || whole > 100000000000) return false;
  for (int d = fraction_digits; d < 7; ++d) fraction *= 10;
  ticks = whole * edf_ticks_per_second + fraction;
  if (negative) ticks = -ticks;
  return true;
}

bool plausible_edf_start(const unsigned char* bytes, std::size_t size) {
  if (size < kFixedBytes || version_bytes_per_sample(bytes) == 0) return false;
  if (!two_digit_triple(bytes + kStartDate) || !two_digit_triple(bytes + kStartTime)) return false;
  std::int64_t header_bytes = 0, signals = 0;
  return parse_integer(field(bytes, kHeaderBytes, 8), header_bytes) &&
         parse_integer(field(bytes, kSignalCount, 4), signals) && signals >= 1 && header_bytes == 256 * (signals + 1);
}

EdfHeaderReading parse_edf_file_header(const unsigned char* bytes, std::size_t size) {
  EdfHeaderReading out;
  EdfHeader& h = out.header;
  if (size < kFixedBytes) {
    out.error = "the file holds " + std::to_string(size) + " bytes, fewer than the 256 of a header";
    return out;
  }
  h.bytes_per_sample = version_bytes_per_sample(bytes);
  if (h.bytes_per_sample == 0) {
    out.error = "its version field is '" + std::string(field(bytes, 0, 8)) + "', not the '0' of EDF";
    return out;
  }
  const std::string_view reserved = field(bytes, kReserved, 44);
  const std::string_view plus_name = h.bytes_per_sample == 2 ? "EDF+" : "BDF+";
  if (reserved.substr(0, 4) == plus_name) {
    h.plus = true;
    if (reserved.substr(4, 1) == "D") {
      h.discontinuous = true;
    } else if (reserved.substr(4, 1) != "C") {
      out.error = "its reserved field '" + std::string(reserved) + "' is neither " + std::string(plus_name) +
                  "C nor " + std::string(plus_name) + "D";
      return out;
    }
  }
  std::int64_t signals = 0;
  const std::string_view count_text = field(bytes, kSignalCount, 4);
  if (!parse_integer(count_text, signals) || signals < 1 || signals > kMaxSignals) {
    out.error = "its number of signals '" + std::string(count_text) + "' is not a count from 1";
    return out;
  }
  const std::string_view header_text = field(bytes, kHeaderBytes, 8);
  if (!parse_integer(header_text, h.header_bytes) || h.header_bytes != 256 * (signals + 1)) {
    out.error = "its header size '" + std::string(header_text) + "' is not 256 bytes plus 256 per signal (" +
                std::to_string(256 * (signals + 1)) + " for " + std::to_string(signals) + " signals)";
    return out;
  }
  const std::string_view records_text = field(bytes, kRecords, 8);
  if (!parse_integer(records_text, h.records) || h.records < -1) {
    out.error = "its number of data records '" + std::string(records_text) + "' is not a count";
    return out;
  }
  if (h.records == -1) {
    h.records_unknown = true;
    h.records = 0;
  }
  const std::string_view duration_text = field(bytes, kDuration, 8);
  if (!parse_edf_seconds(duration_text.data(), duration_text.size(), h.record_ticks) || h.record_ticks < 0 ||
      (h.record_ticks == 0 && !h.plus)) {
    out.error = "its data record duration '" + std::string(duration_text) + "' is not a positive number of seconds";
    return out;
  }
  if (h.record_ticks == 0) out.zero_duration = duration_text;
  // In the fields' order; a field's form after its bytes, as a fault of
  // its form is mended after its bytes.
  check_text(bytes, 8, 80, "its patient field", h.format_faults);
  if (h.plus) check_patient(bytes, h.format_faults);
  check_text(bytes, 88, 80, "its recording field", h.format_faults);
  if (h.plus) check_recording(bytes, h.format_faults);
  check_text(bytes, kStartDate, 8, "its start date", h.format_faults);
  check_date_form(bytes, kStartDate, "its start date", "dd.mm.yy", h.format_faults);
  check_text(bytes, kStartTime, 8, "its start time", h.format_faults);
  check_date_form(bytes, kStartTime, "its start time", "hh.mm.ss", h.format_faults);
  check_text(bytes, kReserved, 44, "its reserved field", h.format_faults);
  h.signals.resize(static_cast<std::size_t>(signals));
  out.ok = true;
  return out;
}

EdfHeaderReading parse_edf_signals(EdfHeaderReading in, const unsigned char* bytes, std::size_t size,
                                   std::int64_t file_bytes) {
  EdfHeaderReading out = std::move(in);
  out.ok = false;
  EdfHeader& h = out.header;
  const std::size_t ns = h.signals.size();
  if (static_cast<std::int64_t>(size) < h.header_bytes) {
    out.error = "the file ends inside its header of " + std::to_string(h.header_bytes) + " bytes";
    return out;
  }
  // Each field of every signal in turn: its width, then where it starts.
  std::size_t at = kFixedBytes;
  auto next = [&](std::size_t width) {
    const std::size_t start = at;
    at += width * ns;
    return start;
  };
  const std::size_t labels = next(16), transducers = next(80), units = next(8), physical_mins = next(8),
                    physical_maxes = next(8), digital_mins = next(8), digital_maxes = next(8), prefilters = next(80),
                    samples = next(8), reserved = next(32);
  const std::int64_t digital_limit = h.bytes_per_sample == 2 ? 32767 : 8388607;
  const std::string_view annotation_label = h.bytes_per_sample == 2 ? "EDF Annotations" : "BDF Annotations";
  auto fail = [&](std::string error) {
    out.error = std::move(error);
    return out;
  };
  h.record_bytes = 0;
  for (std::size_t s = 0; s < ns; ++s) {
    EdfSignalHeader& sig = h.signals[s];
    sig.label = field(bytes, labels + 16 * s, 16);
    sig.unit = field(bytes, units + 8 * s, 8);
    sig.annotations = h.plus && sig.label == annotation_label;
    const std::string entry = "signal " + std::to_string(s + 1) + "'s ";
    check_text(bytes, labels + 16 * s, 16, entry + "label", h.format_faults);
    check_text(bytes, transducers + 80 * s, 80, entry + "transducer field", h.format_faults);
    check_text(bytes, units + 8 * s, 8, entry + "unit", h.format_faults);
    check_text(bytes, prefilters + 80 * s, 80, entry + "prefilter field", h.format_faults);
    check_text(bytes, reserved + 32 * s, 32, entry + "reserved field", h.format_faults);
    const std::string_view samples_text = field(bytes, samples + 8 * s, 8);
    if (!parse_integer(samples_text, sig.samples_per_record) || sig.samples_per_record < 1) {
      out.error = signal_error(s, "its samples per data record are", samples_text);
      return out;
    }
    sig.offset_in_record = h.record_bytes;
    h.record_bytes += sig.samples_per_record * h.bytes_per_sample;
    if (h.record_bytes > kMaxRecordBytes) {
      out.error = "its data records would hold more than " + std::to_string(kMaxRecordBytes) + " bytes";
      return out;
    }
    // An annotation signal holds text, not samples: its scaling is unused.
    if (sig.annotations) continue;
    const std::string_view pmin = field(bytes, physical_mins + 8 * s, 8), pmax = field(bytes, physical_maxes + 8 * s, 8),
                           dmin = field(bytes, digital_mins + 8 * s, 8), dmax = field(bytes, digital_maxes + 8 * s, 8);
    if (!parse_real(pmin, sig.physical_min)) return fail(signal_error(s, "its physical minimum is", pmin));
    if (!parse_real(pmax, sig.physical_max)) return fail(signal_error(s, "its physical maximum is", pmax));
    if (sig.physical_min == sig.physical_max)
      return fail(signal_error(s, "its physical minimum equals its maximum,", pmax));
    std::int64_t lo = 0, hi = 0;
    if (!parse_integer(dmin, lo) || lo < -digital_limit - 1 || lo > digital_limit)
      return fail(signal_error(s, "its digital minimum is", dmin));
    if (!parse_integer(dmax, hi) || hi < -digital_limit - 1 || hi > digital_limit)
      return fail(signal_error(s, "its digital maximum is", dmax));
    if (hi <= lo) return fail(signal_error(s, "its digital maximum is not above its minimum,", dmax));
    sig.digital_min = static_cast<int>(lo);
    sig.digital_max = static_cast<int>(hi);
  }
  if (h.record_ticks == 0 && !h.annotations_only()) {
    out.error = "its data record duration '" + out.zero_duration +
                "' is not a positive number of seconds (0 is for a file of annotations alone)";
    return out;
  }
  const std::int64_t data_bytes = file_bytes - h.header_bytes;
  if (file_bytes < 0) {
    // A pipe: the records are counted as they are read.
  } else if (h.records_unknown) {
    h.records = data_bytes / h.record_bytes;
    h.partial_record_bytes = data_bytes % h.record_bytes;
  } else if (data_bytes / h.record_bytes >= h.records) {
    h.unread_bytes = data_bytes - h.records * h.record_bytes;
  } else {
    const std::int64_t whole = data_bytes / h.record_bytes;
    out.error = "the file ends inside data record " + std::to_string(whole + 1) + " of " + std::to_string(h.records) +
                " (" + std::to_string(data_bytes - whole * h.record_bytes) + " of its " +
                std::to_string(h.record_bytes) + " bytes): the file is truncated";
    out.truncated = true;
    return out;
  }
  out.ok = true;
  return out;
}

}  // namespace nongauss
