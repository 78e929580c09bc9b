#include "engine/window_fit_plan.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "numeric/orthonormal_polynomials.h"
#include "numeric/polynomial.h"
#include "numeric/svd_polyfit.h"
#include "numeric/svdcmp.h"

namespace nongauss {

namespace {

constexpr int kLanes = 4;  // doubles per vector in the projection
typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));

// Abscissa of window position j (1-based), as the detrending stores it.
double abscissa(long j) { return static_cast<double>(j); }

// p[g][j] = sum over i ascending of (weight of point i in column j) * y_g[i],
// from 0.0, for G windows and all columns at once: JB vectors of kLanes
// columns per window, all accumulators in registers. Lane j of window g's
// accumulator only ever receives that window's terms for column j, in
// order, so each sum is the one the fit forms. The two fits write the
// product with its factors in different orders (normal_polyfit y*basis,
// svd_backsub u*b); each keeps its own.
template <int JB, int G, bool kSvd>
[[gnu::always_inline]] inline void project_group(const double* table, const double* y, int n, double* p) {
  const int width = 2 * n;
  Lanes acc[G][JB];
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g)
#pragma GCC unroll 4
    for (int b = 0; b < JB; ++b) acc[g][b] = Lanes{};
  for (int i = 0; i < width; ++i) {
    Lanes row[JB];
#pragma GCC unroll 4
    for (int b = 0; b < JB; ++b) std::memcpy(&row[b], table + (static_cast<long>(i) * JB + b) * kLanes, sizeof(Lanes));
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
      const double yi = y[static_cast<long>(g) * n + i];
#pragma GCC unroll 4
      for (int b = 0; b < JB; ++b) acc[g][b] = kSvd ? acc[g][b] + row[b] * yi : acc[g][b] + yi * row[b];
    }
  }
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g)
#pragma GCC unroll 4
    for (int b = 0; b < JB; ++b) std::memcpy(p + (g * JB + b) * kLanes, &acc[g][b], sizeof(Lanes));
}

// Any number of columns, one window: the accumulators in memory.
template <bool kSvd>
void project_one(const double* table, int stride, const double* y, int width, double* p) {
  for (int j = 0; j < stride; ++j) p[j] = 0.0;
  for (int i = 0; i < width; ++i) {
    const double yi = y[i];
    const double* row = table + static_cast<long>(i) * stride;
    for (int j = 0; j < stride; ++j) p[j] = kSvd ? p[j] + row[j] * yi : p[j] + yi * row[j];
  }
}

template <bool kSvd>
[[gnu::always_inline]] inline void project(const WindowFitPlan& plan, const double* y, int count, double* p) {
  const double* table = plan.table.at(1);
  const int n = plan.n;
  const int stride = plan.stride;
  if (count == kWindowGroup && stride == kLanes) return project_group<1, kWindowGroup, kSvd>(table, y, n, p);
  if (count == kWindowGroup && stride == 2 * kLanes) return project_group<2, kWindowGroup, kSvd>(table, y, n, p);
  for (int g = 0; g < count; ++g) {
    const double* yg = y + static_cast<long>(g) * n;
    double* pg = p + static_cast<long>(g) * stride;
    if (stride == kLanes)
      project_group<1, 1, kSvd>(table, yg, n, pg);
    else if (stride == 2 * kLanes)
      project_group<2, 1, kSvd>(table, yg, n, pg);
    else
      project_one<kSvd>(table, stride, yg, 2 * n, pg);
  }
}

// Normal equations without a basis table: the basis formed point by point,
// as normal_polyfit forms it.
void project_by_basis(const double* y, int width, int ma, Vector basis, double* p) {
  for (int j = 0; j < ma; ++j) p[j] = 0.0;
  const double* b = basis.at(1);
  for (int i = 0; i < width; ++i) {
    poly_basis(abscissa(i + 1), basis, ma);
    const double yi = y[i];
    for (int j = 0; j < ma; ++j) p[j] = p[j] + yi * b[j];
  }
}

// The coefficients from a window's right-hand side p (overwritten).
void solve_window(const WindowFitPlan& plan, double* p, double* a) {
  const int ma = plan.ma;
  if (plan.svd) {
    // svd_backsub: tmp[j] = (sum_i u[i][j]*b[i]) / w[j], or 0 for a
    // discarded direction; a[j] = sum_jj v[j][jj]*tmp[jj].
    const double* w = plan.singular_values.at(1);
    for (int j = 0; j < ma; ++j) p[j] = w[j] != 0.0 ? p[j] / w[j] : 0.0;
    const double* v = plan.v[1].at(1);
    for (int j = 0; j < ma; ++j) {
      double s = 0.0;
      for (int jj = 0; jj < ma; ++jj) s = s + v[static_cast<long>(j) * ma + jj] * p[jj];
      a[j] = s;
    }
  } else {
    replay_gaussj(plan.elimination, p);
    for (int j = 0; j < ma; ++j) a[j] = p[j];
  }
}

