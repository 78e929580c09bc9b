#include "numeric/svdcmp.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numeric/arrays.h"
#include "support/fatal_exit.h"

namespace nongauss {
namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const char* const kNoConvergence =
    "^Fatal run-time error\\.\\.\\.\n"
    "no convergence in 30 svdcmp iterations\n"
    "\\.\\.\\.now exiting to system\\.\\.\\.\n$";

// The arrays of one decomposition, A given row by row; released on scope exit.
struct Svd {
  int m;
  int n;
  std::vector<double> A;
  Matrix a = matrix(1, m, 1, n);
  Vector w = vector(1, n);
  Matrix v = matrix(1, n, 1, n);

  Svd(int rows, int cols, std::vector<double> elements) : m(rows), n(cols), A(std::move(elements)) {
    for (int i = 1; i <= m; ++i)
      for (int j = 1; j <= n; ++j) a[i][j] = A[(i - 1) * n + (j - 1)];
    // Prior contents of w and v must not matter: every element is written.
    for (int i = 1; i <= n; ++i) {
      w[i] = kNaN;
      for (int j = 1; j <= n; ++j) v[i][j] = kNaN;
    }
  }
  ~Svd() {
    release_matrix(v, 1, n, 1, n);
    release_vector(w, 1, n);
    release_matrix(a, 1, m, 1, n);
  }
  Svd(const Svd&) = delete;
  Svd& operator=(const Svd&) = delete;

  void run() { svdcmp(a, m, n, w, v); }
  double original(int i, int j) const { return A[(i - 1) * n + (j - 1)]; }
};

std::vector<double> column_of(const Matrix& mat, int rows, int j) {
  std::vector<double> c;
  for (int i = 1; i <= rows; ++i) c.push_back(mat[i][j]);
  return c;
}
std::vector<double> entries(const Vector& vec, int n) {
  std::vector<double> c;
  for (int i = 1; i <= n; ++i) c.push_back(vec[i]);
  return c;
}
std::vector<double> rows_of(const Matrix& mat, int rows, int cols) {
  std::vector<double> c;
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) c.push_back(mat[i][j]);
  return c;
}

// ---------------------------------------------------------------- safe_hypot

