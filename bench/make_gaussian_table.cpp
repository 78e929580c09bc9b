// Writes the COUNT standard Gaussian samples of make_gaussian_series (same
// seed, same "%.17g" text) as a two-column CSV: a header "time,value", then
// "time,value" lines with the time in seconds at 250 Hz ("%.3f").
//
//   make_gaussian_table COUNT FILE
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
  std::fputs("time,value\n", out);
  for (long i = 0; i < count; ++i) std::fprintf(out, "%.3f,%.17g\n", static_cast<double>(i) * 0.004, gauss(rng));
  if (std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
