// The analysis of a small random series with random options, in process:
// mean removal, increments (plain or detrended, either fit, with or without
// the backward pass), centring on the mean or the median, and the estimate.
// The fast paths the run takes (build_increments, the one-logarithm
// estimate, analyse_at_scale consuming the series as the tool does) must
// give bit for bit what the straightforward routines give.
//
// Input layout: five option bytes, then the series.
//   byte 0: W - 1 (low 4 bits)     byte 1: f - 1 (low 2 bits)
//   byte 2: trend order, a signed byte folded into -10..10, then limited to
//           n - 1 as the command line limits it
//   byte 3: fit method, a signed byte brought into 0..2 as the command line does
//   byte 4: bit 0 backward, bit 1 median, bits 2-3 how the series is encoded:
//           0: raw 8-byte doubles (any bit pattern: NaN, infinities, subnormals)
//           1: one signed byte per value (many equal values and exact zeros)
//           2: two bytes per value, a signed 16-bit integer over 256
//           3: one byte per value indexing a table of extreme values
// Option sets whose series the scan lists as too short are skipped: for
// them the tool ends with a fatal report, which the black-box tests cover.
// The library's analyse must give the run's result and leave its input
// alone.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/detrended_increments.h"
#include "engine/estimate.h"
#include "engine/increments.h"
#include "engine/scale_pipeline.h"
#include "nongauss/nongauss.h"
#include "numeric/arrays.h"
#include "reference/detrended_increments_reference.h"
#include "reference/estimate_reference.h"
#include "reference/increments_reference.h"

namespace {

constexpr int kMaxSeries = 600;  // the per-window reference fits bound the speed

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "analysis fuzz: %s\n", what);
    std::abort();
  }
}

// Bit for bit, except that NaNs only need the same sign: the payload never
// shows, the sign does ("nan" or "-nan").
bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool same(const nongauss::Estimate& a, const nongauss::Estimate& b) {
  return same(a.mu3, b.mu3) && same(a.lambda, b.lambda);
}

