// A stream that yields "1 2 3 " and then fails, as a disk or network file
// system can: the three values are not the file's series.
#pragma once
#include <algorithm>
#include <cstdio>

namespace nongauss::testing {

// One such stream at a time: a second call starts the first one over.
inline std::FILE* stream_failing_after_three_values() {
  cookie_io_functions_t io{};
  io.read = [](void* cookie, char* buf, std::size_t size) -> ssize_t {
    auto* served = static_cast<bool*>(cookie);
    if (*served) return -1;
    *served = true;
    const char text[] = "1 2 3 ";
    const std::size_t k = std::min(size, sizeof text - 1);
    std::copy(text, text + k, buf);
    return static_cast<ssize_t>(k);
  };
  static bool served;
  served = false;
  return fopencookie(&served, "r", io);
}

}  // namespace nongauss::testing
