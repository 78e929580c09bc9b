#include "reference/normal_polyfit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "numeric/arrays.h"
#include "support/fatal_exit.h"
#include "support/heap_log.h"

namespace nongauss {
namespace {

constexpr double kGuard = -12345.5;

// A one-based vector holding `values` at 1..n, with a guard cell on each
// side so that writes outside 1..n show.
class Guarded {
 public:
  explicit Guarded(const std::vector<double>& values)
      : n_(static_cast<int>(values.size())), v_(vector(0, n_ + 1)) {
    v_[0] = kGuard;
    v_[n_ + 1] = kGuard;
    for (int i = 1; i <= n_; ++i) v_[i] = values[i - 1];
  }
  ~Guarded() { release_vector(v_, 0, n_ + 1); }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Vector get() const { return v_; }
  double operator[](int i) const { return v_[i]; }
  bool guards_intact() const { return v_[0] == kGuard && v_[n_ + 1] == kGuard; }
  // Bit-for-bit equality of 1..n with `values`.
  bool holds(const std::vector<double>& values) const {
    for (int i = 1; i <= n_; ++i)
      if (std::memcmp(&v_[i], &values[i - 1], sizeof(double)) != 0) return false;
    return true;
  }

 private:
  int n_;
  Vector v_;
};

std::vector<double> abscissae(int ndata) {
  std::vector<double> x(ndata);
  for (int i = 0; i < ndata; ++i) x[i] = i + 1;
  return x;
}

std::string fatal_report(const std::string& message) {
  return "^Fatal run-time error\\.\\.\\.\n" + message + "\n\\.\\.\\.now exiting to system\\.\\.\\.\n$";
}

// With one coefficient the normal matrix is [[ndata]] and the solve
// multiplies the in-order sum of y by the reciprocal 1/ndata.
TEST(NormalPolyfit, ConstantIsSumTimesReciprocal) {
  const std::vector<double> yv = {1.0, 2.0, 4.0};
  const int ndata = 3;
  const double sum = (1.0 + 2.0) + 4.0;
  const double mean = sum * (1.0 / ndata);
  ASSERT_NE(mean, sum / ndata) << "the case no longer tells the reciprocal from a division";
  double expected_chisq = 0.0;
  for (double y : yv) expected_chisq += (y - mean) * (y - mean);

  Guarded x(abscissae(ndata)), y(yv), a({kGuard});
  double chisq = -1.0;
  normal_polyfit(x.get(), y.get(), ndata, a.get(), 1, chisq);
  EXPECT_EQ(a[1], mean);
  EXPECT_EQ(chisq, expected_chisq);
}

TEST(NormalPolyfit, ZeroOrdinatesGiveZeroFit) {
  for (int ma = 1; ma <= 4; ++ma) {
    Guarded x(abscissae(8)), y(std::vector<double>(8, 0.0)), a(std::vector<double>(ma, kGuard));
    double chisq = -1.0;
    normal_polyfit(x.get(), y.get(), 8, a.get(), ma, chisq);
    for (int j = 1; j <= ma; ++j) EXPECT_EQ(a[j], 0.0) << "ma=" << ma << " j=" << j;
    EXPECT_EQ(chisq, 0.0) << "ma=" << ma;
  }
}

struct RecoverCase {
  int ma;
  int ndata;                  // abscissae 1..ndata, as the detrending uses
  std::vector<double> coef;   // the polynomial the points lie on, degree < ma
  double tolerance;           // on each coefficient
};

TEST(NormalPolyfit, RecoversPolynomialOfLowerDegree) {
  const RecoverCase cases[] = {
      {2, 2, {0.5, -1.25}, 5e-14},
      {2, 10, {3.0, 0.0}, 5e-14},
      {3, 12, {-2.0, 0.75}, 1e-12},
      {3, 20, {1.5, -0.5, 0.125}, 1e-12},
      {4, 16, {2.0, -0.5, 0.25}, 1e-11},
  };
  for (const auto& c : cases) {
    const std::vector<double> xv = abscissae(c.ndata);
    std::vector<double> yv(c.ndata);
    for (int i = 0; i < c.ndata; ++i) {
      double s = 0.0;
      for (std::size_t k = 0; k < c.coef.size(); ++k) s += c.coef[k] * std::pow(xv[i], static_cast<double>(k));
      yv[i] = s;
    }
    Guarded x(xv), y(yv), a(std::vector<double>(c.ma, kGuard));
    double chisq = -1.0;
    normal_polyfit(x.get(), y.get(), c.ndata, a.get(), c.ma, chisq);

    const std::string where = "ma=" + std::to_string(c.ma) + " ndata=" + std::to_string(c.ndata);
    for (int j = 1; j <= c.ma; ++j) {
      const double want = j <= static_cast<int>(c.coef.size()) ? c.coef[j - 1] : 0.0;
      EXPECT_NEAR(a[j], want, c.tolerance) << where << " j=" << j;
    }
    EXPECT_GE(chisq, 0.0) << where;
    EXPECT_LT(chisq, 1e-22) << where;
    // Inputs are read only; a is written at 1..ma only.
    EXPECT_TRUE(x.holds(xv) && x.guards_intact()) << where;
    EXPECT_TRUE(y.holds(yv) && y.guards_intact()) << where;
    EXPECT_TRUE(a.guards_intact()) << where;
  }
}

// chisq is the in-order sum of squared residuals against the running-product
// basis: checked on noisy data against a line fitted through it.
TEST(NormalPolyfit, ChisqIsSumOfSquaredResiduals) {
  const std::vector<double> yv = {1.0, 3.5, 2.0, 5.25, 4.0, 7.5};
  const int ndata = static_cast<int>(yv.size());
  Guarded x(abscissae(ndata)), y(yv), a({kGuard, kGuard, kGuard});
  double chisq = -1.0;
  normal_polyfit(x.get(), y.get(), ndata, a.get(), 3, chisq);

  double expected = 0.0;
  for (int i = 1; i <= ndata; ++i) {
    const double xi = x[i];
    const double s = (0.0 + a[1] * 1.0) + a[2] * xi + a[3] * (xi * xi);
    const double r = y[i] - s;
    expected += r * r;
  }
  EXPECT_EQ(chisq, expected);
  EXPECT_GT(chisq, 1.0);
}

void fit_without_points() {
  Guarded x(std::vector<double>{}), y(std::vector<double>{}), a(std::vector<double>{kGuard, kGuard});
  double chisq = 0.0;
  normal_polyfit(x.get(), y.get(), 0, a.get(), 2, chisq);
}

// The normal matrix stays all zero.
TEST(NormalPolyfitDeathTest, NoPointsIsSingular) {
  EXPECT_EXIT(FATAL_EXIT(fit_without_points()), ::testing::ExitedWithCode(1), fatal_report("gaussj: Singular Matrix-2"));
}

// Working storage: rhs, basis and normal_matrix are requested in that
// order (a matrix asks for its row handles, then its elements), gaussj
// takes and returns its three index vectors, and the fit releases basis,
// rhs and normal_matrix (elements before row handles).
TEST(NormalPolyfit, WorkingStorageRequestedAndReleasedInOrder) {
  const int ma = 3;
  Guarded x(abscissae(5)), y({1.0, 0.0, 2.0, 1.0, 3.0}), a(std::vector<double>(ma, kGuard));
  double chisq = 0.0;
  auto& log = testing::heap_log;
  log.reset();
  normal_polyfit(x.get(), y.get(), 5, a.get(), ma, chisq);

  auto request = [](int n, std::size_t bytes) {
    return "request " + std::to_string(n) + ": " + std::to_string(bytes) + " bytes";
  };
  const std::size_t handles = (ma + 1) * sizeof(Vector);
  const std::vector<std::string> expected = {
      request(1, handles),                               // rhs row handles
      request(2, (ma * 1 + 1) * sizeof(double)),         // rhs elements
      request(3, (ma + 1) * sizeof(double)),             // basis
      request(4, handles),                               // normal_matrix row handles
      request(5, (ma * ma + 1) * sizeof(double)),        // normal_matrix elements
      request(6, (ma + 1) * sizeof(std::int32_t)),       // gaussj index vectors
      request(7, (ma + 1) * sizeof(std::int32_t)),
      request(8, (ma + 1) * sizeof(std::int32_t)),
      "release 8", "release 7", "release 6",
      "release 3",                                       // basis
      "release 2", "release 1",                          // rhs
      "release 5", "release 4",                          // normal_matrix
  };
  EXPECT_EQ(log.events, expected);
}

// One fit per window, as the detrending does: nothing may stay behind.
TEST(NormalPolyfit, ManyWindowsLeaveNoStorageBehind) {
  const int n = 16;
  const int ndata = 2 * n;
  std::vector<double> series(4096 + ndata);
  for (std::size_t i = 0; i < series.size(); ++i) series[i] = std::sin(0.01 * static_cast<double>(i * i % 997));

  Guarded x(abscissae(ndata)), y(std::vector<double>(ndata, 0.0)), a(std::vector<double>(4, kGuard));
  auto& log = testing::heap_log;
  log.reset();
  log.recording = false;
  for (int start = 0; start < 4096; ++start) {
    for (int i = 1; i <= ndata; ++i) y.get()[i] = series[start + i - 1];
    double chisq = 0.0;
    normal_polyfit(x.get(), y.get(), ndata, a.get(), 1 + start % 4, chisq);
    ASSERT_TRUE(std::isfinite(chisq)) << "window " << start;
  }
  log.recording = true;
  EXPECT_GT(log.requests, 4096 * 8 - 1);
  EXPECT_TRUE(log.live.empty()) << log.live.size() << " blocks still held";
}

}  // namespace
}  // namespace nongauss
