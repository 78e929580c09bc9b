#include "input/table_fields.h"
#include "input/table_reader.h"

namespace nongauss {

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

}  // namespace nongauss
