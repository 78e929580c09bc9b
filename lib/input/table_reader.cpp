#include "input/table_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "input/table_fields.h"

namespace nongauss {

bool TableReader::refill(ByteSource& source) {
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  // A record longer than a chunk is looked for again from its start after
  // each read; reading at least as many bytes as are held keeps that linear.
  const std::size_t want = std::max(end_, options_.chunk_bytes);
  if (buf_.size() < end_ + want) buf_.resize(end_ + want);
  const long got = source.read(buf_.data() + end_, want);
  if (got < 0) {
    const std::string what = source.error().empty() ? "" : ": " + source.error();
    return fail(Status::read_error, path_ + ": read error after line " + std::to_string(line_ - 1) + what);
  }
  if (got == 0) eof_ = true;
  end_ += static_cast<std::size_t>(got);
  if (!reserved_) {
    reserved_ = true;
    reserve_values(source.size_hint());
  }
  return true;
}

// Room for the values, estimated from the data's size and the lines of the
// first read, so that a long series is not copied as it grows. A refusal
// leaves the growth to the vector.
void TableReader::reserve_values(long long data_bytes) {
  if (data_bytes <= 0 || end_ == 0) return;
  const long long lines = std::count(buf_.data(), buf_.data() + end_, '\n');
  if (lines == 0) return;
  const long long estimate = data_bytes / (static_cast<long long>(end_) / lines + 1) * 21 / 20 + 16;
  try {
    result_.values.reserve(static_cast<std::size_t>(std::min<long long>(estimate, std::numeric_limits<std::int32_t>::max())));
  } catch (const std::bad_alloc&) {
  }
}

bool TableReader::field_failure(FieldScan scan, int column, int fields) {
  if (scan == FieldScan::bad_quote)
    return fail(Status::parse_error, where() + ", field " + std::to_string(fields) +
                                         ": text between a closing quote and the delimiter");
  return fail(Status::parse_error, where() + ": " + std::to_string(fields) + (fields == 1 ? " field" : " fields") +
                                       ", no field " + std::to_string(column));
}

namespace {

// Whether a field is a decimal written with a comma for its point
// ("812,5", "-0,25"), as the spreadsheets of locales whose decimal mark is
// the comma write them (and then separate fields with ';'): not read, but
// named in the message.
bool decimal_comma(std::string_view field) {
  auto digits = [&](std::size_t& i) {
    const std::size_t start = i;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
    return i > start;
  };
  std::size_t i = !field.empty() && (field[0] == '-' || field[0] == '+') ? 1 : 0;
  if (!digits(i) || i >= field.size() || field[i] != ',') return false;
  ++i;
  return digits(i) && i == field.size();
}

constexpr const char* decimal_comma_hint =
    " (a decimal comma: the reader takes a point only, as in 812.5; with ';' between the fields, the commas can be "
    "made points, sed 's/,/./g')";

}  // namespace

// Stores field `column` of a data line: a number, or NaN at a gap.
bool TableReader::store_field(std::string_view field, int column) {
  field = without_blanks(field);
  double v;
  bool gap = false;
  if (parse_field_number(field, &v)) {
    gap = !std::isfinite(v);
  } else if (is_missing_marker(field)) {
    gap = true;
  } else {
    constexpr std::size_t shown = 40;
    const std::string text = field.size() <= shown ? std::string(field) : std::string(field.substr(0, shown)) + "...";
    return fail(Status::parse_error, where() + ", field " + std::to_string(column) + ": \"" + text +
                                         "\" is neither a number nor a missing value" +
                                         (decimal_comma(field) ? decimal_comma_hint : ""));
  }
  if (result_.values.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return fail(Status::numerical_failure, path_ + ": more than 2147483647 values");
  if (gap) {
    if (result_.missing == 0) result_.first_gap_line = line_;
    ++result_.missing;
    v = std::numeric_limits<double>::quiet_NaN();
  }
  result_.values.push_back(v);
  if (options_.value_lines != nullptr) options_.value_lines->push_back(line_);
  return true;
}

bool TableReader::handle_record(const char* b, const char* e) {
  if (!started_) return first_record(b, e);
  std::string_view field;
  int fields = 0;
  const FieldScan scan = field_at(b, e, column_, &field, &fields);
  if (scan != FieldScan::found) return field_failure(scan, column_, fields);
  return store_field(field, column_);
}

void TableReader::run(ByteSource& source) {
  for (;;) {
    if (pos_ == end_) {
      if (eof_) break;
      if (!refill(source)) return;
      continue;
    }
    if (started_ && delimiter_ != ' ' && options_.plain_lines && take_plain_line()) continue;
    const char* record_end = nullptr;
    const char* next = nullptr;
    long newlines = 0;
    switch (find_record(buf_.data() + pos_, buf_.data() + end_, eof_, &record_end, &next, &newlines)) {
      case RecordScan::need_more:
        if (!refill(source)) return;
        continue;
      case RecordScan::unclosed:
        fail(Status::parse_error, where() + ": a quote opened on this line is never closed");
        return;
      case RecordScan::ready:
        if (!handle_record(buf_.data() + pos_, record_end)) return;
        break;
      case RecordScan::skip:
        break;
    }
    line_ += newlines;
    pos_ = static_cast<std::size_t>(next - buf_.data());
  }
  if (result_.values.empty()) fail(Status::no_data, path_ + ": no data line");
}

}  // namespace nongauss
