#pragma once
#include "numeric/arrays.h"

namespace nongauss {

// Same contract as normal_polyfit, solved through the singular value
// decomposition of the design matrix; singular values below 1e-10 of the
// largest are discarded.
void svd_polyfit(Vector x, Vector y, int ndata, Vector a, int ma, double& chisq);

// Sets to zero every w[1..ma] below 1e-10 times the largest; a value equal
// to that threshold stays. With all w zero nothing changes.
void discard_small_singular_values(Vector w, int ma);

// sol[1..n] = V * diag(1/w) * U^T * b[1..m], a zero w[j] counting as absent.
void svd_backsub(Matrix u, Vector w, Matrix v, int m, int n, Vector b, Vector sol);

// cvm[1..ma][1..ma] = V * diag(1/w^2) * V^T, a zero w[k] contributing nothing.
void svd_covariance(Matrix v, int ma, Vector w, Matrix cvm);

}  // namespace nongauss