// The fitted polynomial at every abscissa, summed as poly_value does:
// s = a[1], then s = pow(x, i-1)*a[i] + s for i = 2..ma; then the residuals
// y - fitted and their differences n positions apart.
[[gnu::always_inline]] inline void window_residual_differences(const WindowFitPlan& plan, const double* y, double* d) {
  const int n = plan.n;
  const int width = 2 * n;
  const int ma = plan.ma;
  const double* a = plan.coefficients.at(1);
  double* fitted = plan.fitted.at(1);
  if (plan.power.origin() != nullptr) {
    for (int j = 0; j < width; ++j) fitted[j] = a[0];
    for (int i = 2; i <= ma; ++i) {
      const double* t = plan.power[i].at(1);
      const double ai = a[i - 1];
      for (int j = 0; j < width; ++j) fitted[j] = t[j] * ai + fitted[j];
    }
  } else {
    for (int j = 0; j < width; ++j) fitted[j] = poly_value(abscissa(j + 1), plan.coefficients, ma);
  }
  for (int j = 0; j < n; ++j) d[j] = (y[j + n] - fitted[j + n]) - (y[j] - fitted[j]);
}

void plan_normal_equations(WindowFitPlan& plan, long& budget) {
  const int width = 2 * plan.n;
  const int ma = plan.ma;
  const Vector basis = plan.basis;

  // The normal matrix exactly as normal_polyfit accumulates it: lower
  // triangle point by point, then mirrored.
  MatrixBlock normal_matrix = matrix_block(1, ma, 1, ma);
  for (int j = 1; j <= ma; ++j)
    for (int k = 1; k <= ma; ++k) normal_matrix[j][k] = 0.0;
  for (int i = 1; i <= width; ++i) {
    poly_basis(abscissa(i), basis, ma);
    for (int j = 1; j <= ma; ++j) {
      const double w = basis[j];
      for (int k = 1; k <= j; ++k) normal_matrix[j][k] += basis[k] * w;
    }
  }
  for (int j = 2; j <= ma; ++j)
    for (int k = 1; k <= j - 1; ++k) normal_matrix[k][j] = normal_matrix[j][k];

  // Recording makes gaussj's own search and tests, so a singular matrix
  // ends the run with gaussj's message.
  plan.elimination = record_gaussj(normal_matrix, ma);
  normal_matrix.reset();

  const long table_size = static_cast<long>(width) * plan.stride;
  if (table_size <= budget) {
    budget -= table_size;
    plan.table = vector_block(1, table_size);
    double* t = plan.table.at(1);
    for (int i = 0; i < width; ++i) {
      poly_basis(abscissa(i + 1), basis, ma);
      for (int j = 0; j < plan.stride; ++j) t[static_cast<long>(i) * plan.stride + j] = j < ma ? basis[j + 1] : 0.0;
    }
  }
}

void plan_svd(WindowFitPlan& plan) {
  const int width = 2 * plan.n;
  const int ma = plan.ma;
  // The design matrix and its treatment exactly as in svd_polyfit.
  MatrixBlock u = matrix_block(1, width, 1, ma);
  for (int i = 1; i <= width; ++i) poly_basis(abscissa(i), u[i], ma);
  plan.v = matrix_block(1, ma, 1, ma);
  plan.singular_values = vector_block(1, ma);
  const Vector w = plan.singular_values;
  svdcmp(u, width, ma, w, plan.v);
  discard_small_singular_values(w, ma);
  for (int j = 1; j <= ma; ++j) plan.dropped_terms += w[j] == 0.0;

  const long table_size = static_cast<long>(width) * plan.stride;
  plan.table = vector_block(1, table_size);
  double* t = plan.table.at(1);
  for (int i = 0; i < width; ++i)
    for (int j = 0; j < plan.stride; ++j) t[static_cast<long>(i) * plan.stride + j] = j < ma ? u[i + 1][j + 1] : 0.0;
  u.reset();
}

// Q of orthonormal_polynomials(2n, ma), point by point: the row of point i
// holds q_0..q_{ma-1} at that point.
void plan_orthogonal(WindowFitPlan& plan) {
  const int width = 2 * plan.n;
  const int ma = plan.ma;
  const std::vector<double> q = orthonormal_polynomials(width, ma);
  plan.table = vector_block(1, static_cast<long>(width) * plan.stride);
  double* t = plan.table.at(1);
  for (int i = 0; i < width; ++i)
    for (int j = 0; j < plan.stride; ++j)
      t[static_cast<long>(i) * plan.stride + j] = j < ma ? q[static_cast<std::size_t>(j) * width + i] : 0.0;
}

