#include "reference/gaussj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numeric/arrays.h"
#include "support/fatal_exit.h"
#include "support/heap_log.h"

namespace nongauss {
namespace {

using Rows = std::vector<std::vector<double>>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A matrix(1, rows, 1, cols) filled from `values`, released on destruction.
class OwnedMatrix {
 public:
  OwnedMatrix(int rows, int cols) : rows_(rows), cols_(cols), m_(matrix(1, rows, 1, cols)) {}
  explicit OwnedMatrix(const Rows& values)
      : OwnedMatrix(static_cast<int>(values.size()), static_cast<int>(values.at(0).size())) {
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= cols_; ++j) m_[i][j] = values[i - 1][j - 1];
  }
  ~OwnedMatrix() { release_matrix(m_, 1, rows_, 1, cols_); }
  OwnedMatrix(const OwnedMatrix&) = delete;
  OwnedMatrix& operator=(const OwnedMatrix&) = delete;

  Matrix get() const { return m_; }
  double at(int i, int j) const { return m_[i][j]; }

  // Element-by-element equality, bit for bit (two NaNs count as equal).
  void expect_equals(const Rows& expected, const std::string& what) const {
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= cols_; ++j) {
        const double got = m_[i][j];
        const double want = expected[i - 1][j - 1];
        if (std::isnan(want))
          EXPECT_TRUE(std::isnan(got)) << what << "[" << i << "][" << j << "]";
        else
          EXPECT_EQ(got, want) << what << "[" << i << "][" << j << "]";
      }
  }

 private:
  int rows_;
  int cols_;
  Matrix m_;
};

std::string fatal_report(const std::string& message) {
  return "^Fatal run-time error\\.\\.\\.\n" + message + "\n\\.\\.\\.now exiting to system\\.\\.\\.\n$";
}

struct SolveCase {
  const char* name;
  Rows a, b;                  // input A (n x n) and B (n x m)
  Rows inverse, solution;     // exact expected outputs
};

TEST(Gaussj, ExactInversesAndSolutions) {
  const SolveCase cases[] = {
      // 1x1: the inverse is the reciprocal, the solution q times it (not q/p).
      {"1x1", {{3.0}}, {{5.0}}, {{1.0 / 3.0}}, {{5.0 * (1.0 / 3.0)}}},
      // Equal magnitudes at [1][2] and [2][1]: the later, [2][1], is the
      // first pivot, so the rows of a and b are interchanged and the
      // unscrambling swaps the columns back.
      {"swap", {{0.0, 1.0}, {1.0, 0.0}}, {{1.0, 2.0}, {3.0, 4.0}}, {{0.0, 1.0}, {1.0, 0.0}}, {{3.0, 4.0}, {1.0, 2.0}}},
      // Pivots at [2][2], [3][3], [1][1]; no interchange.
      {"diagonal",
       {{1.0, 0.0, 0.0}, {0.0, 3.0, 0.0}, {0.0, 0.0, 2.0}},
       {{1.0}, {1.0}, {1.0}},
       {{1.0, 0.0, 0.0}, {0.0, 1.0 / 3.0, 0.0}, {0.0, 0.0, 0.5}},
       {{1.0}, {1.0 / 3.0}, {0.5}}},
      // Rows whose multiplier f is 0 are still updated: 0 * inf in the
      // pivot row of b turns b[1][1] into NaN.
      {"zero multiplier",
       {{2.0, 0.0}, {0.0, 1.0}},
       {{1.0}, {kInf}},
       {{0.5, 0.0}, {0.0, 1.0}},
       {{kNaN}, {kInf}}},
      {"permutation 3x3",
       {{0.0, 0.0, 2.0}, {4.0, 0.0, 0.0}, {0.0, -8.0, 0.0}},
       {{2.0}, {4.0}, {8.0}},
       {{0.0, 0.25, 0.0}, {0.0, 0.0, -0.125}, {0.5, 0.0, 0.0}},
       {{1.0}, {-1.0}, {1.0}}},
  };
  for (const auto& c : cases) {
    OwnedMatrix a(c.a), b(c.b);
    gaussj(a.get(), static_cast<int>(c.a.size()), b.get(), static_cast<int>(c.b[0].size()));
    a.expect_equals(c.inverse, std::string(c.name) + " a");
    b.expect_equals(c.solution, std::string(c.name) + " b");
  }
}

// A = [[5, 1], [3, 5]]: |a11| = |a22|, so the later one, [2][2], is the first
// pivot. The two orders round differently: this trace of the elimination
// with [2][2] first gives a11 != a22 in the last bit.
TEST(Gaussj, TieGoesToLaterElementWithReciprocalScaling) {
  const double p = 5.0, q = 1.0, s = 3.0, t = 5.0;
  // Pass 1, pivot [2][2].
  const double r1 = 1.0 / t;
  double a21 = s * r1, a22 = 1.0 * r1, b2 = 1.0 * r1;
  double a11 = p - a21 * q, a12 = 0.0 - r1 * q, b1 = 1.0 - b2 * q;
  // Pass 2, pivot [1][1].
  const double r2 = 1.0 / a11;
  a11 = 1.0 * r2;
  a12 = a12 * r2;
  b1 = b1 * r2;
  const double f = a21;
  a21 = 0.0 - a11 * f;
  a22 = a22 - a12 * f;
  b2 = b2 - b1 * f;
  ASSERT_NE(a11, a22) << "the case no longer shows which tie wins";

  OwnedMatrix a(Rows{{p, q}, {s, t}}), b(Rows{{1.0}, {1.0}});
  gaussj(a.get(), 2, b.get(), 1);
  a.expect_equals({{a11, a12}, {a21, a22}}, "a");
  b.expect_equals({{b1}, {b2}}, "b");
}

