// The analysis of one series at one scale, from its values to the Result.
//
// Every front end goes through analyse_at_scale (or its two halves,
// plan_scale and run_scale): analyse and analyse_consuming, the rows of
// analyse_scales with or without the gap split, the surrogates' rows and
// the bootstrap's log-amplitudes. So the rules on what gives a result (the
// options' limits, the series' length, a fit that fails, memory refused)
// and every number are decided here once, for all of them.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/option_limits.h"
#include "engine/progress.h"
#include "engine/segments.h"
#include "nongauss/nongauss.h"
#include "numeric/arrays.h"

namespace nongauss {

// How the analysis may use the series' storage.
enum class SeriesUse {
  // x holds the values as read and belongs to this one analysis: the mean
  // is removed on the way and the increments are formed in x's own storage
  // wherever they can (the command line's speed and memory); afterwards x
  // holds no defined values.
  consume,
  // x holds the values less their mean (remove_mean, or
  // remove_mean_of_present when cut at gaps) and is only read, so that
  // threads and scales share it; the increments go to the workspace.
  share,
};

struct ScaleSeries {
  Vector x;  // x[1..N]
  int N = 0;
  // The segments between gaps when the series is cut at them (the split
  // policy, with at least one gap); null for a series taken whole.
  const GapLayout* gaps = nullptr;
  SeriesUse use = SeriesUse::share;
  // With SeriesUse::consume: the sum of x[1..N] as series_mean forms it,
  // when the caller has it (SeriesCheck::sum), so the mean takes no pass
  // of its own.
  const double* sum = nullptr;
};

// What a series too short for the scale gives, before any work. Once the
// increments are made, 1 or 2 of them give too_short under either rule,
// with "K = 2 increments: ..." (run_scale).
enum class LengthRule {
  // As the nongauss tool ends: too_short with "The data length is not
  // enough!\n", the toolkit's message, for every series without an
  // increment (N < n, or N < 2n when detrending).
  tool,
  // As the scan lists it: too_short for every series without an increment,
  // "the series has N samples, fewer than the M that n = ... needs".
  listing,
};

struct ScaleRequest {
  Options options;  // options.scale is the W of this analysis; limit_options applies
  LengthRule length_rule = LengthRule::listing;
  // For the bootstrap: leave ln|d - centre| of the increments in time order
  // in the workspace (see ScaleWorkspace::logs). Only with SeriesUse::share.
  bool keep_logs = false;
  // For the density of the increments: keep a copy of the increments as
  // formed, before centring, in time order (see ScaleWorkspace::increments).
  // Only with SeriesUse::share.
  bool keep_increments = false;
};

// One scale, checked before any work.
struct ScalePlan {
  // status ok: the scale runs, with samples (n) and missing filled in; any
  // other status: the row as it stands, with its message.
  Result result;
  ScaleOptions scale;
  bool median = false;
  bool keep_logs = false;
  bool keep_increments = false;
  long slots = 0;       // increment slots run_scale needs in the workspace
  long increments = 0;  // K, the increments run_scale will make
};

// The buffers of the analyses one worker runs, kept from one scale to the
// next: the increment buffer grows to the largest need it meets and is
// never cleared, so a worker maps and touches its pages once.
class ScaleWorkspace {
 public:
  // Makes the next growth of the buffer at least `slots` large, so that a
  // worker that knows its largest need grows the buffer once.
  void expect(long slots) {
    if (slots > expected_) expected_ = slots;
  }

  // After a run with keep_logs: ln|d - centre| of the increments, in time
  // order, as the estimate takes them.
  std::span<const double> logs() const { return {buffer_.at(1), static_cast<std::size_t>(logs_)}; }

  // After a run with keep_increments: the increments as formed, before
  // centring, in time order (pooled in series order when cut at gaps).
  std::span<const double> increments() const { return increments_; }

 private:
  friend Result run_scale(const ScaleSeries& series, const ScalePlan& plan, ScaleWorkspace& work,
                          Progress progress);
  // Room for d[1..slots]. Through the toolkit's allocator, requested even
  // when slots is 0 or when the consuming run forms its increments in the
  // series' storage: the command line's heap requests stay as they were.
  // The new block is in place before the old one goes.
  Vector reserve(long slots);

  VectorBlock buffer_;
  long slots_ = 0;
  long expected_ = 0;
  long logs_ = 0;
  std::vector<double> sorted_;  // keep_logs with the median: the increments sorted
  std::vector<double> increments_;  // keep_increments
};

// The rules on the options (scale_overflow) and the length (too_short) of
// a series of series.N values (segments: its gaps), and the slots the run
// needs. x is not read.
ScalePlan plan_scale(const ScaleSeries& series, const ScaleRequest& request);

// A scale_overflow result when W * f exceeds the 32-bit range, else status
// ok: the first rule of plan_scale, for a front end that reports it before
// it looks at the series.
Result scale_limit_failure(const Options& options);

// The analysis that plan_scale allowed: increments, centre, log-moment
// estimate, bit for bit the numbers the nongauss tool prints. A fit that
// fails or memory refused gives numerical_failure with the toolkit's
// message (or "out of memory"), samples and missing kept. Then the rules on
// the estimate, in this order: too_short when fewer than 3 increments were
// made ("K = 2 increments: ..."); zero_increments when increments in the
// sums tie with their centre (TieCount); non_finite, the numbers kept,
// when an increment or the centre is not finite (sums beyond the double
// range, or a fit that blew up); rank_deficient, the numbers kept,
// when the SVD fit dropped terms. Progress lines go to `progress`, or
// nowhere when it is null.
Result run_scale(const ScaleSeries& series, const ScalePlan& plan, ScaleWorkspace& work, Progress progress);

// plan_scale, then run_scale when the plan allows it.
Result analyse_at_scale(const ScaleSeries& series, const ScaleRequest& request, ScaleWorkspace& work,
                        Progress progress);

// The rules on a whole series, before any scale: no_data when empty,
// invalid_option beyond 2^31 - 1 values, and under `policy` fail, gaps
// when a value is NaN or infinite; under fail and split, the gaps found.
// The gaps are found from the sum of the values, which the mean needs
// anyway: a finite sum has no NaN or infinite term, and only a sum that is
// not finite (a gap, or values whose sum overflows) takes a second pass.
struct SeriesCheck {
  Status status = Status::ok;
  std::string message;
  GapLayout layout;
  // With status ok or gaps: values[0] + ... + values[N - 1], from 0 in
  // that order, as series_mean sums them.
  double sum = 0.0;
};
SeriesCheck check_series(std::span<const double> values, GapPolicy policy);

}  // namespace nongauss
