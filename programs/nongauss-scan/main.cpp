// nongauss-scan: the estimate of nongauss over many files and scales.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <atomic>
#include <cstdio>
#include <new>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "density_panel.h"
#include "density_plot.h"
#include "nongauss/nongauss.h"
#include "failure_lines.h"
#include "plot.h"
#include "progress_bar.h"
#include "record_input.h"
#include "scan_options.h"
#include "scan_table.h"

namespace {

constexpr const char* tool = "nongauss-scan";

// The scan's wording of a file that gave no values.
std::string read_failure_message(const nongauss::ReadResult& r) {
  using nongauss::Status;
  switch (r.status) {
    case Status::cannot_open:
      return "cannot open: " + std::generic_category().message(r.error_number != 0 ? r.error_number : ENOENT);
    case Status::no_data:
      // Text that is not a number before any number: a header, say.
      if (r.stop_line > 0)
        return "no data was read: reading stopped at line " + std::to_string(r.stop_line) +
               ": use --column for a table";
      return "no data was read";
    default:
      return r.message;
  }
}

// Why the plain reader's values are not the file's series, or empty: the
// reading stopped before the end (a word, NA, a comment or a header line),
// or every line holds the same count of numbers (a table). nongauss reads
// such files as it always did; the scan refuses them rather than lose or
// mix columns.
std::string table_layout_message(const nongauss::ReadResult& r) {
  if (r.stop_line > 0)
    return "reading stopped at line " + std::to_string(r.stop_line) + " before the end of the file (" +
           std::to_string(r.series.size()) + " values read): use --column for a table";
  if (r.numbers_per_line > 1 && r.number_lines > 1)
    return "every line holds " + std::to_string(r.numbers_per_line) +
           " numbers, a table read as one series: use --column for a table";
  return {};
}

// One file's values, from the plain reader or, with --column, the table
// reader (whose messages name the file).
struct FileInput {
  nongauss::Status status = nongauss::Status::ok;
  std::string message;  // why not ok, for standard error
  bool from_table = false;
  bool from_record = false;
  nongauss::ReadResult plain;
  nongauss::TableResult table;
  nongauss::RecordInput record;

