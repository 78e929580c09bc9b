// The table reader's state as it walks through the file: its buffer, its
// line count and the column found.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "input/byte_source.h"
#include "input/read_table.h"
#include "input/table_records.h"

namespace nongauss {

class TableReader {
 public:
  TableReader(const std::string& path, const ReadTableOptions& options, TableResult& result)
      : path_(path), options_(options), result_(result), delimiter_(options.delimiter), column_(options.column) {}

  // Reads every record of `source` into the result, or stops at the first
  // failure, which the result then holds.
  void run(ByteSource& source);

 private:
  bool refill(ByteSource& source);
  void reserve_values(long long data_bytes);
  // The fast path (table_plain_line.cpp).
  bool take_plain_line();
  bool handle_record(const char* b, const char* e);
  // The header policy (table_header.cpp).
  bool first_record(const char* b, const char* e);
  bool store_field(std::string_view field, int column);
  FieldScan field_at(const char* b, const char* e, int column, std::string_view* field, int* fields) {
    return nongauss::field_at(b, e, delimiter_, column, field, fields, unquoted_);
  }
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

}  // namespace nongauss
