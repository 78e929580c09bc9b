#include "numeric/scale_mixture_density.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace nongauss {
namespace {

struct Point {
  double x;
  double lambda2;
};

// The mixture integrand in s = ln sigma, with the Gaussian factor written
// out apart from the routine's.
double integrand(double s, void* p) {
  const Point& q = *static_cast<const Point*>(p);
  const double sigma = std::exp(s);
  const double z = q.x / sigma;
  if (!(0.5 * z * z < 745.0)) return 0.0;
  const double d = s + q.lambda2;
  return std::exp(-d * d / (2.0 * q.lambda2) - 0.5 * z * z) / (2.0 * std::numbers::pi * std::sqrt(q.lambda2) * sigma);
}

class ScaleMixtureDensity : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = gsl_set_error_handler_off();
    workspace_ = gsl_integration_workspace_alloc(10000);
  }
  void TearDown() override {
    gsl_integration_workspace_free(workspace_);
    gsl_set_error_handler(previous_);
  }
  // An adaptive integral over the whole line.
  double adaptive(double (*f)(double, void*), void* p) {
    gsl_function F{f, p};
    double result = 0.0, error = 0.0;
    EXPECT_EQ(gsl_integration_qagi(&F, 0.0, 1e-13, 10000, workspace_, &result, &error), GSL_SUCCESS);
    return result;
  }
  gsl_error_handler_t* previous_ = nullptr;
  gsl_integration_workspace* workspace_ = nullptr;
};

TEST_F(ScaleMixtureDensity, AgreesWithAnAdaptiveIntegral) {
  for (double lambda2 : {1e-4, 0.01, 0.04, 0.16, 0.25, 0.5, 1.0, 2.0}) {
    for (double x = 0.0; x <= 40.0; x += 0.125) {
      Point p{x, lambda2};
      const double expected = adaptive(integrand, &p);
      EXPECT_NEAR(scale_mixture_density(x, lambda2), expected, 1e-9 * expected) << "x " << x << ", lambda2 " << lambda2;
      EXPECT_EQ(scale_mixture_density(-x, lambda2), scale_mixture_density(x, lambda2));
    }
  }
}

// A density of unit variance for every lambda2, as the standardised
// increments it is drawn against.
TEST_F(ScaleMixtureDensity, IsADensityOfUnitVariance) {
  for (double lambda2 : {0.01, 0.2, 1.0}) {
    auto mass = [](double x, void* p) { return scale_mixture_density(x, *static_cast<double*>(p)); };
    auto second = [](double x, void* p) { return x * x * scale_mixture_density(x, *static_cast<double*>(p)); };
    EXPECT_NEAR(adaptive(mass, &lambda2), 1.0, 1e-9) << lambda2;
    EXPECT_NEAR(adaptive(second, &lambda2), 1.0, 1e-8) << lambda2;
  }
}

TEST_F(ScaleMixtureDensity, WithoutIntermittencyIsTheGaussian) {
  for (double x : {0.0, 0.5, 1.0, 3.0, 10.0}) {
    const double gaussian = std::exp(-0.5 * x * x) / std::sqrt(2.0 * std::numbers::pi);
    EXPECT_DOUBLE_EQ(scale_mixture_density(x, 0.0), gaussian);
    EXPECT_DOUBLE_EQ(scale_mixture_density(x, -0.3), gaussian);  // a negative estimate of lambda2
    // The mixture departs from the Gaussian by about lambda2 x^4 relatively.
    EXPECT_NEAR(scale_mixture_density(x, 1e-10), gaussian, 2e-10 * (1.0 + x * x * x * x) * gaussian);
  }
}

}  // namespace
}  // namespace nongauss