TEST(SafeHypot, ExactValues) {
  struct Case {
    double p, q, expected;
  };
  const Case cases[] = {
      {0.0, 0.0, 0.0},       {-0.0, 0.0, 0.0},  {3.0, 4.0, 5.0},         {-4.0, 3.0, 5.0},
      {-3.0, 4.0, 5.0},      {3.0, -4.0, 5.0},  {0.0, -2.0, 2.0},        {-2.0, 0.0, 2.0},
      // Equal magnitudes take the second branch: 1 * sqrt(1 + 1).
      {1.0, 1.0, std::sqrt(2.0)}, {-1.0, 1.0, std::sqrt(2.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "safe_hypot(" << c.p << ", " << c.q << ")");
    EXPECT_EQ(safe_hypot(c.p, c.q), c.expected);
  }
}

TEST(SafeHypot, NeitherSquareOverflowsNorUnderflows) {
  const double big = safe_hypot(1e200, 1e200);
  EXPECT_TRUE(std::isfinite(big));
  EXPECT_NEAR(big, 1e200 * std::sqrt(2.0), 4 * kEps * 1.5e200);
  EXPECT_EQ(safe_hypot(-1e300, 1e300), 1e300 * std::sqrt(2.0));
  // 1e-200 squared is below the smallest subnormal.
  EXPECT_EQ(safe_hypot(1e-200, 1e-200), 1e-200 * std::sqrt(2.0));
  EXPECT_EQ(safe_hypot(1e-300, 0.0), 1e-300);
}

// -------------------------------------------------- exact small decompositions

// Inputs whose bidiagonal form is already diagonal or zero: no sweep is made
// and every output element is exact, including the sign choices of the
// reflections and the negation of column k of v when w[k] comes out negative.
struct ExactCase {
  const char* name;
  int m, n;
  std::vector<double> A, w, a, v;
};

TEST(Svdcmp, ExactResultsWithoutSweeps) {
  const ExactCase cases[] = {
      {"1x1 positive", 1, 1, {3}, {3}, {-1}, {-1}},
      {"1x1 negative", 1, 1, {-3}, {3}, {-1}, {1}},
      {"1x1 zero", 1, 1, {0}, {0}, {1}, {1}},
      {"diag(1,3,2) stays unsorted", 3, 3, {1, 0, 0, 0, 3, 0, 0, 0, 2}, {1, 3, 2},
       {-1, 0, 0, 0, -1, 0, 0, 0, -1}, {-1, 0, 0, 0, -1, 0, 0, 0, -1}},
      {"diag(2,-3) negates column 2 of v", 2, 2, {2, 0, 0, -3}, {2, 3}, {-1, 0, 0, -1}, {-1, 0, 0, 1}},
      // f = a[i][i] = -0 takes the sign of +0 in the reflection.
      {"-0 on the diagonal", 2, 1, {-0.0, 1}, {1}, {0, -1}, {-1}},
      {"zero 3x2", 3, 2, {0, 0, 0, 0, 0, 0}, {0, 0}, {1, 0, 0, 1, 0, 0}, {1, 0, 0, 1}},
  };
  for (const ExactCase& c : cases) {
    SCOPED_TRACE(c.name);
    Svd s(c.m, c.n, c.A);
    s.run();
    EXPECT_EQ(entries(s.w, c.n), c.w);
    EXPECT_EQ(rows_of(s.a, c.m, c.n), c.a);
    EXPECT_EQ(rows_of(s.v, c.n, c.n), c.v);
  }
}

// ------------------------------------------------ reconstruction and structure

// max |A - U diag(w) V^T| / max|A|, summing over k in increasing order.
double reconstruction_error(const Svd& s) {
  double scale = 0.0;
  for (double x : s.A) scale = std::max(scale, std::fabs(x));
  double worst = 0.0;
  for (int i = 1; i <= s.m; ++i)
    for (int j = 1; j <= s.n; ++j) {
      double sum = 0.0;
      for (int k = 1; k <= s.n; ++k) sum += s.a[i][k] * s.w[k] * s.v[j][k];
      worst = std::max(worst, std::fabs(sum - s.original(i, j)));
    }
  return scale == 0.0 ? worst : worst / scale;
}

// max |Q^T Q - I| over the n columns of a rows x n matrix.
double orthonormality_error(const Matrix& q, int rows, int n) {
  double worst = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      double dot = 0.0;
      for (int k = 1; k <= rows; ++k) dot += q[k][i] * q[k][j];
      worst = std::max(worst, std::fabs(dot - (i == j ? 1.0 : 0.0)));
    }
  return worst;
}

// Rounding errors grow with the size; over many thousands of random cases
// none came above 4 * max(m, n) units of rounding.
void expect_valid_decomposition(const Svd& s) {
  const double tol = 8 * std::max(s.m, s.n) * kEps;
  for (int k = 1; k <= s.n; ++k) EXPECT_GE(s.w[k], 0.0) << "w[" << k << "]";
  EXPECT_LE(reconstruction_error(s), tol);
  EXPECT_LE(orthonormality_error(s.v, s.n, s.n), tol);
  if (s.m >= s.n) {
    EXPECT_LE(orthonormality_error(s.a, s.m, s.n), tol);
  }
}

TEST(Svdcmp, ZeroDiagonalAboveLastRowIsCancelled) {
  // The bidiagonal form has w[1] = 0 with e[2] != 0, so the split test finds
  // a negligible w[nm] and the cancellation rotations run.
  Svd s(3, 3, {1, 1, 0, 0, 0, 1, 0, 0, 1});
  s.run();
  EXPECT_LE(std::fabs(s.w[1]), 4 * kEps);
  EXPECT_NEAR(s.w[2], std::sqrt(2.0), 4 * kEps);
  EXPECT_NEAR(s.w[3], std::sqrt(2.0), 4 * kEps);
  expect_valid_decomposition(s);
}

