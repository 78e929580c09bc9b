#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "input/read_series.h"
#include "input/series_reader.h"
#include "number_corpus.h"
#include "support/run_tool.h"

namespace nongauss {
namespace {

using testing::TempFile;

// What a plain loop of fscanf(f, "%lf", &v) makes of a file: the values it
// converts and the stream position where the loop ends.
struct FscanfRun {
  std::vector<double> values;
  long stop = -1;
};

FscanfRun fscanf_loop(const std::string& path) {
  FscanfRun run;
  std::FILE* f = std::fopen(path.c_str(), "r");
  double v;
  while (std::fscanf(f, "%lf", &v) == 1) run.values.push_back(v);
  run.stop = std::ftell(f);
  std::fclose(f);
  return run;
}

std::vector<std::uint64_t> bits_of(const std::vector<double>& values) {
  std::vector<std::uint64_t> bits;
  for (double v : values) bits.push_back(std::bit_cast<std::uint64_t>(v));
  return bits;
}

// Series block sizes (in doubles) asked for by the reader, and the size at
// which the recording resize refuses (0: never).
std::vector<std::size_t> resize_requests;
std::size_t refuse_doubles = 0;

void* recording_resize(void* block, std::size_t bytes) {
  resize_requests.push_back(bytes / sizeof(double));
  if (bytes / sizeof(double) == refuse_doubles) return nullptr;
  return heap_resize(block, bytes);
}

struct ReadOutcome {
  int count = 0;
  std::string err;                 // everything written to standard error
  std::vector<double> values;      // series[1..count]
};

class ReadSeries : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }

  // Releases the block (the slot keeps one after every outcome but a
  // missing file) and forgets the recorded resizes.
  static void reset() {
    if (series.origin() != nullptr) release_vector(series, 1, 0);
    series = Vector();
    program_name = "nongauss";
    resize_requests.clear();
    refuse_doubles = 0;
  }

  static ReadOutcome read_path(const std::string& path, const ReadSeriesOptions& options) {
    ReadOutcome out;
    ::testing::internal::CaptureStderr();
    out.count = read_series_with(path.c_str(), options);
    out.err = ::testing::internal::GetCapturedStderr();
    for (int i = 1; i <= out.count; ++i) out.values.push_back(series[i]);
    return out;
  }

  static ReadOutcome read(const TempFile& file, ReadSeriesOptions options = {}) {
    options.resize = recording_resize;
    return read_path(file.path(), options);
  }

  ReadOutcome read_contents(const std::string& contents, ReadSeriesOptions options = {}) {
    TempFile file(contents);
    ReadOutcome out = read(file, options);
    path_ = file.path();
    return out;
  }

  std::string input_line() const { return "Input file: " + path_ + ".\n"; }

  std::string path_;
};

