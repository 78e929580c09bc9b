// Detrended increments with the toolkit's fit called for every window: the
// definition the planned fast path is held to. Kept out of the installed
// library, for tests, fuzz targets and benchmarks.
#include "reference/detrended_increments_reference.h"
#include "reference/normal_polyfit.h"
#include <vector>

#include "numeric/orthonormal_polynomials.h"
#include "numeric/polynomial.h"
#include "numeric/svd_polyfit.h"

namespace nongauss {

namespace {

void forward_profile(Vector x, int N, Vector y) {
  y[1] = x[1];
  for (int j = 2; j <= N; ++j) y[j] = y[j - 1] + x[j];
}

// Position j of the backward profile is the sum of the last j samples.
void backward_profile(Vector x, int N, Vector y) {
  y[1] = x[N];
  for (int j = 2; j <= N; ++j) y[j] = y[j - 1] + x[N - j + 1];
}

// One pass over the windows of profile y[1..N] with the toolkit's fits:
// appends n increments per window to d after position k; returns the new k.
long reference_window_pass(Vector y, int N, int n, int ma, FitMethod fit, Vector u, Vector w, Vector a, Vector d,
                           long k) {
  const long last_start = static_cast<long>(N) - 2L * n + 1;
  const int width = 2 * n;
  double chisq = 0.0;  // the fit's sum of squared residuals; nobody reads it
  const std::vector<double> q =
      fit == FitMethod::orthogonal ? orthonormal_polynomials(width, ma) : std::vector<double>();
  std::vector<double> c(static_cast<std::size_t>(ma));
  for (long i = 1; i <= last_start; i += n) {
    for (int j = 1; j <= width; ++j) w[j] = y[i + j - 1];
    if (fit == FitMethod::orthogonal) {
      remove_polynomial_projection(q, width, ma, w.at(1), c.data());
      for (int j = 1; j <= n; ++j) d[k + j] = w[j + n] - w[j];
      k += n;
      continue;
    }
    if (fit == FitMethod::normal_equations)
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

long detrended_increments_reference(Vector x, int N, int n, int ma, FitMethod fit, bool backward, Vector d,
                                    Progress progress) {
  check_length_and_announce(N, n, ma, progress);
  const int width = 2 * n;
  VectorBlock y = vector_block(1, N);
  VectorBlock u = vector_block(1, width);
  VectorBlock w = vector_block(1, width);
  VectorBlock a = vector_block(1, ma);

  forward_profile(x, N, y);
  // Window-relative abscissae 1..2n serve every window of both passes.
  for (int j = 1; j <= width; ++j) u[j] = j;

  long k = reference_window_pass(y, N, n, ma, fit, u, w, a, d, 0);
  if (backward_pass_runs(N, n, backward)) {
    report_progress(progress, "including backward computation\n");
    backward_profile(x, N, y);
    k = reference_window_pass(y, N, n, ma, fit, u, w, a, d, k);
  }

  u.reset();
  w.reset();
  a.reset();
  y.reset();
  return k;
}

}  // namespace nongauss