  std::span<const double> values() const {
    if (from_record) return record.values;
    if (from_table) return table.values;
    return plain.series.values();
  }
};

void read_file(const std::string& file, const nongauss::ScanOptions& options, FileInput& in) {
  using namespace nongauss;
  // "-" is standard input; gzip is read decompressed, by content; a second
  // job decompresses while the first parses.
  InputOptions input;
  input.jobs = options.jobs > 1 ? 2 : 1;
  if (is_record_file(file)) {
    in.from_record = true;
    read_record(file, options, in.record);
    in.status = in.record.status;
    in.message = in.record.message;
    return;
  }
  if (options.column.empty()) {
    in.plain = read_series(file, input);
    in.status = in.plain.status;
    if (in.status != Status::ok) {
      in.message = file + ": " + read_failure_message(in.plain);
    } else if (const std::string layout = table_layout_message(in.plain); !layout.empty()) {
      in.status = Status::parse_error;
      in.message = file + ": " + layout;
    }
    return;
  }
  in.from_table = true;
  // A number on the command line is a column number; any other text a name.
  in.table = options.column_index > 0 ? read_table(file, options.column_index, options.delimiter, input)
                                      : read_table(file, options.column, options.delimiter, input);
  in.status = in.table.status;
  in.message = in.table.message;
}

// The message of a file refused for its gaps: how many, where the first is,
// and the way out.
std::string gaps_failure_message(const std::string& file, const FileInput& in, const nongauss::Result& r) {
  std::string where;
  if (in.from_table)
    where = std::to_string(in.table.missing) + (in.table.missing == 1 ? " missing value, on line " : " missing values, the first on line ") +
            std::to_string(in.table.first_gap_line);
  else
    where = r.message;
  return file + ": " + where + "; --gaps split cuts the series at the gaps";
}

// The scan's wording of a failed row.
std::string row_failure_message(const nongauss::ScanRow& row, const nongauss::Result& r) {
  using nongauss::Status;
  if (r.status == Status::scale_overflow)
    return "W*f = " + std::to_string(row.scale_samples) + " exceeds 2147483647";
  // The tool's fatal messages end in their own line end.
  std::string message = r.message;
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return message;
}

// Whether the table so far reached standard output; says why not on
// standard error. A full disk or a closed pipe must not pass for success.
bool table_written(nongauss::ProgressBar& bar) {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  const int error = errno;
  bar.clear();
  std::fprintf(stderr, "%s: cannot write the table: %s\n", tool, std::generic_category().message(error).c_str());
  return false;
}

// Scans every file in turn and prints its rows as soon as they are known;
// with the density panel asked for, also each read file's densities (whose
// failures are the rows' own). Returns whether every row succeeded; stops,
// with write_failed set, when the table cannot be written.
bool run_scan(const nongauss::ScanOptions& options, std::vector<nongauss::ScanRow>& rows,
              std::vector<nongauss::DensityPanel>& panels, bool& write_failed) {
  using namespace nongauss;
  const std::size_t per_file = options.scales.size();
  // The bar counts rows and, when asked for, surrogates and each row's
  // bootstrap: the library reports each as it finishes.
  const bool null_levels = options.surrogates > 0 || options.bootstrap > 0;
  const long per_file_steps = static_cast<long>(per_file) + options.surrogates +
                              (options.bootstrap > 0 ? static_cast<long>(per_file) : 0);
  ProgressBar bar(stderr, per_file_steps * static_cast<long>(options.files.size()), isatty(fileno(stderr)) == 1,
                  null_levels ? "steps" : "rows");
  std::atomic<long> file_steps{0};
  bool all_ok = true;
  ScanSettings settings;
  settings.scales.assign(options.scales.begin(), options.scales.end());
  settings.options.sampling_freq = options.sampling_freq;
  settings.options.trend_order = options.trend_order;
  settings.options.fit = options.fit_method == 3   ? FitMethod::orthogonal
                         : options.fit_method == 2 ? FitMethod::svd
                                                   : FitMethod::normal_equations;
  settings.options.backward = options.backward;
  settings.options.median = options.median;
  settings.options.gaps = options.gaps;
  settings.jobs = options.jobs;
  settings.surrogates = options.surrogates;
  settings.surrogate_kind = options.iaaft ? SurrogateKind::iaaft : SurrogateKind::phase;
  settings.bootstrap = options.bootstrap;
  settings.level = options.level;
  settings.seed = options.seed;
  settings.step_done = [&bar, &file_steps] {
    ++file_steps;
    bar.advance();
  };
  DensitySettings density;
  density.scales.assign(options.pdf_scales.begin(), options.pdf_scales.end());
  density.options = settings.options;
  const TableLayout layout{options.format, options.surrogates > 0, options.bootstrap > 0};
  write_table_header(stdout, layout);
  for (std::size_t f = 0; f < options.files.size(); ++f) {
    const std::string& file = options.files[f];
    ScanRow* file_rows = rows.data() + f * per_file;
    std::vector<std::string> messages;
    std::vector<RowFailure> failures;
    // A record's f and gap policy are its own (record_input.h).
    const bool record = is_record_file(file);
    settings.options.sampling_freq = record ? record_sampling_freq(options) : options.sampling_freq;
    settings.options.gaps = record ? record_gap_policy(options) : options.gaps;
    density.options = settings.options;
    FileInput input;
    read_file(file, options, input);
    if (!input.record.summary.empty()) {
      bar.clear();
      std::fprintf(stderr, "%s: %s\n", tool, input.record.summary.c_str());
    }
    if (!input.from_table && !input.plain.truncation.empty()) {
      bar.clear();
      std::fprintf(stderr, "%s: %s: %s\n", tool, file.c_str(), input.plain.truncation.c_str());
    }
    if (input.status != Status::ok) {
      for (std::size_t k = 0; k < per_file; ++k) file_rows[k].status = input.status;
      bar.advance(per_file_steps);
      messages.push_back(input.message);
    } else {
      file_steps = 0;
      const std::vector<Result> results = analyse_scales(input.values(), settings);
      if (density_panel_wanted(options)) panels.push_back({file, increment_densities(input.values(), density)});
      // Steps the library skipped (a failed row has no bootstrap).
      if (file_steps < per_file_steps) bar.advance(per_file_steps - file_steps);
      bool gaps_reported = false;
      for (std::size_t k = 0; k < per_file; ++k) {
        ScanRow& row = file_rows[k];
        const Result& r = results[k];
        row.status = r.status;
        row.missing = r.missing;
        if (r.status == Status::ok) {
          row.count = r.increments;
          row.zeros = r.zeros;
          row.segments = r.segments;
          row.mu3 = r.mu3;
          row.lambda = r.lambda;
          row.lambda2 = r.lambda2;
          row.null_median = r.null_median;
          row.null_hi = r.null_hi;
          row.p_value = r.p_value;
          row.lambda_lo = r.lambda_lo;
          row.lambda_hi = r.lambda_hi;
        } else if (r.status == Status::gaps) {
          if (!gaps_reported) messages.push_back(gaps_failure_message(file, input, r));
          gaps_reported = true;
        } else {
          failures.push_back({k, row.scale, r.status, row_failure_message(row, r)});
        }
      }
      for (std::string& line : failure_lines(file, failures)) messages.push_back(std::move(line));
      input = FileInput{};  // the values are no longer needed
    }
    if (!messages.empty()) {
      all_ok = false;
      bar.clear();
      for (const std::string& m : messages) std::fprintf(stderr, "%s: %s\n", tool, m.c_str());
    }
    for (std::size_t k = 0; k < per_file; ++k) write_table_row(stdout, file_rows[k], layout);
    if (!table_written(bar)) {
      write_failed = true;
      return false;
    }
  }
  bar.clear();
  return all_ok;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace nongauss;
  ScanOptions options;
  std::string error;
  switch (parse_scan_options(argc, argv, std::thread::hardware_concurrency(), options, error)) {
    case ScanParse::help:
      std::fputs(scan_usage(tool).c_str(), stdout);
      return 0;
    case ScanParse::version:
      std::printf("%s %s\n", tool, version());
      return 0;
    case ScanParse::error:
      std::fprintf(stderr, "%s: %s\n\n%s", tool, error.c_str(), scan_usage(tool).c_str());
      return 1;
    case ScanParse::run:
      break;
  }
  try {
    std::vector<ScanRow> rows;
    for (const std::string& file : options.files)
      for (std::int32_t w : options.scales) {
        ScanRow row;
        row.file = file;
        row.scale = w;
        row.sampling_freq = is_record_file(file) ? record_sampling_freq(options) : options.sampling_freq;
        row.scale_samples = static_cast<std::int64_t>(w) * row.sampling_freq;
        rows.push_back(row);
      }
    std::vector<DensityPanel> panels;
    bool write_failed = false;
    bool ok = run_scan(options, rows, panels, write_failed);
    if (!options.pdf_table_file.empty()) {
      std::FILE* out = std::fopen(options.pdf_table_file.c_str(), "w");
      if (out != nullptr) write_density_table(out, panels);
      if (out == nullptr || std::ferror(out) != 0 || std::fclose(out) != 0) {
        std::fprintf(stderr, "%s: pdf table: cannot write %s: %s\n", tool, options.pdf_table_file.c_str(),
                     std::generic_category().message(errno).c_str());
        ok = false;
      }
    }
    if (!options.pdf_file.empty() && !plot_densities(options.pdf_file, panels, error)) {
      std::fprintf(stderr, "%s: pdf: %s\n", tool, error.c_str());
      ok = false;
    }
    const PlotSettings look{options.plot_width, options.plot_height, options.plot_dpi, options.level, options.iaaft};
    if (!write_failed && !options.plot_file.empty() && !plot_scan(options.plot_file, rows, look, error)) {
      std::fprintf(stderr, "%s: plot: %s\n", tool, error.c_str());
      ok = false;
    }
    return ok ? 0 : 1;
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: out of memory\n", tool);
    return 1;
  }
}
