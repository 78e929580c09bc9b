// Which values of a series the surrogates are made from, and where the
// values of a surrogate go in the series it is analysed as.
#pragma once
#include <span>
#include <vector>

#include "engine/segments.h"
#include "nongauss/nongauss.h"

namespace nongauss {

// The surrogates of a series with gaps are made from the values present,
// joined in series order, and cut again at the same places: each surrogate
// has the series' gap structure and goes through the same split pipeline.
// Phase surrogates copy the stretch of the joined values whose ends match
// best (matched_segment with kSurrogateMaxTrim); the values left out at
// the ends are simply not part of the surrogate series. IAAFT surrogates
// copy all of them. The choice depends on the series alone, never on the
// scales analysed.
struct SurrogateFrame {
  std::vector<double> values;  // what the transform takes: the copied values present, in series order
  // places[i]: the 0-based place of values[i] in the surrogate series.
  // Empty when the copied values are consecutive (no gap among them).
  std::vector<long> places;
  long length = 0;   // values in the surrogate series, gaps included
  GapLayout layout;  // its gaps; missing is 0 when places is empty
};

// `gaps` null: a series without gaps.
SurrogateFrame surrogate_frame(std::span<const double> series, const GapLayout* gaps, SurrogateKind kind);

// The surrogate series of frame from a surrogate of frame.values: made[i]
// at places[i] of out[0 .. length - 1], NaN at the gaps.
void place_surrogate(const SurrogateFrame& frame, std::span<const double> made, std::span<double> out);

}  // namespace nongauss
