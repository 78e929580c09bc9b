// Reads a series with the nongauss library and prints, for each scale W
// given, the line nongauss prints for that file and scale (and mu3 first,
// as nongauss writes it to standard error). Failures come back as values.
#include <nongauss/nongauss.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE W...\n", argv[0]);
    return 2;
  }
  nongauss::ReadResult input = nongauss::read_series(argv[1]);
  if (input.status != nongauss::Status::ok) {
    std::fprintf(stderr, "%s: %s\n", nongauss::status_name(input.status), input.message.c_str());
    return 1;
  }
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    nongauss::Options options;
    options.scale = std::atoi(argv[i]);
    const nongauss::Result r = nongauss::analyse(input.series.values(), options);
    if (r.status != nongauss::Status::ok) {
      std::fprintf(stderr, "W = %s: %s: %s\n", argv[i], nongauss::status_name(r.status), r.message.c_str());
      ++failures;
      continue;
    }
    std::printf("mu3 = %lf\n%s\t%d\t%lf\n", r.mu3, argv[1], options.scale, r.lambda);
  }
  return failures == 0 ? 0 : 1;
}
