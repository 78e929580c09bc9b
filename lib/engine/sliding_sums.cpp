#include "engine/sliding_sums.h"

#include <cstring>

namespace nongauss {

namespace {

// One block holds R vectors of L lanes: the sums for L*R consecutive
// starting positions, kept in registers while the n terms are added. A
// lane-wise vector add is L independent IEEE double additions, and lane l of
// accumulator r only ever receives the terms of its own sum, in order.
//
// The compiler must keep the R accumulators in registers: the loops over r
// are unrolled completely.
template <int L, int R>
[[gnu::always_inline]] inline void sliding_sums_lanes(const double* x, long count, int n, double* d) {
  typedef double V __attribute__((vector_size(L * sizeof(double))));
  constexpr int kBlock = L * R;
  // Unaligned vector load; passed by reference, not returned, so that no
  // vector value crosses a function boundary.
  const auto load = [](V& v, const double* p) { std::memcpy(&v, p, sizeof v); };

  long i = 0;
  if (n >= L * (R - 1)) {
    // The vector at offset m from the block start is term j = m - L*r of
    // accumulator r, for every r with 0 <= m - L*r < n: one load serves up to
    // R additions. Offsets run upwards, so each accumulator still receives
    // its terms in increasing j.
    for (; i + kBlock <= count; i += kBlock) {
      const double* p = x + i;
      V acc[R];
#pragma GCC unroll 16
      for (int r = 0; r < R; ++r) acc[r] = V{};
      // Offsets L*q + s, q < R - 1: only accumulators 0..q have started.
#pragma GCC unroll 16
      for (int q = 0; q < R - 1; ++q) {
        for (int s = 0; s < L; ++s) {
          V v;
          load(v, p + L * q + s);
#pragma GCC unroll 16
          for (int r = 0; r <= q; ++r) acc[r] = acc[r] + v;
        }
      }
      // Every accumulator has started and none has finished.
      for (int m = L * (R - 1); m < n; ++m) {
        V v;
        load(v, p + m);
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r) acc[r] = acc[r] + v;
      }
      // Offsets n + L*q + s: accumulators 0..q have all their n terms.
#pragma GCC unroll 16
      for (int q = 0; q < R - 1; ++q) {
        for (int s = 0; s < L; ++s) {
          V v;
          load(v, p + n + L * q + s);
#pragma GCC unroll 16
          for (int r = q + 1; r < R; ++r) acc[r] = acc[r] + v;
        }
      }
#pragma GCC unroll 16
      for (int r = 0; r < R; ++r) std::memcpy(d + i + L * r, &acc[r], sizeof(V));
    }
  } else {
    // Short sums: one load per term and accumulator.
    for (; i + kBlock <= count; i += kBlock) {
      const double* p = x + i;
      V acc[R];
#pragma GCC unroll 16
      for (int r = 0; r < R; ++r) acc[r] = V{};
      for (int j = 0; j < n; ++j) {
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r) {
          V v;
          load(v, p + j + L * r);
          acc[r] = acc[r] + v;
        }
      }
#pragma GCC unroll 16
      for (int r = 0; r < R; ++r) std::memcpy(d + i + L * r, &acc[r], sizeof(V));
    }
  }
  for (; i < count; ++i) {
    double s = 0.0;
    for (int j = 0; j < n; ++j) s += x[i + j];
    d[i] = s;
  }
}

[[gnu::target("avx512f")]] void sliding_sums_avx512(const double* x, long count, int n, double* d) {
  sliding_sums_lanes<8, 8>(x, count, n, d);
}

[[gnu::target("avx2")]] void sliding_sums_avx2(const double* x, long count, int n, double* d) {
  sliding_sums_lanes<4, 8>(x, count, n, d);
}

void sliding_sums_sse2(const double* x, long count, int n, double* d) { sliding_sums_lanes<2, 8>(x, count, n, d); }

using SlidingSumsRoutine = void (*)(const double*, long, int, double*);

}  // namespace

void sliding_sums_with(InstructionSet set, const double* x, long count, int n, double* d) {
  switch (set) {
    case InstructionSet::avx512f:
      sliding_sums_avx512(x, count, n, d);
      return;
    case InstructionSet::avx2:
      sliding_sums_avx2(x, count, n, d);
      return;
    case InstructionSet::baseline:
      sliding_sums_sse2(x, count, n, d);
      return;
  }
}

void sliding_sums(const double* x, long count, int n, double* d) {
  static const SlidingSumsRoutine chosen = widest_copy<SlidingSumsRoutine>(sliding_sums_sse2, sliding_sums_avx2,
                                                                           sliding_sums_avx512);
  chosen(x, count, n, d);
}

}  // namespace nongauss
