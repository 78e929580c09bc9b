#include "input/table_fields.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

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

std::string_view without_blanks(std::string_view field) {
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
  return field;
}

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

}  // namespace nongauss
