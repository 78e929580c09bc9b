// The records and fields of a delimited table, CSV quoting included
// (RFC 4180), found in a buffer of the file's bytes.
#pragma once
#include <string>
#include <string_view>

namespace nongauss {

enum class RecordScan {
  ready,      // a record to read
  skip,       // a comment line or a line of blanks
  need_more,  // the record may go on past the bytes held
  unclosed,   // at the end of the data, a quote opened and never closed
};

// The record starting at `p`, with the bytes [p, e) held and `at_end`
// telling whether they are the last: a line, or several when a quoted
// field holds line ends. Comment lines ('#' first) and lines of blanks are
// skipped whole (a quote in a comment opens nothing). With ready or skip:
// the record ends at *record_end, before its line end and any CR in front
// of it; the next starts at *next; *newlines line ends were passed.
RecordScan find_record(const char* p, const char* e, bool at_end, const char** record_end, const char** next,
                       long* newlines);

enum class FieldScan { found, too_few, bad_quote };

// Field `column` (from 1) of the record [b, e), delimited by `delimiter`.
// Blanks around a field are dropped: ' ' and tab, or only ' ' when tab is
// the delimiter. With the delimiter ' ', fields are separated by runs of
// blanks and blanks before the first field are not a field. A quoted field
// with doubled quotes is undoubled into `unquoted`, which *field then
// views. On too_few, *fields is the record's number of fields; on
// bad_quote, the field whose quote is at fault.
FieldScan field_at(const char* b, const char* e, char delimiter, int column, std::string_view* field, int* fields,
                   std::string& unquoted);

}  // namespace nongauss
