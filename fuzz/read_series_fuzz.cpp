// Feeds arbitrary bytes, as a data file, to the chunked number scanner and
// to the fscanf loop, and aborts when they differ in any value (bit for
// bit), in the stream position after any value, or where they stop.
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/number_scan.h"

namespace {

struct Run {
  std::vector<std::uint64_t> bits;
  std::vector<long long> after;
  long long stop = -1;
  bool operator==(const Run&) const = default;
};

// The data file of the process, written for each input and removed after
// it (kept when a difference aborts the run).
const std::string& data_path() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string p = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/nongauss-fuzz-XXXXXX";
    close(mkstemp(p.data()));
    return p;
  }();
  return path;
}

Run run_fscanf() {
  Run run;
  std::FILE* f = std::fopen(data_path().c_str(), "r");
  double v;
  while (nongauss::scan_double_with_fscanf(f, &v)) {
    run.bits.push_back(std::bit_cast<std::uint64_t>(v));
    run.after.push_back(std::ftell(f));
  }
  run.stop = std::ftell(f);
  std::fclose(f);
  return run;
}

Run run_scanner(std::size_t chunk_bytes) {
  Run run;
  std::FILE* f = std::fopen(data_path().c_str(), "r");
  nongauss::NumberScanner scanner(f, chunk_bytes);
  double v;
  while (scanner.next(&v)) {
    run.bits.push_back(std::bit_cast<std::uint64_t>(v));
    run.after.push_back(scanner.consumed());
  }
  run.stop = scanner.consumed();
  std::fclose(f);
  return run;
}

void print(const char* label, const Run& run) {
  std::fprintf(stderr, "%s:", label);
  for (std::size_t i = 0; i < run.bits.size(); ++i)
    std::fprintf(stderr, " %016llx@%lld", static_cast<unsigned long long>(run.bits[i]), run.after[i]);
  std::fprintf(stderr, " stop %lld\n", run.stop);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(data_path().c_str(), "wb");
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const Run want = run_fscanf();
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{16}, nongauss::NumberScanner::default_chunk_bytes}) {
    const Run got = run_scanner(chunk);
    if (!(got == want)) {
      std::fprintf(stderr, "chunk %zu\n", chunk);
      print("fscanf ", want);
      print("scanner", got);
      std::abort();
    }
  }
  std::remove(data_path().c_str());
  return 0;
}
