#pragma once
#include <cstdio>

#include "numeric/arrays.h"

namespace nongauss {

// Increments of the polynomially detrended profile of x[1..N] (mean already
// removed): windows of 2n profile positions stepped by n, each fitted with
// ma coefficients (fit_method <= 1: normal equations, otherwise SVD), n
// increments per window; with `backward`, and N not a multiple of n, the
// same over the profile accumulated from the end. Writes d[1..K], returns K.
// Needs 2 <= ma <= n; a series shorter than 2n ends the process. The
// progress lines go to `progress`, or nowhere when it is null.
int detrended_increments(Vector x, int N, int n, int ma, int fit_method, bool backward, Vector d,
                         std::FILE* progress = stderr);

}  // namespace nongauss
