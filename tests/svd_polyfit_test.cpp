#include "numeric/svd_polyfit.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <limits>
#include <vector>

#include "numeric/arrays.h"
#include "numeric/polynomial.h"
#include "numeric/svdcmp.h"

namespace nongauss {
namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A one-based vector filled from a list, released on scope exit.
struct Vec {
  int n;
  Vector h;
  explicit Vec(const std::vector<double>& values) : n(static_cast<int>(values.size())), h(vector(1, n)) {
    for (int i = 1; i <= n; ++i) h[i] = values[i - 1];
  }
  explicit Vec(int size, double fill = kNaN) : n(size), h(vector(1, n)) {
    for (int i = 1; i <= n; ++i) h[i] = fill;
  }
  ~Vec() { release_vector(h, 1, n); }
  Vec(const Vec&) = delete;
  Vec& operator=(const Vec&) = delete;
  double operator[](int i) const { return h[i]; }
  std::vector<double> values() const {
    std::vector<double> out;
    for (int i = 1; i <= n; ++i) out.push_back(h[i]);
    return out;
  }
};

// A one-based square or rectangular matrix filled row by row, released on scope exit.
struct Mat {
  int rows, cols;
  Matrix h;
  Mat(int r, int c, const std::vector<double>& values) : rows(r), cols(c), h(matrix(1, r, 1, c)) {
    for (int i = 1; i <= r; ++i)
      for (int j = 1; j <= c; ++j) h[i][j] = values.empty() ? kNaN : values[(i - 1) * c + (j - 1)];
  }
  ~Mat() { release_matrix(h, 1, rows, 1, cols); }
  Mat(const Mat&) = delete;
  Mat& operator=(const Mat&) = delete;
};

std::vector<double> one_to(int count) {
  std::vector<double> x;
  for (int i = 1; i <= count; ++i) x.push_back(i);
  return x;
}

// ----------------------------------------------------------------- the fit

struct FitCase {
  const char* name;
  std::vector<double> x, y;
  int ma;
  std::vector<double> a;
  double chisq;
  double tol;  // in units of rounding; larger where the design matrix is less well conditioned
};

TEST(SvdPolyfit, KnownFits) {
  const FitCase cases[] = {
      {"exact quadratic 1 + 2x + 3x^2", {1, 2, 3, 4}, {6, 17, 34, 57}, 3, {1, 2, 3}, 0.0, 256},
      {"least-squares line", {1, 2, 3, 4}, {1, 3, 2, 5}, 2, {0, 1.1}, 2.7, 16},
      {"line through two points", {1, 2}, {5, 7}, 2, {3, 2}, 0.0, 32},
      {"zero ordinates", {1, 2, 3, 4, 5}, {0, 0, 0, 0, 0}, 3, {0, 0, 0}, 0.0, 0},
      // Proportional columns: one singular value is discarded and the
      // minimum-norm solution remains, fitted value 2.5 everywhere.
      {"equal abscissae", {2, 2, 2, 2}, {1, 2, 3, 4}, 2, {0.5, 1}, 5.0, 16},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int ndata = static_cast<int>(c.x.size());
    Vec x(c.x), y(c.y), a(c.ma);
    double chisq = kNaN;
    svd_polyfit(x.h, y.h, ndata, a.h, c.ma, chisq);
    for (int k = 1; k <= c.ma; ++k) EXPECT_NEAR(a[k], c.a[k - 1], c.tol * kEps) << "a[" << k << "]";
    EXPECT_NEAR(chisq, c.chisq, 16 * kEps);
    EXPECT_EQ(x.values(), c.x);
    EXPECT_EQ(y.values(), c.y);
  }
}

TEST(SvdPolyfit, RecoversPolynomialOnWindowAbscissae) {
  // A window of 2n = 100 points as the detrending uses them; the design
  // matrix spans five orders of magnitude here.
  const std::vector<double> coef = {-3.5, 0.25, -0.004};
  std::vector<double> x = one_to(100), y;
  for (double xi : x) y.push_back(coef[0] + coef[1] * xi + coef[2] * xi * xi);
  Vec xv(x), yv(y), a(3);
  double chisq = kNaN;
  svd_polyfit(xv.h, yv.h, 100, a.h, 3, chisq);
  EXPECT_NEAR(a[1], coef[0], 1e-12);
  EXPECT_NEAR(a[2], coef[1], 1e-13);
  EXPECT_NEAR(a[3], coef[2], 1e-15);
  EXPECT_LT(chisq, 1e-24);
}

TEST(SvdPolyfit, ThresholdKeepsNearlyDependentFitBounded) {
  // The second abscissa differs from the others by 2^-40: the design matrix
  // has a singular value about 1e-13 of the largest, nonzero but below the
  // threshold. Dropping it leaves close to the minimum-norm fit of equal
  // abscissae; keeping it would fit the odd point exactly, with a slope of
  // about -7e11 and chisq = 14/3.
  Vec x(std::vector<double>{2, 2 + 0x1p-40, 2, 2}), y(std::vector<double>{1, 2, 3, 4}), a(2);
  double chisq = kNaN;
  svd_polyfit(x.h, y.h, 4, a.h, 2, chisq);
  EXPECT_NEAR(a[1], 0.5, 1e-9);
  EXPECT_NEAR(a[2], 1.0, 1e-9);
  EXPECT_NEAR(chisq, 5.0, 1e-9);
}

// Number of singular values of the design matrix over abscissae 1..npts that
// survive the fit's rule: zero those below 1e-10 of the largest.
int kept_singular_values(int npts, int ma) {
  Mat u(npts, ma, {});
  Mat v(ma, ma, {});
  Vec w(ma), basis(ma);
  for (int i = 1; i <= npts; ++i) {
    poly_basis(i, basis.h, ma);
    for (int j = 1; j <= ma; ++j) u.h[i][j] = basis[j];
  }
  svdcmp(u.h, npts, ma, w.h, v.h);
  double wmax = 0.0;
  for (int j = 1; j <= ma; ++j)
    if (wmax < w[j]) wmax = w[j];
  int kept = 0;
  for (int j = 1; j <= ma; ++j)
    if (!(w[j] < 1e-10 * wmax)) ++kept;
  return kept;
}

TEST(SvdPolyfit, ThresholdDiscardsIllConditionedDirections) {
  struct Case {
    int npts, ma, kept;
  };
  const Case cases[] = {{100, 5, 5}, {100, 6, 5}, {100, 8, 4}, {2000, 3, 3}, {2000, 4, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.npts << " points, ma = " << c.ma);
    EXPECT_EQ(kept_singular_values(c.npts, c.ma), c.kept);
  }
}

// ------------------------------------------------------------- back-substitution

struct BacksubCase {
  const char* name;
  int m, n;
  std::vector<double> u, w, v, b, sol;
};

TEST(SvdBacksub, SolvesThroughNonZeroSingularValuesOnly) {
  const BacksubCase cases[] = {
      {"all w zero", 3, 2, {1, 0, 0, 1, 0, 0}, {0, 0}, {1, 0, 0, 1}, {4, 5, 6}, {0, 0}},
      {"identity factors", 2, 2, {1, 0, 0, 1}, {2, 4}, {1, 0, 0, 1}, {1, 1}, {0.5, 0.25}},
      {"zero w drops its direction", 2, 2, {1, 0, 0, 1}, {2, 0}, {1, 0, 0, 1}, {1, 1}, {0.5, 0}},
      // The comparison is with zero exactly, not against a tolerance.
      {"tiny w is kept", 2, 2, {1, 0, 0, 1}, {1, 0x1p-1000}, {1, 0, 0, 1}, {1, 1}, {1, 0x1p1000}},
      // V swaps the coordinates: sol = V * (U^T b / w).
      {"permuting V", 3, 2, {1, 0, 0, 1, 0, 0}, {2, 4}, {0, 1, 1, 0}, {2, 8, 9}, {2, 1}},
  };
  for (const BacksubCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mat u(c.m, c.n, c.u), v(c.n, c.n, c.v);
    Vec w(c.w), b(c.b), sol(c.n);
    svd_backsub(u.h, w.h, v.h, c.m, c.n, b.h, sol.h);
    EXPECT_EQ(sol.values(), c.sol);
  }
}

// ----------------------------------------------------------------- covariance

TEST(SvdCovariance, KnownMatrices) {
  {
    SCOPED_TRACE("identity V, w = (1, 2)");
    Mat v(2, 2, {1, 0, 0, 1}), cvm(2, 2, {});
    Vec w(std::vector<double>{1, 2});
    svd_covariance(v.h, 2, w.h, cvm.h);
    EXPECT_EQ(cvm.h[1][1], 1.0);
    EXPECT_EQ(cvm.h[1][2], 0.0);
    EXPECT_EQ(cvm.h[2][1], 0.0);
    EXPECT_EQ(cvm.h[2][2], 0.25);
  }
  {
    SCOPED_TRACE("a zero w contributes nothing");
    Mat v(2, 2, {1, 0, 0, 1}), cvm(2, 2, {});
    Vec w(std::vector<double>{0, 2});
    svd_covariance(v.h, 2, w.h, cvm.h);
    EXPECT_EQ(cvm.h[1][1], 0.0);
    EXPECT_EQ(cvm.h[1][2], 0.0);
    EXPECT_EQ(cvm.h[2][1], 0.0);
    EXPECT_EQ(cvm.h[2][2], 0.25);
  }
  {
    SCOPED_TRACE("rotation V is symmetric V diag(1/w^2) V^T");
    const double c = 0.6, s = 0.8;
    Mat v(2, 2, {c, -s, s, c}), cvm(2, 2, {});
    Vec w(std::vector<double>{0.5, 2});
    svd_covariance(v.h, 2, w.h, cvm.h);
    EXPECT_EQ(cvm.h[1][2], cvm.h[2][1]);
    EXPECT_NEAR(cvm.h[1][1], c * c * 4 + s * s * 0.25, 8 * kEps);
    EXPECT_NEAR(cvm.h[2][2], s * s * 4 + c * c * 0.25, 8 * kEps);
    EXPECT_NEAR(cvm.h[1][2], c * s * 4 - s * c * 0.25, 8 * kEps);
  }
}

// ------------------------------------------------------------------ resources

TEST(SvdPolyfit, RepeatedCallsLeaveNoMemoryBehind) {
  const std::vector<double> x = one_to(40);
  std::vector<double> y;
  for (double xi : x) y.push_back(std::sin(xi));
  Vec xv(x), yv(y), a(4);
  Mat u(4, 2, {1, 0, 0, 1, 0, 0, 0, 0}), v(2, 2, {1, 0, 0, 1}), cvm(2, 2, {});
  Vec w(std::vector<double>{1, 0}), b(std::vector<double>{1, 2, 3, 4}), sol(2);
  auto one_round = [&] {
    double chisq = 0.0;
    for (int ma = 2; ma <= 4; ++ma) svd_polyfit(xv.h, yv.h, 40, a.h, ma, chisq);
    svd_backsub(u.h, w.h, v.h, 4, 2, b.h, sol.h);
    svd_covariance(v.h, 2, w.h, cvm.h);
  };
  one_round();
  const std::size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 1000; ++i) one_round();
  // Under AddressSanitizer the leak checker at exit does this job instead.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(mallinfo2().uordblks, before);
#else
  (void)before;
#endif
}

}  // namespace
}  // namespace nongauss
