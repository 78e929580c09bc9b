#pragma once
#include <cstdio>

#include "engine/progress.h"

#include "numeric/arrays.h"

namespace nongauss {

// Increments of the polynomially detrended profile of x[1..N] (mean already
// removed): windows of 2n profile positions stepped by n, each fitted with
// ma coefficients (fit_method <= 1: normal equations, otherwise SVD), n
// increments per window; with `backward`, and N not a multiple of n, the
// same over the profile accumulated from the end. Writes d[1..K], returns K.
// Needs 2 <= ma <= n; a series shorter than 2n ends the process. The
// progress lines go to `progress`, or nowhere when it is null.
//
// The fit's work that depends only on the window abscissae is done once per
// call (see window_fit_plan.h), and the profile is formed a chunk of windows
// at a time instead of whole; the increments are bit for bit those of
// detrended_increments_reference.
int detrended_increments(Vector x, int N, int n, int ma, int fit_method, bool backward, Vector d,
                         Progress progress = nullptr);

// The same for the samples x[j] - mean, x[1..N] as read: each sample has
// the mean subtracted as the profile takes it, exactly as remove_mean
// would have stored it, so that the series needs no pass of its own.
int detrended_increments_less_mean(Vector x, int N, double mean, int n, int ma, int fit_method, bool backward,
                                   Vector d, Progress progress);

// The same, calling normal_polyfit or svd_polyfit and poly_value for every
// window: the definition the fast path is held to.
int detrended_increments_reference(Vector x, int N, int n, int ma, int fit_method, bool backward, Vector d,
                                   Progress progress = nullptr);

}  // namespace nongauss
