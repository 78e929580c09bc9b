#include "reference/normal_polyfit.h"

#include "reference/gaussj.h"
#include "numeric/polynomial.h"

namespace nongauss {

void normal_polyfit(Vector x, Vector y, int ndata, Vector a, int ma, double& chisq) {
  MatrixBlock rhs = matrix_block(1, ma, 1, 1);
  VectorBlock basis = vector_block(1, ma);
  MatrixBlock normal_matrix = matrix_block(1, ma, 1, ma);
  for (int j = 1; j <= ma; ++j) {
    for (int k = 1; k <= ma; ++k) normal_matrix[j][k] = 0.0;
    rhs[j][1] = 0.0;
  }

  // Only the lower triangle (diagonal included) is summed; the upper one is
  // copied from it afterwards, so the matrix is exactly symmetric.
  for (int i = 1; i <= ndata; ++i) {
    poly_basis(x[i], basis, ma);
    for (int j = 1; j <= ma; ++j) {
      const double w = basis[j];
      for (int k = 1; k <= j; ++k) normal_matrix[j][k] += basis[k] * w;
      rhs[j][1] += y[i] * w;
    }
  }
  for (int j = 2; j <= ma; ++j)
    for (int k = 1; k <= j - 1; ++k) normal_matrix[k][j] = normal_matrix[j][k];

  gaussj(normal_matrix, ma, rhs, 1);
  for (int j = 1; j <= ma; ++j) a[j] = rhs[j][1];

  // The residuals use the running-product basis again, not poly_value.
  chisq = 0.0;
  for (int i = 1; i <= ndata; ++i) {
    poly_basis(x[i], basis, ma);
    double s = 0.0;
    for (int j = 1; j <= ma; ++j) s += a[j] * basis[j];
    const double r = y[i] - s;
    chisq += r * r;
  }

  // In this order, which the heap-request log shows.
  basis.reset();
  rhs.reset();
  normal_matrix.reset();
}

}  // namespace nongauss
