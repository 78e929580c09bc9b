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
#include "nongauss/nongauss.h"
#include "number_corpus.h"
#include "reference/read_series_reference.h"
#include "support/failing_stream.h"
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
  std::string err;             // the outcome as the command line words it on standard error
  std::vector<double> values;  // x[1..count]
  bool holds_block = false;    // whether the reading handed out a block
};

// A reading worded as the command line writes it to standard error, with
// `program` as its name.
std::string worded(const std::string& path, const SeriesReading& r, const std::string& program) {
  if (r.outcome == SeriesReadOutcome::cannot_open) return "File " + path + " not found!\n";
  std::string err = "Input file: " + path + ".\n";
  if (r.truncated_at_row != 0)
    err += program + ": insufficient memory, truncating input at row " + std::to_string(r.truncated_at_row) + "\n";
  if (r.outcome == SeriesReadOutcome::no_data) err += "No data was read!\n";
  if (r.outcome == SeriesReadOutcome::read_error)
    err += "Read error in " + path + " after row " + std::to_string(r.N) + "!\n";
  return err;
}

class ReadSeries : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }

  // Releases the block (the slot keeps one after every outcome but a
  // missing file) and forgets the recorded resizes.
  static void reset() {
    program_name = "nongauss";
    resize_requests.clear();
    refuse_doubles = 0;
  }

  // Reads, checks that nothing was written to standard error, and releases
  // the block.
  static ReadOutcome read_path(const std::string& path, const ReadSeriesOptions& options) {
    ReadOutcome out;
    ::testing::internal::CaptureStderr();
    const SeriesReading r = read_series_with(path.c_str(), options);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    out.err = worded(path, r, program_name);
    out.holds_block = r.x.origin() != nullptr;
    if (r.outcome == SeriesReadOutcome::ok) {
      out.count = r.N;
      for (int i = 1; i <= r.N; ++i) out.values.push_back(r.x[i]);
      release_vector(r.x, 1, r.N);
    }
    return out;
  }

  static inline std::string program_name = "nongauss";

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

// Where the numbers stop and how they lie on the lines: the front ends
// refuse a reading that lost the rest of the file, or a table read as one
// series. The same for every chunk size.
TEST_F(ReadSeries, ReportsWhereReadingStoppedAndTheNumbersPerLine) {
  struct Case {
    const char* name;
    std::string contents;
    long count, stop_line, per_line, lines;
  };
  const Case cases[] = {
      {"one per line to the end", "1\n2\n3\n", 3, 0, 1, 3},
      {"white space after the end", "1\n2\n \t\r\n\n", 2, 0, 1, 2},
      {"NA in the middle", "1\n2\nNA\n4\n", 2, 3, 1, 2},
      {"a comment after blank lines", "1 2\n\n\n  # more\n3 4\n", 2, 4, 2, 1},
      {"a word on the last number's line", "1\n2 3 abc\n4\n", 3, 2, 0, 2},
      {"CR LF lines", "1\r\n2\r\nx\r\n", 2, 3, 1, 2},
      {"a failed conversion at the end", "5\n6\n-", 2, 3, 1, 2},
      {"a header line", "time value\n0 1\n", 0, 1, 0, 0},
      {"a table", "\n0 1.5\n1 2.5\n\n2 -1\n", 6, 0, 2, 3},
      {"a table without the last line end", "1 2 3\n4 5 6", 6, 0, 3, 2},
      {"one long line", "1 2 3 4\n", 4, 0, 4, 1},
      {"lines of different counts", "1 2\n3\n4 5\n", 5, 0, 0, 3},
      {"an exponent without digits is a number", "1\n2e\n", 2, 0, 1, 2},
  };
  for (const Case& c : cases) {
    TempFile file(c.contents);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, NumberScanner::default_chunk_bytes}) {
      SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
      ReadSeriesOptions options;
      options.chunk_bytes = chunk;
      const SeriesReading r = read_series_with(file.path().c_str(), options);
      EXPECT_EQ(r.N, c.count);
      EXPECT_EQ(r.stop_line, c.stop_line);
      EXPECT_EQ(r.numbers_per_line, c.per_line);
      EXPECT_EQ(r.number_lines, c.lines);
      if (r.outcome == SeriesReadOutcome::ok) release_vector(r.x, 1, r.N);
    }
    // The public reader hands the same on.
    const ReadResult got = read_series(file.path());
    EXPECT_EQ(got.stop_line, c.stop_line) << c.name;
    EXPECT_EQ(got.numbers_per_line, c.per_line) << c.name;
    EXPECT_EQ(got.number_lines, c.lines) << c.name;
  }
}

TEST_F(ReadSeries, NothingConvertedIsReportedAndReleasesTheBlock) {
  for (const std::string contents : {"", "   \n\n", "abc 1 2\n", "-", "x"}) {
    SCOPED_TRACE(contents);
    const ReadOutcome out = read_contents(contents);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(out.err, input_line() + "No data was read!\n");
    EXPECT_FALSE(out.holds_block);
    reset();
  }
}

TEST_F(ReadSeries, MissingFileWritesOnlyNotFound) {
  const std::string path = "/nonexistent-dir/no such file.txt";
  const ReadOutcome out = read_path(path, ReadSeriesOptions{});
  EXPECT_EQ(out.count, 0);
  EXPECT_FALSE(out.holds_block);
}

TEST_F(ReadSeries, PublicEntriesUseTheSameReaderAndWordTheOutcome) {
  TempFile file("3 1e-2 -4\n");
  ::testing::internal::CaptureStderr();
  ReadResult r = read_series(file.path());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(r.status, Status::ok);
  EXPECT_EQ(std::vector<double>(r.series.values().begin(), r.series.values().end()),
            (std::vector<double>{3, 1e-2, -4}));

  // A stream is read to its end and left open.
  std::FILE* f = std::fopen(file.path().c_str(), "r");
  ASSERT_NE(f, nullptr);
  r = read_series(f, "stdin");
  EXPECT_EQ(r.status, Status::ok);
  EXPECT_EQ(r.series.size(), 3u);
  EXPECT_EQ(std::fgetc(f), EOF);
  std::fclose(f);

  struct Case {
    std::string contents;  // empty: no file at all
    Status status;
    std::string message;
  };
  const Case cases[] = {
      {"", Status::cannot_open, "File /nonexistent-dir/x not found!"},
      {"abc", Status::no_data, "No data was read!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempFile data(c.contents);
    const ReadResult got = read_series(c.contents.empty() ? "/nonexistent-dir/x" : data.path());
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.message, c.message);
    EXPECT_EQ(got.series.size(), 0u);
  }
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
  EXPECT_FALSE(out.holds_block);
}

// The reader's open routine, giving the failing stream whatever the name.
std::FILE* open_failing_after_three_values(const char*, const char*) {
  return testing::stream_failing_after_three_values();
}

TEST_F(ReadSeries, ReadErrorAfterSomeValuesIsAFailure) {
  for (NumberScan scan : {NumberScan::chunked, NumberScan::fscanf_loop}) {
    ReadSeriesOptions options;
    options.scan = scan;
    options.input.open = open_failing_after_three_values;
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
  const SeriesReading r = read_series_reference(file.path().c_str());
  ASSERT_EQ(r.N, 4);
  const std::vector<double> got = {r.x[1], r.x[2], r.x[3]};
  EXPECT_EQ(got, (std::vector<double>{1, 2, 16}));
  EXPECT_TRUE(std::isnan(r.x[4]));
  release_vector(r.x, 1, r.N);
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
