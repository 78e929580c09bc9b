// nongauss: how far the increments of a series at a coarse-graining scale
// depart from a Gaussian, from the cumulants of ln|increment|.
//
// The public header of the library: the estimate, the scan of many scales,
// windows, densities and the cascade slope; it includes the readers
// (readers.h), the statuses (status.h) and the comparison of groups
// (group_comparison.h). Every function returns its
// failures as values: none ends the process, throws, or writes to the
// standard streams, and all may be called from many threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nongauss/group_comparison.h"
#include "nongauss/readers.h"
#include "nongauss/status.h"

namespace nongauss {

// The library's version, "MAJOR.MINOR.PATCH".
const char* version();

// The least-squares fit of the detrending trend.
//   normal_equations: the normal equations of the monomials 1, x, ..., x^N of
//     the window abscissae 1..2n (the classic numbers); they lose the fit
//     when the normal matrix is ill conditioned (high orders, large n).
//   svd: the singular value decomposition of the same design matrix,
//     singular values below 1e-10 of the largest set to zero, which drops
//     terms at high orders (status rank_deficient).
//   orthogonal: a projection on polynomials orthonormal over the window's
//     centred and scaled abscissae: the least-squares fit at every order.
enum class FitMethod { normal_equations, svd, orthogonal };

// The null hypothesis the surrogates of analyse_scales stand for.
//   phase: Fourier phase randomisation (Theiler et al. 1992), Gaussian
//     series with the same periodogram; null: a linear Gaussian process.
//   iaaft: iterative amplitude-adjusted Fourier transform (Schreiber &
//     Schmitz 1996), the same values in a new order with nearly the same
//     periodogram; null: a linear Gaussian process seen through a fixed
//     monotone function.
enum class SurrogateKind { phase, iaaft };

struct Options {
  int scale = 1;          // W; values below 1 are taken as 1
  int sampling_freq = 1;  // f; values below 1 are taken as 1; n = W * f samples per increment
  int trend_order = 0;    // polynomial order removed per window; < 1: none; above n - 1: n - 1
  FitMethod fit = FitMethod::normal_equations;
  bool backward = false;  // with detrending, also the pass over the series read from its end
  bool median = false;    // centre the increments on their median instead of their mean
  GapPolicy gaps = GapPolicy::fail;
};

// The options as the analysis applies them (the limits above), and n.
// status is scale_overflow when W * f exceeds 2147483647, ok otherwise.
struct LimitedOptions {
  Status status = Status::ok;
  Options options;
  std::int64_t samples = 1;  // n = W * f
};
LimitedOptions limit_options(const Options& options);

// Every count of a Result is a std::int64_t.
//
// What fails, besides the options and the series' length (too_short when
// K < 1):
// - fewer than 3 increments, once they are made: too_short, "K = 2
//   increments: two centred increments are ±d and their log-amplitudes
//   have no variance" (K as it is; for K = 1 "K = 1 increment: the one
//   centred increment is 0 and ln|0| is undefined"), where the nongauss
//   tool prints "The data length is not enough!\n";
// - with median centring and K odd, the increment at the median's place is
//   exactly the centre and is left out of the log sums, which run over the
//   other K - 1;
// - among the increments that enter the sums, all finite, any that ties
//   with its centre gives zero_increments ("Z of K' centred increments are
//   0 (within rounding of their centre): ln|0| is undefined\n"): d = s - c,
//   s the increment as formed and c the centre, ties when
//   |d| <= 4 DBL_EPSILON (|s| + |c|), an exact tie or one that rounding
//   left, however small the increment beside the largest;
// - an increment or its centre that is not finite, from finite values
//   whose sums leave the double range (1e308 1e308 -1e308 -1e308: the
//   mean is infinite) or from a trend fit that blew up, gives non_finite
//   ("an increment or its centre is not finite: the sums of the values, or
//   the fit of the trend, left the range of a double\n"), its mu3 and
//   lambda2 not numbers and lambda 0, what the nongauss tool prints for
//   such data;
// - an SVD fit that dropped terms gives rank_deficient ("Z of M polynomial
//   terms dropped (singular values below 1e-10 of the largest): the trend
//   removed is of lower order"), its K, zeros, mu3, lambda and lambda2
//   those of the trend that was removed (what the nongauss tool prints
//   after its warning).
struct Result {
  Status status = Status::ok;
  std::string message;          // what the nongauss tool prints for this failure; empty when ok
  std::int64_t samples = 0;     // n = W * f (0 when the options overflow)
  std::int64_t increments = 0;  // K
  std::int64_t zeros = 0;       // increments exactly 0 after centring
  double mu3 = not_computed;
  double lambda = not_computed;
  double lambda2 = not_computed;  // m2 - pi^2/8, signed; lambda = sqrt(lambda2), or 0 when lambda2 <= 0

