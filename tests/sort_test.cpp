// Quicksort against std::sort, with guard cells that must stay untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "numeric/arrays.h"
#include "numeric/sort.h"

namespace nongauss {
namespace {

constexpr double kGuard = 12345.678;

// Sorts `values` through a one-based vector with a guard cell on each side.
std::vector<double> sorted_by_sort(const std::vector<double>& values) {
  const long n = static_cast<long>(values.size());
  Vector v = vector(0, n + 1);
  v[0] = kGuard;
  v[n + 1] = kGuard;
  for (long i = 1; i <= n; ++i) v[i] = values[i - 1];
  sort(static_cast<unsigned>(n), v);
  EXPECT_EQ(v[0], kGuard);
  EXPECT_EQ(v[n + 1], kGuard);
  std::vector<double> out(v.at(1), v.at(1) + n);
  release_vector(v, 0, n + 1);
  return out;
}

void expect_sorted_like_std(std::vector<double> values) {
  std::vector<double> got = sorted_by_sort(values);
  std::sort(values.begin(), values.end());
  ASSERT_EQ(got.size(), values.size());
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], values[i]) << "at " << i;
}

TEST(Sort, SmallAndShapedInputs) {
  const std::vector<std::vector<double>> cases = {
      {42},                                  // n = 1
      {3, 1, 2},                             // insertion only
      {2, 1},
      {7, 6, 5, 4, 3, 2, 1},                 // largest insertion-only range
      {5, 3, 8, 1, 9, 2, 7, 4},              // n = 8: one partition step
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},   // ascending
      {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},   // descending
      {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},  // all equal
      {-1e308, 1e308, -5, 0, 5, -2.5, 2.5, 1e-300, -1e-300, 3, 3, 3, -7},
  };
  for (const auto& c : cases) expect_sorted_like_std(c);
}

TEST(Sort, LargeRandomAndAdversarialInputs) {
  std::mt19937_64 rng(20261212);
  std::normal_distribution<double> gauss;
  for (int size : {9, 100, 1000, 100000}) {
    std::vector<double> v(size);
    for (double& x : v) x = gauss(rng);
    expect_sorted_like_std(v);
    std::vector<double> few(size);  // many repeated values
    for (double& x : few) x = static_cast<double>(rng() % 5);
    expect_sorted_like_std(few);
  }
  std::vector<double> ascending(200000), descending(200000), equal(200000, 1.5);
  for (int i = 0; i < 200000; ++i) ascending[i] = i, descending[i] = -i;
  expect_sorted_like_std(ascending);
  expect_sorted_like_std(descending);
  expect_sorted_like_std(equal);
}

TEST(Sort, ZeroCountTouchesNothing) {
  Vector v = vector(1, 1);
  v[0] = kGuard;
  v[1] = kGuard;
  sort(0, v);
  EXPECT_EQ(v[0], kGuard);
  EXPECT_EQ(v[1], kGuard);
  release_vector(v, 1, 1);
}

TEST(Sort, SignedZerosAndNaNsEndWithoutStrayAccess) {
  // -0 and +0 compare equal: either order is sorted.
  std::vector<double> zeros = sorted_by_sort({0.0, -0.0, 1.0, -0.0, 0.0, -1.0, 0.0, -0.0, 2.0});
  EXPECT_EQ(zeros.front(), -1.0);
  EXPECT_EQ(zeros[7], 1.0);
  EXPECT_EQ(zeros[8], 2.0);
  for (std::size_t i = 1; i < 7; ++i) EXPECT_EQ(zeros[i], 0.0);
  // NaNs break the ordering; the sort must still end, inside the array,
  // with the same multiset of values.
  std::vector<double> with_nan(1000);
  std::mt19937 rng(7);
  for (double& x : with_nan) x = rng() % 3 == 0 ? std::nan("") : static_cast<double>(rng() % 100);
  std::vector<double> got = sorted_by_sort(with_nan);
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](double x) { return std::isnan(x); }),
            std::count_if(with_nan.begin(), with_nan.end(), [](double x) { return std::isnan(x); }));
  sorted_by_sort(std::vector<double>(500, std::nan("")));
}

}  // namespace
}  // namespace nongauss
