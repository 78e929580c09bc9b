#include "input/read_table.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

namespace nongauss {

bool is_missing_marker(std::string_view field) {
  auto lower_is = [&](const char* word) {
    if (field.size() != std::strlen(word)) return false;
    for (std::size_t i = 0; i < field.size(); ++i)
      if ((field[i] | 0x20) != word[i]) return false;
    return true;
  };
  return field.empty() || lower_is("na") || lower_is("nan") || lower_is("null");
}

bool parse_field_number(std::string_view field, double* value) {
  if (field.empty()) return false;
  const char* first = field.data();
  const char* last = first + field.size();
  // from_chars knows no '+'; after one, only a digit or a point may follow.
  const char* start = first;
  if (*first == '+') {
    start = first + 1;
    if (start == last || !((*start >= '0' && *start <= '9') || *start == '.')) start = nullptr;
  }
  if (start != nullptr) {
    double v;
    const std::from_chars_result r = std::from_chars(start, last, v);
    if (r.ec == std::errc() && r.ptr == last) {
      *value = v;
      return true;
    }
  }
  // Hexadecimal, values out of range and the rest: strtod, which must take
  // the whole field.
  const std::string copy(field);
  char* stop = nullptr;
  const double v = std::strtod(copy.c_str(), &stop);
  if (stop == copy.c_str() || stop != copy.c_str() + copy.size()) return false;
  *value = v;
  return true;
}

namespace {

// The uncompressed size a gzip file's last four bytes record (little
// endian), or 0 when the file is not a regular file that can be read.
long long gzip_trailer_size(const std::string& path) {
  // Only a regular file is opened a second time: a pipe is read once.
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 18) return 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  unsigned char tail[4];
  const bool read = std::fseek(f, -4, SEEK_END) == 0 && std::fread(tail, 1, 4, f) == 4;
  std::fclose(f);
  if (!read) return 0;
  return static_cast<long long>(tail[0]) | static_cast<long long>(tail[1]) << 8 |
         static_cast<long long>(tail[2]) << 16 | static_cast<long long>(tail[3]) << 24;
}

// A stdio stream, or a gzip stream through zlib.
class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  ~ByteSource() {
    if (gz_ != nullptr) gzclose(gz_);
    if (file_ != nullptr && owns_file_) std::fclose(file_);
  }

  // False with errno set when the file cannot be opened.
  bool open(const std::string& path) {
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) {
      errno = 0;
      gz_ = gzopen(path.c_str(), "rb");
      if (gz_ == nullptr) {
        if (errno == 0) errno = ENOMEM;
        return false;
      }
      gzbuffer(gz_, 1u << 17);
      gz_size_ = gzip_trailer_size(path);
      return true;
    }
    file_ = std::fopen(path.c_str(), "rb");
    owns_file_ = true;
    return file_ != nullptr;
  }

  // A stream the caller opened and will close.
  void attach(std::FILE* stream) { file_ = stream; }

  // Bytes read into `into`, 0 at the end of the data, -1 on a read error
  // (error() then says what went wrong).
  long read(char* into, std::size_t bytes) {
    if (gz_ != nullptr) {
      const unsigned ask = static_cast<unsigned>(std::min<std::size_t>(bytes, 1u << 30));
      const int got = gzread(gz_, into, ask);
      int code = Z_OK;
      const char* text = gzerror(gz_, &code);
      // A truncated stream gives its data and then Z_BUF_ERROR.
      if (got < 0 || (code != Z_OK && code != Z_STREAM_END)) {
        error_ = text != nullptr ? text : "zlib error";
        return -1;
      }
      return got;
    }
    const std::size_t got = std::fread(into, 1, bytes, file_);
    if (got == 0 && std::ferror(file_)) {
      error_ = std::strerror(errno != 0 ? errno : EIO);
      return -1;
    }
    return static_cast<long>(got);
  }

  const std::string& error() const { return error_; }

  // Bytes of the data, when cheaply known, else 0: the size of a regular
  // file, or for gzip the size its trailer records (modulo 2^32; of the last
  // member only, so an estimate).
  long long size() const {
    struct stat st;
    if (file_ != nullptr) {
      if (fstat(fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
      return static_cast<long long>(st.st_size);
    }
    return gz_size_;
  }

 private:
  std::FILE* file_ = nullptr;
  bool owns_file_ = false;
  gzFile gz_ = nullptr;
  long long gz_size_ = 0;
  std::string error_;
};

bool is_blank_line_byte(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The delimiter of a record: tab, ';' or ',' outside quotes, in that order
// of precedence; otherwise runs of blanks.
char detect_delimiter(const char* b, const char* e) {
  bool quoted = false;
  bool tab = false, semicolon = false, comma = false;
  for (const char* c = b; c < e; ++c) {
    if (*c == '"') quoted = !quoted;
    if (quoted) continue;
    tab = tab || *c == '\t';
    semicolon = semicolon || *c == ';';
    comma = comma || *c == ',';
  }
  return tab ? '\t' : semicolon ? ';' : comma ? ',' : ' ';
}

// Blanks inside quotes go too: " 1.5 " is the number 1.5.
std::string_view without_blanks(std::string_view field) {
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
  return field;
}

enum class FieldScan { found, too_few, bad_quote };

class TableReader {
 public:
  TableReader(const std::string& path, const ReadTableOptions& options, TableResult& result)
      : path_(path), options_(options), result_(result), delimiter_(options.delimiter), column_(options.column) {}

  void run(ByteSource& source);

 private:
  enum class Record { ready, skip, need_more, unclosed };
  Record find_record(const char** record_end, std::size_t* next, long* newlines) const;
  bool refill(ByteSource& source);
  void reserve_values(long long file_bytes);
  bool take_plain_line();
  bool handle_record(const char* b, const char* e);
  bool first_record(const char* b, const char* e);
  bool store_field(std::string_view field, int column);
  FieldScan field_at(const char* b, const char* e, int column, std::string_view* field, int* fields);
  bool fail(Status status, const std::string& message) {
    result_.status = status;
    result_.message = message;
    return false;
  }
  std::string where() const { return path_ + ", line " + std::to_string(line_); }
  bool field_failure(FieldScan scan, int column, int fields);

  const std::string& path_;
  const ReadTableOptions& options_;
  TableResult& result_;
  char delimiter_;
  int column_;
  bool started_ = false;
  // buf_[pos_, end_) holds bytes read but not yet taken; line_ is the line
  // number of buf_[pos_].
  std::vector<char> buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  long line_ = 1;
  std::string unquoted_;  // a quoted field with doubled quotes, undoubled
  bool reserved_ = false;
};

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
    reserve_values(source.size());
  }
  return true;
}

