// Reads a file through the library's readers and exits: the time and memory
// of reading and parsing alone. Prints the number of values.
//
//   read_table_only series FILE           the plain reader (read_series)
//   read_table_only table FILE COLUMN     column COLUMN of a table (read_table)
//   read_table_only inflate FILE.gz       zlib's gzread alone, the bytes discarded:
//                                         the floor under reading a gzipped table
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include <vector>

#include "nongauss/nongauss.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "series") == 0) {
    const nongauss::ReadResult r = nongauss::read_series(argv[2]);
    std::printf("%zu\n", r.series.size());
    return r.status == nongauss::Status::ok ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "table") == 0) {
    const nongauss::TableResult r = nongauss::read_table(argv[2], std::atoi(argv[3]));
    if (r.status != nongauss::Status::ok) std::fprintf(stderr, "%s\n", r.message.c_str());
    std::printf("%zu\n", r.values.size());
    return r.status == nongauss::Status::ok ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "inflate") == 0) {
    gzFile in = gzopen(argv[2], "rb");
    if (in == nullptr) return 1;
    gzbuffer(in, 1u << 17);
    std::vector<char> buffer(1u << 18);
    long long lines = 0;
    int got;
    while ((got = gzread(in, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
      for (int i = 0; i < got; ++i) lines += buffer[i] == '\n';
    gzclose(in);
    std::printf("%lld\n", lines - 1);  // data lines: all but the header
    return got < 0 ? 1 : 0;
  }
  std::fprintf(stderr, "usage: %s series FILE | table FILE COLUMN | inflate FILE.gz\n", argv[0]);
  return 2;
}
