#pragma once
#include "numeric/arrays.h"

namespace nongauss {

// sqrt(p*p + q*q) without forming p*p or q*q.
double safe_hypot(double p, double q);

// Decomposes a[1..m][1..n] = U * diag(w) * V^T in place (Golub-Reinsch):
// a receives U, w[1..n] the singular values (non-negative, unsorted) and
// v[1..n][1..n] V itself, not its transpose.
void svdcmp(Matrix a, int m, int n, Vector w, Matrix v);

}  // namespace nongauss
