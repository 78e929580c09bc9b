#include "record_input.h"

#include <cstdio>

namespace nongauss {

bool is_record_file(const std::string& file) {
  return file.size() > 4 && file.compare(file.size() - 4, 4, ".hea") == 0;
}

std::int32_t record_sampling_freq(const ScanOptions& options) { return options.resample > 0 ? options.resample : 1; }

GapPolicy record_gap_policy(const ScanOptions& options) {
  return options.gaps_given ? options.gaps : GapPolicy::split;
}

void read_record(const std::string& file, const ScanOptions& options, RecordInput& in) {
  IntervalOptions choice;
  choice.beats = options.all_beats ? BeatChoice::all : BeatChoice::nn;
  choice.ectopic_filter = options.ectopic_filter;
  choice.resample = options.resample;
  Intervals intervals = read_wfdb_intervals(file, options.annotator, choice);
  if (intervals.status != Status::ok) {
    in.status = intervals.status;
    in.message = intervals.message;
    return;
  }
  char text[400];
  int used = std::snprintf(text, sizeof text, "%lld beats, %lld intervals",
                           static_cast<long long>(intervals.beats), static_cast<long long>(intervals.intervals));
  if (!options.all_beats)
    used += std::snprintf(text + used, sizeof text - used, "; %lld removed by --beats nn (a beat not normal)",
                          static_cast<long long>(intervals.removed_by_beats));
  if (options.ectopic_filter > 0.0)
    used += std::snprintf(text + used, sizeof text - used, "; %lld removed by --ectopic-filter %g",
                          static_cast<long long>(intervals.removed_by_filter), options.ectopic_filter);
  if (options.resample > 0)
    std::snprintf(text + used, sizeof text - used, "; %zu grid points at %d Hz", intervals.values.size(),
                  static_cast<int>(options.resample));
  in.summary = file + ": " + text;
  in.values = std::move(intervals.values);
}

}  // namespace nongauss
