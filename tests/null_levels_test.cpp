// Surrogates, the block bootstrap and the null levels of analyse_scales: the properties each
// method promises, reproducibility under a seed whatever the thread count,
// the failures, and a small fixed-seed version of bench/null_calibration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "bench/calibration_models.h"
#include "engine/block_bootstrap.h"
#include "engine/estimate.h"
#include "engine/null_levels.h"
#include "engine/random_stream.h"
#include "engine/surrogates.h"

namespace nongauss {
namespace {

using calibration::gaussian_ar1;
using calibration::lognormal_cascade;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// |X_k| for k = 0 .. N/2 by the plain sum, independent of FFTW.
std::vector<double> amplitudes(const std::vector<double>& x) {
  const std::size_t N = x.size();
  std::vector<double> a(N / 2 + 1);
  for (std::size_t k = 0; k < a.size(); ++k) {
    std::complex<double> sum = 0.0;
    for (std::size_t t = 0; t < N; ++t)
      sum += x[t] * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * t % N) / static_cast<double>(N));
    a[k] = std::abs(sum);
  }
  return a;
}

std::vector<double> surrogate(const std::vector<double>& x, SurrogateKind method, std::uint64_t index) {
  SurrogateMaker maker(x, method);
  EXPECT_TRUE(maker.ok());
  SurrogateWorkspace work;
  std::vector<double> out(x.size());
  maker.make(7, index, work, out);
  return out;
}

TEST(RandomStreams, SplitMix64ReferenceOutputsAndUnbiasedRanges) {
  // The first outputs of SplitMix64 from state 0, as published with the
  // generator: a table's bytes depend on these.
  RandomStream r(0);
  EXPECT_EQ(r.next(), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(r.next(), 0x6e789e6aa1b965f4ULL);
  EXPECT_EQ(r.next(), 0x06c45d188009454fULL);
  RandomStream u(5);
  for (int i = 0; i < 1000; ++i) {
    const double v = u.uniform();
    EXPECT_TRUE(v >= 0.0 && v < 1.0);
    EXPECT_LT(u.below(7), 7u);
  }
  EXPECT_EQ(u.below(1), 0u);
}

TEST(Surrogates, PhaseKeepsEveryFourierAmplitudeForEvenAndOddLengths) {
  for (std::size_t N : {64, 63}) {
    const std::vector<double> x = gaussian_ar1(N, 0.8, RandomStream(N));
    const std::vector<double> s = surrogate(x, SurrogateKind::phase, 3);
    const std::vector<double> want = amplitudes(x), got = amplitudes(s);
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-9 * (1 + want[k])) << N << " " << k;
    EXPECT_NE(s, x);
  }
}

TEST(Surrogates, IaaftHoldsTheSameValuesInANewOrderWithNearlyTheSameSpectrum) {
  const std::vector<double> x = lognormal_cascade(256, 0.4, RandomStream(5));
  const std::vector<double> s = surrogate(x, SurrogateKind::iaaft, 0);
  std::vector<double> a = x, b = s;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
  EXPECT_NE(s, x);
  const std::vector<double> want = amplitudes(x), got = amplitudes(s);
  double off = 0.0, total = 0.0;
  for (std::size_t k = 1; k < want.size(); ++k) {
    off += (got[k] - want[k]) * (got[k] - want[k]);
    total += want[k] * want[k];
  }
  EXPECT_LT(off / total, 0.05);
}

TEST(Surrogates, TheIndexAloneDecidesTheSurrogate) {
  const std::vector<double> x = gaussian_ar1(100, 0.5, RandomStream(1));
  for (SurrogateKind m : {SurrogateKind::phase, SurrogateKind::iaaft}) {
    EXPECT_EQ(surrogate(x, m, 4), surrogate(x, m, 4));
    EXPECT_NE(surrogate(x, m, 4), surrogate(x, m, 5));
  }
}

