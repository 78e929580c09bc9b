// Sliding windows through the public header: each window's rows against
// analyse_scales on that window's values alone, where the windows lie, and
// the window settings that are refused.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "nongauss/nongauss.h"

namespace nongauss {
namespace {

// Intermittent increments (a log-normal volatility), so that lambda and
// the null levels differ from window to window.
std::vector<double> intermittent(int count, unsigned seed) {
  // A fixed seed makes each series the same on every run.
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> z;
  std::vector<double> x(static_cast<std::size_t>(count));
  // Each value is a normal draw scaled by the exponential of another normal draw, taking two draws
  // per value.
  for (double& v : x) v = z(rng) * std::exp(0.6 * z(rng));
  return x;
}

// Every field, the doubles by their bits (NaN included).
void expect_same_rows(const std::vector<Result>& got, const std::vector<Result>& want) {
  // ASSERT stops this row comparison on a size mismatch before the loop indexes past the shorter
  // vector.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    SCOPED_TRACE("row " + std::to_string(k));
    const Result &a = got[k], &b = want[k];
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.message, b.message);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.increments, b.increments);
    EXPECT_EQ(a.zeros, b.zeros);
    EXPECT_EQ(a.missing, b.missing);
    EXPECT_EQ(a.first_missing, b.first_missing);
    EXPECT_EQ(a.segments, b.segments);
    // The doubles are compared as bit patterns, so NaN matches NaN, which EXPECT_EQ on doubles
    // would never allow, and 0.0 and -0.0 count as different.
    const double Result::*fields[] = {&Result::mu3,       &Result::lambda,  &Result::lambda2,
                                      &Result::null_median, &Result::null_hi, &Result::p_value,
                                      &Result::lambda_lo, &Result::lambda_hi};
    for (const auto field : fields)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a.*field), std::bit_cast<std::uint64_t>(b.*field));
  }
}

ScanSettings settings_of(std::vector<int> scales, Options options, int surrogates = 0, int bootstrap = 0,
                         SurrogateKind kind = SurrogateKind::phase) {
  ScanSettings s;
  s.scales = std::move(scales);
  s.options = options;
  s.surrogates = surrogates;
  s.bootstrap = bootstrap;
  s.surrogate_kind = kind;
  // The fixed seed is what lets a window's surrogate and bootstrap levels equal those of a
  // separate analyse_scales call on the same values.
  s.seed = 4711;
  return s;
}

Options with(int freq, int order = 0, bool median = false, GapPolicy gaps = GapPolicy::fail) {
  Options o;
  o.sampling_freq = freq;
  o.trend_order = order;
  o.median = median;
  o.gaps = gaps;
  return o;
}

