// nn_intervals: the beat-to-beat intervals of a record, with the beats
// that are not normal and the ectopic filter's outliers made gaps.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "input/resample_grid.h"
#include "nongauss/nongauss.h"

namespace nongauss {

namespace {

// Intervals on each side of an interval whose median the ectopic filter
// compares it with.
constexpr std::size_t kFilterNeighbours = 5;

// The median of the neighbours of interval i that are not gaps, or NaN
// when all of them are. The middle two are averaged for an even count.
double neighbour_median(const std::vector<double>& values, std::size_t i, std::vector<double>& scratch) {
  scratch.clear();
  const std::size_t from = i >= kFilterNeighbours ? i - kFilterNeighbours : 0;
  const std::size_t to = std::min(values.size(), i + kFilterNeighbours + 1);
  for (std::size_t j = from; j < to; ++j)
    if (j != i && !std::isnan(values[j])) scratch.push_back(values[j]);
  if (scratch.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(scratch.begin(), scratch.end());
  const std::size_t m = scratch.size() / 2;
  return scratch.size() % 2 == 1 ? scratch[m] : (scratch[m - 1] + scratch[m]) / 2.0;
}

}  // namespace

Intervals nn_intervals(const WfdbAnnotations& record, const IntervalOptions& options) {
  Intervals out;
  auto fail = [&](Status status, const std::string& what) {
    out.status = status;
    out.message = what;
    out.values.clear();
    out.times.clear();
    return std::move(out);
  };
  if (!(options.ectopic_filter >= 0.0) || !std::isfinite(options.ectopic_filter))
    return fail(Status::invalid_option, "the ectopic filter's fraction must be a finite number above 0 (0: off)");
  if (options.resample < 0 || options.resample > IntervalOptions::max_resample)
    return fail(Status::invalid_option, "the resampling frequency must lie in 1.." +
                                            std::to_string(IntervalOptions::max_resample) + " Hz (0: off)");
  if (!(record.sampling_freq > 0.0) || !std::isfinite(record.sampling_freq))
    return fail(Status::invalid_option, "the record's sampling frequency is not a positive number");
  try {
    std::vector<const WfdbAnnotation*> beats;
    for (const WfdbAnnotation& a : record.annotations)
      if (wfdb_is_beat(a.code)) beats.push_back(&a);
    out.beats = static_cast<std::int64_t>(beats.size());
    if (beats.size() < 2) return out;
    const std::size_t n = beats.size() - 1;
    out.intervals = static_cast<std::int64_t>(n);
    std::vector<double> values(n), times(n);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t k = 0; k < n; ++k) {
      const WfdbAnnotation& a = *beats[k];
      const WfdbAnnotation& b = *beats[k + 1];
      if (b.sample <= a.sample) {
        char what[160];
        std::snprintf(what, sizeof what, "beats %zu and %zu are not in time order (samples %lld and %lld)", k + 1,
                      k + 2, static_cast<long long>(a.sample), static_cast<long long>(b.sample));
        return fail(Status::parse_error, what);
      }
      // Milliseconds from a whole count of samples: one rounding only.
      values[k] = 1000.0 * static_cast<double>(b.sample - a.sample) / record.sampling_freq;
      times[k] = b.time;
      if (options.beats == BeatChoice::nn && !(wfdb_is_normal_beat(a.code) && wfdb_is_normal_beat(b.code))) {
        values[k] = nan;
        ++out.removed_by_beats;
      }
    }
    if (options.ectopic_filter > 0.0) {
      // Each interval is held to its neighbours as the beat rule left them,
      // so that one outlier's removal does not move the others' medians.
      std::vector<double> scratch;
      std::vector<bool> outlier(n, false);
      for (std::size_t k = 0; k < n; ++k) {
        if (std::isnan(values[k])) continue;
        const double m = neighbour_median(values, k, scratch);
        if (!std::isnan(m) && std::fabs(values[k] - m) > options.ectopic_filter * m) outlier[k] = true;
      }
      for (std::size_t k = 0; k < n; ++k)
        if (outlier[k]) {
          values[k] = nan;
          ++out.removed_by_filter;
        }
    }
    if (options.resample > 0) {
      resample_grid(times, values, options.resample, out.times, out.values);
    } else {
      out.values = std::move(values);
      out.times = std::move(times);
    }
  } catch (const std::bad_alloc&) {
    return fail(Status::numerical_failure, "insufficient memory for the intervals");
  }
  return out;
}

}  // namespace nongauss
