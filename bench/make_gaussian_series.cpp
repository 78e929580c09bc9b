// Writes COUNT standard Gaussian samples, one per line with "%.17g" (enough
// digits to read back the same doubles), to FILE. Fixed seed: the same
// arguments always give the same file. With "csv" the same samples go into
// a two-column CSV: a header "time,value", then "time,value" lines with the
// time in seconds at 250 Hz ("%.3f").
//
//   make_gaussian_series COUNT FILE [csv]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

int main(int argc, char** argv) {
  const bool csv = argc == 4 && std::strcmp(argv[3], "csv") == 0;
  if (argc != 3 && !csv) {
    std::fprintf(stderr, "usage: %s COUNT FILE [csv]\n", argv[0]);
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
  if (csv) std::fputs("time,value\n", out);
  for (long i = 0; i < count; ++i) {
    if (csv)
      std::fprintf(out, "%.3f,%.17g\n", static_cast<double>(i) * 0.004, gauss(rng));
    else
      std::fprintf(out, "%.17g\n", gauss(rng));
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
