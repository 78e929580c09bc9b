// The public table reader: its checks of the options, its opening of the
// input, and its failures as values.
#include "input/read_table.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "input/open_input.h"
#include "input/table_reader.h"

namespace nongauss {

namespace {

// The bytes a field's number may hold (decimal, hexadecimal, inf, infinity
// and nan in any case); a delimiter among them would cut numbers apart.
constexpr const char* number_bytes = "0123456789.+-abcdefinptxyABCDEFINPTXY";

TableResult failed(Status status, std::string message) {
  TableResult result;
  result.status = status;
  result.message = std::move(message);
  return result;
}

// From `stream` when it is not null, else from the file `path`.
TableResult read_table_from(std::FILE* stream, const std::string& path, const ReadTableOptions& options) {
  TableResult result;
  if (options.column_name.empty() && options.column < 1)
    return failed(Status::invalid_option, "column " + std::to_string(options.column) + ": columns count from 1");
  const char d = options.delimiter;
  if (d == '"' || d == '\n' || d == '\r' || d == '#')
    return failed(Status::invalid_option, std::string("the delimiter cannot be '") + d + "'");
  if (d != '\0' && std::strchr(number_bytes, d) != nullptr)
    return failed(Status::invalid_option,
                  std::string("the delimiter cannot be '") + d + "', which can occur inside a number");
  try {
    OpenedInput input = stream != nullptr ? open_input(stream, options.input) : open_input(path, options.input);
    if (input.status != Status::ok) {
      result.status = Status::cannot_open;
      result.message = path + ": cannot open: " + open_failure_text(input);
      return result;
    }
    TableReader reader(path, options, result);
    reader.run(*input.bytes);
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

ReadTableOptions column_options(int column, const std::string& column_name, char delimiter,
                                const InputOptions& input = {}) {
  ReadTableOptions options;
  options.column = column;
  options.column_name = column_name;
  options.delimiter = delimiter;
  options.input = input_request(input);
  return options;
}

}  // namespace

TableResult read_table_with(const std::string& path, const ReadTableOptions& options) {
  return read_table_from(nullptr, path, options);
}

TableResult read_table_with(std::FILE* stream, const std::string& name, const ReadTableOptions& options) {
  return read_table_from(stream, name, options);
}

TableResult read_table(const std::string& path, int column, char delimiter, const InputOptions& input) {
  return read_table_with(path, column_options(column, "", delimiter, input));
}

TableResult read_table(const std::string& path, const std::string& column_name, char delimiter,
                       const InputOptions& input) {
  if (column_name.empty()) return failed(Status::invalid_option, "an empty column name");
  return read_table_with(path, column_options(0, column_name, delimiter, input));
}

TableResult read_table(std::FILE* stream, const std::string& name, int column, char delimiter) {
  return read_table_with(stream, name, column_options(column, "", delimiter));
}

TableResult read_table(std::FILE* stream, const std::string& name, const std::string& column_name, char delimiter) {
  if (column_name.empty()) return failed(Status::invalid_option, "an empty column name");
  return read_table_with(stream, name, column_options(0, column_name, delimiter));
}

}  // namespace nongauss
