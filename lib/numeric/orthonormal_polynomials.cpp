#include "numeric/orthonormal_polynomials.h"

#include <cmath>

namespace nongauss {

namespace {

double dot(const double* a, const double* b, int width) {
  double s = 0.0;
  for (int j = 0; j < width; ++j) s += a[j] * b[j];
  return s;
}

// a -= f * b
void subtract_multiple(double* a, double f, const double* b, int width) {
  for (int j = 0; j < width; ++j) a[j] -= f * b[j];
}

void normalise(double* a, int width) {
  const double norm = std::sqrt(dot(a, a, width));
  for (int j = 0; j < width; ++j) a[j] /= norm;
}

}  // namespace

std::vector<double> orthonormal_polynomials(int width, int ma) {
  std::vector<double> q(static_cast<std::size_t>(width) * static_cast<std::size_t>(ma));
  std::vector<double> t(static_cast<std::size_t>(width));
  const double half = width > 1 ? static_cast<double>(width - 1) : 1.0;
  for (int j = 1; j <= width; ++j) t[j - 1] = static_cast<double>(2 * j - width - 1) / half;

  double* q0 = q.data();
  for (int j = 0; j < width; ++j) q0[j] = 1.0;
  normalise(q0, width);
  for (int k = 1; k < ma; ++k) {
    double* next = q.data() + static_cast<std::size_t>(k) * width;
    const double* prev = next - width;
    for (int j = 0; j < width; ++j) next[j] = t[j] * prev[j];
    // t q_{k-1} lies in the span of q_0..q_k; its parts along q_{k-1} and
    // q_{k-2} are all that the exact recurrence removes. Removing the part
    // along every earlier column, twice over, also removes what rounding
    // left behind, so orthogonality does not decay with the degree.
    for (int pass = 0; pass < 2; ++pass) {
      for (int l = k - 1; l >= 0; --l) {
        const double* ql = q.data() + static_cast<std::size_t>(l) * width;
        subtract_multiple(next, dot(next, ql, width), ql, width);
      }
    }
    normalise(next, width);
  }
  return q;
}

void remove_polynomial_projection(const std::vector<double>& q, int width, int ma, double* y, double* c) {
  for (int k = 0; k < ma; ++k) c[k] = dot(q.data() + static_cast<std::size_t>(k) * width, y, width);
  for (int j = 0; j < width; ++j) {
    double fitted = 0.0;
    for (int k = 0; k < ma; ++k) fitted += q[static_cast<std::size_t>(k) * width + j] * c[k];
    y[j] -= fitted;
  }
}

}  // namespace nongauss