// Room for the values, estimated from the file's size and the lines of the
// first read, so that a long series is not copied as it grows. A refusal
// leaves the growth to the vector.
void TableReader::reserve_values(long long file_bytes) {
  if (file_bytes <= 0 || end_ == 0) return;
  const long long lines = std::count(buf_.data(), buf_.data() + end_, '\n');
  if (lines == 0) return;
  const long long estimate = file_bytes / (static_cast<long long>(end_) / lines + 1) * 21 / 20 + 16;
  try {
    result_.values.reserve(static_cast<std::size_t>(std::min<long long>(estimate, std::numeric_limits<std::int32_t>::max())));
  } catch (const std::bad_alloc&) {
  }
}

// The common data line, taken without finding its end first: the fields
// before C hold no quote, field C starts with a digit, '-' or '.' and is a
// finite plain decimal ending at the delimiter or the line end, and the rest
// of the line holds no quote. Such a line gives what the general path
// gives. Anything else returns false with nothing taken.
bool TableReader::take_plain_line() {
  const char* p = buf_.data() + pos_;
  const char* const e = buf_.data() + end_;
  const char d = delimiter_;
  if (*p == '#') return false;
  for (int k = 1; k < column_; ++k) {
    for (;; ++p) {
      if (p == e) return false;
      const char c = *p;
      if (c == d) break;
      if (c == '\n' || c == '"') return false;
    }
    ++p;
  }
  if (p == e) return false;
  const char first = *p;
  if (!((first >= '0' && first <= '9') || first == '-' || first == '.')) return false;
  double v;
  const std::from_chars_result r = std::from_chars(p, e, v);
  if (r.ec != std::errc() || r.ptr == e || !std::isfinite(v)) return false;
  const char* q = r.ptr;
  if (*q == '\r') {
    ++q;
    if (q == e || *q != '\n') return false;
  }
  if (*q != '\n') {
    if (*q != d) return false;
    const void* nl = std::memchr(q, '\n', static_cast<std::size_t>(e - q));
    if (nl == nullptr) return false;
    const char* line_end = static_cast<const char*>(nl);
    if (std::memchr(q, '"', static_cast<std::size_t>(line_end - q)) != nullptr) return false;
    q = line_end;
  }
  if (result_.values.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
  result_.values.push_back(v);
  ++line_;
  pos_ = static_cast<std::size_t>(q + 1 - buf_.data());
  return true;
}

// The record starting at buf_[pos_]: a line, or several when a quoted field
// holds line ends. Comment lines and lines of blanks are skipped whole (a
// quote in a comment opens nothing). The record ends before its line end
// and any CR in front of it.
TableReader::Record TableReader::find_record(const char** record_end, std::size_t* next, long* newlines) const {
  const char* const p = buf_.data() + pos_;
  const char* const e = buf_.data() + end_;
  auto line_end = [&](const char* from) -> const char* {
    const void* nl = std::memchr(from, '\n', static_cast<std::size_t>(e - from));
    return nl != nullptr ? static_cast<const char*>(nl) : nullptr;
  };
  const char* nl = line_end(p);
  if (nl == nullptr) {
    if (!eof_) return Record::need_more;
    nl = e;
  }
  auto finish = [&](const char* end_of_line, long inner_newlines) {
    *next = static_cast<std::size_t>((end_of_line == e ? e : end_of_line + 1) - buf_.data());
    *newlines = inner_newlines + (end_of_line == e ? 0 : 1);
    const char* r = end_of_line;
    if (r > p && r[-1] == '\r') --r;
    *record_end = r;
  };
  const char* c = p;
  while (c < nl && is_blank_line_byte(*c)) ++c;
  if (c == nl || *p == '#') {
    finish(nl, 0);
    return Record::skip;
  }
  if (std::memchr(p, '"', static_cast<std::size_t>(nl - p)) == nullptr) {
    finish(nl, 0);
    return Record::ready;
  }
  // Quotes come in pairs inside a record: a line end after an odd count
  // lies inside a quoted field.
  bool quoted = false;
  long inner = 0;
  c = p;
  for (;;) {
    for (; c < nl; ++c)
      if (*c == '"') quoted = !quoted;
    if (!quoted) break;
    if (nl == e) return eof_ ? Record::unclosed : Record::need_more;
    ++inner;
    c = nl + 1;
    nl = line_end(c);
    if (nl == nullptr) {
      if (!eof_) return Record::need_more;
      nl = e;
    }
  }
  finish(nl, inner);
  return Record::ready;
}

// Field `column` (from 1) of the record [b, e). Blanks around a field are
// dropped: ' ' and tab, or only ' ' when tab is the delimiter. With the
// delimiter ' ', fields are separated by runs of blanks and blanks before
// the first field are not a field. On too_few, *fields is the record's
// number of fields; on bad_quote, the field whose quote is at fault.
FieldScan TableReader::field_at(const char* b, const char* e, int column, std::string_view* field, int* fields) {
  const bool runs = delimiter_ == ' ';
  const bool tab_is_blank = delimiter_ != '\t';
  auto blank = [&](char c) { return c == ' ' || (c == '\t' && tab_is_blank); };
  const char* q = b;
  for (int k = 1;; ++k) {
    while (q < e && blank(*q)) ++q;
    if (runs && q == e) {
      *fields = k - 1;
      return FieldScan::too_few;
    }
    if (q < e && *q == '"') {
      const char* const start = ++q;
      bool doubled = false;
      const char* close;
      for (;;) {
        const void* found = std::memchr(q, '"', static_cast<std::size_t>(e - q));
        if (found == nullptr) {
          *fields = k;
          return FieldScan::bad_quote;
        }
        close = static_cast<const char*>(found);
        if (close + 1 < e && close[1] == '"') {
          doubled = true;
          q = close + 2;
          continue;
        }
        break;
      }
      q = close + 1;
      if (k == column) {
        if (doubled) {
          unquoted_.clear();
          for (const char* c = start; c < close; ++c) {
            unquoted_.push_back(*c);
            if (*c == '"') ++c;
          }
          *field = unquoted_;
        } else {
          *field = std::string_view(start, static_cast<std::size_t>(close - start));
        }
      }
      const char* const after = q;
      while (q < e && blank(*q)) ++q;
      if (q < e) {
        if (runs ? q == after : *q != delimiter_) {
          *fields = k;
          return FieldScan::bad_quote;
        }
        if (!runs) ++q;
      } else if (k != column) {
        *fields = k;
        return FieldScan::too_few;
      }
      if (k == column) return FieldScan::found;
      continue;
    }
    const char* c = q;
    if (runs) {
      while (c < e && !blank(*c)) ++c;
    } else {
      const void* d = std::memchr(q, delimiter_, static_cast<std::size_t>(e - q));
      c = d != nullptr ? static_cast<const char*>(d) : e;
    }
    if (k == column) {
      const char* fe = c;
      while (fe > q && blank(fe[-1])) --fe;
      *field = std::string_view(q, static_cast<std::size_t>(fe - q));
      return FieldScan::found;
    }
    if (c == e) {
      *fields = k;
      return FieldScan::too_few;
    }
    q = runs ? c : c + 1;
  }
}

bool TableReader::field_failure(FieldScan scan, int column, int fields) {
  if (scan == FieldScan::bad_quote)
    return fail(Status::parse_error, where() + ", field " + std::to_string(fields) +
                                         ": text between a closing quote and the delimiter");
  return fail(Status::parse_error, where() + ": " + std::to_string(fields) + (fields == 1 ? " field" : " fields") +
                                       ", no field " + std::to_string(column));
}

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
                                         "\" is neither a number nor a missing value");
  }
  if (result_.values.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return fail(Status::numerical_failure, path_ + ": more than 2147483647 values");
  if (gap) {
    if (result_.missing == 0) result_.first_gap_line = line_;
    ++result_.missing;
    v = std::numeric_limits<double>::quiet_NaN();
  }
  result_.values.push_back(v);
  return true;
}

