#include "driver/detrended_increments.h"

#include <cstdio>

#include "numeric/fatal_error.h"
#include "numeric/normal_polyfit.h"
#include "numeric/polynomial.h"
#include "numeric/svd_polyfit.h"

namespace nongauss {

namespace {

// One pass over the windows of profile y[1..N]: windows of 2n positions
// starting at 1, 1+n, 1+2n, ... while the start is at most N - 2n + 1.
// Appends n increments per window to d after position k; returns the new k.
int window_pass(Vector y, int N, int n, int ma, int fit_method, Vector u, Vector w, Vector a, Vector d, int k) {
  const long last_start = static_cast<long>(N) - 2L * n + 1;
  const int width = 2 * n;
  double chisq = 0.0;  // the fit's sum of squared residuals; nobody reads it
  for (long i = 1; i <= last_start; i += n) {
    for (int j = 1; j <= width; ++j) w[j] = y[i + j - 1];
    if (fit_method <= 1)
      normal_polyfit(u, w, width, a, ma, chisq);
    else
      svd_polyfit(u, w, width, a, ma, chisq);
    for (int j = 1; j <= width; ++j) w[j] = w[j] - poly_value(u[j], a, ma);
    for (int j = 1; j <= n; ++j) d[k + j] = w[j + n] - w[j];
    k += n;
  }
  return k;
}

}  // namespace

int detrended_increments(Vector x, int N, int n, int ma, int fit_method, bool backward, Vector d,
                         std::FILE* progress) {
  if (static_cast<long>(N) < 2L * n) fatal_error("The data length is not enough!\n");
  if (progress) std::fprintf(progress, "detrend using polynomial fits of order %d\n", ma - 1);

  const int width = 2 * n;
  Vector y = vector(1, N);
  Vector u = vector(1, width);
  Vector w = vector(1, width);
  Vector a = vector(1, ma);

  y[1] = x[1];
  for (int j = 2; j <= N; ++j) y[j] = y[j - 1] + x[j];
  // Window-relative abscissae 1..2n serve every window of both passes.
  for (int j = 1; j <= width; ++j) u[j] = j;

  int k = window_pass(y, N, n, ma, fit_method, u, w, a, d, 0);

  if (backward && N % n > 0) {
    if (progress) std::fprintf(progress, "including backward computation\n");
    // Position j of the backward profile is the sum of the last j samples.
    y[1] = x[N];
    for (int j = 2; j <= N; ++j) y[j] = y[j - 1] + x[N - j + 1];
    k = window_pass(y, N, n, ma, fit_method, u, w, a, d, k);
  }

  release_vector(u, 1, width);
  release_vector(w, 1, width);
  release_vector(a, 1, ma);
  release_vector(y, 1, N);
  return k;
}

}  // namespace nongauss
