#include "reference/gaussj.h"

#include <cmath>
#include <utility>

#include "numeric/fatal_error.h"

namespace nongauss {

void gaussj(Matrix a, int n, Matrix b, int m) {
  const IVectorBlock pivot_col = ivector_block(1, n);
  const IVectorBlock pivot_row = ivector_block(1, n);
  // Times each column has been chosen as pivot column. A row whose index is
  // an already chosen column (count 1) holds an earlier pivot and is not
  // searched again.
  const IVectorBlock pivot_count = ivector_block(1, n);
  for (int j = 1; j <= n; ++j) pivot_count[j] = 0;

  // 0 means no element accepted yet. Both carry over from pass to pass: a
  // later pass whose eligible elements are all NaN reuses the previous pivot.
  int irow = 0;
  int icol = 0;
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) {
      if (pivot_count[j] == 1) continue;
      for (int k = 1; k <= n; ++k) {
        if (pivot_count[k] == 0) {
          // >= lets the last of equal magnitudes win; NaN never passes.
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
    // Only the first pass can get here with nothing accepted (every eligible
    // element NaN); there is no earlier pivot to fall back on.
    if (irow == 0) fatal_error("gaussj: Singular Matrix-1");

    ++pivot_count[icol];
    if (irow != icol) {
      for (int l = 1; l <= n; ++l) std::swap(a[irow][l], a[icol][l]);
      for (int l = 1; l <= m; ++l) std::swap(b[irow][l], b[icol][l]);
    }
    pivot_row[i] = irow;
    pivot_col[i] = icol;
    if (a[icol][icol] == 0.0) fatal_error("gaussj: Singular Matrix-2");

    // The pivot is replaced by 1.0 before the row is scaled, so that the
    // scaled row carries the reciprocal in the pivot's place.
    const double r = 1.0 / a[icol][icol];
    a[icol][icol] = 1.0;
    for (int l = 1; l <= n; ++l) a[icol][l] *= r;
    for (int l = 1; l <= m; ++l) b[icol][l] *= r;

    for (int ll = 1; ll <= n; ++ll) {
      if (ll == icol) continue;
      const double f = a[ll][icol];
      a[ll][icol] = 0.0;
      for (int l = 1; l <= n; ++l) a[ll][l] -= a[icol][l] * f;
      for (int l = 1; l <= m; ++l) b[ll][l] -= b[icol][l] * f;
    }
  }

  // Undo the row interchanges as column interchanges of the inverse, last
  // pass first.
  for (int l = n; l >= 1; --l) {
    if (pivot_row[l] != pivot_col[l]) {
      for (int k = 1; k <= n; ++k) std::swap(a[k][pivot_row[l]], a[k][pivot_col[l]]);
    }
  }
}

}  // namespace nongauss
