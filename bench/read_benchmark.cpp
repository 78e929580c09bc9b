// The series reader on a file of Gaussian samples written with "%.17g",
// through the chunked scanner and through the plain fscanf loop.
//
//   NONGAUSS_BENCH_SAMPLES   number of samples (default 10000000)
//   TMPDIR                   where the data file is written (default /tmp)
//
// The reader writes its "Input file" line on every run; send standard
// error elsewhere when timing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "input/number_scan.h"
#include "input/read_series.h"
#include "input/series_reader.h"

namespace nongauss {
namespace {

long sample_count() {
  const char* s = std::getenv("NONGAUSS_BENCH_SAMPLES");
  return s != nullptr ? std::strtol(s, nullptr, 10) : 10000000L;
}

// The data file, written once per process and removed at exit.
class GaussianFile {
 public:
  GaussianFile() {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/nongauss-bench-XXXXXX";
    const int fd = mkstemp(path_.data());
    std::FILE* f = fdopen(fd, "w");
    std::mt19937_64 rng(1);
    std::normal_distribution<double> gauss;
    for (long i = 0, n = sample_count(); i < n; ++i) std::fprintf(f, "%.17g\n", gauss(rng));
    std::fclose(f);
  }
  ~GaussianFile() { std::remove(path_.c_str()); }
  const char* path() const { return path_.c_str(); }
  long bytes() const {
    std::FILE* f = std::fopen(path_.c_str(), "r");
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
  }

 private:
  std::string path_;
};

const GaussianFile& data_file() {
  static const GaussianFile file;
  return file;
}

void read_whole_series(benchmark::State& state, NumberScan scan) {
  const GaussianFile& file = data_file();
  ReadSeriesOptions options;
  options.scan = scan;
  int n = 0;
  for (auto _ : state) {
    const SeriesReading r = read_series_with(file.path(), options);
    n = r.N;
    if (r.outcome != SeriesReadOutcome::ok || n != sample_count())
      state.SkipWithError("the reader did not read every sample");
    if (r.x.origin() != nullptr) release_vector(r.x, 1, n);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(n));
  state.SetBytesProcessed(state.iterations() * file.bytes());
}

void BM_ReadSeriesChunked(benchmark::State& state) { read_whole_series(state, NumberScan::chunked); }
void BM_ReadSeriesFscanfLoop(benchmark::State& state) { read_whole_series(state, NumberScan::fscanf_loop); }

BENCHMARK(BM_ReadSeriesChunked)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ReadSeriesFscanfLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace nongauss