TEST(Gaussj, ZeroRightHandSideColumnsLeaveBAlone) {
  OwnedMatrix a(Rows{{0.0, 2.0}, {4.0, 0.0}}), b(Rows{{7.0}, {kNaN}});
  gaussj(a.get(), 2, b.get(), 0);
  a.expect_equals({{0.0, 0.25}, {0.5, 0.0}}, "a");
  b.expect_equals({{7.0}, {kNaN}}, "b");
}

TEST(Gaussj, ZeroOrderChangesNothing) {
  OwnedMatrix a(Rows{{kNaN}}), b(Rows{{7.0}});
  gaussj(a.get(), 0, b.get(), 1);
  a.expect_equals({{kNaN}}, "a");
  b.expect_equals({{7.0}}, "b");
}

// A later pass whose eligible elements are all NaN keeps the previous
// pivot and scales its row once more (0.5 back to 2, 2 back to 4). With no
// further pass nothing fails, and the NaN on the diagonal is no zero pivot.
TEST(Gaussj, NaNInLastPassReusesPreviousPivot) {
  OwnedMatrix a(Rows{{kNaN, 0.0}, {0.0, 2.0}}), b(Rows{{1.0}, {4.0}});
  gaussj(a.get(), 2, b.get(), 1);
  a.expect_equals({{kNaN, 0.0}, {0.0, 2.0}}, "a");
  b.expect_equals({{1.0}, {4.0}}, "b");
}

void solve_with_unit_rhs(const Rows& values) {
  const int n = static_cast<int>(values.size());
  OwnedMatrix a(values), b(Rows(n, std::vector<double>{1.0}));
  gaussj(a.get(), n, b.get(), 1);
}

struct FatalCase {
  const char* name;
  Rows a;
  const char* message;
};

TEST(GaussjDeathTest, SingularMatrices) {
  const FatalCase cases[] = {
      // Pass 1 pivots on [2][2]; a11 becomes exactly 0 and is the only
      // eligible element of pass 2.
      {"rank one", {{1.0, 2.0}, {2.0, 4.0}}, "gaussj: Singular Matrix-2"},
      {"all zero", {{0.0, 0.0}, {0.0, 0.0}}, "gaussj: Singular Matrix-2"},
      {"zero 1x1", {{-0.0}}, "gaussj: Singular Matrix-2"},
      // Pass 1 accepts nothing: there is no earlier pivot to use.
      {"all NaN", {{kNaN, kNaN}, {kNaN, kNaN}}, "gaussj: Singular Matrix-1"},
      {"NaN 1x1", {{kNaN}}, "gaussj: Singular Matrix-1"},
      // Pass 1 pivots on [3][3]; pass 2 finds only NaNs and takes [3][3]
      // again (count 2); pass 3's search meets that column.
      {"NaN in pass 2", {{kNaN, kNaN, 0.0}, {kNaN, kNaN, 0.0}, {0.0, 0.0, 1.0}}, "gaussj: Singular Matrix-1"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(FATAL_EXIT(solve_with_unit_rhs(c.a)), ::testing::ExitedWithCode(1), fatal_report(c.message))
        << c.name;
  }
}

TEST(Gaussj, WorkingVectorsReleasedInReverseOrder) {
  OwnedMatrix a(Rows{{2.0, 1.0, 0.0}, {1.0, 3.0, 1.0}, {0.0, 1.0, 4.0}}), b(Rows{{1.0}, {2.0}, {3.0}});
  auto& log = testing::heap_log;
  log.reset();
  gaussj(a.get(), 3, b.get(), 1);
  const std::string ivector_bytes = std::to_string(4 * sizeof(std::int32_t));
  const std::vector<std::string> expected = {
      "request 1: " + ivector_bytes + " bytes", "request 2: " + ivector_bytes + " bytes",
      "request 3: " + ivector_bytes + " bytes", "release 3", "release 2", "release 1"};
  EXPECT_EQ(log.events, expected);
}

class GaussjRandom : public ::testing::Test {
 protected:
  static constexpr int n = 5;
  static constexpr int m = 2;

  void SetUp() override {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (auto& row : a_in)
      for (double& v : row) v = u(rng);
    // Diagonal dominance keeps the system well conditioned.
    for (int i = 0; i < n; ++i) a_in[i][i] += 4.0;
    for (auto& row : x_true)
      for (double& v : row) v = u(rng);
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < m; ++k) {
        double s = 0.0;
        for (int j = 0; j < n; ++j) s += a_in[i][j] * x_true[j][k];
        b_in[i][k] = s;
      }
  }

  Rows a_in = Rows(n, std::vector<double>(n));
  Rows x_true = Rows(n, std::vector<double>(m));
  Rows b_in = Rows(n, std::vector<double>(m));
};

TEST_F(GaussjRandom, InverseAndSolutionsAreAccurate) {
  OwnedMatrix a(a_in), b(b_in);
  gaussj(a.get(), n, b.get(), m);
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= n; ++k) {
      double s = 0.0;
      for (int j = 1; j <= n; ++j) s += a_in[i - 1][j - 1] * a.at(j, k);
      EXPECT_NEAR(s, i == k ? 1.0 : 0.0, 1e-14) << "(A*inv)[" << i << "][" << k << "]";
    }
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= m; ++k) EXPECT_NEAR(b.at(i, k), x_true[i - 1][k - 1], 1e-14) << "x[" << i << "][" << k << "]";
}

}  // namespace
}  // namespace nongauss
