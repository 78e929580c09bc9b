// Reads a file through the library's readers and exits: the time and memory
// of reading and parsing alone. Prints the number of values.
//
//   read_table_only series FILE                        the plain reader (read_series)
//   read_table_only table FILE COLUMN [INFLATER [JOBS]]
//                                                      column COLUMN of a table (read_table);
//                                                      INFLATER zlib, isal or default (the
//                                                      build's fastest), JOBS 2 inflates on
//                                                      a second thread
//   read_table_only inflate FILE.gz [INFLATER]         the input door's decompression alone,
//                                                      counting data lines: the floor under
//                                                      reading a gzipped table
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "input/gzip_source.h"
#include "input/open_input.h"
#include "input/read_table.h"
#include "nongauss/nongauss.h"

namespace {

bool inflater_named(const char* name, nongauss::Inflater* inflater) {
  if (std::strcmp(name, "default") == 0) return true;
  if (std::strcmp(name, "zlib") == 0) *inflater = nongauss::Inflater::zlib;
  else if (std::strcmp(name, "isal") == 0) *inflater = nongauss::Inflater::isal;
  else return false;
  if (nongauss::inflater_built(*inflater)) return true;
  std::fprintf(stderr, "this build has no %s\n", name);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace nongauss;
  if (argc == 3 && std::strcmp(argv[1], "series") == 0) {
    const ReadResult r = read_series(argv[2]);
    std::printf("%zu\n", r.series.size());
    return r.status == Status::ok ? 0 : 1;
  }
  if (argc >= 4 && argc <= 6 && std::strcmp(argv[1], "table") == 0) {
    ReadTableOptions options;
    options.column = std::atoi(argv[3]);
    if (argc >= 5 && !inflater_named(argv[4], &options.input.inflater)) return 2;
    if (argc == 6) options.input.jobs = static_cast<unsigned>(std::atoi(argv[5]));
    const TableResult r = read_table_with(argv[2], options);
    if (r.status != Status::ok) std::fprintf(stderr, "%s\n", r.message.c_str());
    std::printf("%zu\n", r.values.size());
    return r.status == Status::ok ? 0 : 1;
  }
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "inflate") == 0) {
    InputRequest request;
    if (argc == 4 && !inflater_named(argv[3], &request.inflater)) return 2;
    OpenedInput input = open_input(argv[2], request);
    if (input.status != Status::ok) return 1;
    std::vector<char> buffer(1u << 18);
    long long lines = 0;
    long got;
    while ((got = input.bytes->read(buffer.data(), buffer.size())) > 0)
      for (long i = 0; i < got; ++i) lines += buffer[i] == '\n';
    std::printf("%lld\n", lines - 1);  // data lines: all but the header
    return got < 0 ? 1 : 0;
  }
  std::fprintf(stderr,
               "usage: %s series FILE | table FILE COLUMN [zlib|isal [JOBS]] | inflate FILE.gz [zlib|isal]\n",
               argv[0]);
  return 2;
}