  // The gaps (NaN or infinite values); segments is 1 for a series without
  // gaps that gave increments.
  std::int64_t missing = 0;        // values missing in the series
  std::int64_t first_missing = 0;  // the position of the first, counted from 1; 0 without gaps
  std::int64_t segments = 0;       // segments that contributed at least one increment

  // Filled only when surrogates or a bootstrap were asked for; NaN otherwise.
  // IAAFT surrogates at n = 1 (W * f = 1) keep the series' own increments,
  // so they test nothing there: the three surrogate columns stay NaN, the
  // row ok, and `note` says why.
  double null_median = not_computed;  // median of the surrogates' lambda
  double null_hi = not_computed;      // their quantile at the level
  double p_value = not_computed;      // (1 + #{surrogate lambda2 >= observed lambda2}) / (S + 1)
  double lambda_lo = not_computed;    // interval for lambda at the level
  double lambda_hi = not_computed;

  // With status ok: why a number asked for is NaN, for the front ends to
  // print once per series; empty otherwise.
  std::string note;
};

// The analysis of one series at one scale, as `nongauss` does it for a file
// holding these values: the mean removed, the increments formed (plain sums
// of n samples, or detrended), centred, and the log-amplitude cumulants
// estimated, bit for bit the numbers the tool prints. Where the tool ends
// with status 1, the result has a failure status and the tool's message.
// The caller's values are not changed.
//
// options.gaps decides what a NaN or infinite value does. Under fail (the
// default), a series holding one gets status gaps ("the series has M
// missing values, the first at value I (counted from 1)"). Under split, the
// mean of the values present is removed and each segment between gaps
// gives its own increments (plain sums inside the segment; detrended
// windows inside the segment over its own profile, the backward pass per
// segment), pooled in series order; no segment long enough gives
// too_short. A series without gaps gives the same numbers under both
// policies, bit for bit.
Result analyse(std::span<const double> series, const Options& options);

// Lines the analysis reports as it goes ("WITHOUT detrending", the
// detrending lines and the warning of an SVD fit that dropped terms), each
// with its line end, in the order the tool prints them.
using ProgressLines = std::function<void(std::string_view line)>;

// The same analysis, bit for bit, working in the caller's storage: the
// values are consumed (they hold no defined values afterwards), which saves
// a copy of a long series.
Result analyse_consuming(std::span<double> series, const Options& options, const ProgressLines& progress = {});

// Many scales of one series.
struct ScanSettings {
  std::vector<int> scales;  // W of each row
  Options options;          // options.scale is ignored
  // Worker threads: 0 is taken as 1, and more than max_jobs as max_jobs.
  // Fewer start when there are fewer tasks, or when their buffers would
  // take more than half the physical memory.
  unsigned jobs = 1;
  static constexpr unsigned max_jobs = 256;

  // Error bars and null levels (all off by default).
  int surrogates = 0;  // S: surrogates of the series, each analysed at every scale
  SurrogateKind surrogate_kind = SurrogateKind::phase;
  int bootstrap = 0;    // B: moving-block resamples of each scale's log-amplitudes
  double level = 0.90;  // of null_hi and of [lambda_lo, lambda_hi]; in (0, 1)
  std::uint64_t seed = 20261212;  // the same seed gives the same bits for any `jobs`

