// Gaps in a series and the segments between them.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/option_limits.h"
#include "engine/progress.h"
#include "numeric/arrays.h"

namespace nongauss {

// x[first .. first + length - 1] of a series x[1..N]: a run of values
// between gaps.
struct Segment {
  long first = 1;
  long length = 0;
};

// A gap is a value that is not a number or is infinite.
struct GapLayout {
  long missing = 0;                // gaps in the series
  long first_gap = 0;              // subscript of the first gap, 0 without gaps
  std::vector<Segment> segments;   // the runs between gaps, in series order
};

GapLayout find_gaps(Vector x, long N);

// The mean of the values present: their sum from 0 in subscript order,
// divided by their count. Without gaps, series_mean bit for bit.
double mean_of_present(Vector x, const GapLayout& layout);

// x[i] -= mean_of_present at every value present; returns the mean.
// Without gaps, remove_mean bit for bit.
double remove_mean_of_present(Vector x, const GapLayout& layout);

// Increments a segment of `length` values gives at these options: length -
// n + 1 plain sums; with detrending n per window, from each pass that runs;
// 0 when the segment is too short for one.
long segment_increment_count(long length, const ScaleOptions& options);

struct PooledIncrements {
  long count = 0;          // K, all segments together
  long segments = 0;       // segments that gave at least one increment
  int dropped_terms = 0;   // as detrended_increments gives it
};

// The increments of the mean-removed x that never span a gap: each
// segment's own increments (plain sums, or detrended windows over the
// segment's own profile, the backward pass per segment when its length is
// not a multiple of n), pooled in series order into d[1..K], a segment's
// forward increments before its backward ones. x is only read, so threads
// may share it. With one segment spanning the whole series,
// build_increments bit for bit. d must hold the sum of
// segment_increment_count over the segments. The progress lines are those
// of build_increments, each once, and none when no segment is long enough.
PooledIncrements pooled_segment_increments(Vector x, const GapLayout& layout, const ScaleOptions& options, Vector d,
                                           Progress progress);

// The slots d needs: the sum of segment_increment_count over the segments.
long pooled_increment_count(const GapLayout& layout, const ScaleOptions& options);

// "the series has M missing values, the first at value I (counted from 1)".
std::string gaps_message(const GapLayout& layout);

// Why no segment gives an increment at n samples (`detrended`: 2n needed).
std::string short_segments_message(const GapLayout& layout, std::int64_t n, bool detrended);

}  // namespace nongauss
