// Writes COUNT standard Gaussian samples, one per line with "%.17g" (enough
// digits to read back the same doubles), to FILE. Fixed seed: the same
// arguments always give the same file.
//
//   make_gaussian_series COUNT FILE
#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s COUNT FILE\n", argv[0]);
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  std::mt19937_64 rng(20261212);
  std::normal_distribution<double> gauss;
  for (long i = 0; i < count; ++i) std::fprintf(out, "%.17g\n", gauss(rng));
  if (std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
