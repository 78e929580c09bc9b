/*
 * Prints scan rows as a table, first a header and then one line per row, with a tab or a comma
 * between fields. Values that were not computed print as NA, and in csv a file name is quoted
 * where needed.
 */
#include "scan/scan_table.h"

namespace nongauss {

namespace {

void write_csv_field(std::FILE* out, const std::string& text) {
  // A name with no comma, double quote or line end is printed bare. Otherwise it is quoted with
  // its quotes doubled, so a"b,c becomes "a""b,c".
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    std::fputs(text.c_str(), out);
    return;
  }
  std::fputc('"', out);
  for (char c : text) {
    if (c == '"') std::fputc('"', out);
    std::fputc(c, out);
  }
  std::fputc('"', out);
}

}  // namespace

void write_table_header(std::FILE* out, TableFormat format) {
  const char sep = format == TableFormat::csv ? ',' : '\t';
  // There are nine column names joined by eight separators.
  std::fprintf(out, "file%cW%cf%cn%cK%czeros%cmu3%clambda%cstatus\n", sep, sep, sep, sep, sep, sep, sep, sep);
}

void write_table_row(std::FILE* out, const ScanRow& row, TableFormat format) {
  const char sep = format == TableFormat::csv ? ',' : '\t';
  if (format == TableFormat::csv)
    write_csv_field(out, row.file);
  else
    std::fputs(row.file.c_str(), out);
  // W and f are widened to long to match %ld.
  std::fprintf(out, "%c%ld%c%ld%c", sep, static_cast<long>(row.scale), sep, static_cast<long>(row.sampling_freq),
               sep);
  // n is NA only when W*f overflowed; a too_short row still shows its n.
  if (row.status == Status::scale_overflow)
    std::fputs("NA", out);
  else
    std::fprintf(out, "%lld", static_cast<long long>(row.scale_samples));
  // K, zeros, mu3 and lambda are printed only for ok rows, and otherwise as four NA fields, so
  // every line keeps nine columns.
  if (row.status == Status::ok)
    std::fprintf(out, "%c%ld%c%ld%c%lf%c%lf", sep, static_cast<long>(row.count), sep,
                 static_cast<long>(row.zeros), sep, row.mu3, sep, row.lambda);
  else
    std::fprintf(out, "%cNA%cNA%cNA%cNA", sep, sep, sep, sep);
  std::fprintf(out, "%c%s\n", sep, status_name(row.status));
}

}  // namespace nongauss