TEST(MatchedSegment, FindsTheStretchWhoseEndsAndSlopesMatch) {
  std::vector<double> x = gaussian_ar1(100, 0.3, RandomStream(9));
  // Values 5 and 94 equal, and the slopes into them too: a perfect match
  // that leaves out exactly the 10 values allowed.
  x[94] = x[5];
  x[93] = x[94] - (x[6] - x[5]);
  const SurrogateSegment s = matched_segment(x, 1, 0.1);
  EXPECT_EQ(s.start, 5u);
  EXPECT_EQ(s.length, 90u);
  // A longer minimum or a smaller trim rules it out; an impossible minimum
  // leaves the whole series.
  EXPECT_GE(matched_segment(x, 91, 0.1).length, 91u);
  EXPECT_GE(matched_segment(x, 1, 0.09).length, 91u);
  const SurrogateSegment whole = matched_segment(x, 101, 0.1);
  EXPECT_EQ(whole.start, 0u);
  EXPECT_EQ(whole.length, 100u);
}

TEST(BlockBootstrap, BlockLengthAndOrderStatistics) {
  EXPECT_EQ(bootstrap_block_length(4096, 1), 16);  // K^(1/3)
  EXPECT_EQ(bootstrap_block_length(4096, 64), 128);
  EXPECT_EQ(bootstrap_block_length(50, 40), 50);
  std::vector<double> v(199);
  for (int i = 0; i < 199; ++i) v[i] = 199 - i;
  const Interval q = bootstrap_quantiles(v, 0.9);  // the 10th and 190th smallest
  EXPECT_EQ(q.lo, 10.0);
  EXPECT_EQ(q.hi, 190.0);
  const Interval basic = basic_interval(100.0, q);
  EXPECT_EQ(basic.lo, 10.0);
  EXPECT_EQ(basic.hi, 190.0);
  const Interval mapped = lambda_of_lambda2({-0.5, 0.25});
  EXPECT_EQ(mapped.lo, 0.0);
  EXPECT_EQ(mapped.hi, 0.5);
}

TEST(BlockBootstrap, OneBlockAsLongAsTheSeriesGivesTheEstimateEveryTime) {
  const std::vector<double> x = lognormal_cascade(300, 0.4, RandomStream(2));
  std::vector<double> logs;
  double mean = 0.0;
  for (double v : x) mean += v / 300.0;
  for (double v : x) logs.push_back(std::log(std::fabs(v - mean)));
  double m = 0.0, m2 = 0.0;
  for (double l : logs) m += l / 300.0;
  for (double l : logs) m2 += (l - m) * (l - m) / 300.0;
  for (double b : block_bootstrap_lambda2(logs, 300, 20, 1, 0)) EXPECT_NEAR(b, m2 - kLogGaussVariance, 1e-12);
  const std::vector<double> one = block_bootstrap_lambda2(logs, 10, 50, 1, 0);
  EXPECT_EQ(one, block_bootstrap_lambda2(logs, 10, 50, 1, 0));
  EXPECT_NE(one, block_bootstrap_lambda2(logs, 10, 50, 1, 1));
}

ScanSettings settings_for(std::vector<int> scales, int S, int B) {
  ScanSettings s;
  s.scales = std::move(scales);
  s.surrogates = S;
  s.bootstrap = B;
  return s;
}

std::vector<Result> with_null_levels(const std::vector<double>& x, const ScanSettings& s) { return analyse_scales(x, s); }

