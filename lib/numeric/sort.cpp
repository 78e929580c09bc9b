#include "numeric/sort.h"

#include <cstdint>
#include <utility>

#include "numeric/fatal_error.h"

namespace nongauss {

namespace {
// Entries of the pending-range stack, two bounds per range. The larger part
// of every partition waits and the smaller is sorted next, so the range
// partitioned while d ranges wait holds at most n / 2^d elements; a
// partition needs at least 8 and adds one waiting range, so at most
// log2(n) - 2 ranges ever wait: 29 for n below 2^32, and 32 always suffice.
constexpr int NSTACK = 64;
constexpr long kInsertionLimit = 7;  // ranges with ir - l < 7 are finished by insertion

// The stack is the toolkit's 32-bit integer vector; a bound is at most n, a
// 32-bit unsigned count, so it is kept as the bits of that unsigned value.
std::int32_t stacked(long bound) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(bound)); }
long unstacked(std::int32_t entry) { return static_cast<long>(static_cast<std::uint32_t>(entry)); }
}  // namespace

void sort(std::uint32_t n, Vector arr) {
  if (n == 0) return;
  const IVectorBlock istack = ivector_block(1, NSTACK);
  // Range bounds are held in long: n may exceed INT32_MAX.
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
      if (jstack == 0) return;
      ir = unstacked(istack[jstack]);
      l = unstacked(istack[jstack - 1]);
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
      if (jstack > NSTACK) fatal_error("NSTACK too small in sort.");  // cannot happen: see NSTACK
      if (ir - i + 1 >= j - l) {
        istack[jstack] = stacked(ir);
        istack[jstack - 1] = stacked(i);
        ir = j - 1;
      } else {
        istack[jstack] = stacked(j - 1);
        istack[jstack - 1] = stacked(l);
        l = i;
      }
    }
  }
}

}  // namespace nongauss