// The first record that is not a comment or blank: it decides the
// delimiter, when not given, and whether it is the header.
bool TableReader::first_record(const char* b, const char* e) {
  started_ = true;
  if (delimiter_ == '\0') delimiter_ = detect_delimiter(b, e);
  result_.delimiter = delimiter_;
  std::string_view field;
  int fields = 0;
  if (!options_.column_name.empty()) {
    result_.header = true;
    for (int k = 1;; ++k) {
      const FieldScan scan = field_at(b, e, k, &field, &fields);
      if (scan == FieldScan::bad_quote) return field_failure(scan, k, fields);
      if (scan == FieldScan::too_few)
        return fail(Status::parse_error,
                    where() + ": the header has no column named \"" + options_.column_name + "\"");
      if (field == options_.column_name) {
        column_ = k;
        return true;
      }
    }
  }
  const FieldScan scan = field_at(b, e, column_, &field, &fields);
  if (scan != FieldScan::found) return field_failure(scan, column_, fields);
  double v;
  const std::string_view value = without_blanks(field);
  if (parse_field_number(value, &v) || is_missing_marker(value)) return store_field(field, column_);
  result_.header = true;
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
    std::size_t next = 0;
    long newlines = 0;
    switch (find_record(&record_end, &next, &newlines)) {
      case Record::need_more:
        if (!refill(source)) return;
        continue;
      case Record::unclosed:
        fail(Status::parse_error, where() + ": a quote opened on this line is never closed");
        return;
      case Record::ready:
        if (!handle_record(buf_.data() + pos_, record_end)) return;
        break;
      case Record::skip:
        break;
    }
    line_ += newlines;
    pos_ = next;
  }
  if (result_.values.empty()) fail(Status::no_data, path_ + ": no data line");
}

