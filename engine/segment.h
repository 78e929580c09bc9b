#pragma once

namespace nongauss {

// x[first .. first + length - 1] of a series x[1..N]: a run of values
// between gaps.
struct Segment {
  long first = 1;
  long length = 0;
};

}  // namespace nongauss