// A window's residuals y - Q c, c = Q^T y in p (as project<true> sums it),
// and their differences n positions apart. Each fitted value is summed over
// the columns from 0.0 up, with the factors in remove_polynomial_projection's
// order.
[[gnu::always_inline]] inline void orthogonal_residual_differences(const WindowFitPlan& plan, const double* y,
                                                                   const double* c, double* d) {
  const int n = plan.n;
  const int width = 2 * n;
  const int ma = plan.ma;
  const double* t = plan.table.at(1);
  double* residual = plan.fitted.at(1);
  for (int i = 0; i < width; ++i) {
    const double* row = t + static_cast<long>(i) * plan.stride;
    double fitted = 0.0;
    for (int k = 0; k < ma; ++k) fitted += row[k] * c[k];
    residual[i] = y[i] - fitted;
  }
  for (int j = 0; j < n; ++j) d[j] = residual[j + n] - residual[j];
}

}  // namespace

WindowFitPlan plan_window_fit(int n, int ma, FitMethod fit, long table_budget) {
  WindowFitPlan plan;
  plan.n = n;
  plan.ma = ma;
  plan.svd = fit == FitMethod::svd;
  plan.orthogonal = fit == FitMethod::orthogonal;
  plan.stride = (ma + kLanes - 1) / kLanes * kLanes;
  const int width = 2 * n;
  plan.rhs = vector_block(1, static_cast<long>(kWindowGroup) * plan.stride);
  plan.coefficients = vector_block(1, ma);
  plan.basis = vector_block(1, ma);
  plan.fitted = vector_block(1, width);

  if (plan.orthogonal) {
    plan_orthogonal(plan);
    return plan;
  }

  long budget = table_budget;
  // The powers first: a table entry saves a call of pow, a basis table
  // entry only a few multiplications.
  const long power_size = static_cast<long>(ma - 1) * width;
  if (power_size <= budget) {
    budget -= power_size;
    plan.power = matrix_block(2, ma, 1, width);
    for (int i = 2; i <= ma; ++i)
      for (int j = 1; j <= width; ++j) plan.power[i][j] = std::pow(abscissa(j), static_cast<double>(i - 1));
  }

  if (plan.svd)
    plan_svd(plan);
  else
    plan_normal_equations(plan, budget);
  return plan;
}

namespace {

// The body of fit_windows, inlined into one function per instruction set.
[[gnu::always_inline]] inline void fit_windows_body(const WindowFitPlan& plan, const double* y, int count,
                                                    double* d) {
  const int n = plan.n;
  double* p = plan.rhs.at(1);
  if (plan.orthogonal) {
    // The projections c_k = sum_i q_k[i] y[i] are summed as the SVD's
    // U^T b is, the product's factors in either order giving the same bits.
    project<true>(plan, y, count, p);
    for (int g = 0; g < count; ++g)
      orthogonal_residual_differences(plan, y + static_cast<long>(g) * n, p + static_cast<long>(g) * plan.stride,
                                      d + static_cast<long>(g) * n);
    return;
  }
  if (plan.svd)
    project<true>(plan, y, count, p);
  else if (plan.table.origin() != nullptr)
    project<false>(plan, y, count, p);
  else
    for (int g = 0; g < count; ++g)
      project_by_basis(y + static_cast<long>(g) * n, 2 * n, plan.ma, plan.basis, p + static_cast<long>(g) * plan.stride);

  for (int g = 0; g < count; ++g) {
    solve_window(plan, p + static_cast<long>(g) * plan.stride, plan.coefficients.at(1));
    window_residual_differences(plan, y + static_cast<long>(g) * n, d + static_cast<long>(g) * n);
  }
}

// The wider vectors of AVX2 change how many lanes each instruction handles,
// never the operations or their order within a lane.
[[gnu::target("avx2")]] void fit_windows_avx2(const WindowFitPlan& plan, const double* y, int count, double* d) {
  fit_windows_body(plan, y, count, d);
}

void fit_windows_baseline(const WindowFitPlan& plan, const double* y, int count, double* d) {
  fit_windows_body(plan, y, count, d);
}

using FitWindowsRoutine = void (*)(const WindowFitPlan&, const double*, int, double*);

}  // namespace

void fit_windows_with(InstructionSet set, const WindowFitPlan& plan, const double* y, int count, double* d) {
  if (set == InstructionSet::avx2)
    fit_windows_avx2(plan, y, count, d);
  else
    fit_windows_baseline(plan, y, count, d);
}

void fit_windows(const WindowFitPlan& plan, const double* y, int count, double* d) {
  static const FitWindowsRoutine chosen = widest_copy<FitWindowsRoutine>(fit_windows_baseline, fit_windows_avx2);
  chosen(plan, y, count, d);
}

}  // namespace nongauss
