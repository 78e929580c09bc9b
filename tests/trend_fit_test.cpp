// The three trend fits side by side: the orthogonal polynomials against the
// normal equations where those are well conditioned, and where the SVD
// drops terms; the rank_deficient status and the tool's warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/detrended_increments.h"
#include "engine/window_fit_plan.h"
#include "nongauss/nongauss.h"
#include "numeric/arrays.h"
#include "reference/detrended_increments_reference.h"
#include "reference/estimate_reference.h"
#include "support/run_tool.h"

namespace nongauss {
namespace {

using testing::run_nongauss;
using testing::TempFile;
using testing::ToolResult;

std::vector<double> gaussian(int N, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> z;
  std::vector<double> x(static_cast<std::size_t>(N));
  for (double& v : x) v = z(rng);
  return x;
}


std::vector<double> detrended(std::vector<double> x, int n, int order, FitMethod fit) {
  const int N = static_cast<int>(x.size());
  std::vector<double> d(static_cast<std::size_t>(2 * (N - n) + 2));
  const long K = detrended_increments(Vector(x.data(), 1), N, n, order + 1, fit, true, Vector(d.data(), 1));
  d.resize(static_cast<std::size_t>(K));
  return d;
}

double largest_magnitude(const std::vector<double>& v) {
  double m = 0.0;
  for (double e : v) m = std::max(m, std::fabs(e));
  return m;
}

// The largest difference between a and b, relative to the largest |b|.
double relative_difference(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m / largest_magnitude(b);
}

TEST(OrthogonalFit, AgreesWithTheNormalEquationsWhereTheyAreWellConditioned) {
  struct Size {
    int n, order;
  };
  const Size sizes[] = {{2, 1}, {3, 2}, {5, 2}, {5, 4}, {10, 1}, {10, 3}, {30, 2}, {30, 3},
                        {100, 1}, {100, 2}, {1000, 1}, {1000, 2}};
  for (const Size& s : sizes) {
    SCOPED_TRACE("n " + std::to_string(s.n) + " order " + std::to_string(s.order));
    const std::vector<double> x = gaussian(7 * s.n + 3, 31 + s.n);
    const std::vector<double> normal = detrended(x, s.n, s.order, FitMethod::normal_equations);
    const std::vector<double> orthogonal = detrended(x, s.n, s.order, FitMethod::orthogonal);
    ASSERT_EQ(orthogonal.size(), normal.size());
    EXPECT_LE(relative_difference(orthogonal, normal), 1e-9);
  }
}

// A polynomial trend of order 10 added to white noise leaves the
// increments of the noise alone, to rounding, at windows of up to 2 * 10^5
// points, where the SVD of the monomials drops terms.
TEST(OrthogonalFit, RemovesEveryTermUpToOrderTenAtLargeWindows) {
  const int ma = 11;
  for (int n : {50, 1000, 100000}) {
    SCOPED_TRACE("n " + std::to_string(n));
    const int width = 2 * n;
    const WindowFitPlan plan = plan_window_fit(n, ma, FitMethod::orthogonal, 0);
    EXPECT_EQ(plan.dropped_terms, 0);
    const std::vector<double> noise = gaussian(width, 7);
    std::vector<double> trended = noise;
    for (int i = 0; i < width; ++i) {
      const double t = (2.0 * (i + 1) - width - 1) / (width - 1);
      double p = 0.0;
      for (int k = ma - 1; k >= 0; --k) p = p * t + 100.0 * ((k % 3) - 1.0);
      trended[static_cast<std::size_t>(i)] += p;
    }
    std::vector<double> d_noise(static_cast<std::size_t>(n)), d_trended(static_cast<std::size_t>(n));
    fit_windows(plan, noise.data(), 1, d_noise.data());
    fit_windows(plan, trended.data(), 1, d_trended.data());
    EXPECT_LE(relative_difference(d_trended, d_noise), 1e-9);
  }
  EXPECT_GT(plan_window_fit(100000, ma, FitMethod::svd, 0).dropped_terms, 0);
}

// n = 100 and order 6: the SVD of the monomials of 1..200 sets 3 of the 7
// singular values to zero (scan_test.cpp has the scan's rows).
const char* const kDropped =
    "3 of 7 polynomial terms dropped (singular values below 1e-10 of the largest): the trend removed is of lower order";

// -s 100 -d 6 -m 2 -b
Options svd_order_six() {
  Options o;
  o.scale = 100;
  o.trend_order = 6;
  o.backward = true;
  o.fit = FitMethod::svd;
  return o;
}

TEST(RankDeficient, DroppedTermsAreAStatusWithTheNumbersOfTheTrendRemoved) {
  const std::vector<double> x = gaussian(1003, 5);
  Options o = svd_order_six();
  const Result r = analyse(x, o);
  EXPECT_EQ(r.status, Status::rank_deficient);
  EXPECT_EQ(r.message, kDropped);
  EXPECT_STREQ(status_name(r.status), "rank_deficient");
  // The numbers are those of the per-window SVD fits, as before.
  std::vector<double> centred = x, d(2 * x.size());
  double sum = 0.0;
  for (double v : centred) sum += v;
  for (double& v : centred) v -= sum / static_cast<double>(x.size());
  const long K = detrended_increments_reference(Vector(centred.data(), 1), 1003, 100, 7, FitMethod::svd, true,
                                                Vector(d.data(), 1));
  const Estimate e = centred_estimate_reference(Vector(d.data(), 1), K, false);
  EXPECT_EQ(r.increments, K);
  EXPECT_EQ(r.lambda2, e.lambda2);
  EXPECT_EQ(r.mu3, e.mu3);

  ScanSettings settings;
  settings.scales = {2, 100};
  settings.options = o;
  const std::vector<Result> rows = analyse_scales(x, settings);
  EXPECT_EQ(rows[0].status, Status::ok);  // order limited to 1 at n = 2
  EXPECT_EQ(rows[1].status, Status::rank_deficient);
  EXPECT_EQ(rows[1].message, kDropped);

  // The same trend, fitted exactly.
  o.fit = FitMethod::orthogonal;
  EXPECT_EQ(analyse(x, o).status, Status::ok);
}

TEST(RankDeficient, TheToolWarnsAfterTheDetrendingLineAndReportsAsBefore) {
  const std::vector<double> x = gaussian(1003, 5);
  TempFile file(testing::exact_text(x));
  const ToolResult r = run_nongauss({"-s", "100", "-d", "6", "-m", "2", "-b", file.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  const Result lib = analyse(x, svd_order_six());
  char numbers[120];
  std::snprintf(numbers, sizeof numbers, "mu3 = %lf\n", lib.mu3);
  EXPECT_EQ(r.err, "Input file: " + file.path() +
                       ".\ndata length: 1003\nscale: 100 (sampling freq = 1)\n"
                       "detrend using polynomial fits of order 6\nwarning: " +
                       kDropped + "\nincluding backward computation\n" + numbers +
                       "output:\nFILE_NAME\tSCALE\tlambda\n");
  std::snprintf(numbers, sizeof numbers, "\t100\t%lf\n", lib.lambda);
  EXPECT_EQ(r.out, file.path() + numbers);
}

}  // namespace
}  // namespace nongauss
