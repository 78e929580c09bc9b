// Seeded random numbers whose bytes depend only on the seed and the
// stream's index, never on the thread that draws them or on the standard
// library (its distributions are not fixed across implementations).
#pragma once
#include <cstdint>

namespace nongauss {

// SplitMix64 (Steele, Lea & Flood 2014): a 64-bit counter passed through a
// mixing function. Each draw is one step.
class RandomStream {
 public:
  explicit RandomStream(std::uint64_t seed) : state_(seed) {}

  // The stream numbered `index` of the family `family` under `seed`: the
  // three mixed together, so that neighbouring indices give unrelated streams.
  static RandomStream derived(std::uint64_t seed, std::uint64_t family, std::uint64_t index) {
    RandomStream mix(seed ^ mixed(family + 0x632be59bd9b4e019ULL));
    const std::uint64_t a = mix.next();
    return RandomStream(mixed(a ^ mixed(index + 0x9e3779b97f4a7c15ULL)));
  }

  std::uint64_t next() {
    state_ += 0x9e3779b97f4a7c15ULL;
    return mixed(state_);
  }

  // Uniform on [0, 1): the top 53 bits.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  // Uniform on 0 .. bound - 1 (bound >= 1), without bias (Lemire 2019).
  std::uint64_t below(std::uint64_t bound) {
    Wide m = static_cast<Wide>(next()) * bound;
    std::uint64_t low = static_cast<std::uint64_t>(m);
    if (low < bound) {
      const std::uint64_t threshold = (0 - bound) % bound;
      while (low < threshold) {
        m = static_cast<Wide>(next()) * bound;
        low = static_cast<std::uint64_t>(m);
      }
    }
    return static_cast<std::uint64_t>(m >> 64);
  }

 private:
  __extension__ typedef unsigned __int128 Wide;
  static std::uint64_t mixed(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::uint64_t state_;
};

}  // namespace nongauss