TEST(AnalyseWindows, EachWindowIsAScanOfItsValuesAlone) {
  std::vector<double> x = intermittent(1300, 5);
  // A gap in the second window of 300 (samples 301-600) and in the overlap
  // of the windows stepped by 100.
  std::vector<double> gapped = x;
  // Index 449 is sample 450. It falls in the tiling window 301-600 and in three of the windows
  // stepped by 100: 201-500, 301-600 and 401-700.
  gapped[449] = std::numeric_limits<double>::quiet_NaN();
  // The same values at the start and in the middle: equal windows must get
  // equal rows, null levels included, wherever they lie.
  std::vector<double> repeated = intermittent(600, 6);
  // The first 300 values are appended again, giving 900 samples, so tiling window 2 (samples
  // 601-900) holds the same values as window 0.
  repeated.insert(repeated.end(), repeated.begin(), repeated.begin() + 300);
  struct Case {
    const char* name;
    const std::vector<double>* series;
    WindowSettings windows;
    ScanSettings settings;
  };
  const Case cases[] = {
      {"plain, tiling", &x, {300, 300}, settings_of({1, 4, 16, 400}, with(1))},
      {"plain, overlapping, f = 4", &x, {50, 25}, settings_of({1, 3, 10}, with(4))},
      {"detrended, median", &x, {250, 100}, settings_of({2, 8, 40}, with(1, 2, true))},
      {"phase surrogates and bootstrap", &x, {300, 150}, settings_of({1, 5, 25}, with(1), 9, 19)},
      {"iaaft surrogates, detrended", &x, {400, 300}, settings_of({2, 10}, with(1, 1), 5, 0, SurrogateKind::iaaft)},
      {"gaps fail their windows alone", &gapped, {300, 100}, settings_of({1, 4}, with(1), 5, 9)},
      {"gaps split per window", &gapped, {300, 100}, settings_of({1, 4}, with(1, 0, false, GapPolicy::split), 5, 9)},
      {"repeated values", &repeated, {300, 300}, settings_of({1, 6}, with(1), 7, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double>& series = *c.series;
    const std::int64_t f = c.settings.options.sampling_freq;
    // Window length and step are converted to samples. For example, {50, 25} at f = 4 gives L =
    // 200 and S = 100, so 1300 samples hold (1300-200)/100+1 = 12 windows.
    const auto L = static_cast<std::int64_t>(c.windows.length) * f, S = static_cast<std::int64_t>(c.windows.step) * f;
    // Running with 1 and with 3 jobs must give identical rows, since the results may not depend on
    // how the work is split.
    for (unsigned jobs : {1u, 3u}) {
      ScanSettings s = c.settings;
      s.jobs = jobs;
      const WindowScan scan = analyse_windows(series, s, c.windows);
      ASSERT_EQ(scan.status, Status::ok) << scan.message;
      const auto N = static_cast<std::int64_t>(series.size());
      ASSERT_EQ(static_cast<std::int64_t>(scan.windows.size()), (N - L) / S + 1);
      for (std::size_t k = 0; k < scan.windows.size(); ++k) {
        SCOPED_TRACE("window " + std::to_string(k) + ", jobs " + std::to_string(jobs));
        const WindowRows& w = scan.windows[k];
        // Windows start at 1-based sample 1+k*S. With S = 300, the windows start at 1, 301, 601
        // and 901.
        const std::int64_t first = 1 + static_cast<std::int64_t>(k) * S;
        EXPECT_EQ(w.first, first);
        EXPECT_EQ(w.last, first + L - 1);
        const std::vector<double> values(series.begin() + (first - 1), series.begin() + (first - 1 + L));
        // The reference is analyse_scales on a copy of only this window's values, with the case's
        // own settings.
        expect_same_rows(w.rows, analyse_scales(values, c.settings));
      }
      // The window at samples 601-900 must repeat the rows of the window at 1-300 exactly, null
      // levels included.
      if (c.series == &repeated) expect_same_rows(scan.windows[2].rows, scan.windows[0].rows);
    }
  }
}

TEST(AnalyseWindows, RowsOfAWindowCarryTheirOwnFailures) {
  // The gap is in the second window only; the largest scale is too long
  // for any window.
  std::vector<double> x = intermittent(900, 8);
  // Index 400 is sample 401, which lies only in window 1 (samples 301-600), at position 101 of
  // that window.
  x[400] = std::numeric_limits<double>::infinity();
  // Scale 500 exceeds the 300-sample window, so gap-free windows give too_short. The gapped window
  // reports gaps for both of its scales.
  const WindowScan scan = analyse_windows(x, settings_of({1, 500}, with(1)), {300, 300});
  ASSERT_EQ(scan.status, Status::ok);
  ASSERT_EQ(scan.windows.size(), 3u);
  const Status want[3][2] = {{Status::ok, Status::too_short},
                             {Status::gaps, Status::gaps},
                             {Status::ok, Status::too_short}};
  for (std::size_t k = 0; k < 3; ++k)
    for (std::size_t j = 0; j < 2; ++j) EXPECT_EQ(scan.windows[k].rows[j].status, want[k][j]) << k << "," << j;
  EXPECT_EQ(scan.windows[1].rows[0].first_missing, 101);  // counted in the window
}

TEST(AnalyseWindows, LayoutOfTheWindows) {
  struct Case {
    std::size_t length;
    WindowSettings windows;
    int freq;
    Status status;
    std::int64_t samples, step, count;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Worked counts: 1099 samples tiled by 100 give (999)/100+1 = 10; {2.5, 0.25} at f = 4 gives 10
  // samples per window, a step of 1 and (1000-10)/1+1 = 991 windows. Length or step values that
  // are not whole samples, such as 2.5 at f = 1 or 0.5 at f = 3, are refused, as are zero,
  // negative, NaN, infinite and too-tiny values, and 2^31 samples.
  const Case cases[] = {
      {1000, {100, 100}, 1, Status::ok, 100, 100, 10},
      {1099, {100, 100}, 1, Status::ok, 100, 100, 10},  // the last 99 samples are left out
      {1000, {100, 30}, 1, Status::ok, 100, 30, 31},
      {1000, {100, 300}, 1, Status::ok, 100, 300, 4},   // steps longer than windows skip samples
      {1000, {1000, 7}, 1, Status::ok, 1000, 7, 1},
      {1000, {2.5, 0.25}, 4, Status::ok, 10, 1, 991},  // whole numbers of samples from fractions of W
      {1000, {0.1, 0.1}, 10, Status::ok, 1, 1, 1000},
      {1000, {1001, 1}, 1, Status::too_short, 1001, 1, 0},
      {0, {10, 10}, 1, Status::no_data, 10, 10, 0},
      {1000, {2.5, 1}, 1, Status::invalid_option, 0, 0, 0},
      {1000, {10, 0.5}, 3, Status::invalid_option, 0, 0, 0},
      {1000, {0, 10}, 1, Status::invalid_option, 0, 0, 0},
      {1000, {10, 0}, 1, Status::invalid_option, 0, 0, 0},
      {1000, {-10, 10}, 1, Status::invalid_option, 0, 0, 0},
      {1000, {10, -1}, 1, Status::invalid_option, 0, 0, 0},
      {1000, {nan, 10}, 1, Status::invalid_option, 0, 0, 0},
      {1000, {10, inf}, 1, Status::invalid_option, 0, 0, 0},
      {1000, {1e-12, 1}, 1, Status::invalid_option, 0, 0, 0},
      {1000, {1073741824, 1}, 2, Status::invalid_option, 0, 0, 0},  // 2^31 samples
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "N " << c.length << " L " << c.windows.length << " S " << c.windows.step
                                      << " f " << c.freq);
    const WindowLayout layout = window_layout(c.length, c.windows, c.freq);
    EXPECT_EQ(layout.status, c.status) << layout.message;
    // The message is empty exactly when the status is ok.
    EXPECT_EQ(layout.message.empty(), c.status == Status::ok) << layout.message;
    EXPECT_EQ(layout.length, c.samples);
    EXPECT_EQ(layout.step, c.step);
    EXPECT_EQ(layout.count, c.count);
    // Only refused settings on a non-empty series are cross-checked against analyse_windows.
    if (c.status == Status::ok || c.length == 0) continue;
    // analyse_windows refuses the same settings with the same message, and
    // gives no window.
    const std::vector<double> x = intermittent(static_cast<int>(c.length), 9);
    const WindowScan scan = analyse_windows(x, settings_of({1, 2}, with(c.freq)), c.windows);
    EXPECT_EQ(scan.status, c.status);
    EXPECT_EQ(scan.message, layout.message);
    EXPECT_TRUE(scan.windows.empty());
  }
}

TEST(AnalyseWindows, BadSettingsOfTheScanFailEveryWindowsRows) {
  const std::vector<double> x = intermittent(600, 10);
  // A surrogate count of -1 fails the scan settings, yet the windows are still laid out. Each
  // window's rows then equal analyse_scales on the whole series, so the refused rows carry nothing
  // that depends on which values they were given.
  ScanSettings s = settings_of({1, 4}, with(1), -1);
  const WindowScan scan = analyse_windows(x, s, {200, 200});
  ASSERT_EQ(scan.status, Status::ok);
  ASSERT_EQ(scan.windows.size(), 3u);
  for (const WindowRows& w : scan.windows) expect_same_rows(w.rows, analyse_scales(x, s));
}

}  // namespace
}  // namespace nongauss
