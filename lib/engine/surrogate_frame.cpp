#include "engine/surrogate_frame.h"

#include <algorithm>
#include <limits>

#include "engine/surrogates.h"

namespace nongauss {

SurrogateFrame surrogate_frame(std::span<const double> series, const GapLayout* gaps, SurrogateKind kind) {
  SurrogateFrame frame;
  std::vector<double> present;
  std::vector<long> at;  // 0-based place in the series of present[j]
  if (gaps == nullptr || gaps->missing == 0) {
    present.assign(series.begin(), series.end());
  } else {
    for (const Segment& s : gaps->segments)
      for (long i = 0; i < s.length; ++i) {
        present.push_back(series[static_cast<std::size_t>(s.first - 1 + i)]);
        at.push_back(s.first - 1 + i);
      }
  }
  SurrogateSegment copied{0, present.size()};
  if (kind == SurrogateKind::phase) copied = matched_segment(present, 3, kSurrogateMaxTrim);
  frame.values.assign(present.begin() + static_cast<long>(copied.start),
                      present.begin() + static_cast<long>(copied.start + copied.length));
  frame.length = static_cast<long>(copied.length);
  if (at.empty() || copied.length == 0) return frame;

  const long first = at[copied.start], last = at[copied.start + copied.length - 1];
  if (last - first + 1 == frame.length) return frame;  // no gap inside the copied stretch
  frame.length = last - first + 1;
  frame.places.resize(copied.length);
  for (std::size_t i = 0; i < copied.length; ++i) frame.places[i] = at[copied.start + i] - first;
  std::vector<double> shape(static_cast<std::size_t>(frame.length), std::numeric_limits<double>::quiet_NaN());
  for (long p : frame.places) shape[static_cast<std::size_t>(p)] = 0.0;
  frame.layout = find_gaps(Vector(shape.data(), 1), frame.length);
  return frame;
}

void place_surrogate(const SurrogateFrame& frame, std::span<const double> made, std::span<double> out) {
  if (frame.places.empty()) {
    std::copy(made.begin(), made.end(), out.begin());
    return;
  }
  std::fill(out.begin(), out.end(), std::numeric_limits<double>::quiet_NaN());
  for (std::size_t i = 0; i < frame.places.size(); ++i) out[static_cast<std::size_t>(frame.places[i])] = made[i];
}

}  // namespace nongauss
