// The straightforward sums that plain_increments_blocked is held to; kept
// out of the installed library, for tests, fuzz targets and benchmarks.
#include "reference/increments_reference.h"

namespace nongauss {

int plain_increments(Vector x, int N, int n, Vector d) {
  const int K = N - n + 1;
  for (int i = 1; i <= K; ++i) {
    // From +0.0, so that a lone -0.0 sample gives +0.0 as the sum would.
    double s = 0.0;
    for (int j = 0; j < n; ++j) s += x[i + j];
    d[i] = s;
  }
  return K;
}

}  // namespace nongauss
