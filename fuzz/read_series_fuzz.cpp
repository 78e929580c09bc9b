// Feeds arbitrary bytes, as a data file, to the chunked number scanner and
// to the fscanf loop, and aborts when they differ in any value (bit for
// bit), in the stream position after any value, or where they stop; and
// when the scanner's lines differ from those counted in the bytes.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/number_scan.h"

namespace {

// Each value's line, and the line of the text that ended the run (0 when
// the end of the data did).
struct Run {
  std::vector<std::uint64_t> bits;
  std::vector<long long> after;
  std::vector<long long> lines;
  long long stop = -1;
  long long stop_line = -1;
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

// The lines are counted in the bytes: that of a value's last byte, and that
// of the first byte after the last value that is not white space.
Run run_fscanf(const std::uint8_t* data, std::size_t size) {
  Run run;
  std::FILE* f = std::fopen(data_path().c_str(), "r");
  double v;
  auto line_at = [&](long long pos) { return 1 + std::count(data, data + pos, '\n'); };
  while (nongauss::scan_double_with_fscanf(f, &v)) {
    run.bits.push_back(std::bit_cast<std::uint64_t>(v));
    run.after.push_back(std::ftell(f));
    run.lines.push_back(line_at(run.after.back() - 1));
  }
  run.stop = std::ftell(f);
  std::size_t text = run.after.empty() ? 0 : static_cast<std::size_t>(run.after.back());
  while (text < size && std::isspace(data[text])) ++text;
  run.stop_line = text < size ? line_at(static_cast<long long>(text)) : 0;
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
    run.lines.push_back(scanner.line());
  }
  run.stop = scanner.consumed();
  run.stop_line = scanner.stopped_at_text() ? scanner.line() : 0;
  std::fclose(f);
  return run;
}

void print(const char* label, const Run& run) {
  std::fprintf(stderr, "%s:", label);
  for (std::size_t i = 0; i < run.bits.size(); ++i)
    std::fprintf(stderr, " %016llx@%lld:%lld", static_cast<unsigned long long>(run.bits[i]), run.after[i],
                 run.lines[i]);
  std::fprintf(stderr, " stop %lld at line %lld\n", run.stop, run.stop_line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(data_path().c_str(), "wb");
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const Run want = run_fscanf(data, size);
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