TEST_F(ReadSeries, PlainFilesGiveTheirNumbersInOrder) {
  struct Case {
    const char* name;
    std::string contents;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"one line", "1.5e3 -2 .25\n", {1500, -2, 0.25}},
      {"over lines with blank lines", "\n1.5e3\n\n\n   -2\n\n\t.25\n\n", {1500, -2, 0.25}},
      {"no final newline", "7 8", {7, 8}},
      {"stops at a word", "1 2 abc 3\n", {1, 2}},
      {"stops at the first comma", "1,2,3\n", {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadOutcome out = read_contents(c.contents);
    EXPECT_EQ(out.count, static_cast<int>(c.expected.size()));
    EXPECT_EQ(out.values, c.expected);
    EXPECT_EQ(out.err, input_line());
    reset();
  }
}

TEST_F(ReadSeries, NothingConvertedIsReportedAndKeepsTheBlock) {
  for (const std::string contents : {"", "   \n\n", "abc 1 2\n", "-", "x"}) {
    SCOPED_TRACE(contents);
    const ReadOutcome out = read_contents(contents);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(out.err, input_line() + "No data was read!\n");
    EXPECT_NE(series.origin(), nullptr);
    reset();
  }
}

TEST_F(ReadSeries, MissingFileWritesOnlyNotFound) {
  const std::string path = "/nonexistent-dir/no such file.txt";
  const ReadOutcome out = read_path(path, ReadSeriesOptions{});
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(out.err, "File " + path + " not found!\n");
  EXPECT_EQ(series.origin(), nullptr);
}

TEST_F(ReadSeries, PublicEntryUsesTheSameReader) {
  TempFile file("3 1e-2 -4\n");
  ::testing::internal::CaptureStderr();
  const int n = read_series(file.path().c_str());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Input file: " + file.path() + ".\n");
  ASSERT_EQ(n, 3);
  EXPECT_EQ(series[1], 3);
  EXPECT_EQ(series[2], 1e-2);
  EXPECT_EQ(series[3], -4);
}

// Values that tell their position apart and need all 17 digits.
std::string numbered_values(int count, std::vector<double>* values) {
  std::string text;
  char buf[40];
  for (int i = 1; i <= count; ++i) {
    const double v = i / 7.0 - (i % 3) * 1e-9;
    values->push_back(v);
    std::snprintf(buf, sizeof buf, i % 5 == 0 ? "%.17g\n" : "%.17g ", v);
    text += buf;
  }
  return text;
}

TEST_F(ReadSeries, GrowsByTenThousandStartingAtTheFirstValue) {
  struct Case {
    int count;
    std::vector<std::size_t> sizes;  // block sizes in doubles, in request order
  };
  const Case cases[] = {
      {1, {10000}},
      {9999, {10000}},
      {10000, {10000, 20000}},
      {20001, {10000, 20000, 30000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<double> expected;
    const ReadOutcome out = read_contents(numbered_values(c.count, &expected));
    EXPECT_EQ(out.count, c.count);
    EXPECT_EQ(bits_of(out.values), bits_of(expected));
    EXPECT_EQ(resize_requests, c.sizes);
    EXPECT_EQ(out.err, input_line());
    reset();
  }
}

TEST_F(ReadSeries, RefusedGrowthTruncatesAndKeepsWhatWasStored) {
  program_name = "prog";
  refuse_doubles = 20000;
  std::vector<double> expected;
  const ReadOutcome out = read_contents(numbered_values(10007, &expected));
  EXPECT_EQ(out.err, input_line() + "prog: insufficient memory, truncating input at row 10000\n");
  ASSERT_EQ(out.count, 9999);
  expected.resize(9999);
  EXPECT_EQ(bits_of(out.values), bits_of(expected));
  // The rest of the file is not read: no further growth is tried.
  EXPECT_EQ(resize_requests, (std::vector<std::size_t>{10000, 20000}));
}

TEST_F(ReadSeries, RefusedFirstGrowthLeavesNoData) {
  refuse_doubles = 10000;
  const ReadOutcome out = read_contents("1 2 3\n");
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(out.err, input_line() + "nongauss: insufficient memory, truncating input at row 1\nNo data was read!\n");
  // The first block stays in the slot, so the caller can release it.
  EXPECT_NE(series.origin(), nullptr);
}

// A stream that yields "1 2 3 " and then fails as a disk or network file
// system can: the three values are not the file's series.
std::FILE* open_failing_after_three_values(const char*, const char*) {
  cookie_io_functions_t io{};
  io.read = [](void* cookie, char* buf, std::size_t size) -> ssize_t {
    auto* served = static_cast<bool*>(cookie);
    if (*served) return -1;
    *served = true;
    const char text[] = "1 2 3 ";
    const std::size_t k = std::min(size, sizeof text - 1);
    std::copy(text, text + k, buf);
    return static_cast<ssize_t>(k);
  };
  static bool served;
  served = false;
  return fopencookie(&served, "r", io);
}

TEST_F(ReadSeries, ReadErrorAfterSomeValuesIsAFailure) {
  for (NumberScan scan : {NumberScan::chunked, NumberScan::fscanf_loop}) {
    ReadSeriesOptions options;
    options.scan = scan;
    options.open = open_failing_after_three_values;
    const ReadOutcome out = read_path("flaky.txt", options);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(out.err, "Input file: flaky.txt.\nRead error in flaky.txt after row 3!\n");
    reset();
  }
}

TEST(SeriesCapacity, GrowthStopsBeforeTheRowCountCouldOverflow) {
  EXPECT_EQ(grown_series_capacity(0), 10000);
  EXPECT_EQ(grown_series_capacity(2147470000), 2147480000);
  // 2147480000 + 10000 does not fit 32 bits: the reader treats this as a
  // refused resize at row 2147480000 and keeps 2147479999 values.
  EXPECT_EQ(grown_series_capacity(2147480000), -1);
}

TEST_F(ReadSeries, TrickyInputsReadAsTheFscanfLoopReadsThem) {
  for (const auto& entry : testing::tricky_number_corpus()) {
    TempFile file(entry.bytes);
    const FscanfRun want = fscanf_loop(file.path());
    const std::string no_data = want.values.empty() ? "No data was read!\n" : "";
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, NumberScanner::default_chunk_bytes}) {
      SCOPED_TRACE(entry.name + ", chunk " + std::to_string(chunk));
      ReadSeriesOptions options;
      options.chunk_bytes = chunk;
      const ReadOutcome got = read(file, options);
      EXPECT_EQ(bits_of(got.values), bits_of(want.values));
      EXPECT_EQ(got.err, "Input file: " + file.path() + ".\n" + no_data);
      reset();
    }
  }
}

TEST_F(ReadSeries, ReferenceReaderIsTheFscanfLoop) {
  TempFile file("1 2e 0x10 nan(5) 7");
  ::testing::internal::CaptureStderr();
  const int n = read_series_reference(file.path().c_str());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Input file: " + file.path() + ".\n");
  ASSERT_EQ(n, 4);
  const std::vector<double> got = {series[1], series[2], series[3]};
  EXPECT_EQ(got, (std::vector<double>{1, 2, 16}));
  EXPECT_TRUE(std::isnan(series[4]));
}

// The platform conversion's behaviour on the forms most likely to be
// misread, pinned down so that a change in it is noticed.
TEST_F(ReadSeries, PlatformConversionOfPartialTokens) {
  struct Case {
    const char* contents;
    std::vector<std::uint64_t> bits;
  };
  const Case cases[] = {
      {"1e 2", {0x3ff0000000000000, 0x4000000000000000}},
      {"1..2", {0x3ff0000000000000, 0x3fc999999999999a}},
      {"nan(123) 4", {0x7ff8000000000000}},
      {"-nan", {0xfff8000000000000}},
      {"0x1p3", {0x4020000000000000}},
      {"0x 5", {}},
      {"0x.p1", {0}},
      {"1e-x 7", {0x3ff0000000000000}},
      {"0x1e+5", {0x403e000000000000, 0x4014000000000000}},
      {"infinit", {}},
      {"-inf", {0xfff0000000000000}},
      {"1e400", {0x7ff0000000000000}},
      {"2.4703282292062327e-324", {0}},
      {"2.4703282292062328e-324", {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    const ReadOutcome out = read_contents(c.contents);
    EXPECT_EQ(bits_of(out.values), c.bits);
    reset();
  }
}

}  // namespace
}  // namespace nongauss
