#include "numeric/orthonormal_polynomials.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "numeric/arrays.h"
#include "reference/normal_polyfit.h"

namespace nongauss {
namespace {

struct Shape {
  int width;
  int ma;
};

// Up to order 10 at windows of 2n = 2*10^5 points: the sizes where the
// monomial fits lose terms.
const Shape kShapes[] = {{1, 1}, {2, 1}, {2, 2}, {7, 4}, {20, 11}, {200, 7}, {2000, 11}, {200000, 11}};

double t_of(int j, int width) { return width > 1 ? static_cast<double>(2 * j - width - 1) / (width - 1) : 0.0; }

TEST(OrthonormalPolynomials, ColumnsAreOrthonormal) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(::testing::Message() << "width " << s.width << ", ma " << s.ma);
    const std::vector<double> q = orthonormal_polynomials(s.width, s.ma);
    ASSERT_EQ(q.size(), static_cast<std::size_t>(s.width) * s.ma);
    // The rounding of a sum of `width` products.
    const double tolerance = 4.0 * 0x1p-52 * std::max(s.width, 16);
    for (int k = 0; k < s.ma; ++k) {
      for (int l = 0; l <= k; ++l) {
        double dot = 0.0;
        for (int j = 0; j < s.width; ++j) dot += q[k * s.width + j] * q[l * s.width + j];
        EXPECT_NEAR(dot, k == l ? 1.0 : 0.0, tolerance) << "columns " << k << ", " << l;
      }
    }
  }
}

// y - Q Q^T y is 0 for a polynomial of degree below ma, and not for one of
// degree ma: the columns span exactly the polynomials of degree < ma.
TEST(OrthonormalPolynomials, ProjectionRemovesExactlyThePolynomialsOfLowerDegree) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
  for (const Shape& s : kShapes) {
    if (s.ma == s.width) continue;  // every vector is such a polynomial
    SCOPED_TRACE(::testing::Message() << "width " << s.width << ", ma " << s.ma);
    const std::vector<double> q = orthonormal_polynomials(s.width, s.ma);
    std::vector<double> a(s.ma);
    for (double& v : a) v = coefficient(rng);
    std::vector<double> inside(s.width), outside(s.width), c(s.ma);
    double largest = 0.0;
    for (int j = 1; j <= s.width; ++j) {
      const double t = t_of(j, s.width);
      double p = 0.0, power = 1.0;
      for (int k = 0; k < s.ma; ++k, power *= t) p += a[k] * power;
      inside[j - 1] = p;
      outside[j - 1] = p + power;  // power is now t^ma
      largest = std::max(largest, std::fabs(p));
    }
    remove_polynomial_projection(q, s.width, s.ma, inside.data(), c.data());
    remove_polynomial_projection(q, s.width, s.ma, outside.data(), c.data());
    double left = 0.0, kept = 0.0;
    for (int j = 0; j < s.width; ++j) {
      left = std::max(left, std::fabs(inside[j]));
      kept = std::max(kept, std::fabs(outside[j]));
    }
    EXPECT_LE(left, 1e-12 * largest);
    EXPECT_GT(kept, 1e-6);
  }
}

// Where the normal equations are well conditioned, both fits leave the same
// residuals: the same least-squares problem, solved two ways.
TEST(OrthonormalPolynomials, ResidualsAgreeWithTheNormalEquationsWhereTheyAreWellConditioned) {
  std::mt19937_64 rng(11);
  std::normal_distribution<double> noise;
  const Shape shapes[] = {{4, 2}, {10, 3}, {20, 4}, {40, 3}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(::testing::Message() << "width " << s.width << ", ma " << s.ma);
    Vector x = vector(1, s.width), y = vector(1, s.width), a = vector(1, s.ma);
    std::vector<double> residual(s.width), c(s.ma);
    double level = 0.0;
    for (int j = 1; j <= s.width; ++j) {
      level += noise(rng);
      x[j] = j;
      y[j] = level;
      residual[j - 1] = level;
    }
    double chisq = 0.0;
    normal_polyfit(x, y, s.width, a, s.ma, chisq);
    const std::vector<double> q = orthonormal_polynomials(s.width, s.ma);
    remove_polynomial_projection(q, s.width, s.ma, residual.data(), c.data());
    double sum_of_squares = 0.0;
    for (int j = 1; j <= s.width; ++j) {
      double fitted = 0.0, power = 1.0;
      for (int k = 1; k <= s.ma; ++k, power *= j) fitted += a[k] * power;
      EXPECT_NEAR(residual[j - 1], y[j] - fitted, 1e-9 * (1.0 + std::fabs(y[j])));
      sum_of_squares += residual[j - 1] * residual[j - 1];
    }
    EXPECT_NEAR(sum_of_squares, chisq, 1e-9 * (1.0 + chisq));
    release_vector(x, 1, s.width);
    release_vector(y, 1, s.width);
    release_vector(a, 1, s.ma);
  }
}

}  // namespace
}  // namespace nongauss
