#include "numeric/polynomial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "numeric/arrays.h"

namespace nongauss {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kGuard = -12345.5;

// A one-based vector with a guard cell on each side of 1..n.
class Guarded {
 public:
  explicit Guarded(int n, double fill) : n_(n), v_(vector(0, n + 1)) {
    v_[0] = kGuard;
    v_[n + 1] = kGuard;
    for (int i = 1; i <= n; ++i) v_[i] = fill;
  }
  Guarded(const std::vector<double>& values) : Guarded(static_cast<int>(values.size()), 0.0) {
    for (int i = 1; i <= n_; ++i) v_[i] = values[i - 1];
  }
  ~Guarded() { release_vector(v_, 0, n_ + 1); }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Vector get() const { return v_; }
  // Fills the cell after n: a routine reading it would pick up the value.
  void poison_after() { v_[n_ + 1] = kNaN; }
  bool guards_intact() const { return v_[0] == kGuard && v_[n_ + 1] == kGuard; }

 private:
  int n_;
  Vector v_;
};

struct BasisCase {
  double x;
  std::vector<double> expected;  // p[1..np]
};

TEST(PolyBasis, KnownPowers) {
  const BasisCase cases[] = {
      {5.0, {1.0}},                         // np = 1 writes only p[1]
      {0.0, {1.0, 0.0, 0.0, 0.0}},          // zeros after the constant
      {-1.0, {1.0, -1.0, 1.0, -1.0, 1.0}},  // alternating signs from +1
      {2.0, {1.0, 2.0, 4.0, 8.0, 16.0}},
      {-2.0, {1.0, -2.0, 4.0}},
  };
  for (const auto& c : cases) {
    const int np = static_cast<int>(c.expected.size());
    Guarded p(np, kNaN);  // the routine must not read what it has not written
    poly_basis(c.x, p.get(), np);
    for (int j = 1; j <= np; ++j) EXPECT_EQ(p.get()[j], c.expected[j - 1]) << "x=" << c.x << " j=" << j;
    EXPECT_TRUE(p.guards_intact()) << "x=" << c.x << " np=" << np;
  }
}

// Each power is the previous one times x; at 1.1 these differ from pow()
// in the last bits from the fourth power on.
TEST(PolyBasis, PowersAreRunningProducts) {
  const double x = 1.1;
  const int np = 7;
  std::vector<double> expected(np + 1);
  expected[1] = 1.0;
  for (int j = 2; j <= np; ++j) expected[j] = x * expected[j - 1];
  ASSERT_NE(expected[5], std::pow(x, 4.0)) << "the case no longer tells products from pow()";

  Guarded p(np, kNaN);
  poly_basis(x, p.get(), np);
  for (int j = 1; j <= np; ++j) EXPECT_EQ(p.get()[j], expected[j]) << "j=" << j;
  EXPECT_TRUE(p.guards_intact());
}

struct ValueCase {
  const char* name;
  double x;
  std::vector<double> a;  // a[1..ma]
  double expected;
};

TEST(PolyValue, KnownValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const ValueCase cases[] = {
      {"constant only, x never used", kNaN, {4.25}, 4.25},
      {"constant only at infinity", inf, {-0.5}, -0.5},
      {"x = 0 adds zero terms", 0.0, {1.5, 2.0, 3.0, -7.0}, 1.5},
      {"negative x, signs of integer powers", -2.0, {1.0, 1.0, 1.0}, 3.0},
      {"x = 2", 2.0, {1.0, 2.0, 3.0}, 17.0},
      // x = 1 is the plain sum from the constant up; Horner's scheme would
      // give 0.1 + (0.2 + 0.3), which rounds differently.
      {"x = 1 sums in index order", 1.0, {0.1, 0.2, 0.3}, (0.1 + 0.2) + 0.3},
      {"x = -1", -1.0, {2.0, 3.0, 5.0, 7.0}, ((2.0 - 3.0) + 5.0) - 7.0},
  };
  for (const auto& c : cases) {
    const int ma = static_cast<int>(c.a.size());
    Guarded a(c.a);
    a.poison_after();  // a[ma+1] must not be read
    EXPECT_EQ(poly_value(c.x, a.get(), ma), c.expected) << c.name;
  }
}

// The terms use the power function, x^(i-1) = pow(x, i-1), and are added
// from the constant up: ((a1 + t1*a2) + t2*a3) + ...
TEST(PolyValue, UsesPowerFunctionSummedFromConstantUp) {
  const double x = 1.1;
  const std::vector<double> coef = {0.7, 0.3, -0.9, 0.5, 0.1, -0.2, 0.3};
  const int ma = static_cast<int>(coef.size());

  double with_pow = coef[0];
  for (int i = 2; i <= ma; ++i) with_pow = std::pow(x, static_cast<double>(i - 1)) * coef[i - 1] + with_pow;
  double with_products = coef[0];
  double power = 1.0;
  for (int i = 2; i <= ma; ++i) {
    power = x * power;
    with_products = power * coef[i - 1] + with_products;
  }
  double horner = coef[ma - 1];
  for (int i = ma - 1; i >= 1; --i) horner = horner * x + coef[i - 1];
  ASSERT_NE(with_pow, with_products) << "the case no longer tells pow() from running products";
  ASSERT_NE(with_pow, horner) << "the case no longer tells the summation from Horner's scheme";

  Guarded a(coef);
  EXPECT_EQ(poly_value(x, a.get(), ma), with_pow);
  EXPECT_TRUE(a.guards_intact());
}

}  // namespace
}  // namespace nongauss
