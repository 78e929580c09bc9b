#include "engine/increments.h"

#include "engine/sliding_sums.h"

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

int plain_increments_blocked(Vector x, int N, int n, Vector d) {
  const int K = N - n + 1;
  if (K > 0) sliding_sums(x.at(1), K, n, d.at(1));
  return K;
}

}  // namespace nongauss
