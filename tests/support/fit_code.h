// The fit a command-line -m code selects: 2 the SVD, 3 the orthogonal
// polynomials (as nongauss-scan takes it), anything else the normal
// equations. Test tables keep the codes the tools take.
#pragma once
#include "nongauss/nongauss.h"

namespace nongauss::testing {

inline FitMethod fit_of_code(int code) {
  return code == 3 ? FitMethod::orthogonal : code >= 2 ? FitMethod::svd : FitMethod::normal_equations;
}

}  // namespace nongauss::testing