TEST(Svdcmp, WideMatrixLeavesZeroValueAndZeroColumn) {
  Svd s(2, 3, {1, 2, 3, 4, 5, 6});
  s.run();
  EXPECT_GT(s.w[1], 0.0);
  EXPECT_GT(s.w[2], 0.0);
  EXPECT_EQ(s.w[3], 0.0);
  EXPECT_EQ(column_of(s.a, 2, 3), (std::vector<double>{0, 0}));
  // Singular values of this matrix: sqrt((91 +- sqrt(8065)) / 2).
  EXPECT_NEAR(s.w[1], std::sqrt((91 + std::sqrt(8065.0)) / 2), 16 * kEps * 10);
  EXPECT_NEAR(s.w[2], std::sqrt((91 - std::sqrt(8065.0)) / 2), 16 * kEps * 10);
  expect_valid_decomposition(s);
}

// Random m x n matrices, tall and wide, some with a repeated column (rank
// deficient) or a zero row. Seeded, so a failure reproduces.
TEST(Svdcmp, RandomMatricesAreDecomposed) {
  std::mt19937 gen(20240611);
  std::uniform_int_distribution<int> size(1, 8);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-3, 3);
  for (int trial = 0; trial < 600; ++trial) {
    const int m = size(gen);
    const int n = size(gen);
    const double scale = std::ldexp(1.0, 10 * exponent(gen));
    std::vector<double> A(m * n);
    for (double& x : A) x = scale * value(gen);
    const int kind = trial % 4;
    if (kind == 1 && n >= 2) {
      std::uniform_int_distribution<int> col(0, n - 1);
      const int from = col(gen), to = col(gen);
      for (int i = 0; i < m; ++i) A[i * n + to] = A[i * n + from];
    } else if (kind == 2 && n >= 3) {
      for (int i = 0; i < m; ++i) A[i * n + n - 1] = A[i * n] - 2 * A[i * n + 1];
    } else if (kind == 3) {
      std::uniform_int_distribution<int> row(0, m - 1);
      const int r = row(gen);
      for (int j = 0; j < n; ++j) A[r * n + j] = 0.0;
    }
    SCOPED_TRACE(testing::Message() << "trial " << trial << ": " << m << "x" << n << " kind " << kind);
    Svd s(m, n, A);
    s.run();
    expect_valid_decomposition(s);
  }
}

// ------------------------------------------------------------ non-finite input

// With a NaN or an infinity in A, no negligibility test can be trusted; the
// split search must still stop at l = 1 and the routine must end through the
// iteration limit rather than read w[0] or column 0 of a.
TEST(SvdcmpDeathTest, NonFiniteInputEndsAtIterationLimit) {
  struct Case {
    const char* name;
    int m, n;
    std::vector<double> A;
  };
  const Case cases[] = {
      {"NaN in 3x3", 3, 3, {1, 2, 3, 4, kNaN, 6, 7, 8, 10}},
      {"Inf in 3x3", 3, 3, {1, 2, 3, 4, kInf, 6, 7, 8, 10}},
      {"-Inf in 4x2", 4, 2, {-kInf, 1, 2, 3, 4, 5, 6, 7}},
      {"all NaN 2x2", 2, 2, {kNaN, kNaN, kNaN, kNaN}},
      {"NaN in wide 2x3", 2, 3, {1, 2, 3, 4, 5, kNaN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(FATAL_EXIT({
          Svd s(c.m, c.n, c.A);
          s.run();
        }),
        testing::ExitedWithCode(1), kNoConvergence);
  }
}

// ---------------------------------------------------------------- resources

TEST(Svdcmp, RepeatedCallsLeaveNoMemoryBehind) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  auto one_round = [&] {
    for (int n = 1; n <= 6; ++n) {
      std::vector<double> A(2 * n * n);
      for (double& x : A) x = value(gen);
      Svd s(2 * n, n, A);
      s.run();
    }
  };
  one_round();
  const std::size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 500; ++i) one_round();
  // Under AddressSanitizer the leak checker at exit does this job instead.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(mallinfo2().uordblks, before);
#else
  (void)before;
#endif
}

}  // namespace
}  // namespace nongauss