TEST(NullLevels, SameBitsWhateverTheNumberOfThreads) {
  const std::vector<double> x = lognormal_cascade(700, 0.3, RandomStream(3));
  for (auto kind : {SurrogateKind::phase, SurrogateKind::iaaft}) {
    for (int trend : {0, 2}) {
      ScanSettings s = settings_for({1, 3, 10, 40}, 9, 29);
      s.surrogate_kind = kind;
      s.options.trend_order = trend;
      s.jobs = 1;
      const std::vector<Result> one = with_null_levels(x, s);
      for (unsigned jobs : {2u, 5u}) {
        s.jobs = jobs;
        const std::vector<Result> many = with_null_levels(x, s);
        for (std::size_t k = 0; k < one.size(); ++k) {
          ASSERT_EQ(many[k].status, Status::ok);
          for (auto field : {&Result::null_median, &Result::null_hi, &Result::p_value, &Result::lambda_lo,
                             &Result::lambda_hi}) {
            EXPECT_FALSE(std::isnan(one[k].*field));
            EXPECT_TRUE(same_bits(one[k].*field, many[k].*field)) << "jobs " << jobs << " row " << k;
          }
        }
      }
      s.seed += 1;
      EXPECT_NE(with_null_levels(x, s)[0].null_hi, one[0].null_hi);
    }
  }
}

TEST(NullLevels, OnlyWhatWasAskedForIsFilled) {
  const std::vector<double> x = gaussian_ar1(500, 0.5, RandomStream(4));
  const Result none = with_null_levels(x, settings_for({2}, 0, 0))[0];
  const Result surr = with_null_levels(x, settings_for({2}, 19, 0))[0];
  const Result boot = with_null_levels(x, settings_for({2}, 0, 19))[0];
  EXPECT_TRUE(std::isnan(none.null_hi) && std::isnan(none.p_value) && std::isnan(none.lambda_lo));
  EXPECT_TRUE(!std::isnan(surr.null_median) && !std::isnan(surr.p_value) && std::isnan(surr.lambda_hi));
  EXPECT_TRUE(std::isnan(boot.null_median) && !std::isnan(boot.lambda_lo) && !std::isnan(boot.lambda_hi));
  EXPECT_LE(surr.null_median, surr.null_hi);
  EXPECT_LE(boot.lambda_lo, boot.lambda_hi);
  // p_value is a multiple of 1/(S + 1), from 1/20 to 1.
  const double steps = surr.p_value * 20.0;
  EXPECT_NEAR(steps, std::round(steps), 1e-9);
  EXPECT_GE(surr.p_value, 0.05);
  EXPECT_LE(surr.p_value, 1.0);
}

TEST(NullLevels, IaaftSurrogatesAtUnitScaleHaveTheObservedLambda) {
  // At W = 1 without detrending the estimate sees only the values, which
  // IAAFT keeps, so every surrogate must give the row's own lambda: this
  // holds the surrogates' analysis to the observed one. No surrogate is
  // then below the observed value: no evidence against the null, p = 1.
  const std::vector<double> x = lognormal_cascade(600, 0.5, RandomStream(8));
  ScanSettings s = settings_for({1}, 19, 0);
  s.surrogate_kind = SurrogateKind::iaaft;
  const Result r = with_null_levels(x, s)[0];
  ASSERT_GT(r.lambda, 0.3);
  EXPECT_NEAR(r.null_median, r.lambda, 1e-12);
  EXPECT_NEAR(r.null_hi, r.lambda, 1e-12);
  EXPECT_EQ(r.p_value, 1.0);
  // Phase surrogates are new Gaussian values: well below this lambda.
  s.surrogate_kind = SurrogateKind::phase;
  const Result phase = with_null_levels(x, s)[0];
  EXPECT_LT(phase.null_hi, r.lambda);
  EXPECT_EQ(phase.p_value, 0.05);
}

