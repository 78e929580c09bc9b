#include "engine/increments.h"

#include "engine/sliding_sums.h"

namespace nongauss {

int plain_increments_blocked(Vector x, int N, int n, Vector d) {
  const int K = N - n + 1;
  if (K > 0) sliding_sums(x.at(1), K, n, d.at(1));
  return K;
}

}  // namespace nongauss
