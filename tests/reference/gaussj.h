#pragma once
#include "numeric/arrays.h"

namespace nongauss {

// Solves A*X = B by Gauss-Jordan elimination with full pivoting, in place:
// a[1..n][1..n] becomes the inverse of A and b[1..n][1..m] the solutions.
// A singular matrix ends the process through fatal_error.
void gaussj(Matrix a, int n, Matrix b, int m);

}  // namespace nongauss
