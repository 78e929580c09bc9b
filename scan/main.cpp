// nongauss-scan: the estimate of nongauss over many files and scales.
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/analysis.h"
#include "input/read_series.h"
#include "scan/plot.h"
#include "scan/progress_bar.h"
#include "scan/scan_options.h"
#include "scan/scan_series.h"
#include "scan/scan_table.h"
#include "scan/series_file.h"

namespace {

// Prefix of every line this tool writes to standard error, and the program name used when argv[0]
// is missing.
constexpr const char* tool = "nongauss-scan";

// Scans every file in turn and prints its rows as soon as they are known.
// Returns whether every row succeeded.
bool run_scan(const nongauss::ScanOptions& options, std::vector<nongauss::ScanRow>& rows) {
  using namespace nongauss;
  // Rows are laid out file by file, with per_file rows per file, so file f owns rows [f*per_file,
  // (f+1)*per_file). For example, with 3 scales, file 2 owns rows 6 to 8.
  const std::size_t per_file = options.scales.size();
  // The bar's total is the whole row count, and it is drawn only when standard error is a
  // terminal.
  ProgressBar bar(stderr, static_cast<long>(rows.size()), isatty(fileno(stderr)) == 1);
  bool all_ok = true;
  write_table_header(stdout, options.format);
  for (std::size_t f = 0; f < options.files.size(); ++f) {
    const std::string& file = options.files[f];
    // A copy of this file's slice is filled by the loader or scan_series and then copied back into
    // rows in the loop below.
    std::vector<ScanRow> file_rows(rows.begin() + f * per_file, rows.begin() + (f + 1) * per_file);
    bar.clear();  // the reader may pass a warning on to standard error
    LoadedSeries s = load_series(file);
    std::vector<std::string> messages;
    if (s.status != RowStatus::ok) {
      // A file that could not be loaded fails all of its rows with the loader's status. The bar
      // still advances by per_file so that its count reaches rows.size().
      for (ScanRow& row : file_rows) row.status = s.status;
      bar.advance(static_cast<long>(per_file));
      messages.push_back(file + ": " + s.message);
    } else {
      // scan_series expects a mean-removed series, so the mean must go before the scan.
      remove_mean(s.x, s.N);
      messages = scan_series(s.x, s.N, options, file_rows, bar);
      // The array is released only here, because load_series leaves x null whenever the status is
      // not ok.
      release_series(s);
    }
    // The bar is cleared before the messages so its line does not run into them. Any message at
    // all makes the exit status 1.
    if (!messages.empty()) {
      all_ok = false;
      bar.clear();
      for (const std::string& m : messages) std::fprintf(stderr, "%s: %s\n", tool, m.c_str());
    }
    for (std::size_t k = 0; k < per_file; ++k) {
      rows[f * per_file + k] = file_rows[k];
      write_table_row(stdout, file_rows[k], options.format);
    }
    // Flushing after each file lets a reader of standard output see each file's rows before the
    // next file is scanned.
    std::fflush(stdout);
  }
  bar.clear();
  return all_ok;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace nongauss;
  program_name = argc > 0 ? argv[0] : tool;
  ScanOptions options;
  std::string error;
  // The machine's hardware thread count is passed to the option parser.
  switch (parse_scan_options(argc, argv, std::thread::hardware_concurrency(), options, error)) {
    case ScanParse::help:
      std::fputs(scan_usage(tool).c_str(), stdout);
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
        row.sampling_freq = options.sampling_freq;
        // n is computed in 64 bits so that a W*f beyond 32 bits is still held exactly. scan_series
        // then marks that row scale_overflow instead of scanning it.
        row.scale_samples = static_cast<std::int64_t>(w) * options.sampling_freq;
        rows.push_back(row);
      }
    bool ok = run_scan(options, rows);
    // The plot is drawn only when a plot file was named. A plot failure turns the exit status to 1
    // even though the table is already printed.
    if (!options.plot_file.empty() && !plot_scan(options.plot_file, rows, error)) {
      std::fprintf(stderr, "%s: plot: %s\n", tool, error.c_str());
      ok = false;
    }
    return ok ? 0 : 1;
  } catch (const std::bad_alloc&) {
    // Rows already written are flushed before the message so the output stops at a whole row
    // boundary.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: out of memory\n", tool);
    return 1;
  }
}