TableResult failed(Status status, std::string message) {
  TableResult result;
  result.status = status;
  result.message = std::move(message);
  return result;
}

}  // namespace

namespace {

TableResult read_table_from(std::FILE* stream, const std::string& path, const ReadTableOptions& options) {
  TableResult result;
  if (options.column_name.empty() && options.column < 1)
    return failed(Status::invalid_option, "column " + std::to_string(options.column) + ": columns count from 1");
  const char d = options.delimiter;
  if (d == '"' || d == '\n' || d == '\r' || d == '#')
    return failed(Status::invalid_option, std::string("the delimiter cannot be '") + d + "'");
  try {
    ByteSource source;
    if (stream != nullptr) {
      source.attach(stream);
    } else if (!source.open(path)) {
      result.status = Status::cannot_open;
      result.message = path + ": cannot open: " + std::strerror(errno);
      return result;
    }
    TableReader reader(path, options, result);
    reader.run(source);
  } catch (const std::bad_alloc&) {
    const std::size_t kept = result.values.size();
    result = TableResult{};
    result.status = Status::numerical_failure;
    result.message = path + ": out of memory after " + std::to_string(kept) + " values";
  }
  if (result.status != Status::ok) {
    result.missing = 0;
    result.first_gap_line = 0;
    result.values.clear();
    result.values.shrink_to_fit();
  }
  return result;
}

ReadTableOptions column_options(int column, const std::string& column_name, char delimiter) {
  ReadTableOptions options;
  options.column = column;
  options.column_name = column_name;
  options.delimiter = delimiter;
  return options;
}

}  // namespace

TableResult read_table_with(const std::string& path, const ReadTableOptions& options) {
  return read_table_from(nullptr, path, options);
}

TableResult read_table_with(std::FILE* stream, const std::string& name, const ReadTableOptions& options) {
  return read_table_from(stream, name, options);
}

TableResult read_table(const std::string& path, int column, char delimiter) {
  return read_table_with(path, column_options(column, "", delimiter));
}

TableResult read_table(const std::string& path, const std::string& column_name, char delimiter) {
  if (column_name.empty()) return failed(Status::invalid_option, "an empty column name");
  return read_table_with(path, column_options(0, column_name, delimiter));
}

TableResult read_table(std::FILE* stream, const std::string& name, int column, char delimiter) {
  return read_table_with(stream, name, column_options(column, "", delimiter));
}

TableResult read_table(std::FILE* stream, const std::string& name, const std::string& column_name, char delimiter) {
  if (column_name.empty()) return failed(Status::invalid_option, "an empty column name");
  return read_table_with(stream, name, column_options(0, column_name, delimiter));
}

}  // namespace nongauss
