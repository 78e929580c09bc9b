#pragma once
#include "numeric/arrays.h"

namespace nongauss {

// Least-squares polynomial a[1] + a[2]*x + ... + a[ma]*x^(ma-1) through the
// points (x[i], y[i]), i = 1..ndata, all of unit weight, by the normal
// equations. chisq receives the sum of squared residuals.
void normal_polyfit(Vector x, Vector y, int ndata, Vector a, int ma, double& chisq);

}  // namespace nongauss
