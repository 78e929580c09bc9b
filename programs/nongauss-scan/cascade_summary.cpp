#include "cascade_summary.h"

#include <cmath>

#include "scale_list.h"
#include "scan_options.h"

namespace nongauss {

bool take_summary_option(const std::string& name, const std::string& value, ScanOptions& options,
                         std::string& error) {
  if (name == "--summary") {
    if (value.empty()) {
      error = "--summary needs a file name";
      return false;
    }
    options.summary_file = value;
    return true;
  }
  const std::size_t colon = value.find(':');
  std::int32_t a = 0, b = 0;
  if (colon == std::string::npos || !parse_integer(value.substr(0, colon), a) ||
      !parse_integer(value.substr(colon + 1), b) || a < 1 || b < a) {
    error = "--fit-scales takes A:B, two integers with 1 <= A <= B, not '" + value + "'";
    return false;
  }
  options.fit_scales = FitScales{a, b};
  return true;
}

bool check_summary_options(const ScanOptions& options, std::string& error) {
  if (options.summary_file.empty() && options.fit_scales_given) {
    error = "--fit-scales needs --summary";
    return false;
  }
  return true;
}

SummaryRow summarise_series(const std::string& label, std::span<const double> values, const ScanSettings& settings,
                            std::span<const Result> rows, FitScales range) {
  return SummaryRow{label, cascade_slope(values, settings, rows, range)};
}

SummaryRow failed_summary(const std::string& label, Status status, const std::string& message) {
  SummaryRow row{label, SlopeFit{}};
  row.fit.status = status;
  row.fit.message = message;
  return row;
}

void write_summary_table(std::FILE* out, const std::vector<SummaryRow>& rows, TableFormat format, bool windows) {
  const char sep = format == TableFormat::csv ? ',' : '\t';
  auto text = [&](const std::string& s) {
    if (format == TableFormat::csv)
      write_csv_field(out, s);
    else
      std::fputs(s.c_str(), out);
  };
  std::fputs("file", out);
  if (windows) std::fprintf(out, "%cstart%cend", sep, sep);
  std::fprintf(out, "%cscales_used%cW_min%cW_max%cbeta%ca%cbeta_lo%cbeta_hi%cstatus%cmessage\n", sep, sep, sep, sep,
               sep, sep, sep, sep, sep);
  for (const SummaryRow& row : rows) {
    const SlopeFit& f = row.fit;
    text(row.label);
    if (windows) {
      if (row.start > 0)
        std::fprintf(out, "%c%lld%c%lld", sep, static_cast<long long>(row.start), sep, static_cast<long long>(row.end));
      else
        std::fprintf(out, "%cNA%cNA", sep, sep);
    }
    std::fprintf(out, "%c%d", sep, f.scales_used);
    if (f.scales_used > 0)
      std::fprintf(out, "%c%d%c%d", sep, f.scale_min, sep, f.scale_max);
    else
      std::fprintf(out, "%cNA%cNA", sep, sep);
    for (const double v : {f.beta, f.a, f.beta_lo, f.beta_hi}) {
      if (std::isnan(v))
        std::fprintf(out, "%cNA", sep);
      else
        std::fprintf(out, "%c%.17g", sep, v);
    }
    std::fprintf(out, "%c%s%c", sep, status_name(f.status), sep);
    // One line per row: a line end inside a message would split it.
    std::string message = f.message;
    for (char& c : message)
      if (c == '\n' || c == '\r' || (c == '\t' && format == TableFormat::tsv)) c = ' ';
    while (!message.empty() && message.back() == ' ') message.pop_back();
    text(message);
    std::fputc('\n', out);
  }
}

}  // namespace nongauss
