// The least-squares trend fit of the detrending windows, with everything
// that depends only on the window abscissae 1..2n and on ma worked out once.
//
// Every window of every pass is fitted at the same abscissae, so the normal
// matrix and its elimination, the design matrix and its decomposition, and
// the powers that poly_value takes are the same for all windows. What is
// left per window is linear in the window's profile values and costs
// O(2n*ma): it repeats, operation for operation, the part of
// normal_polyfit / svd_polyfit and poly_value that touches the ordinates,
// so the increments are bit for bit those of the per-window toolkit calls.
// The fits' sum of squared residuals is not formed: nobody reads it.
#pragma once
#include "engine/gaussj_replay.h"
#include "engine/instruction_sets.h"
#include "nongauss/nongauss.h"
#include "numeric/arrays.h"

namespace nongauss {

// Windows fitted together: they share every load of the tables.
inline constexpr int kWindowGroup = 4;

struct WindowFitPlan {
  int n = 0;   // half the window: a window has 2n points
  int ma = 0;  // polynomial coefficients
  bool svd = false;
  bool orthogonal = false;
  int stride = 0;  // ma rounded up to a multiple of 4: the row length of `table`
  // SVD: the singular values discard_small_singular_values set to zero
  // (the terms the fit drops); 0 for the other methods.
  int dropped_terms = 0;

  // table[1 + i*stride + j] (i = 0..2n-1, j = 0..ma-1; zeros up to the
  // stride): the weight of window point i+1 in column j+1 of the window's
  // right-hand side. Normal equations: basis value j+1 at abscissa i+1
  // (poly_basis), or no table (origin null) when it would not fit the memory
  // budget; then the basis is formed per point. SVD: U of the design
  // matrix's decomposition, always present. Orthogonal: q_j at point i+1
  // (orthonormal_polynomials), always present; the fitted value at point
  // i+1 is the same row dotted with the projections.
  VectorBlock table;

  GaussjRecord elimination;     // normal equations
  VectorBlock singular_values;  // SVD, thresholded as svd_polyfit does
  MatrixBlock v;                // SVD

  // power[i][j] = pow(j, i - 1), i = 2..ma, j = 1..2n, as poly_value takes
  // it; no table (origin null) when over the memory budget.
  MatrixBlock power;

  // Scratch, reused by every group of windows.
  VectorBlock rhs;           // kWindowGroup right-hand sides of `stride` entries
  VectorBlock coefficients;  // a[1..ma]
  VectorBlock basis;         // basis[1..ma]
  VectorBlock fitted;        // fitted[1..2n]: the polynomial at each abscissa
};

// Works out the plan for windows of 2n points and ma coefficients with the
// fit `fit` (normal equations, SVD or orthogonal polynomials). The optional
// tables are kept only within `table_budget` doubles. A singular normal
// matrix or a decomposition that does not converge ends the process here,
// with the message the first window's fit would give. The plan owns its
// tables and gives them back when it goes.
WindowFitPlan plan_window_fit(int n, int ma, FitMethod fit, long table_budget);

// The increments of `count` (1..kWindowGroup) windows starting n positions
// apart: window g has its profile values at y[g*n .. g*n + 2n - 1]
// (zero-based) and receives its n residual differences at d[g*n .. g*n + n-1].
// Orthogonal: the residuals are those remove_polynomial_projection leaves,
// bit for bit.
// Uses AVX2 where the processor has it.
void fit_windows(const WindowFitPlan& plan, const double* y, int count, double* d);

// The same with a chosen instruction set (baseline or avx2), so that tests
// reach both; only where instruction_set_available says so.
void fit_windows_with(InstructionSet set, const WindowFitPlan& plan, const double* y, int count, double* d);

}  // namespace nongauss
