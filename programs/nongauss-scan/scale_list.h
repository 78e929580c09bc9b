// The --scales argument: which coarse-graining scales W a scan visits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nongauss {

// More distinct scales than this are refused, so that a mistyped range
// cannot ask for billions of rows.
inline constexpr std::size_t max_scan_scales = 100000;

// Parses LIST, a comma-separated list of items, each either an integer W or
// a range A:B. A range gives per_decade log-spaced integers per decade,
// round(A * 10^(k / per_decade)) for k = 0, 1, ... up to B, and B itself;
// with per_decade = 0 it gives every integer from A to B. Integers are
// clamped to the 32-bit signed range and a value below 1 becomes 1, as -s
// does in nongauss. The result is ascending without duplicates. Returns
// false with a message in `error` for text that is not such a list.
bool parse_scale_list(const std::string& list, int per_decade, std::vector<std::int32_t>& scales,
                      std::string& error);

// Parses a whole decimal integer (optional sign, digits, nothing else),
// clamped to the 32-bit signed range. Returns false for any other text.
bool parse_integer(const std::string& text, std::int32_t& value);

}  // namespace nongauss
