#include "run_analysis.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "command_line.h"
#include "fatal_report.h"
#include "nongauss/nongauss.h"

namespace nongauss {

int run_analysis(const RunSettings& settings) {
  // The name is kept whole, whatever its length, and printed unchanged.
  const std::string& name = settings.data_file;
  // "-" stays a file of that name: the command line reaches it only after a
  // stray argument, and a lone "-" is its usage.
  InputOptions input;
  input.dash_is_standard_input = false;
  ReadResult read = read_series(name, input);
  // A directory opens and reads nothing: the tool has always said so.
  if (read.status == Status::cannot_open && read.error_number == EISDIR) {
    std::fprintf(stderr, "Input file: %s.\nNo data was read!\n", name.c_str());
    return 1;
  }
  if (read.status == Status::cannot_open) {
    std::fprintf(stderr, "%s\n", read.message.c_str());
    return 1;
  }
  std::fprintf(stderr, "Input file: %s.\n", name.c_str());
  if (!read.truncation.empty()) std::fprintf(stderr, "%s: %s\n", program_name, read.truncation.c_str());
  if (read.status == Status::numerical_failure) {
    write_fatal_report(stderr, read.message.c_str());
    return 1;
  }
  if (read.status != Status::ok) {
    // Nothing that was read is reported on.
    std::fprintf(stderr, "%s\n", read.message.c_str());
    return 1;
  }

  const std::span<double> x = read.series.values();
  // What follows the text that stopped the reader is not read; the values
  // before it are analysed all the same, as they always were.
  if (read.stop_line > 0)
    std::fprintf(stderr, "warning: reading stopped at line %ld before the end of the file (%ld values read)\n",
                 read.stop_line, static_cast<long>(x.size()));
  // The data length and scale lines come before anything the analysis
  // reports, and after its refusal of a value that is not finite, which
  // the library finds first: so they are written on the first line the
  // analysis reports, or once it returns.
  bool announced = false;
  const auto announce = [&] {
    if (announced) return;
    announced = true;
    std::fprintf(stderr, "data length: %ld\n", static_cast<long>(x.size()));
    std::fprintf(stderr, "scale: %ld (sampling freq = %ld)\n", static_cast<long>(settings.scale),
                 static_cast<long>(settings.sampling_freq));
  };

  Options options;
  options.scale = settings.scale;
  options.sampling_freq = settings.sampling_freq;
  options.trend_order = settings.trend_order;
  options.fit = settings.fit_method == 2 ? FitMethod::svd : FitMethod::normal_equations;
  options.backward = settings.backward;
  options.median = settings.median;
  const ProgressLines to_stderr = [&announce](std::string_view line) {
    announce();
    std::fwrite(line.data(), 1, line.size(), stderr);
  };
  // The values are not needed afterwards: the analysis works in their storage.
  const Result r = analyse_consuming(x, options, to_stderr);
  if (r.status == Status::gaps && !announced) {
    char message[80];
    std::snprintf(message, sizeof message, "value %ld of the series is not finite\n",
                  static_cast<long>(r.first_missing));
    write_fatal_report(stderr, message);
    return 1;
  }
  announce();
  // A fit that dropped terms has said so after the detrending line; its
  // numbers are reported as they come, and so are those of increments
  // that are not finite (mu3 not a number, lambda 0), as the tool always
  // reported them.
  if (r.status != Status::ok && r.status != Status::rank_deficient && r.status != Status::non_finite) {
    // Every failure of the analysis (too few increments, a singular fit,
    // memory refused, zero increments) is one of the toolkit's fatal
    // conditions. Too few increments, none or fewer than 3, is the
    // toolkit's one message on the data length.
    write_fatal_report(stderr, r.status == Status::too_short ? "The data length is not enough!\n" : r.message.c_str());
    return 1;
  }

  std::fprintf(stderr, "mu3 = %lf\n", r.mu3);
  std::fprintf(stderr, "output:\n");
  std::fprintf(stderr, "FILE_NAME\tSCALE\tlambda\n");
  std::printf("%s\t%ld\t%lf\n", name.c_str(), static_cast<long>(settings.scale), r.lambda);
  return 0;
}

}  // namespace nongauss
