#include "numeric/sort.h"

#include <cstdint>
#include <utility>

#include "numeric/fatal_error.h"

namespace nongauss {

namespace {
constexpr int NSTACK = 50;  // int entries of the pending-range stack: 25 ranges
constexpr long kInsertionLimit = 7;  // ranges with ir - l < 7 are finished by insertion
}  // namespace

void sort(std::uint32_t n, Vector arr) {
  if (n == 0) return;
  IVector istack = ivector(1, NSTACK);
  // Range bounds are held in long: n may exceed INT32_MAX. The stack holds
  // 32-bit ints, but a stack that could hold bounds beyond that range would
  // have overflowed long before (see the NSTACK check).
  long l = 1, ir = static_cast<long>(n);
  int jstack = 0;
  for (;;) {
    if (ir - l < kInsertionLimit) {
      for (long j = l + 1; j <= ir; ++j) {
        const double a = arr[j];
        long i = j - 1;
        for (; i >= l; --i) {
          if (arr[i] <= a) break;
          arr[i + 1] = arr[i];
        }
        arr[i + 1] = a;
      }
      if (jstack == 0) {
        release_ivector(istack, 1, NSTACK);
        return;
      }
      ir = istack[jstack];
      l = istack[jstack - 1];
      jstack -= 2;
    } else {
      const long k = (l + ir) / 2;
      std::swap(arr[k], arr[l + 1]);
      if (arr[l] > arr[ir]) std::swap(arr[l], arr[ir]);
      if (arr[l + 1] > arr[ir]) std::swap(arr[l + 1], arr[ir]);
      if (arr[l] > arr[l + 1]) std::swap(arr[l], arr[l + 1]);
      // arr[l] <= a <= arr[ir] now bound both scans: no index test needed.
      const double a = arr[l + 1];
      long i = l + 1, j = ir;
      for (;;) {
        do ++i; while (arr[i] < a);
        do --j; while (arr[j] > a);
        if (j < i) break;
        std::swap(arr[i], arr[j]);
      }
      arr[l + 1] = arr[j];
      arr[j] = a;
      jstack += 2;
      if (jstack > NSTACK) fatal_error("NSTACK too small in sort.");
      if (ir - i + 1 >= j - l) {
        istack[jstack] = static_cast<std::int32_t>(ir);
        istack[jstack - 1] = static_cast<std::int32_t>(i);
        ir = j - 1;
      } else {
        istack[jstack] = static_cast<std::int32_t>(j - 1);
        istack[jstack - 1] = static_cast<std::int32_t>(l);
        l = i;
      }
    }
  }
}

}  // namespace nongauss
