#include "engine/gaussj_replay.h"

#include <cmath>
#include <utility>

#include "numeric/fatal_error.h"

namespace nongauss {

GaussjRecord record_gaussj(Matrix a, int n) {
  GaussjRecord rec;
  rec.n = n;
  rec.pivot_row = ivector_block(1, n);
  rec.pivot_col = ivector_block(1, n);
  rec.reciprocal = vector_block(1, n);
  rec.factor = matrix_block(1, n, 1, n);
  IVectorBlock pivot_count = ivector_block(1, n);
  for (int j = 1; j <= n; ++j) pivot_count[j] = 0;

  // The same search, in the same order, as gaussj: the last of equal
  // magnitudes wins, NaN never does, and a pass that accepts nothing keeps
  // the previous pass's pivot.
  int irow = 0;
  int icol = 0;
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) {
      if (pivot_count[j] == 1) continue;
      for (int k = 1; k <= n; ++k) {
        if (pivot_count[k] == 0) {
          if (std::fabs(a[j][k]) >= big) {
            big = std::fabs(a[j][k]);
            irow = j;
            icol = k;
          }
        } else if (pivot_count[k] > 1) {
          fatal_error("gaussj: Singular Matrix-1");
        }
      }
    }
    if (irow == 0) fatal_error("gaussj: Singular Matrix-1");

    ++pivot_count[icol];
    if (irow != icol)
      for (int l = 1; l <= n; ++l) std::swap(a[irow][l], a[icol][l]);
    rec.pivot_row[i] = irow;
    rec.pivot_col[i] = icol;
    if (a[icol][icol] == 0.0) fatal_error("gaussj: Singular Matrix-2");

    const double r = 1.0 / a[icol][icol];
    rec.reciprocal[i] = r;
    a[icol][icol] = 1.0;
    for (int l = 1; l <= n; ++l) a[icol][l] *= r;

    for (int ll = 1; ll <= n; ++ll) {
      if (ll == icol) {
        rec.factor[i][ll] = 0.0;
        continue;
      }
      const double f = a[ll][icol];
      rec.factor[i][ll] = f;
      a[ll][icol] = 0.0;
      for (int l = 1; l <= n; ++l) a[ll][l] -= a[icol][l] * f;
    }
  }
  pivot_count.reset();
  return rec;
}

void replay_gaussj(const GaussjRecord& rec, double* b) {
  const int n = rec.n;
  for (int i = 1; i <= n; ++i) {
    const int row = rec.pivot_row[i] - 1;
    const int col = rec.pivot_col[i] - 1;
    if (row != col) std::swap(b[row], b[col]);
    b[col] *= rec.reciprocal[i];
    const double pivot_value = b[col];
    const double* f = rec.factor[i].at(1);
    for (int ll = 0; ll < n; ++ll) {
      if (ll == col) continue;
      b[ll] -= pivot_value * f[ll];
    }
  }
}

}  // namespace nongauss