const double kExtremes[] = {
    0.0, -0.0, 1.0, -1.0, 1e308, -1e308, std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
    std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(), 1e-300, 0.5, 3.0,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const int scale = (data[0] & 15) + 1;
  const int freq = (data[1] & 3) + 1;
  nongauss::ScaleOptions options;
  options.scale_samples = scale * freq;
  const int order = static_cast<std::int8_t>(data[2]) % 11;
  options.trend_order = order < options.scale_samples - 1 ? order : options.scale_samples - 1;
  const int method = static_cast<std::int8_t>(data[3]);
  // The command line's -m: 2 (and above) the SVD, anything else the normal equations.
  options.fit = method >= 2 ? nongauss::FitMethod::svd : nongauss::FitMethod::normal_equations;
  options.backward = (data[4] & 1) != 0;
  const bool median = (data[4] & 2) != 0;
  const int encoding = (data[4] >> 2) & 3;
  data += 5;
  size -= 5;

  const std::size_t width = encoding == 0 ? 8 : (encoding == 2 ? 2 : 1);
  const int N = static_cast<int>(size / width < kMaxSeries ? size / width : kMaxSeries);
  if (N < 1) return 0;  // the run never analyses an empty series
  nongauss::Vector raw = nongauss::vector(1, N);
  for (int i = 1; i <= N; ++i) {
    const std::uint8_t* p = data + static_cast<std::size_t>(i - 1) * width;
    double v;
    switch (encoding) {
      case 0:
        std::memcpy(&v, p, sizeof v);
        break;
      case 1:
        v = static_cast<std::int8_t>(p[0]);
        break;
      case 2:
        v = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8)) / 256.0;
        break;
      default:
        v = kExtremes[p[0] % (sizeof kExtremes / sizeof kExtremes[0])];
        break;
    }
    raw[i] = v;
  }

  // The straightforward routines first: mean removal, increments, centring
  // and the two-pass estimate.
  nongauss::Vector x = nongauss::vector(1, N);
  for (int i = 1; i <= N; ++i) x[i] = raw[i];
  nongauss::remove_mean(x, N);
  nongauss::Options public_options;
  public_options.scale = scale;
  public_options.sampling_freq = freq;
  public_options.trend_order = order;
  public_options.fit = options.fit;
  public_options.backward = options.backward;
  public_options.median = median;
  const nongauss::ScaleRequest listing{public_options, nongauss::LengthRule::listing, false};
  if (nongauss::plan_scale(nongauss::ScaleSeries{x, N, nullptr, nongauss::SeriesUse::share}, listing).result.status !=
      nongauss::Status::ok) {
    nongauss::release_vector(raw, 1, N);
    nongauss::release_vector(x, 1, N);
    return 0;
  }
  const int n = options.scale_samples;
  const int ma = options.trend_order + 1;
  const long capacity = nongauss::increment_capacity(N, n);
  nongauss::Vector reference = nongauss::vector(1, capacity);
  const int K = ma >= 2 ? nongauss::detrended_increments_reference(x, N, n, ma, options.fit, options.backward,
                                                                   reference, nullptr)
                        : nongauss::plain_increments(x, N, n, reference);
  long expected = N - n + 1;
  if (ma >= 2) {
    const long per_pass = static_cast<long>(n) * (N / n - 1);
    expected = options.backward && N % n > 0 ? 2 * per_pass : per_pass;
  }
  check(K == expected, "increment count");
  check(K <= capacity, "more increments than the buffer holds");

  // The increments the run builds must be those, bit for bit.
  nongauss::Vector d = nongauss::vector(1, capacity);
  check(nongauss::build_increments(x, N, options, d, nullptr) == K, "fast increment count");
  for (int i = 1; i <= K; ++i) check(same(d[i], reference[i]), "fast and reference increments differ");

  // The increments as formed, for the reference of the run's own rules.
  std::vector<double> increments(reference.at(1), reference.at(1) + K);

  // Without a NaN the values are totally ordered, and the sort must leave
  // them ascending; subtracting the centre keeps that order.
  bool ordered = true;
  for (int i = 1; i <= K; ++i) ordered = ordered && !std::isnan(reference[i]);
  nongauss::centre_increments(reference, K, median);
  if (median && ordered)
    for (int i = 1; i < K; ++i)
      check(!(reference[i + 1] < reference[i]), "median centring left the buffer unsorted");
  const nongauss::Estimate want = nongauss::log_moment_estimate_reference(reference, K);
  check(want.lambda >= 0.0, "lambda negative or not a number");

  nongauss::centre_increments(d, K, median);
  check(same(nongauss::log_moment_estimate(d, K), want), "one-logarithm estimate differs");

  // The run's own path from the series as read.
  for (int i = 1; i <= N; ++i) x[i] = raw[i];
  nongauss::ScaleWorkspace work;
  const nongauss::Result run =
      nongauss::analyse_at_scale(nongauss::ScaleSeries{x, N, nullptr, nongauss::SeriesUse::consume},
                                 nongauss::ScaleRequest{public_options, nongauss::LengthRule::tool, false}, work, nullptr);
  // The run's rules, from the straightforward estimate: fewer than 3
  // increments are too_short; with the median and K odd the median's own
  // increment is left out; an increment in the sums that ties with its
  // centre, |d - c| <= 4 DBL_EPSILON (|d| + |c|) (all finite), is
  // zero_increments; moments that are not numbers are non_finite.
  const nongauss::Estimate rule = nongauss::centred_estimate_reference(nongauss::Vector(increments.data(), 1), K, median);
  if (K < 3) {
    check(run.status == nongauss::Status::too_short, "the run gave fewer than 3 increments a status but too_short");
  } else if (rule.ties > 0) {
    check(run.status == nongauss::Status::zero_increments, "the run took increments that tie with their centre");
  } else if (!std::isfinite(rule.lambda2) || !std::isfinite(rule.mu3)) {
    // An increment or the centre is not finite (sums beyond the double
    // range, or a fit that blew up): no estimate, its numbers kept.
    check(run.status == nongauss::Status::non_finite, "the run gave moments that are not finite a status but non_finite");
    check(same(run.mu3, rule.mu3) && same(run.lambda, rule.lambda), "the run's numbers for non_finite differ");
  } else if (run.status == nongauss::Status::rank_deficient) {
    // The decomposition set singular values to zero: only the SVD does.
    check(options.fit == nongauss::FitMethod::svd && ma >= 2, "rank_deficient without the SVD");
  } else {
    check(run.status == nongauss::Status::ok, "the run failed where its rules allow it");
    check(same(run.mu3, rule.mu3) && same(run.lambda, rule.lambda), "the run's estimate differs");
  }

  // The library's entry point, from the caller's values, which it must
  // leave as they were: the run's result, or gaps for a series holding a
  // value that is not finite (the default policy refuses it).
  std::vector<double> values(raw.at(1), raw.at(1) + N);
  const std::vector<double> before = values;
  const nongauss::Result r = nongauss::analyse(values, public_options);
  bool finite_series = true;
  for (double v : values) finite_series = finite_series && std::isfinite(v);
  if (!finite_series) {
    check(r.status == nongauss::Status::gaps, "analyse took a series with a value that is not finite");
  } else {
    check(r.status == run.status, "analyse and the run differ in status");
    if (r.status == nongauss::Status::ok) {
      check(same(r.mu3, run.mu3) && same(r.lambda, run.lambda), "analyse differs from the run");
      check(r.increments == K, "analyse's increment count");
    }
  }
  for (int i = 0; i < N; ++i) check(same(values[i], before[i]), "analyse changed the caller's values");

  nongauss::release_vector(raw, 1, N);
  nongauss::release_vector(x, 1, N);
  nongauss::release_vector(reference, 1, capacity);
  nongauss::release_vector(d, 1, capacity);
  return 0;
}