TEST(NullLevels, BadOptionsAndNonFiniteValuesFailTheOkRowsWithAMessage) {
  struct Case {
    const char* what;
    int S, B;
    double level;
    double bad_value;  // put at index 10 when not 0
    Status want;
  };
  const Case cases[] = {
      {"negative surrogates", -1, 0, 0.9, 0, Status::invalid_option},
      {"negative bootstrap", 0, -5, 0.9, 0, Status::invalid_option},
      {"level 0", 9, 0, 0.0, 0, Status::invalid_option},
      {"level 1", 0, 9, 1.0, 0, Status::invalid_option},
      {"level NaN", 9, 9, kNaN, 0, Status::invalid_option},
      {"NaN with surrogates", 9, 0, 0.9, kNaN, Status::non_finite},
      {"infinity with bootstrap", 0, 9, 0.9, kInf, Status::non_finite},
      {"minus infinity with both", 9, 9, 0.9, -kInf, Status::non_finite},
  };
  for (const Case& c : cases) {
    std::vector<double> x = gaussian_ar1(200, 0.5, RandomStream(6));
    if (c.bad_value != 0) x[10] = c.bad_value;
    ScanSettings s = settings_for({1, 5, 500}, c.S, c.B);
    s.level = c.level;
    // Split, so that the value reaches the null levels' own check rather
    // than the fail policy's.
    if (c.bad_value != 0) s.options.gaps = GapPolicy::split;
    const std::vector<Result> rows = analyse_scales(x, s);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(rows[k].status, c.want) << c.what;
      EXPECT_FALSE(rows[k].message.empty()) << c.what;
      EXPECT_TRUE(std::isnan(rows[k].null_hi) && std::isnan(rows[k].lambda_lo)) << c.what;
    }
    EXPECT_EQ(rows[2].status, Status::too_short) << c.what;
  }
  // A gap that the split policy would cut at is still a gap to the
  // surrogates and the bootstrap, and the same with the fail policy's own
  // status left alone.
  {
    std::vector<double> x = gaussian_ar1(200, 0.5, RandomStream(6));
    x[50] = kNaN;
    ScanSettings s = settings_for({1, 5}, 5, 5);
    s.options.gaps = GapPolicy::split;
    for (const Result& r : analyse_scales(x, s)) EXPECT_EQ(r.status, Status::non_finite);
    s.options.gaps = GapPolicy::fail;
    for (const Result& r : analyse_scales(x, s)) EXPECT_EQ(r.status, Status::gaps);
  }
  // Without surrogates or bootstrap, neither the values (split at a gap)
  // nor the level matter.
  std::vector<double> x = gaussian_ar1(200, 0.5, RandomStream(6));
  x[3] = kNaN;
  ScanSettings s = settings_for({1}, 0, 0);
  s.options.gaps = GapPolicy::split;
  s.level = 2.0;
  EXPECT_EQ(analyse_scales(x, s)[0].status, Status::ok);
}

// The calibration of bench/null_calibration.cpp, small and with fixed
// seeds: 19 surrogates, so that p_value <= 0.05 means the observed lambda2
// is above all of them.
TEST(NullCalibration, SizePowerAndCoverageOnASmallScale) {
  const int R = 60;
  int rejected_ar1 = 0, rejected_cascade = 0, covered = 0;
  for (int r = 0; r < R; ++r) {
    ScanSettings s = settings_for({1, 8}, 19, 0);
    s.seed = 100 + r;
    const std::vector<double> ar1 = gaussian_ar1(2048, 0.8, RandomStream::derived(1, 1, r));
    for (const Result& row : with_null_levels(ar1, s)) rejected_ar1 += row.p_value <= 0.05;
    const std::vector<double> cascade = lognormal_cascade(4096, 0.4, RandomStream::derived(1, 2, r));
    s = settings_for({1}, 19, 99);
    s.seed = 100 + r;
    const Result row = with_null_levels(cascade, s)[0];
    rejected_cascade += row.p_value <= 0.05;
    covered += row.lambda_lo <= 0.4 && 0.4 <= row.lambda_hi;
  }
  // Size 0.05 over 2R tests: about 6 expected.
  EXPECT_LE(rejected_ar1, 14);
  EXPECT_GE(rejected_cascade, R * 8 / 10);
  EXPECT_GE(covered, R * 75 / 100);
  EXPECT_LE(covered, R * 98 / 100);
}

}  // namespace
}  // namespace nongauss
