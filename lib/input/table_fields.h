// The fields of a table as text: which is a number, which marks a gap,
// and which byte delimits them.
#pragma once
#include <string_view>

namespace nongauss {

// Whether a field (blanks already dropped) marks a missing value: empty,
// NA, NaN or null, in any case.
bool is_missing_marker(std::string_view field);

// Converts a whole field (blanks already dropped) as the series reader
// converts a number: from_chars for plain decimals, strtod for the other
// forms (hexadecimal, infinities, not-a-numbers, values out of range).
// False when any byte of the field is not part of the number.
bool parse_field_number(std::string_view field, double* value);

// The field without the blanks (' ' and tab) around it; blanks inside
// quotes go too: " 1.5 " is the number 1.5.
std::string_view without_blanks(std::string_view field);

// The delimiter of a record [b, e): tab, ';' or ',' outside quotes, in that
// order of precedence; otherwise ' ', runs of blanks.
char detect_delimiter(const char* b, const char* e);

}  // namespace nongauss
