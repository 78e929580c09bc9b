#include "scale_list.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace nongauss {

bool parse_integer(const std::string& text, std::int32_t& value) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == text.size()) return false;
  for (std::size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return false;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);  // saturates on overflow
  value = static_cast<std::int32_t>(std::clamp<long long>(v, std::numeric_limits<std::int32_t>::min(),
                                                          std::numeric_limits<std::int32_t>::max()));
  return true;
}

namespace {

std::int32_t at_least_one(std::int32_t w) { return w < 1 ? 1 : w; }

bool parse_scale(const std::string& text, std::int32_t& w, std::string& error) {
  if (!parse_integer(text, w)) {
    error = "'" + text + "' is not an integer scale";
    return false;
  }
  w = at_least_one(w);
  return true;
}

bool add_scale(std::vector<std::int32_t>& scales, std::int32_t w, std::string& error) {
  // Counted before duplicates are dropped; the limit only has to stop runaways.
  if (scales.size() >= 4 * max_scan_scales) {
    error = "more than " + std::to_string(max_scan_scales) + " scales";
    return false;
  }
  scales.push_back(w);
  return true;
}

bool add_range(std::int32_t a, std::int32_t b, int per_decade, std::vector<std::int32_t>& scales,
               std::string& error) {
  if (per_decade == 0) {
    if (static_cast<long long>(b) - a + 1 > static_cast<long long>(max_scan_scales)) {
      error = "more than " + std::to_string(max_scan_scales) + " scales";
      return false;
    }
    for (std::int32_t w = a;; ++w) {
      if (!add_scale(scales, w, error)) return false;
      if (w == b) break;
    }
    return true;
  }
  for (int k = 0;; ++k) {
    const double v = std::round(static_cast<double>(a) * std::pow(10.0, static_cast<double>(k) / per_decade));
    if (!(v < static_cast<double>(b))) break;
    if (!add_scale(scales, static_cast<std::int32_t>(v), error)) return false;
  }
  return add_scale(scales, b, error);
}

}  // namespace

bool parse_scale_list(const std::string& list, int per_decade, std::vector<std::int32_t>& scales,
                      std::string& error) {
  scales.clear();
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (item.empty()) {
      error = "empty item in the scale list '" + list + "'";
      return false;
    }
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos) {
      std::int32_t w;
      if (!parse_scale(item, w, error) || !add_scale(scales, w, error)) return false;
    } else {
      std::int32_t a, b;
      if (!parse_scale(item.substr(0, colon), a, error) || !parse_scale(item.substr(colon + 1), b, error))
        return false;
      if (a > b) {
        error = "the range '" + item + "' runs backwards";
        return false;
      }
      if (!add_range(a, b, per_decade, scales, error)) return false;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::sort(scales.begin(), scales.end());
  scales.erase(std::unique(scales.begin(), scales.end()), scales.end());
  if (scales.size() > max_scan_scales) {
    error = "more than " + std::to_string(max_scan_scales) + " scales";
    return false;
  }
  return true;
}

}  // namespace nongauss
