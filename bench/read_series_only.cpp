// Reads FILE into the series, as the tool's run does, and exits: the time
// and memory of reading and parsing alone. With "fscanf" as the second
// argument the reader runs its one-fscanf("%lf")-per-value loop instead.
//
//   read_series_only FILE [fscanf]
#include <cstdio>
#include <cstring>

#include "input/read_series.h"
#include "input/series_reader.h"
#include "reference/read_series_reference.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "fscanf") != 0)) {
    std::fprintf(stderr, "usage: %s FILE [fscanf]\n", argv[0]);
    return 2;
  }
  const nongauss::SeriesReading r =
      argc == 3 ? nongauss::read_series_reference(argv[1]) : nongauss::read_series_values(argv[1]);
  std::printf("%d\n", static_cast<int>(r.N));
  return r.outcome == nongauss::SeriesReadOutcome::ok ? 0 : 1;
}
