// Surrogate series: new series that share chosen properties of a given one
// and are otherwise random, for testing a null hypothesis by Monte Carlo.
#pragma once
#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "nongauss/nongauss.h"

namespace nongauss {

// The stretch series[start .. start + length - 1] that the surrogates copy.
struct SurrogateSegment {
  std::size_t start = 0;
  std::size_t length = 0;
};

// The discrete Fourier transform treats a series as one period of a
// periodic signal, so a jump between its last and first value would enter
// every surrogate as broadband power. Among the segments that leave out at
// most floor(max_trim N) values, and never more than kSurrogateMaxTrimmed,
// and are at least min_length (and 3) long, picks the one whose ends match
// best: the least
// (x[first] - x[last])^2 + ((x[first+1] - x[first]) - (x[last] - x[last-1]))^2.
// Ties go to the longer segment, then the earlier start. The whole series
// when none qualifies. The search costs about trimmed^2 / 2 steps.
SurrogateSegment matched_segment(std::span<const double> series, std::size_t min_length, double max_trim);

// The max_trim of the null levels: at most a twentieth of the series is
// left out, since the estimate at large W can move noticeably with the
// values dropped; enough for thousands of candidate pairs of ends.
inline constexpr double kSurrogateMaxTrim = 0.05;
inline constexpr std::size_t kSurrogateMaxTrimmed = 2000;

// Per-thread scratch space of a SurrogateMaker.
struct SurrogateWorkspace {
  std::vector<std::complex<double>> spectrum;
  std::vector<double> real;
  std::vector<std::size_t> order, previous_order;
};

// Makes surrogates of one finite series (the segment) from numbered random
// streams, so that surrogate i is the same whichever thread makes it and in
// whatever order. The transform plans are made once, here, and shared by
// all threads; make() may be called from many threads at once, each with
// its own workspace.
class SurrogateMaker {
 public:
  SurrogateMaker(std::span<const double> segment, SurrogateKind method);
  ~SurrogateMaker();
  SurrogateMaker(const SurrogateMaker&) = delete;
  SurrogateMaker& operator=(const SurrogateMaker&) = delete;

  // False when the transform library could not make its plans.
  bool ok() const { return forward_ != nullptr && backward_ != nullptr; }
  std::size_t length() const { return length_; }

  // Surrogate number `index` under `seed` into out[0 .. length() - 1].
  void make(std::uint64_t seed, std::uint64_t index, SurrogateWorkspace& work, std::span<double> out) const;

  // IAAFT iterations stop when the ranks no longer change, or after this many.
  static constexpr int kMaxIterations = 100;

 private:
  void phase_surrogate(std::uint64_t seed, std::uint64_t index, SurrogateWorkspace& work,
                       std::span<double> out) const;
  void iaaft_surrogate(std::uint64_t seed, std::uint64_t index, SurrogateWorkspace& work,
                       std::span<double> out) const;

  std::size_t length_;
  SurrogateKind method_;
  std::vector<std::complex<double>> spectrum_;  // of the segment, length/2 + 1 bins
  std::vector<double> amplitude_;               // |spectrum_|
  std::vector<double> sorted_;                  // the segment's values, ascending (IAAFT)
  std::vector<double> values_;                  // the segment (IAAFT's first shuffle)
  void* forward_ = nullptr;                     // fftw_plan, real to complex
  void* backward_ = nullptr;                    // fftw_plan, complex to real
};

}  // namespace nongauss
