#include "numeric/polynomial.h"

#include <cmath>

namespace nongauss {

void poly_basis(double x, Vector p, int np) {
  p[1] = 1.0;
  for (int j = 2; j <= np; ++j) p[j] = x * p[j - 1];
}

double poly_value(double x, Vector a, int ma) {
  double s = a[1];
  for (int i = 2; i <= ma; ++i) {
    const double t = std::pow(x, static_cast<double>(i - 1));
    s = t * a[i] + s;
  }
  return s;
}

}  // namespace nongauss