  // Called once per finished unit of work (a row; with the options above
  // also each surrogate and each row's bootstrap, after the rows), from
  // worker threads, possibly at the same time from several.
  std::function<void()> step_done;
  // Called once per series analysed, after its last step_done, with the
  // units of work that will not be reported (a failed row has no
  // bootstrap; a series refused whole has none at all), so that a count
  // of scan_steps(settings) per series always ends whole.
  std::function<void(long)> steps_skipped;
};

// The units of work one series of analyse_scales reports: a row per
// scale, each surrogate, and with a bootstrap each row's resamples.
long scan_steps(const ScanSettings& settings);

// One result per scale, in the order of settings.scales; each row as
// analyse gives it for that scale. A failing scale does not stop the others.
// With surrogates or bootstrap above 0, each ok row also gets its null
// levels and interval (README.md names the methods), which depend on the
// series, that row's scale and the seed alone; they stay NaN where they
// cannot be computed (an interval from fewer than 5 disjoint blocks of the
// length the row's own log-amplitudes ask for, surrogates too short for
// the scale). Under GapPolicy::split the
// surrogates keep the series' gaps and the resamples take the pooled
// increments; under fail a series holding a NaN or infinite value gives
// gaps rows. S < 0, B < 0 or a level outside (0, 1) give
// invalid_option rows, each with a message.
std::vector<Result> analyse_scales(std::span<const double> series, const ScanSettings& settings);

// Sliding windows: a series cut into windows of L * f samples whose
// starts are S * f samples apart (L and S in the unit of W, f the
// sampling frequency of the options), each analysed as a series of its own.
struct WindowSettings {
  double length = 0.0;  // L, in the unit of W; L * f must be a whole number of samples
  double step = 0.0;    // S, likewise (S = L: windows that tile the series without overlap)
};

// Where the windows of a series lie. A window has exactly L * f samples:
// the samples after the last whole window are left out.
struct WindowLayout {
  // invalid_option when L or S is not positive and finite, when L * f or
  // S * f is not a whole number (to 1e-9 relative) or exceeds 2147483647;
  // no_data for an empty series; too_short when the series is shorter than
  // one window (count 0). Each with a message.
  Status status = Status::ok;
  std::string message;
  std::int64_t length = 0;  // L * f samples
  std::int64_t step = 0;    // S * f samples
  std::int64_t count = 0;   // windows: (N - L * f) / (S * f) + 1, rounded down
};
WindowLayout window_layout(std::size_t series_length, const WindowSettings& windows, int sampling_freq);

// The rows of one window: samples first..last of the series (counted from
// 1, both included), one row per scale as analyse_scales gives them for
// those values.
struct WindowRows {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::vector<Result> rows;
};

struct WindowScan {
  Status status = Status::ok;  // window_layout's status; windows is empty unless ok
  std::string message;
  std::vector<WindowRows> windows;  // in series order
};

// analyse_scales on every window of the series, with the same settings:
// each window's rows are bit for bit those of analyse_scales on that
// window's values alone (its own mean removed, its own gaps under
// options.gaps, its surrogates and resamples drawn from the seed, the
// scale and its values, whatever its place or the other windows), for any
// settings.jobs. The windows run on settings.jobs threads, each holding
// one window's buffers at a time; settings.step_done is called as
// analyse_scales calls it, for every window.
WindowScan analyse_windows(std::span<const double> series, const ScanSettings& settings,
                           const WindowSettings& windows);

// The density of the standardised increments at several scales: the
// picture of how their tails fatten at small W, against the log-normal
// scale mixture at each scale's lambda2 (Castaing, Gagne and Hopfinger,
// Physica D 46, 177, 1990) and the Gaussian.
struct DensitySettings {
  std::vector<int> scales;  // W of each row
  Options options;          // options.scale is ignored
  // Bins of equal width centred on 0: bin j (from 0) holds the standardised
  // values z with (j - bins/2) * bin_width <= z < (j + 1 - bins/2) * bin_width.
  double bin_width = 0.25;
  int bins = 80;  // so [-10, 10) by default
  static constexpr int max_bins = 1000000;
};

struct DensityBin {
  double x = 0.0;             // the bin's centre
  std::int64_t count = 0;     // standardised values in the bin
  double density = 0.0;       // count / (K * bin_width); K counts every increment, also those outside the bins
  double mixture = 0.0;       // the scale mixture density at x at the row's lambda2 (the Gaussian where lambda2 <= 0)
  double gaussian = 0.0;      // the standard Gaussian density at x
};

struct DensityRow {
  int scale = 1;  // W
  // As analyse_scales gives this scale's row (without null levels): the
  // status, K, lambda2 of the estimate the mixture is drawn at. A row that
  // is not ok has no bins.
  Result result;
  double centre = not_computed;     // the mean (median with options.median) the increments are centred on
  double deviation = not_computed;  // sqrt of the mean square of the centred increments
  std::vector<DensityBin> bins;     // every bin, in ascending x; empty bins have count 0
};

// For each scale of settings.scales, in their order: the increments formed
// and centred as the estimate forms them, divided by `deviation` (z =
// (d - centre) / deviation), counted in the bins. A value that is not a
// number (all increments equal) falls in no bin. A bin width
// that is not positive and finite or a count of bins outside
// [1, max_bins] gives invalid_option rows.
std::vector<DensityRow> increment_densities(std::span<const double> series, const DensitySettings& settings);

// The cascade slope: the ordinary least-squares fit
//   lambda2(W) = a - beta ln W
// over the ok rows of a scan whose W lies in [min, max]. A multiplicative
// cascade has lambda2 falling linearly in ln W (beta > 0, near the
// intermittency coefficient); scale invariance leaves lambda2 flat (beta 0).
struct FitScales {
  int min = 1;  // A of --fit-scales A:B, inclusive
  int max = std::numeric_limits<int>::max();  // B, inclusive
};

// status ok, or: too_short when fewer than 2 ok rows lie in [min, max];
// numerical_failure when their W are all the same (ln W has no spread);
// invalid_option for min < 1 or max < min, or bootstrap settings outside
// their domain. A failure has beta and a NaN and a message.
struct SlopeFit {
  Status status = Status::ok;
  std::string message;  // why not ok; or, with status ok, why the interval asked for is NaN
  double beta = not_computed;
  double a = not_computed;
  int scales_used = 0;  // ok rows in the fit
  int scale_min = 0;    // their smallest and largest W (0 when none)
  int scale_max = 0;
  // With a bootstrap: the basic interval for beta at the level (README.md
  // names the method); NaN without, or when the series holds fewer than 5
  // blocks.
  double beta_lo = not_computed;
  double beta_hi = not_computed;
};

// The fit alone, from rows given as (W, lambda2, status): scales[k],
// lambda2[k] and status[k] for k below the shortest of the three. Rows whose
// status is not ok are left out, whatever their lambda2.
SlopeFit fit_cascade_slope(std::span<const int> scales, std::span<const double> lambda2,
                           std::span<const Status> status, FitScales range = {});

// The fit of the rows analyse_scales(series, settings) gave (rows[k] at
// settings.scales[k]) and, with settings.bootstrap = B > 0, its interval at
// settings.level: B resamples of the series' time in blocks (of a length
// chosen from the rows' log-amplitudes), the same blocks for every scale of
// the fit, each scale's lambda2 recomputed from
// the log-amplitudes of the increments that start in the blocks, and beta
// refitted. The interval depends on the series, the settings and
// settings.seed alone (not on settings.jobs); surrogates are not used.
// settings.step_done is not called.
SlopeFit cascade_slope(std::span<const double> series, const ScanSettings& settings,
                       std::span<const Result> rows, FitScales range = {});

}  // namespace nongauss
