// Detrended increments: window layout, both passes, both fit methods, and
// the whole run's reports on the worked series.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/detrended_increments.h"
#include "numeric/arrays.h"
#include "support/fatal_exit.h"
#include "support/fit_code.h"
#include "support/run_tool.h"

namespace nongauss {
namespace {

const std::vector<double> kEleven = {1, 4, 2, 8, 5, 7, 3, 6, 9, 2, 5};

// The mean-removed series as the run hands it over.
std::vector<double> mean_removed(const std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x;
  const double mean = sum / static_cast<double>(v.size());
  std::vector<double> out;
  for (double x : v) out.push_back(x - mean);
  return out;
}

std::vector<double> increments_of(const std::vector<double>& series, int n, int ma, int method, bool backward) {
  const int N = static_cast<int>(series.size());
  // Owned, so that a fatal error gives the blocks back on its way out.
  const VectorBlock x = vector_block(1, N);
  for (int i = 1; i <= N; ++i) x[i] = series[i - 1];
  const VectorBlock d = vector_block(1, 2L * (N - n) + 2);
  const int K = detrended_increments(x, N, n, ma, testing::fit_of_code(method), backward, d, nullptr);
  return std::vector<double>(d.at(1), d.at(1) + K);
}

void expect_near_all(const std::vector<double>& got, const std::vector<double>& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "increment " << i + 1;
}

TEST(DetrendedIncrements, WorkedSeriesForEveryFitMethod) {
  const std::vector<double> x = mean_removed(kEleven);
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    expect_near_all(increments_of(x, 2, 2, method, false), {-2.8, 1.2, 0, -1, -0.2, -1.2, 3, -1}, 1e-12);
    expect_near_all(increments_of(x, 3, 2, method, true),
                    {-1.685714, -0.685714, 4.314286, -2.228571, -1.228571, 0.771429, 0.285714, 1.285714,
                     -0.714286, -1.285714, 3.714286, -1.285714},
                    5e-7);
  }
}

// Straight-line least squares over positions 1..2n, computed in long double
// from the closed form: an independent account of what each window holds.
std::vector<double> reference_line_increments(const std::vector<double>& x, int n, bool backward) {
  const int N = static_cast<int>(x.size());
  std::vector<double> out;
  for (int pass = 0; pass < (backward && N % n ? 2 : 1); ++pass) {
    std::vector<long double> profile(N);
    long double run = 0;
    for (int j = 0; j < N; ++j) profile[j] = run += (pass == 0 ? x[j] : x[N - 1 - j]);
    for (int start = 0; start + 2 * n <= N; start += n) {
      long double sx = 0, sy = 0, sxx = 0, sxy = 0;
      for (int j = 1; j <= 2 * n; ++j) {
        const long double y = profile[start + j - 1];
        sx += j, sy += y, sxx += static_cast<long double>(j) * j, sxy += j * y;
      }
      const long double m = 2 * n;
      const long double slope = (m * sxy - sx * sy) / (m * sxx - sx * sx);
      const long double icpt = (sy - slope * sx) / m;
      for (int j = 1; j <= n; ++j) {
        const long double r1 = profile[start + j - 1] - (icpt + slope * j);
        const long double r2 = profile[start + j + n - 1] - (icpt + slope * (j + n));
        out.push_back(static_cast<double>(r2 - r1));
      }
    }
  }
  return out;
}

TEST(DetrendedIncrements, WindowsAndPassesCoverTheStatedPositions) {
  std::mt19937_64 rng(5);
  std::normal_distribution<double> g;
  struct Case {
    int N, n;
    bool backward;
    std::size_t K;
  } cases[] = {
      {23, 4, true, 32},   // starts 1, 5, 9, 13; 23 mod 4 = 3 so the backward pass runs
      {8, 4, true, 4},     // N = 2n: one window, N a multiple of n, no backward pass
      {9, 4, true, 8},     // N = 2n + 1: one window per pass
      {12, 4, true, 8},    // N = 3n: two windows, still no backward pass
      {23, 4, false, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "N=" << c.N << " n=" << c.n << " backward=" << c.backward);
    std::vector<double> x(c.N);
    for (double& v : x) v = g(rng);
    const std::vector<double> got = increments_of(x, c.n, 2, 1, c.backward);
    EXPECT_EQ(got.size(), c.K);
    expect_near_all(got, reference_line_increments(x, c.n, c.backward), 1e-9);
  }
}

TEST(DetrendedIncrements, HighestOrderAndIdenticalSamples) {
  // ma = n: the largest order the command line allows still fits each window.
  std::vector<double> x(30);
  for (int i = 0; i < 30; ++i) x[i] = std::sin(0.7 * i) + 0.01 * i * i;
  const std::vector<double> normal = increments_of(mean_removed(x), 4, 4, 1, true);
  const std::vector<double> svd = increments_of(mean_removed(x), 4, 4, 2, true);
  ASSERT_EQ(normal.size(), 48u);
  expect_near_all(svd, normal, 1e-8);
  // A constant series has an all-zero profile: every increment is zero.
  for (int method : {1, 2})
    for (double v : increments_of(mean_removed(std::vector<double>(20, 3.0)), 3, 3, method, true)) EXPECT_EQ(v, 0.0);
}

TEST(DetrendedIncrements, SeriesShorterThanTwoWindowsHalvesIsFatal) {
  const std::vector<double> x(7, 1.0);  // N = 2n - 1 for n = 4
  EXPECT_EXIT(FATAL_EXIT(increments_of(x, 4, 2, 1, false)), ::testing::ExitedWithCode(1),
              "^Fatal run-time error\\.\\.\\.\nThe data length is not enough!\n\n\\.\\.\\.now exiting to system\\.\\.\\.\n$");
}

struct ReportCase {
  std::vector<std::string> options;
  const char* mu3;
  const char* lambda;
  const char* scale;
  bool backward_line;
};

TEST(DetrendedRun, WorkedReportsWithBothFitMethods) {
  testing::TempFile file("1 4 2 8 5 7 3 6 9 2 5\n");
  const ReportCase cases[] = {
      {{"-s", "2", "-d", "1"}, "0.247321", "0.591929", "2", false},
      {{"-s", "3", "-d", "1", "-b"}, "1.734057", "0.000000", "3", true},
      {{"-s", "3", "-d", "1", "-b", "-c"}, "-5.256869", "1.449941", "3", true},
  };
  for (const ReportCase& c : cases) {
    for (const char* method : {"0", "1", "2"}) {
      std::vector<std::string> args = c.options;
      args.insert(args.end(), {"-m", method, file.path()});
      SCOPED_TRACE(::testing::PrintToString(args));
      testing::ToolResult r = testing::run_nongauss(args);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "Input file: " + file.path() + ".\ndata length: 11\nscale: " + c.scale +
                           " (sampling freq = 1)\ndetrend using polynomial fits of order 1\n" +
                           (c.backward_line ? "including backward computation\n" : "") + "mu3 = " + c.mu3 +
                           "\noutput:\nFILE_NAME\tSCALE\tlambda\n");
      EXPECT_EQ(r.out, file.path() + "\t" + c.scale + "\t" + c.lambda + "\n");
    }
  }
}

TEST(DetrendedRun, TooShortSeriesPrintsNoDetrendLine) {
  testing::TempFile file("1 2 3 4 5 6 7\n");  // N = 7 = 2n - 1 for n = 4
  testing::ToolResult r = testing::run_nongauss({"-s", "4", "-d", "2", file.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Input file: " + file.path() + ".\ndata length: 7\nscale: 4 (sampling freq = 1)\n" +
                       "Fatal run-time error...\nThe data length is not enough!\n\n...now exiting to system...\n");
}

}  // namespace
}  // namespace nongauss
