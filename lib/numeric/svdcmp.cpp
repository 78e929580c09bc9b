#include "numeric/svdcmp.h"

#include <cfloat>
#include <cmath>

#include "numeric/fatal_error.h"

// The negligibility test below depends on the sum being rounded to double
// before the comparison; a target that evaluates double expressions in a
// wider format would keep tiny values from ever counting as negligible.
static_assert(FLT_EVAL_METHOD == 0, "double expressions must be evaluated in double");

namespace nongauss {

namespace {

// |g| when f >= 0 (including -0), -|g| otherwise.
double with_sign_of(double g, double f) { return f >= 0.0 ? std::fabs(g) : -std::fabs(g); }

// x is negligible next to the bidiagonal form when adding |x| to its norm
// leaves the norm unchanged after rounding. Not a tolerance comparison: the
// iteration stops exactly where the rounding of this one addition says so.
bool negligible(double x, double bidiag_norm) { return std::fabs(x) + bidiag_norm == bidiag_norm; }

}  // namespace

double safe_hypot(double p, double q) {
  const double big_p = std::fabs(p);
  const double big_q = std::fabs(q);
  if (big_p > big_q) {
    const double r = big_q / big_p;
    return big_p * std::sqrt(1.0 + r * r);
  }
  if (big_q == 0.0) return 0.0;
  const double r = big_p / big_q;
  return big_q * std::sqrt(1.0 + r * r);
}

void svdcmp(Matrix a, int m, int n, Vector w, Matrix v) {
  // e[i] couples w[i-1] and w[i] in the bidiagonal form; e[1] is always 0.
  const VectorBlock e = vector_block(1, n);
  double g = 0.0;
  double sigma = 0.0;
  double bidiag_norm = 0.0;
  double f = 0.0;
  double h = 0.0;
  int l = 1;

  // Householder reduction to upper bidiagonal form: w gets the diagonal, e
  // the superdiagonal; the reflection vectors stay behind in a.
  for (int i = 1; i <= n; ++i) {
    l = i + 1;
    e[i] = sigma * g;
    g = 0.0;
    double q = 0.0;
    sigma = 0.0;
    if (i <= m) {
      for (int k = i; k <= m; ++k) sigma = sigma + std::fabs(a[k][i]);
      if (sigma != 0.0) {
        for (int k = i; k <= m; ++k) {
          a[k][i] = a[k][i] / sigma;
          q = q + a[k][i] * a[k][i];
        }
        f = a[i][i];
        g = -with_sign_of(std::sqrt(q), f);
        h = f * g - q;
        a[i][i] = f - g;
        for (int j = l; j <= n; ++j) {
          double t = 0.0;
          for (int k = i; k <= m; ++k) t = t + a[k][i] * a[k][j];
          f = t / h;
          for (int k = i; k <= m; ++k) a[k][j] = a[k][j] + f * a[k][i];
        }
        for (int k = i; k <= m; ++k) a[k][i] = sigma * a[k][i];
      }
    }
    w[i] = sigma * g;
    g = 0.0;
    q = 0.0;
    sigma = 0.0;
    if (i <= m && i != n) {
      for (int k = l; k <= n; ++k) sigma = sigma + std::fabs(a[i][k]);
      if (sigma != 0.0) {
        for (int k = l; k <= n; ++k) {
          a[i][k] = a[i][k] / sigma;
          q = q + a[i][k] * a[i][k];
        }
        f = a[i][l];
        g = -with_sign_of(std::sqrt(q), f);
        h = f * g - q;
        a[i][l] = f - g;
        // e[l..n] is scratch here; e[l] gets its real value at the next step.
        for (int k = l; k <= n; ++k) e[k] = a[i][k] / h;
        for (int j = l; j <= m; ++j) {
          double t = 0.0;
          for (int k = l; k <= n; ++k) t = t + a[j][k] * a[i][k];
          for (int k = l; k <= n; ++k) a[j][k] = a[j][k] + t * e[k];
        }
        for (int k = l; k <= n; ++k) a[i][k] = sigma * a[i][k];
      }
    }
    // A NaN row_norm fails the comparison and is not taken.
    const double row_norm = std::fabs(w[i]) + std::fabs(e[i]);
    if (row_norm > bidiag_norm) bidiag_norm = row_norm;
  }

  // Right-hand transformations into v, last row of the reduction first.
  for (int i = n; i >= 1; --i) {
    if (i < n) {
      if (g != 0.0) {
        for (int j = l; j <= n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;
        for (int j = l; j <= n; ++j) {
          double t = 0.0;
          for (int k = l; k <= n; ++k) t = t + a[i][k] * v[k][j];
          for (int k = l; k <= n; ++k) v[k][j] = v[k][j] + t * v[k][i];
        }
      }
      for (int j = l; j <= n; ++j) {
        v[i][j] = 0.0;
        v[j][i] = 0.0;
      }
    }
    v[i][i] = 1.0;
    g = e[i];
    l = i;
  }

  // Left-hand transformations, overwriting a with U.
  for (int i = (m < n ? m : n); i >= 1; --i) {
    l = i + 1;
    g = w[i];
    for (int j = l; j <= n; ++j) a[i][j] = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (int j = l; j <= n; ++j) {
        double t = 0.0;
        for (int k = l; k <= m; ++k) t = t + a[k][i] * a[k][j];
        f = (t / a[i][i]) * g;
        for (int k = i; k <= m; ++k) a[k][j] = a[k][j] + f * a[k][i];
      }
      for (int j = i; j <= m; ++j) a[j][i] = a[j][i] * g;
    } else {
      for (int j = i; j <= m; ++j) a[j][i] = 0.0;
    }
    a[i][i] = a[i][i] + 1.0;
  }

  // Diagonalisation: implicitly shifted QR sweeps settle w[k] for k = n..1.
  for (int k = n; k >= 1; --k) {
    for (int pass = 1; pass <= 30; ++pass) {
      bool cancel = true;
      int nm = 0;
      for (l = k; l >= 1; --l) {
        nm = l - 1;
        // e[1] is 0 by construction, so l = 1 always splits. Stopping there
        // without the test keeps the search off w[0] and column 0 of a
        // whatever non-finite input has made of bidiag_norm.
        if (l == 1 || negligible(e[l], bidiag_norm)) {
          cancel = false;
          break;
        }
        if (negligible(w[nm], bidiag_norm)) break;
      }
      if (cancel) {
        // w[nm] is negligible: chase e[l] off with rotations of column nm
        // against columns l..k of U.
        double cs = 0.0;
        double sn = 1.0;
        for (int i = l; i <= k; ++i) {
          f = sn * e[i];
          e[i] = cs * e[i];
          if (negligible(f, bidiag_norm)) break;
          g = w[i];
          h = safe_hypot(f, g);
          w[i] = h;
          h = 1.0 / h;
          cs = g * h;
          sn = -f * h;
          for (int j = 1; j <= m; ++j) {
            const double p = a[j][nm];
            const double r = a[j][i];
            a[j][nm] = p * cs + r * sn;
            a[j][i] = r * cs - p * sn;
          }
        }
      }
      double z = w[k];
      if (l == k) {
        if (z < 0.0) {
          w[k] = -z;
          for (int j = 1; j <= n; ++j) v[j][k] = -v[j][k];
        }
        break;
      }
      if (pass == 30) fatal_error("no convergence in 30 svdcmp iterations");

      // Shift from the trailing 2x2 block of the unreduced part l..k.
      double x = w[l];
      nm = k - 1;
      double y = w[nm];
      g = e[nm];
      h = e[k];
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = safe_hypot(f, 1.0);
      f = ((x - z) * (x + z) + h * (y / (f + with_sign_of(g, f)) - h)) / x;

      double cs = 1.0;
      double sn = 1.0;
      for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        g = e[i];
        y = w[i];
        h = sn * g;
        g = cs * g;
        z = safe_hypot(f, h);
        e[j] = z;
        cs = f / z;
        sn = h / z;
        f = x * cs + g * sn;
        g = g * cs - x * sn;
        h = y * sn;
        y = y * cs;
        for (int jj = 1; jj <= n; ++jj) {
          const double p = v[jj][j];
          const double r = v[jj][i];
          v[jj][j] = p * cs + r * sn;
          v[jj][i] = r * cs - p * sn;
        }
        z = safe_hypot(f, h);
        w[j] = z;
        if (z != 0.0) {
          z = 1.0 / z;
          cs = f * z;
          sn = h * z;
        }
        f = cs * g + sn * y;
        x = cs * y - sn * g;
        for (int jj = 1; jj <= m; ++jj) {
          const double p = a[jj][j];
          const double r = a[jj][i];
          a[jj][j] = p * cs + r * sn;
          a[jj][i] = r * cs - p * sn;
        }
      }
      e[l] = 0.0;
      e[k] = f;
      w[k] = x;
    }
  }

}

}  // namespace nongauss
