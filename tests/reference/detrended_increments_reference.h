// Detrended increments with the toolkit's fit called for every window: the
// definition the planned fast path is held to, bit for bit.
#pragma once
#include "engine/detrended_increments.h"

namespace nongauss {

// detrended_increments calling normal_polyfit or svd_polyfit and
// poly_value for every window, or remove_polynomial_projection with the
// orthonormal polynomials of the window.
long detrended_increments_reference(Vector x, int N, int n, int ma, FitMethod fit, bool backward, Vector d,
                                    Progress progress = nullptr);

}  // namespace nongauss
