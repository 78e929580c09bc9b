// The tool at the edges of its input, black box: very long lines, files and
// names that hold no data or cannot be opened, values at the ends of the
// double range, and scales at the edge of the 32-bit range. Each case ends
// in the normal report or in a clear message with status 1, never in a
// crash or a result line for data that was not read.
//
// The file of 10^8 values is in bench/limits_heavy.sh, outside the default
// test run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/increments.h"
#include "engine/estimate.h"
#include "numeric/arrays.h"
#include "support/run_tool.h"

namespace nongauss {
namespace {

using testing::run_nongauss;
using testing::TempFile;
using testing::ToolResult;

std::vector<std::string> with_file(std::vector<std::string> options, const std::string& path) {
  options.push_back(path);
  return options;
}

std::string fatal_report(const std::string& message) {
  return "Fatal run-time error...\n" + message + "\n...now exiting to system...\n";
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's realloc never grows a block in place: each of the reader's
// thousand growths on ten million values copies the block, about a minute
// per run. The sanitized build makes one such run, the plain one.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Ten million values on one line, no line end: "1 -1 1 -1 ...". The mean is
// exactly 0 and every increment is +-1 (plain, or the sum of three
// alternating values), so every log-amplitude is 0: mu3 is 7*zeta(3)/4 and
// lambda 0.
TEST(Limits, OneLineOfTenMillionValues) {
  const int N = 10000000;
  std::string line;
  line.reserve(static_cast<std::size_t>(N) * 3);
  for (int i = 0; i < N / 2; ++i) line += "1 -1 ";
  TempFile file(line);
  std::vector<std::vector<std::string>> runs = {{}};
  if (!kSanitized) runs.push_back({"-s", "3", "-c"});
  for (const auto& options : runs) {
    SCOPED_TRACE(::testing::PrintToString(options));
    const ToolResult r = run_nongauss(with_file(options, file.path()));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("\ndata length: 10000000\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nmu3 = 2.103600\noutput:\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, file.path() + "\t" + (options.empty() ? "1" : "3") + "\t0.000000\n");
  }
}

class DirectoryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "nongauss-limits-dir-XXXXXX";
    ASSERT_NE(mkdtemp(dir_.data()), nullptr);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

// Nothing to analyse: the reader's message and status 1, no result line. A
// directory opens for reading on Linux, but the first read fails, so it is a
// file from which no data was read.
using NoData = DirectoryFixture;

TEST_F(NoData, EmptyWordsBlankAndDirectoryAreRefused) {
  TempFile empty(""), words("abc def\n1 2 3\n"), blank(" \n\t\n\n"), comma(",1,2\n");
  for (const std::string& path : {empty.path(), words.path(), blank.path(), comma.path(), dir_, dir_ + "/"}) {
    for (const auto& options : {std::vector<std::string>{}, std::vector<std::string>{"-s", "4", "-d", "2", "-c"}}) {
      SCOPED_TRACE(path + " " + ::testing::PrintToString(options));
      const ToolResult r = run_nongauss(with_file(options, path));
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "Input file: " + path + ".\nNo data was read!\n");
    }
  }
}

using FileNames = DirectoryFixture;

TEST_F(FileNames, SpacesAndPercentSignsArePrintedUnchanged) {
  const std::string path = dir_ + "/my series %s %d 100%.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("0.01\n100\n-0.01\n-100\n", f);
  std::fclose(f);
  const ToolResult r = run_nongauss({path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.substr(0, path.size() + 14), "Input file: " + path + ".\n");
  EXPECT_EQ(r.out, path + "\t1\t4.469216\n");

  const ToolResult missing = run_nongauss({path + " (copy)"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "File " + path + " (copy) not found!\n");
}

// Linux takes paths of up to 4095 bytes (PATH_MAX counts the terminating
// zero). One of exactly 4095 bytes is read and printed whole; one of 4096
// bytes cannot be opened and gets the reader's message with the whole name.
TEST_F(FileNames, PathsOfPathMaxBytes) {
  std::string path = dir_;
  // Components of at most 255 bytes (NAME_MAX), the last one filling up.
  while (4095 - path.size() > 1 + 255) path.append(1, '/').append(250, 'd');
  ASSERT_EQ(std::system(("mkdir -p '" + path + "'").c_str()), 0);
  path.append(1, '/');
  path.append(4095 - path.size(), 'f');
  ASSERT_EQ(path.size(), 4095u);
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("0.01\n100\n-0.01\n-100\n", f);
  std::fclose(f);

  const ToolResult r = run_nongauss({path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.substr(0, path.size() + 14), "Input file: " + path + ".\n");
  EXPECT_EQ(r.out, path + "\t1\t4.469216\n");

  const std::string too_long = path + "x";
  const ToolResult refused = run_nongauss({too_long});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "File " + too_long + " not found!\n");
}

struct ValueCase {
  const char* name;
  const char* data;
  std::vector<std::string> options;
  const char* mu3;  // regex: the platform spells not-a-number "nan" or "-nan"
  const char* lambda;
  // Or the run ends in the fatal report with this message.
  const char* fatal = nullptr;
};

// Values the double range barely holds, or does not: the run goes on with
// whatever IEEE arithmetic makes of them and writes its report, unless a
// value is not finite or the increments are 0, which end the run with the
// fatal report.
TEST(Limits, ExtremeValuesEndInAReport) {
  const std::vector<std::string> detrended = {"-s", "2", "-d", "1"};
  const std::vector<std::string> svd_backward = {"-s", "2", "-d", "1", "-m", "2", "-b", "-c"};
  const ValueCase cases[] = {
      // Sums of +-1e308 in this order stay finite; every |d| is 1e308.
      {"max magnitudes", "1e308 -1e308 1e308 -1e308\n", {}, "2\\.103600", "0.000000"},
      // 1e308 + 1e308 is infinite: the mean, and then every increment, is
      // not finite, which no rule on zero increments can judge.
      {"overflowing sum", "1e308 1e308 -1e308 -1e308\n", {}, "-?nan", "0.000000"},
      {"overflowing sum, detrended", "1e308 1e308 -1e308 -1e308 1e308 1e308\n", detrended, "-?nan", "0.000000"},
      {"overflowing sum, svd", "1e308 1e308 -1e308 -1e308 1e308\n", svd_backward, "-?nan", "0.000000"},
      {"identical, huge", "1e308 1e308 1e308\n", {}, "-?nan", "0.000000"},
      {"overflowing sum, median", "1e308 1e308 -1e308 -1e308\n", {"-c"}, "-?nan", "0.000000"},
      // The mean is finite (0) but the increment of the two middle values
      // at W = 2 is 2e308: its centre, the mean of the increments, is not.
      {"overflowing increment", "-1e308 1e308 1e308 -1e308 0\n", {"-s", "2"}, "-?nan", "0.000000"},
      {"largest double",
       "1.7976931348623157e308 -1.7976931348623157e308 1.7976931348623157e308 -1.7976931348623157e308\n",
       {}, "2\\.103600", "0.000000"},
      // Every |d| is the smallest subnormal, 4.9e-324.
      {"smallest subnormals", "4.9e-324 -4.9e-324 4.9e-324 -4.9e-324\n", {}, "2\\.103600", "0.000000"},
      // All round to 0.
      {"below the subnormals", "1e-400 -1e-400 2e-400\n", {}, "", "",
       "3 of 3 centred increments are 0 (within rounding of their centre): ln|0| is undefined\n"},
      {"infinity", "1 2 inf 3 4\n", {}, "", "", "value 3 of the series is not finite\n"},
      {"negative infinity", "1 2 -infinity 3 4\n", {"-c"}, "", "", "value 3 of the series is not finite\n"},
      {"infinity, detrended", "1 2 INF 3 4 5 6\n", svd_backward, "", "", "value 3 of the series is not finite\n"},
      {"not a number", "1 nan 2 3\n", {}, "", "", "value 2 of the series is not finite\n"},
      {"not a number, detrended", "1 2 3 NAN 4 5 6\n", detrended, "", "", "value 4 of the series is not finite\n"},
      {"not a number, median", "3 nan 1 nan 2 5 -7 nan 4\n", {"-c"}, "", "", "value 2 of the series is not finite\n"},
      // Identical values: exact zeros after the mean.
      {"identical", "7 7 7 7 7 7 7\n", {}, "", "",
       "7 of 7 centred increments are 0 (within rounding of their centre): ln|0| is undefined\n"},
      {"identical, median", "7 7 7 7 7 7 7\n", {"-s", "2", "-c"}, "", "",
       "6 of 6 centred increments are 0 (within rounding of their centre): ln|0| is undefined\n"},
      {"identical, detrended", "7 7 7 7 7 7 7\n", svd_backward, "", "",
       "8 of 8 centred increments are 0 (within rounding of their centre): ln|0| is undefined\n"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.data);
    const ToolResult r = run_nongauss(with_file(c.options, file.path()));
    if (c.fatal != nullptr) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(r.err.ends_with(fatal_report(c.fatal))) << r.err;
      // A value that is not finite is refused before the series is described.
      if (std::string(c.fatal).starts_with("value ")) {
        EXPECT_EQ(r.err, "Input file: " + file.path() + ".\n" + fatal_report(c.fatal));
      }
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(testing::contains_regex(r.err, "\nmu3 = " + std::string(c.mu3) +
                                                    "\noutput:\nFILE_NAME\tSCALE\tlambda\n$"))
        << r.err;
    const std::string scale = c.options.size() >= 2 && c.options[0] == "-s" ? c.options[1] : "1";
    EXPECT_EQ(r.out, file.path() + "\t" + scale + "\t" + c.lambda + "\n");
  }
}

// Finite but extreme series whose report is not degenerate: the binary must
// give exactly what the in-memory routines give for the same values.
TEST(Limits, SubnormalAndHugeSeriesMatchTheInMemoryAnalysis) {
  std::mt19937_64 rng(4096);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  struct Series {
    const char* name;
    double magnitude;
  };
  for (const Series& s : {Series{"subnormal", 1e-310}, Series{"huge", 1e305}}) {
    const int N = 200;
    std::vector<double> values;
    std::string text;
    char buf[40];
    for (int i = 0; i < N; ++i) {
      std::snprintf(buf, sizeof buf, "%.17g\n", unit(rng) * s.magnitude);
      values.push_back(std::strtod(buf, nullptr));
      text += buf;
    }
    TempFile file(text);
    for (const auto& options : {ScaleOptions{1, 0, FitMethod::normal_equations, false}, ScaleOptions{5, 2, FitMethod::svd, true}}) {
      SCOPED_TRACE(std::string(s.name) + (options.trend_order > 0 ? " detrended" : " plain"));
      Vector x = vector(1, N);
      for (int i = 1; i <= N; ++i) x[i] = values[i - 1];
      remove_mean(x, N);
      const long capacity = increment_capacity(N, options.scale_samples);
      Vector d = vector(1, capacity);
      const int K = build_increments(x, N, options, d, nullptr);
      centre_increments(d, K, false);
      const Estimate e = log_moment_estimate(d, K);
      release_vector(x, 1, N);
      release_vector(d, 1, capacity);
      char mu3[80], result[80];
      std::snprintf(mu3, sizeof mu3, "\nmu3 = %lf\n", e.mu3);
      std::snprintf(result, sizeof result, "\t%d\t%lf\n", options.scale_samples, e.lambda);

      std::vector<std::string> args = {"-s", std::to_string(options.scale_samples)};
      if (options.trend_order > 0) args.insert(args.end(), {"-d", "2", "-m", "2", "-b"});
      const ToolResult r = run_nongauss(with_file(args, file.path()));
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.err.find(mu3), std::string::npos) << r.err << " wanted" << mu3;
      EXPECT_EQ(r.out, file.path() + result);
    }
  }
}

// n = W*f is formed in 32 bits: 65535*32768 = 2147450880 fits, and the run
// ends as for any series shorter than the scale ("The data length is not
// enough!"); 65536*32768 = 2^31 does not,
// and the command line refuses it with one line naming the problem.
TEST(Limits, ScaleAtTheEdgeOfThe32BitRange) {
  TempFile file("1 2 3 4 5\n");
  const std::vector<std::vector<std::string>> too_short = {
      {"-s", "65535", "-f", "32768"}, {"-s", "65535", "-f", "32768", "-d", "3", "-m", "2", "-b", "-c"},
      {"-s", "2147483647"}, {"-s", "46340", "-f", "46341"}};
  for (const auto& options : too_short) {
    SCOPED_TRACE(::testing::PrintToString(options));
    const ToolResult r = run_nongauss(with_file(options, file.path()));
    const std::string freq = options.size() >= 4 ? options[3] : "1";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Input file: " + file.path() + ".\ndata length: 5\nscale: " + options[1] +
                         " (sampling freq = " + freq + ")\n" + fatal_report("The data length is not enough!\n"));
  }
  const std::vector<std::vector<std::string>> too_large = {
      {"-s", "65536", "-f", "32768"}, {"-s", "2147483647", "-f", "2"}, {"-s", "46341", "-f", "46341"},
      {"-f", "2147483647", "-s", "2147483647", "-d", "5"}};
  for (const auto& options : too_large) {
    SCOPED_TRACE(::testing::PrintToString(options));
    const ToolResult r = run_nongauss(with_file(options, file.path()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // One line, before anything is read, that names the scale.
    EXPECT_TRUE(testing::contains_regex(r.err, "^[^\n]*scale[^\n]*\n$")) << r.err;
  }
}

}  // namespace
}  // namespace nongauss
