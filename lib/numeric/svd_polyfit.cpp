#include "numeric/svd_polyfit.h"

#include "numeric/polynomial.h"
#include "numeric/svdcmp.h"

namespace nongauss {

void discard_small_singular_values(Vector w, int ma) {
  double wmax = 0.0;
  for (int j = 1; j <= ma; ++j)
    if (wmax < w[j]) wmax = w[j];
  const double thresh = 1e-10 * wmax;
  for (int j = 1; j <= ma; ++j)
    if (w[j] < thresh) w[j] = 0.0;
}

void svd_polyfit(Vector x, Vector y, int ndata, Vector a, int ma, double& chisq) {
  VectorBlock b = vector_block(1, ndata);
  VectorBlock basis = vector_block(1, ma);
  MatrixBlock u = matrix_block(1, ndata, 1, ma);
  MatrixBlock v = matrix_block(1, ma, 1, ma);
  VectorBlock w = vector_block(1, ma);

  for (int i = 1; i <= ndata; ++i) {
    poly_basis(x[i], basis, ma);
    for (int j = 1; j <= ma; ++j) u[i][j] = basis[j];
    b[i] = y[i];
  }
  svdcmp(u, ndata, ma, w, v);

  // Directions whose singular value is below 1e-10 of the largest are
  // dropped, so dependent or nearly dependent basis columns give the
  // minimum-norm solution within the directions kept.
  discard_small_singular_values(w, ma);
  svd_backsub(u, w, v, ndata, ma, b, a);

  chisq = 0.0;
  for (int i = 1; i <= ndata; ++i) {
    poly_basis(x[i], basis, ma);
    double s = 0.0;
    for (int j = 1; j <= ma; ++j) s = s + a[j] * basis[j];
    const double d = y[i] - s;
    chisq = chisq + d * d;
  }

  // Released in the order of before, which the heap-request log shows.
  basis.reset();
  b.reset();
  u.reset();
  v.reset();
  w.reset();
}

void svd_backsub(Matrix u, Vector w, Matrix v, int m, int n, Vector b, Vector sol) {
  const VectorBlock tmp = vector_block(1, n);
  // tmp = diag(1/w) * U^T * b; a zero w[j] (exactly zero, as the fit's
  // threshold leaves it) drops column j of U and of V from the solution.
  for (int j = 1; j <= n; ++j) {
    double s = 0.0;
    if (w[j] != 0.0) {
      for (int i = 1; i <= m; ++i) s = s + u[i][j] * b[i];
      s = s / w[j];
    }
    tmp[j] = s;
  }
  for (int j = 1; j <= n; ++j) {
    double s = 0.0;
    for (int jj = 1; jj <= n; ++jj) s = s + v[j][jj] * tmp[jj];
    sol[j] = s;
  }
}

void svd_covariance(Matrix v, int ma, Vector w, Matrix cvm) {
  const VectorBlock wti = vector_block(1, ma);
  for (int i = 1; i <= ma; ++i) {
    wti[i] = 0.0;
    if (w[i] != 0.0) wti[i] = 1.0 / (w[i] * w[i]);
  }
  for (int i = 1; i <= ma; ++i) {
    for (int j = 1; j <= i; ++j) {
      double t = 0.0;
      for (int k = 1; k <= ma; ++k) t = t + (v[i][k] * v[j][k]) * wti[k];
      cvm[i][j] = t;
      cvm[j][i] = t;
    }
  }
}

}  // namespace nongauss
