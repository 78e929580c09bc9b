// nongauss-scan, black box: the table it prints, row for row against what
// nongauss prints for the same file and options, its errors and its plot.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "nongauss/nongauss.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

extern char** environ;

namespace nongauss {
namespace {

using testing::run_nongauss;
using testing::run_tool;
using testing::split;
using testing::TempFile;
using testing::ToolResult;

ToolResult run_scan(const std::vector<std::string>& args) { return run_tool(NONGAUSS_SCAN_EXE, args, "nongauss-scan"); }

const std::vector<std::string> kColumns = {"file",     "W",   "f",      "n",       "K",     "zeros",
                                           "missing",  "segments", "mu3", "lambda", "lambda2", "status"};

using Row = std::vector<std::string>;


// The rows of a table (header checked and dropped); file names in these
// tests hold no separator.
std::vector<Row> parse_table(const std::string& out, char sep = '\t') {
  std::istringstream in(out);
  std::string line;
  std::vector<Row> rows;
  EXPECT_TRUE(std::getline(in, line));
  EXPECT_EQ(split(line, sep), kColumns);
  while (std::getline(in, line)) {
    rows.push_back(split(line, sep));
    EXPECT_EQ(rows.back().size(), kColumns.size()) << line;
  }
  return rows;
}

std::vector<std::string> column(const std::vector<Row>& rows, std::size_t c) {
  std::vector<std::string> values;
  for (const Row& r : rows) values.push_back(r[c]);
  return values;
}

enum Col { kFile, kW, kF, kN, kK, kZeros, kMissing, kSegments, kMu3, kLambda, kLambda2, kStatus };

enum class Shape { gaussian, heavy_tailed, uniform, quantised, drifting_walk };

// Seeded series written with "%.17g". quantised has integer values, so that
// increments can cancel exactly; drifting_walk has a trend worth removing.
std::string make_series(Shape shape, int length, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> gauss;
  std::chi_squared_distribution<double> chi2(3.0);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::string text;
  double walk = 0.0;
  char buf[64];
  for (int i = 0; i < length; ++i) {
    double v = 0.0;
    switch (shape) {
      case Shape::gaussian:
        v = gauss(rng);
        break;
      case Shape::heavy_tailed:
        v = gauss(rng) / std::sqrt(chi2(rng) / 3.0);
        break;
      case Shape::uniform:
        v = uniform(rng) * 1e-3;
        break;
      case Shape::quantised:
        v = std::round(2.0 * gauss(rng));
        break;
      case Shape::drifting_walk:
        walk += gauss(rng) + 0.05 * std::sin(i / 50.0);
        v = walk;
        break;
    }
    std::snprintf(buf, sizeof buf, "%.17g\n", v);
    text += buf;
  }
  return text;
}

struct NongaussResult {
  bool ran;
  std::string mu3, lambda;
};

NongaussResult nongauss_at(const std::string& file, const std::vector<std::string>& options, const std::string& w) {
  std::vector<std::string> args = options;
  args.insert(args.end(), {"-s", w, file});
  ToolResult r = run_nongauss(args);
  if (r.status != 0) return {false, "", ""};
  const std::size_t at = r.err.find("mu3 = ");
  EXPECT_NE(at, std::string::npos) << r.err;
  const std::size_t start = at + 6;
  const std::string mu3 = r.err.substr(start, r.err.find('\n', start) - start);
  const std::string prefix = file + "\t" + w + "\t";
  EXPECT_EQ(r.out.substr(0, prefix.size()), prefix);
  std::string lambda = r.out.substr(prefix.size());
  if (!lambda.empty() && lambda.back() == '\n') lambda.pop_back();
  return {true, mu3, lambda};
}

// Every ok row carries the very strings nongauss prints for mu3 and lambda;
// every too_short row is a scale that the series cannot hold; every
// zero_increments row (the quantised series) is one where nongauss ends
// with that message.
TEST(ScanEquality, EveryRowMatchesNongauss) {
  struct SeriesCase {
    Shape shape;
    int length;
  };
  const SeriesCase series[] = {
      {Shape::gaussian, 1000},      {Shape::heavy_tailed, 431}, {Shape::uniform, 97},
      {Shape::quantised, 256},      {Shape::drifting_walk, 613},
  };
  const std::vector<std::vector<std::string>> option_sets = {
      {},
      {"-c"},
      {"-f", "3"},
      {"-d", "1", "-m", "1"},
      {"-d", "2", "-m", "1"},
      {"-d", "3", "-m", "1"},
      {"-d", "1", "-m", "2"},
      {"-d", "2", "-m", "2"},
      {"-d", "3", "-m", "2"},
      {"-d", "2", "-m", "1", "-b"},
      {"-d", "1", "-m", "2", "-b", "-c"},
      {"-d", "2", "-f", "2", "-m", "2"},
  };
  const std::string scales = "1,2,3,5,8,13,21,34,55,100";
  std::vector<std::unique_ptr<TempFile>> files;
  unsigned seed = 1;
  for (const SeriesCase& s : series) files.push_back(std::make_unique<TempFile>(make_series(s.shape, s.length, seed++)));

  for (const auto& options : option_sets) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--scales", scales, "--jobs", "3"});
    for (const auto& f : files) args.push_back(f->path());
    SCOPED_TRACE(::testing::PrintToString(args));
    ToolResult scan = run_scan(args);
    const std::vector<Row> rows = parse_table(scan.out);
    ASSERT_EQ(rows.size(), files.size() * 10);
    bool any_failed = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      const SeriesCase& s = series[i / 10];
      SCOPED_TRACE(::testing::PrintToString(row));
      ASSERT_EQ(row[kFile], files[i / 10]->path());
      const long w = std::stol(row[kW]), f = std::stol(row[kF]), n = std::stol(row[kN]);
      EXPECT_EQ(n, w * f);
      long order = 0;
      for (std::size_t k = 0; k + 1 < options.size(); ++k)
        if (options[k] == "-d") order = std::stol(options[k + 1]);
      order = std::min(order, n - 1);
      const bool backward = std::find(options.begin(), options.end(), "-b") != options.end();
      const long needed = order >= 1 ? 2 * n : n;
      if (s.length < needed) {
        EXPECT_EQ(row[kStatus], "too_short");
        EXPECT_EQ(row[kLambda], "NA");
        any_failed = true;
        continue;
      }
      if (row[kStatus] == "zero_increments") {
        std::vector<std::string> tool_args = options;
        tool_args.insert(tool_args.end(), {"-s", row[kW], row[kFile]});
        const ToolResult tool = run_nongauss(tool_args);
        EXPECT_EQ(tool.status, 1);
        EXPECT_NE(tool.err.find(" centred increments are 0 (within rounding of their centre)"), std::string::npos)
            << tool.err;
        EXPECT_EQ(row[kLambda], "NA");
        any_failed = true;
        continue;
      }
      ASSERT_EQ(row[kStatus], "ok");
      const long N = s.length;
      const long windows_k = n * (N / n - 1) * (backward && N % n != 0 ? 2 : 1);
      EXPECT_EQ(std::stol(row[kK]), order >= 1 ? windows_k : N - n + 1);
      const NongaussResult expected = nongauss_at(row[kFile], options, row[kW]);
      ASSERT_TRUE(expected.ran);
      EXPECT_EQ(row[kMu3], expected.mu3);
      EXPECT_EQ(row[kLambda], expected.lambda);
      // lambda2 is the signed square: lambda^2 when positive (both printed
      // to six decimals), else lambda is 0.
      const double lambda2 = std::strtod(row[kLambda2].c_str(), nullptr), lambda = std::stod(row[kLambda]);
      if (lambda2 > 0)
        EXPECT_NEAR(lambda * lambda, lambda2, 2e-6);
      else
        EXPECT_EQ(row[kLambda], "0.000000");
    }
    EXPECT_EQ(scan.status, any_failed ? 1 : 0) << scan.err;
  }
}

TEST(ScanEquality, ScalesFarAboveTheSeriesLengthRunTheLongPlainSums) {
  // Long sums, a sampling frequency, and scales running into each other on
  // one worker and across several.
  TempFile file(make_series(Shape::heavy_tailed, 5000, 99));
  for (const char* jobs : {"1", "4"}) {
    ToolResult scan = run_scan({"--scales", "1:2000", "--per-decade", "7", "-f", "2", "--jobs", jobs, file.path()});
    const std::vector<Row> rows = parse_table(scan.out);
    ASSERT_FALSE(rows.empty());
    for (const Row& row : rows) {
      SCOPED_TRACE(::testing::PrintToString(row));
      if (std::stol(row[kN]) > 5000) {
        EXPECT_EQ(row[kStatus], "too_short");
        continue;
      }
      const NongaussResult expected = nongauss_at(file.path(), {"-f", "2"}, row[kW]);
      ASSERT_TRUE(expected.ran);
      EXPECT_EQ(row[kMu3], expected.mu3);
      EXPECT_EQ(row[kLambda], expected.lambda);
    }
  }
}

TEST(ScanZeros, IncrementsThatCentringMakesZeroFailTheirRow) {
  // A constant series: every increment is 0 and ln|0| is undefined.
  TempFile constant("5\n5\n5\n5\n5\n5\n5\n5\n");
  ToolResult r = run_scan({"--scales", "1,3", constant.path()});
  EXPECT_EQ(r.status, 1);
  std::vector<Row> rows = parse_table(r.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(column(rows, kStatus), (std::vector<std::string>{"zero_increments", "zero_increments"}));
  EXPECT_EQ(column(rows, kLambda), (std::vector<std::string>{"NA", "NA"}));
  EXPECT_NE(r.err.find(constant.path() + ": W = 1-3 (2 scales): zero_increments: at W = 1: 8 of 8 centred increments "
                                         "are 0 (within rounding of their centre): ln|0| is undefined\n"),
            std::string::npos)
      << r.err;

  // Median centring of an odd count of distinct values: the middle one is
  // the centre itself and is left out, the other 10 give the estimate that
  // nongauss -c prints. With two equal middle values, the one left in is 0.
  TempFile distinct("3 1 4 10 5 9 2 6 8 7 0\n");
  TempFile repeated("1 4 2 8 5 7 3 6 9 2 5\n");
  r = run_scan({"--scales", "1", "-c", distinct.path(), repeated.path()});
  rows = parse_table(r.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][kStatus], "ok");
  EXPECT_EQ(rows[0][kK], "11");
  EXPECT_EQ(rows[0][kZeros], "0");
  const NongaussResult tool = nongauss_at(distinct.path(), {"-c"}, "1");
  ASSERT_TRUE(tool.ran);
  EXPECT_EQ(rows[0][kMu3], tool.mu3);
  EXPECT_EQ(rows[0][kLambda], tool.lambda);
  EXPECT_EQ(rows[1][kStatus], "zero_increments");
  EXPECT_NE(r.err.find(repeated.path() + ": W = 1: 1 of 10 centred increments are 0"), std::string::npos) << r.err;
}

// Fewer than 3 increments fail their row: one is 0 once centred, two are
// +-d about their centre, whatever the data; the message gives K. A scale
// without any increment keeps the scan's own message.
TEST(ScanShort, FewerThanThreeIncrementsFailTheirRow) {
  TempFile three("0.3\n-1.2\n2.5\n");
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> statuses;  // at W = 1, 2, 3, 4
    std::string line;                   // on standard error
  };
  const std::string two =
      "K = 2 increments: two centred increments are \u00B1d and their log-amplitudes have no variance";
  const Case cases[] = {
      {{}, {"ok", "too_short", "too_short", "too_short"}, ": W = 2-4 (3 scales): too_short: at W = 2: " + two},
      {{"-c"}, {"ok", "too_short", "too_short", "too_short"}, ": W = 2-4 (3 scales): too_short: at W = 2: " + two},
      {{"-d", "1"}, {"ok", "too_short", "too_short", "too_short"},
       ": W = 2-4 (3 scales): too_short: at W = 2: the series has 3 samples, fewer than the 4 that n = 2 needs with "
       "detrending"},
      {{"-f", "3"}, {"too_short", "too_short", "too_short", "too_short"},
       ": W = 1-4 (4 scales): too_short: at W = 1: K = 1 increment: the one centred increment is 0 and ln|0| is "
       "undefined"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--scales", "1:4", three.path()});
    SCOPED_TRACE(::testing::PrintToString(args));
    const ToolResult r = run_scan(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(column(parse_table(r.out), kStatus), c.statuses);
    EXPECT_EQ(r.err, "nongauss-scan: " + three.path() + c.line + "\n");
  }
  // Detrended, two windows of n = 2 without the backward pass: K = 2.
  TempFile four("1\n4\n2\n8\n");
  const ToolResult r = run_scan({"--scales", "2", "-d", "1", four.path()});
  EXPECT_EQ(column(parse_table(r.out), kStatus), std::vector<std::string>{"too_short"});
  EXPECT_EQ(r.err, "nongauss-scan: " + four.path() + ": W = 2: " + two + "\n");
}

TEST(ScanScales, ListsAndRangesGiveAscendingDistinctScales) {
  TempFile file(make_series(Shape::gaussian, 3000, 7));
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> scales;
  };
  const Case cases[] = {
      {{"--scales", "5,1,2,2,10"}, {"1", "2", "5", "10"}},
      {{"--scales", "0,-4,1"}, {"1"}},  // below 1 becomes 1, as with -s
      {{"--scales", "3:7"}, {"3", "4", "5", "6", "7"}},
      {{"--scales=4:4"}, {"4"}},
      {{"--scales", "1:10,50", "--per-decade", "3"}, {"1", "2", "5", "10", "50"}},
      {{"--per-decade", "2", "--scales", "1:100"}, {"1", "3", "10", "32", "100"}},
      {{"--scales", "2:30", "--per-decade", "2"}, {"2", "6", "20", "30"}},  // the end is always in
      {{"--scales", "1:1000", "--per-decade", "10"},
       {"1",  "2",  "3",   "4",   "5",   "6",   "8",   "10",  "13",  "16",  "20",  "25",  "32",  "40",
        "50", "63", "79",  "100", "126", "158", "200", "251", "316", "398", "501", "631", "794", "1000"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(file.path());
    SCOPED_TRACE(::testing::PrintToString(args));
    ToolResult r = run_scan(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(column(parse_table(r.out), kW), c.scales);
  }
}

TEST(ScanUsage, BadCommandLinesExitWithAMessageAndTheUsage) {
  TempFile file("1 2 3 4 5 6\n");
  const std::vector<std::vector<std::string>> cases = {
      {file.path()},                                     // no --scales
      {"--scales", "1,2"},                               // no file
      {"--scales", "1,,2", file.path()},                 // empty item
      {"--scales", "a", file.path()},                    // not an integer
      {"--scales", "1.5", file.path()},                  //
      {"--scales", "10:1", file.path()},                 // backwards range
      {"--scales", "1:2000000000", file.path()},         // too many scales
      {"--scales", "1:9", "--per-decade", "0", file.path()},
      {"--scales", "1", "--jobs", "0", file.path()},
      {"--scales", "1", "--jobs", "many", file.path()},
      {"--scales", "1", "--format", "xml", file.path()},
      {"--scales", "1", "--plot", "out.pdf", file.path()},
      {"--scales", "1", "-f", "abc", file.path()},
      {"--scales", "1", "-s", "3", file.path()},         // -s is --scales here
      {"--scales", "1", "--bogus", file.path()},
      {file.path(), "--scales"},                          // value missing
      {"--scales", "1", "--surrogates", "-1", file.path()},
      {"--scales", "1", "--surrogates", "2.5", file.path()},
      {"--scales", "1", "--surrogates", "many", file.path()},
      {"--scales", "1", "--bootstrap", "-3", file.path()},
      {"--scales", "1", "--bootstrap=1e2", file.path()},
      {"--scales", "1", "--surrogate-kind", "aaft", file.path()},
      {"--scales", "1", "--surrogate-kind=", file.path()},
      {"--scales", "1", "--level", "0", file.path()},
      {"--scales", "1", "--level", "1", file.path()},
      {"--scales", "1", "--level", "1.5", file.path()},
      {"--scales", "1", "--level", "-0.1", file.path()},
      {"--scales", "1", "--level", "nan", file.path()},
      {"--scales", "1", "--level", "0.9x", file.path()},
      {"--scales", "1", "--seed", "-1", file.path()},
      {"--scales", "1", "--seed", "18446744073709551616", file.path()},
      {"--scales", "1", "--seed", "12ab", file.path()},
      {"--scales", "1", file.path(), "--surrogates"},     // value missing
      {"--scales", "1", "--column", "0", file.path()},
      {"--scales", "1", "--column", "", file.path()},
      {"--scales", "1", "--column=", file.path()},
      {"--scales", "1", "--column", "99999999999", file.path()},
      {"--scales", "1", "--gaps", "skip", file.path()},
      {"--scales", "1", "--delimiter", "ab", file.path()},
      {"--scales", "1", "--delimiter", "", file.path()},
      {"--scales", "1", "--delimiter", ".", file.path()},  // characters of numbers
      {"--scales", "1", "--delimiter", "7", file.path()},
      {"--scales", "1", "--delimiter", "-", file.path()},
      {"--scales", "1", "--delimiter", "e", file.path()},
      {"--scales", "1", "--delimiter", "N", file.path()},   // of nan and inf
      {"--scales", "1", "--delimiter", "y", file.path()},   // of infinity
      {"--scales", "1", "--delimiter", "x", file.path()},   // of hexadecimal numbers
      {"--scales", "1", "--delimiter", "P", file.path()},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ToolResult r = run_scan(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("nongauss-scan: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\n\nUsage: nongauss-scan --scales LIST"), std::string::npos) << r.err;
  }
  ToolResult help = run_scan({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: nongauss-scan", 0), 0u);
}

TEST(ScanUsage, OptionLimitsAreThoseOfNongauss) {
  TempFile file(make_series(Shape::drifting_walk, 300, 3));
  // -f below 1 becomes 1; -m beyond 2 becomes 2 and below 0 becomes 1; the
  // trend order is limited per scale, so W = 1 runs plain.
  struct Case {
    std::vector<std::string> scan, nongauss;
  };
  const Case cases[] = {
      {{"-f", "0"}, {"-f", "1"}},
      {{"-f", "-7"}, {}},
      {{"-d", "5", "-m", "7"}, {"-d", "5", "-m", "2"}},
      {{"-d", "2", "-m", "-1"}, {"-d", "2", "-m", "1"}},
      {{"-d", "-2"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.scan;
    args.insert(args.end(), {"--scales", "1,4,9", file.path()});
    SCOPED_TRACE(::testing::PrintToString(args));
    ToolResult r = run_scan(args);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const Row& row : parse_table(r.out)) {
      EXPECT_EQ(row[kF], "1");
      const NongaussResult expected = nongauss_at(file.path(), c.nongauss, row[kW]);
      EXPECT_EQ(row[kMu3], expected.mu3);
      EXPECT_EQ(row[kLambda], expected.lambda);
    }
  }
}

TEST(ScanErrors, FailedRowsAreMarkedAndTheOthersKept) {
  TempFile good(make_series(Shape::gaussian, 100, 11));
  TempFile empty("");
  TempFile words("no numbers here\n");
  const std::string missing = good.path() + ".missing";
  const std::vector<std::string> scales = {"--scales", "1,10,60,200", "-d", "1"};

  std::vector<std::string> args = scales;
  args.insert(args.end(), {good.path(), missing, empty.path(), words.path(), good.path()});
  ToolResult r = run_scan(args);
  EXPECT_EQ(r.status, 1);
  const std::vector<Row> rows = parse_table(r.out);
  ASSERT_EQ(rows.size(), 20u);

  std::vector<std::string> alone_args = scales;
  alone_args.push_back(good.path());
  ToolResult alone = run_scan(alone_args);
  const std::vector<Row> good_rows = parse_table(alone.out);
  ASSERT_EQ(good_rows.size(), 4u);
  // W = 1 and 10 fit a series of 100; with detrending 60 and 200 do not.
  EXPECT_EQ(column(good_rows, kStatus), (std::vector<std::string>{"ok", "ok", "too_short", "too_short"}));
  EXPECT_EQ(good_rows[2], (Row{good.path(), "60", "1", "60", "NA", "NA", "0", "NA", "NA", "NA", "NA", "too_short"}));

  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i], good_rows[i]);
    EXPECT_EQ(rows[16 + i], good_rows[i]);
    EXPECT_EQ(rows[4 + i], (Row{missing, rows[4 + i][kW], "1", rows[4 + i][kW], "NA", "NA", "NA", "NA", "NA", "NA", "NA",
                                "cannot_open"}));
    EXPECT_EQ(rows[8 + i][kStatus], "no_data");
    EXPECT_EQ(rows[8 + i][kLambda], "NA");
    EXPECT_EQ(rows[12 + i][kStatus], "no_data");
  }
  EXPECT_NE(r.err.find("nongauss-scan: " + missing + ": cannot open: No such file or directory\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("nongauss-scan: " + empty.path() + ": no data was read\n"), std::string::npos);
  EXPECT_NE(r.err.find(good.path() + ": W = 60-200 (2 scales): too_short: at W = 60: the series has 100 samples, "
                                     "fewer than the 120"),
            std::string::npos)
      << r.err;
  // The reader's own lines stay off standard error.
  EXPECT_EQ(r.err.find("Input file:"), std::string::npos);
  EXPECT_EQ(r.err.find("not found!"), std::string::npos);

  // W * f beyond 32 bits fails that row alone.
  r = run_scan({"--scales", "1,3000", "-f", "1000000", good.path()});
  EXPECT_EQ(r.status, 1);
  const std::vector<Row> big = parse_table(r.out);
  ASSERT_EQ(big.size(), 2u);
  EXPECT_EQ(big[0][kStatus], "too_short");
  EXPECT_EQ(big[1],
            (Row{good.path(), "3000", "1000000", "NA", "NA", "NA", "0", "NA", "NA", "NA", "NA", "scale_overflow"}));
  EXPECT_NE(r.err.find("W*f = 3000000000 exceeds 2147483647"), std::string::npos) << r.err;
}

TEST(ScanThreads, RowOrderDoesNotDependOnTheNumberOfJobs) {
  TempFile a(make_series(Shape::heavy_tailed, 2000, 21));
  TempFile b(make_series(Shape::drifting_walk, 1500, 22));
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"-d", "2", "-b"}}) {
    std::string first;
    for (const char* jobs : {"1", "2", "5", "64"}) {
      std::vector<std::string> args = options;
      args.insert(args.end(), {"--scales", "1:800", "--per-decade", "12", "--jobs", jobs, a.path(), b.path()});
      ToolResult r = run_scan(args);
      EXPECT_EQ(parse_table(r.out).size(), 2 * 32u);
      if (first.empty())
        first = r.out;
      else
        EXPECT_EQ(r.out, first) << "--jobs " << jobs;
    }
  }
}

TEST(ScanFormat, CsvHasTheSameFieldsAndQuotesNames) {
  TempFile plain(make_series(Shape::uniform, 400, 31));
  TempFile awkward(make_series(Shape::uniform, 400, 31), ",odd\"name.txt");
  ToolResult tsv = run_scan({"--scales", "1,7", plain.path()});
  ToolResult csv = run_scan({"--scales", "1,7", "--format", "csv", plain.path()});
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(parse_table(csv.out, ','), parse_table(tsv.out));

  csv = run_scan({"--format=csv", "--scales", "7", awkward.path()});
  std::string quoted = "\"" + awkward.path() + "\"";
  quoted.replace(quoted.find("odd\"") + 3, 1, "\"\"");
  const std::string rest = csv.out.substr(csv.out.find('\n') + 1);
  EXPECT_EQ(rest.rfind(quoted + ",7,1,7,394,", 0), 0u) << csv.out;
}

// A table with the null-level columns: its header and rows.
struct Table {
  std::vector<std::string> header;
  std::vector<Row> rows;
  std::vector<std::string> column(const std::string& name) const {
    const std::size_t c = std::find(header.begin(), header.end(), name) - header.begin();
    std::vector<std::string> values;
    for (const Row& r : rows) values.push_back(c < r.size() ? r[c] : "(missing)");
    return values;
  }
};

Table parse_any_table(const std::string& out) {
  std::istringstream in(out);
  std::string line;
  Table t;
  if (std::getline(in, line)) t.header = split(line, '\t');
  while (std::getline(in, line)) {
    t.rows.push_back(split(line, '\t'));
    EXPECT_EQ(t.rows.back().size(), t.header.size()) << line;
  }
  return t;
}

TEST(ScanNullLevels, ColumnsFollowTheOptionsInAFixedOrder) {
  TempFile file(make_series(Shape::heavy_tailed, 1500, 51));
  const std::vector<std::string> base = kColumns;
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> h(base.begin(), base.end() - 1);
    h.insert(h.end(), extra.begin(), extra.end());
    h.push_back("status");
    return h;
  };
  const std::vector<std::string> nulls = {"null_median", "null_hi", "p_value"}, interval = {"lambda_lo", "lambda_hi"};
  struct Case {
    std::vector<std::string> options, header;
  };
  const Case cases[] = {
      {{}, base},
      {{"--surrogates", "0", "--bootstrap", "0"}, base},
      {{"--surrogates", "9"}, with(nulls)},
      {{"--bootstrap", "19"}, with(interval)},
      {{"--bootstrap", "19", "--surrogates", "9", "--surrogate-kind", "iaaft"}, with({"null_median", "null_hi", "p_value", "lambda_lo", "lambda_hi"})},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--scales", "1,10,2000", file.path()});
    SCOPED_TRACE(::testing::PrintToString(args));
    ToolResult r = run_scan(args);
    EXPECT_EQ(r.status, 1) << r.err;  // W = 2000 is too long
    const Table t = parse_any_table(r.out);
    EXPECT_EQ(t.header, c.header);
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.column("status"), (std::vector<std::string>{"ok", "ok", "too_short"}));
    // The file was read: its missing values are known on every row.
    EXPECT_EQ(t.column("missing"), (std::vector<std::string>{"0", "0", "0"}));
    // IAAFT surrogates test nothing at W = 1 (ScanNullLevels.IaaftAtUnitScale...).
    const bool iaaft = std::find(c.options.begin(), c.options.end(), "iaaft") != c.options.end();
    for (const std::string& name : c.header) {
      if (name == "file" || name == "W" || name == "f" || name == "n" || name == "missing" || name == "status")
        continue;
      EXPECT_EQ(t.column(name)[2], "NA") << name;
      const bool untested = iaaft && std::find(nulls.begin(), nulls.end(), name) != nulls.end();
      EXPECT_EQ(t.column(name)[0] == "NA", untested) << name;
      EXPECT_NE(t.column(name)[1], "NA") << name;
    }
    for (int k = iaaft ? 1 : 0; k < 2; ++k) {
      if (t.header.size() > base.size() + 2 && t.header[base.size() - 1] == "null_median") {
        EXPECT_LE(std::stod(t.column("null_median")[k]), std::stod(t.column("null_hi")[k]));
        const double p = std::stod(t.column("p_value")[k]);
        EXPECT_GE(p, 0.1);  // 1 / (9 + 1)
        EXPECT_LE(p, 1.0);
      }
      if (t.header[t.header.size() - 2] == "lambda_hi") {
        EXPECT_LE(std::stod(t.column("lambda_lo")[k]), std::stod(t.column("lambda_hi")[k]));
      }
    }
  }
}

// IAAFT surrogates keep the values, which at n = 1 are the increments: the
// rows stay ok with NA in the surrogates' columns, the reason once per file
// on standard error, and the exit status 0.
TEST(ScanNullLevels, IaaftAtUnitScaleIsNAWithTheReasonOncePerFile) {
  TempFile a(make_series(Shape::heavy_tailed, 1200, 64));
  TempFile b(make_series(Shape::drifting_walk, 900, 65));
  const std::string reason =
      ": IAAFT surrogates keep the values of the series, and at n = 1 the increments are those values in a new "
      "order: their lambda is the series' own, so null_median, null_hi and p_value test nothing and are NA\n";
  struct Case {
    std::vector<std::string> options;
    bool untested;  // at W = 1
  };
  const Case cases[] = {
      {{"--surrogate-kind", "iaaft"}, true},
      {{"--surrogate-kind", "iaaft", "-c", "--bootstrap", "19"}, true},
      {{"--surrogate-kind", "iaaft", "--window", "300"}, true},
      {{"--surrogate-kind", "iaaft", "-f", "2"}, false},  // n = 2
      {{}, false},                                          // phase surrogates
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--scales", "1,4", "--surrogates", "9", a.path(), b.path()});
    SCOPED_TRACE(::testing::PrintToString(args));
    const ToolResult r = run_scan(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.untested ? "nongauss-scan: " + a.path() + reason + "nongauss-scan: " + b.path() + reason : "");
    const Table t = parse_any_table(r.out);
    for (std::size_t k = 0; k < t.rows.size(); ++k) {
      EXPECT_EQ(t.column("status")[k], "ok");
      const bool na = c.untested && t.column("W")[k] == "1";
      for (const char* name : {"null_median", "null_hi", "p_value"}) EXPECT_EQ(t.column(name)[k] == "NA", na) << k;
    }
  }
}

TEST(ScanNullLevels, SameTableUnderASeedWhateverTheJobs) {
  TempFile a(make_series(Shape::heavy_tailed, 1200, 61));
  TempFile b(make_series(Shape::drifting_walk, 900, 62));
  for (const std::vector<std::string>& kind : {std::vector<std::string>{}, {"--surrogate-kind", "iaaft", "-d", "2"}}) {
    std::string first;
    for (const char* jobs : {"1", "2", "7"}) {
      std::vector<std::string> args = kind;
      args.insert(args.end(), {"--scales", "1:100", "--per-decade", "4", "--surrogates", "7", "--bootstrap", "19",
                               "--seed", "99", "--jobs", jobs, a.path(), b.path()});
      ToolResult r = run_scan(args);
      EXPECT_EQ(r.status, 0) << r.err;
      if (first.empty())
        first = r.out;
      else
        EXPECT_EQ(r.out, first) << "--jobs " << jobs;
    }
    std::vector<std::string> other = kind;
    other.insert(other.end(), {"--scales", "1:100", "--per-decade", "4", "--surrogates", "7", "--bootstrap", "19",
                               "--seed", "100", a.path(), b.path()});
    EXPECT_NE(run_scan(other).out, first);
  }
  // Without --seed the default seed: two runs, one table.
  const std::vector<std::string> args = {"--scales", "1,5", "--surrogates", "5", "--bootstrap", "9", a.path()};
  EXPECT_EQ(run_scan(args).out, run_scan(args).out);
}

TEST(ScanNullLevels, ARowIsTheSameAloneAndBesideOtherScales) {
  TempFile file(make_series(Shape::heavy_tailed, 1860, 63));
  struct Case {
    std::vector<std::string> options, alone, beside;
  };
  const Case cases[] = {
      {{"--bootstrap", "99"}, {"--scales", "10"}, {"--scales", "5,10"}},
      {{"-d", "1", "--surrogates", "19"}, {"--scales", "10"}, {"--scales", "10,900"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> one = c.options, two = c.options;
    one.insert(one.end(), c.alone.begin(), c.alone.end());
    two.insert(two.end(), c.beside.begin(), c.beside.end());
    one.push_back(file.path());
    two.push_back(file.path());
    SCOPED_TRACE(::testing::PrintToString(two));
    const Table a = parse_any_table(run_scan(one).out), b = parse_any_table(run_scan(two).out);
    ASSERT_EQ(a.rows.size(), 1u);
    const auto row = std::find_if(b.rows.begin(), b.rows.end(), [](const Row& r) { return r[1] == "10"; });
    ASSERT_NE(row, b.rows.end());
    EXPECT_EQ(a.rows[0], *row);
    EXPECT_EQ(a.column("status")[0], "ok");
    EXPECT_NE(a.rows[0][a.header.size() - 2], "NA");
  }
}

TEST(ScanNullLevels, NoIntervalFromFewerThanFiveBlocks) {
  // 1860 values at W = 900: 961 increments, one block of 1800 at most:
  // no interval, and the row stays ok.
  TempFile file(make_series(Shape::heavy_tailed, 1860, 64));
  const ToolResult r = run_scan({"--bootstrap", "99", "--scales", "10,900", file.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  const Table t = parse_any_table(r.out);
  EXPECT_EQ(t.column("status"), (std::vector<std::string>{"ok", "ok"}));
  EXPECT_NE(t.column("lambda_lo")[0], "NA");
  EXPECT_EQ(t.column("lambda_lo")[1], "NA");
  EXPECT_EQ(t.column("lambda_hi")[1], "NA");
  EXPECT_NE(t.column("lambda")[1], "NA");
}

TEST(ScanNullLevels, GapsFailTheirFileByDefaultAndSplitResamplesTheValuesPresent) {
  TempFile good(make_series(Shape::gaussian, 300, 71));
  std::string text = make_series(Shape::gaussian, 300, 72);
  TempFile bad(text.replace(text.find('\n') + 1, 0, "nan\n"));
  TempFile infinite(text.replace(text.find('\n') + 1, 3, "inf"));
  for (const std::vector<std::string>& option : {std::vector<std::string>{"--surrogates", "5"}, {"--bootstrap", "5"}}) {
    // A nan or inf value is a gap: refused by default, with or without the
    // null levels.
    std::vector<std::string> args = option;
    args.insert(args.end(), {"--scales", "1,4", bad.path(), good.path(), infinite.path()});
    SCOPED_TRACE(::testing::PrintToString(args));
    ToolResult r = run_scan(args);
    EXPECT_EQ(r.status, 1);
    Table t = parse_any_table(r.out);
    EXPECT_EQ(t.column("status"), (std::vector<std::string>{"gaps", "gaps", "ok", "ok", "gaps", "gaps"}));
    EXPECT_EQ(t.column("lambda")[0], "NA");
    // Split, the surrogates and resamples take the values present.
    args.insert(args.begin(), {"--gaps", "split"});
    r = run_scan(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    t = parse_any_table(r.out);
    EXPECT_EQ(t.column("status"), (std::vector<std::string>{"ok", "ok", "ok", "ok", "ok", "ok"}));
    EXPECT_EQ(t.column("missing"), (std::vector<std::string>{"1", "1", "0", "0", "1", "1"}));
    // The gap at value 2 leaves a first segment of one value, too short for W = 4.
    EXPECT_EQ(t.column("segments"), (std::vector<std::string>{"2", "1", "1", "1", "2", "1"}));
    const std::string added = option[0] == "--surrogates" ? "null_hi" : "lambda_hi";
    for (const std::string& v : t.column(added)) EXPECT_NE(v, "NA") << added;
  }
  // Without them the split estimate goes through.
  EXPECT_EQ(parse_any_table(run_scan({"--gaps", "split", "--scales", "1", bad.path()}).out).column("status"),
            std::vector<std::string>{"ok"});
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text of an SVG's <text> elements, one element a line, with the XML
// escapes of '<', '>' and '&' read; any other character reference is left
// as it is, so that a label written as references is not found: an
// editor's search would not find it either.
std::string svg_texts(const std::string& svg) {
  std::string texts;
  for (std::size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at)) {
    const std::size_t end = svg.find("</text>", at);
    if (end == std::string::npos) break;
    bool in_tag = false;
    for (std::size_t i = at; i < end; ++i) {
      if (svg[i] == '<' || svg[i] == '>') {
        in_tag = svg[i] == '<';
      } else if (in_tag) {
      } else if (svg.compare(i, 4, "&lt;") == 0) {
        texts += '<', i += 3;
      } else if (svg.compare(i, 4, "&gt;") == 0) {
        texts += '>', i += 3;
      } else if (svg.compare(i, 5, "&amp;") == 0) {
        texts += '&', i += 4;
      } else {
        texts += svg[i];
      }
    }
    texts += '\n';
    at = end;
  }
  return texts;
}

// The texts of a scan's picture: the axis labels, the ticks 1 and 10 of W,
// and the given labels present or absent.
void expect_texts(const std::string& texts, const std::vector<std::string>& present,
                  const std::vector<std::string>& absent) {
  std::vector<std::string> wanted = {"scale W\n", "non-Gaussianity parameter λ\n", "1\n", "10\n"};
  wanted.insert(wanted.end(), present.begin(), present.end());
  for (const std::string& label : wanted) EXPECT_NE(texts.find(label), std::string::npos) << label << " in\n" << texts;
  for (const std::string& label : absent) EXPECT_EQ(texts.find(label), std::string::npos) << label << " in\n" << texts;
}

// A temporary folder for files whose names a test chooses; removed with
// everything in it when the object dies.
class PlotDir {
 public:
  PlotDir() {
    path_ = ::testing::TempDir() + "nongauss-plot-XXXXXX";
    if (mkdtemp(path_.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  }
  ~PlotDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  // Writes `contents` to `relative` inside, making its folders; returns its path.
  std::string write(const std::string& relative, const std::string& contents) const {
    const std::filesystem::path file = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
    return file.string();
  }

 private:
  std::string path_;
};

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

TEST(ScanPlot, WritesSvgAndPng) {
  TempFile a(make_series(Shape::heavy_tailed, 3000, 41));
  TempFile b(make_series(Shape::gaussian, 3000, 42));
  const std::vector<std::string> null_levels = {"--surrogates", "9", "--bootstrap", "19"};
  for (const char* suffix : {".svg", ".png", ".PNG", "-bands.svg"}) {
    TempFile plot("", suffix);
    std::vector<std::string> args = {"--scales", "1:300", "--per-decade", "8", "--plot", plot.path(), a.path(), b.path()};
    if (std::string(suffix) == "-bands.svg") args.insert(args.end(), null_levels.begin(), null_levels.end());
    ToolResult r = run_scan(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string bytes = slurp(plot.path());
    ASSERT_GT(bytes.size(), 1000u) << suffix;
    if (std::string(suffix).ends_with(".svg")) {
      EXPECT_NE(bytes.find("<svg"), std::string::npos);
      // The null bands are the only translucent fills.
      EXPECT_EQ(bytes.find("fill-opacity=\"0.") != std::string::npos, std::string(suffix) == "-bands.svg") << suffix;
    } else {
      EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    }
  }
  // Nothing to draw, or nowhere to draw it: the table still comes, status 1.
  TempFile plot("", ".svg");
  ToolResult r = run_scan({"--scales", "5000", "--plot", plot.path(), a.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("plot: no row has a value to plot"), std::string::npos) << r.err;
  r = run_scan({"--scales", "5", "--plot", a.path() + ".no/such/dir.png", a.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(parse_table(r.out).size(), 1u);
  EXPECT_NE(r.err.find("nongauss-scan: cannot write the picture " + a.path() +
                      ".no/such/dir.png: No such file or directory\n"),
            std::string::npos)
      << r.err;
}

// An editor must be able to change every label of an SVG: its text stays
// text, and the legend names the files, the bars and the band with the level
// and the kind of surrogates.
TEST(ScanPlot, SvgKeepsItsLabelsAsText) {
  PlotDir dir;
  const std::string series = make_series(Shape::heavy_tailed, 3000, 43);
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> files;
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases = {
      {{}, {"s01/rr.csv", "s02/rr.csv"}, {"s01/rr", "s02/rr"}, {"interval", "surrogates"}},
      {{"--surrogates", "9", "--bootstrap", "19"},
       {"x.csv.txt"},
       {"x\n", "90% interval (moving-block bootstrap)", "90% of phase surrogates"},
       {"x.csv"}},
      {{"--surrogates", "9", "--surrogate-kind", "iaaft", "--level", "0.8"},
       {"a/rr.txt"},
       {"80% of IAAFT surrogates"},
       {"interval"}},
      // Past three files each gets a panel, titled by its label; the legend
      // says what the bars are.
      {{"--bootstrap", "19", "--level", "0.975"},
       {"p1.txt", "p2.txt", "p3.txt", "q/p#4.txt"},
       {"p1\n", "p2\n", "p3\n", "p#4\n", "97.5% interval (moving-block bootstrap)"},
       {"surrogates"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--scales", "1:50", "--per-decade", "5"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::string svg = dir.path() + "/plot.svg";
    args.insert(args.end(), {"--plot", svg});
    for (const std::string& f : c.files) args.push_back(dir.write(f, series));
    SCOPED_TRACE(::testing::PrintToString(args));
    ToolResult r = run_scan(args);
    ASSERT_EQ(r.status, 0) << r.err;
    expect_texts(svg_texts(slurp(svg)), c.present, c.absent);
  }
}

// The numbers along each axis of a one-panel picture, from its SVG: the
// horizontal texts anchored at their end that share an x (those of the
// vertical axes) and those centred that share a y (those of the
// horizontal axes), leaving out the markers, which are text too.
std::vector<std::vector<std::string>> axis_numbers(const std::string& svg) {
  const std::string markers = "●■▲◆▼★◀▶○□△◇▽☆◁▷";
  std::map<std::string, std::vector<std::string>> groups;
  for (std::size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
    const std::size_t end = svg.find("</text>", at);
    const std::string element = svg.substr(at, end - at);
    double a, b, c, d, e, f;
    const std::size_t m = element.find("transform=\"matrix(");
    if (m == std::string::npos ||
        std::sscanf(element.c_str() + m + 18, "%lf %lf %lf %lf %lf %lf", &a, &b, &c, &d, &e, &f) != 6 || a != 1.0)
      continue;
    const std::size_t open = element.find("<tspan");
    const std::size_t start = element.find('>', open) + 1;
    const std::string text = element.substr(start, element.find("</tspan>", start) - start);
    if (text.empty() || markers.find(text) != std::string::npos) continue;
    char key[64];
    if (element.find("text-anchor=\"end\"") != std::string::npos)
      std::snprintf(key, sizeof key, "x %.1f", e);
    else if (element.find("text-anchor=\"middle\"") != std::string::npos)
      std::snprintf(key, sizeof key, "y %.1f", f);
    else
      continue;
    groups[key].push_back(text);
  }
  std::vector<std::vector<std::string>> axes;
  for (const auto& [key, texts] : groups)
    if (texts.size() > 1) axes.push_back(texts);
  return axes;
}

// No two numbers of an axis read the same, whatever the range of lambda:
// the scan's lambda axis (a Gaussian series has small lambda, ticks 0.05
// apart), the heat map's and the density panel's axes.
TEST(ScanPlot, NumbersAlongEachAxisAreDistinct) {
  PlotDir dir;
  const std::string gaussian = dir.write("g.txt", make_series(Shape::gaussian, 4000, 51));
  const std::string heavy = dir.write("t.txt", make_series(Shape::heavy_tailed, 4000, 52));
  struct Case {
    std::vector<std::string> args;
    std::string must_show;  // a number the axes must hold, so that the case tests what it says
  };
  const std::string svg = dir.path() + "/p.svg";
  const std::vector<Case> cases = {
      {{"--scales", "1:100", "--per-decade", "6", "--plot", svg, gaussian}, "0.05"},
      {{"--scales", "1:100", "--per-decade", "6", "--plot", svg, heavy}, "10"},
      {{"--scales", "2:5", "--plot", svg, heavy}, "3"},
      {{"--scales", "1:100", "--per-decade", "6", "--window", "1000", "--step", "250", "--plot", svg, heavy}, "100"},
      {{"--scales", "1:100", "--per-decade", "6", "--pdf", svg, heavy}, "10⁻³"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ToolResult r = run_scan(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::vector<std::string>> axes = axis_numbers(slurp(svg));
    EXPECT_GE(axes.size(), 2u);
    bool shown = false;
    for (const std::vector<std::string>& numbers : axes) {
      EXPECT_EQ(std::set<std::string>(numbers.begin(), numbers.end()).size(), numbers.size())
          << ::testing::PrintToString(numbers);
      for (const std::string& n : numbers) shown = shown || n == c.must_show;
    }
    EXPECT_TRUE(shown) << c.must_show;
  }
}

// The density panels of two files share one x range: the heavy tails of
// one and the narrow range of the other are drawn on the same numbers.
TEST(ScanPlot, DensityPanelsShareTheirXRange) {
  PlotDir dir;
  const std::string svg = dir.path() + "/d.svg";
  const ToolResult r = run_scan({"--scales", "1,10", "--pdf", svg,
                                 dir.write("t.txt", make_series(Shape::heavy_tailed, 4000, 53)),
                                 dir.write("g.txt", make_series(Shape::gaussian, 4000, 54))});
  ASSERT_EQ(r.status, 0) << r.err;
  // The x numbers of both panels lie on one line: each appears twice.
  const std::vector<std::vector<std::string>> axes = axis_numbers(slurp(svg));
  bool found = false;
  for (const std::vector<std::string>& numbers : axes) {
    if (std::find(numbers.begin(), numbers.end(), "0") == numbers.end()) continue;
    found = true;
    for (const std::string& n : numbers) EXPECT_EQ(std::count(numbers.begin(), numbers.end(), n), 2) << n;
  }
  EXPECT_TRUE(found);
}

// A picture that cannot be written fails at once with the system's reason,
// the table written, also on a device that takes nothing (/dev/full) and
// reads back endless zeros: nothing is read back from the file.
TEST(ScanPlot, APictureOnAFullDeviceFailsQuickly) {
  PlotDir dir;
  const std::string series = dir.write("x.txt", make_series(Shape::heavy_tailed, 3000, 55));
  for (const char* name : {"full.svg", "full.png"})
    std::filesystem::create_symlink("/dev/full", dir.path() + "/" + name);
  const std::string svg = dir.path() + "/full.svg", png = dir.path() + "/full.png";
  const std::vector<std::vector<std::string>> cases = {
      {"--plot", svg},
      {"--plot", png},
      {"--plot", png, "--plot-dpi", "300", "--plot-size", "2700x1800"},
      {"--window", "1000", "--plot", png},
      {"--window", "1000", "--plot", svg},
      {"--pdf", svg},
      {"--pdf", png},
  };
  for (const std::vector<std::string>& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    std::vector<std::string> args = {"60", NONGAUSS_SCAN_EXE, "--scales", "1:10"};
    args.insert(args.end(), c.begin(), c.end());
    args.push_back(series);
    const ToolResult r = run_tool("/usr/bin/timeout", args, "nongauss-scan");
    EXPECT_EQ(r.status, 1);
    const std::string& path = c[c.size() > 2 && c[0] == "--window" ? 3 : 1];
    // The whole of standard error (a sanitizer build may add its report of
    // suppressed leaks after it).
    EXPECT_TRUE(r.err.starts_with("nongauss-scan: cannot write the picture " + path + ": No space left on device\n") &&
                r.err.find("nongauss-scan:", 1) == std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("\tok\n"), std::string::npos);
  }
}

TEST(ScanPlot, PngHasTheSizeAndRecordsTheResolution) {
  TempFile a(make_series(Shape::heavy_tailed, 2000, 44));
  struct Case {
    std::vector<std::string> options;
    std::uint32_t width, height, dpi;
  };
  const std::vector<Case> cases = {
      {{}, 900, 600, 96},
      {{"--plot-size", "1800x1200", "--plot-dpi", "192"}, 1800, 1200, 192},
      {{"--plot-dpi=300", "--plot-size=2400x1500"}, 2400, 1500, 300},
  };
  for (const Case& c : cases) {
    TempFile plot("", ".png");
    std::vector<std::string> args = {"--scales", "1:20", "--plot", plot.path(), a.path()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    ToolResult r = run_scan(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string png = slurp(plot.path());
    ASSERT_GT(png.size(), 60u);
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian(png, 16), c.width);
    EXPECT_EQ(big_endian(png, 20), c.height);
    // pHYs, right after IHDR: pixels per metre on both axes, unit 1 (metre).
    ASSERT_EQ(png.substr(37, 4), "pHYs");
    const auto per_metre = static_cast<std::uint32_t>(std::lround(c.dpi / 0.0254));
    EXPECT_EQ(big_endian(png, 41), per_metre);
    EXPECT_EQ(big_endian(png, 45), per_metre);
    EXPECT_EQ(png[49], 1);
  }
  // An SVG's page takes the size in points (a resolution is refused, see
  // OptionsThatActOnlyBesideOthersAreRefused).
  TempFile svg("", ".svg");
  ToolResult r = run_scan({"--scales", "1:20", "--plot", svg.path(), "--plot-size", "1000x700", a.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(slurp(svg.path()).find("width=\"1000pt\"\n  height=\"700pt\""), std::string::npos);
}

TEST(ScanPlot, BadSizesAreRefusedWithAMessageAndTheUsage) {
  TempFile file("1 2 3 4 5 6\n");
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--plot-size", "900"}, "--plot-size takes WIDTHxHEIGHT"},
      {{"--plot-size", "900x"}, "--plot-size takes WIDTHxHEIGHT"},
      {{"--plot-size", "x600"}, "--plot-size takes WIDTHxHEIGHT"},
      {{"--plot-size", "900X600"}, "--plot-size takes WIDTHxHEIGHT"},
      {{"--plot-size", "900x600x2"}, "--plot-size takes WIDTHxHEIGHT"},
      {{"--plot-size", "-900x600"}, "--plot-size takes WIDTHxHEIGHT"},
      {{"--plot-size", "+900x600"}, "--plot-size takes WIDTHxHEIGHT"},
      {{"--plot-size", "900 x600"}, "--plot-size takes WIDTHxHEIGHT"},
      {{"--plot-size", "0x600"}, "--plot-size takes WIDTHxHEIGHT"},
      {{"--plot-size", "20001x600"}, "--plot-size takes WIDTHxHEIGHT"},
      {{"--plot-size", "99999999999x600"}, "--plot-size takes WIDTHxHEIGHT"},
      {{"--plot-size="}, "--plot-size takes WIDTHxHEIGHT"},
      {{"--plot-dpi", "0"}, "--plot-dpi takes 24 to 2400"},
      {{"--plot-dpi", "2401"}, "--plot-dpi takes 24 to 2400"},
      {{"--plot-dpi", "96.5"}, "needs an integer"},
      {{"--plot-dpi", "high"}, "needs an integer"},
      // Too small, at its resolution, for the text: a PNG at its dpi, an
      // SVG as 96 dpi.
      {{"--plot-size", "500x600"}, "is 5.2 by 6.2 inches, too small"},
      {{"--plot-size", "900x600", "--plot-dpi", "300"}, "is 3 by 2 inches, too small"},
      {{"--plot", "out.svg", "--plot-size", "900x300"}, "a plot of 900x300 at 96 dpi"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--scales", "1", "--plot", "out.png"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(file.path());
    SCOPED_TRACE(::testing::PrintToString(args));
    ToolResult r = run_scan(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n\nUsage: nongauss-scan --scales LIST"), std::string::npos) << r.err;
  }
}

// An option that changes nothing without another is refused with the usage,
// naming what it needs; beside that other it runs.
TEST(ScanUsage, OptionsThatActOnlyBesideOthersAreRefused) {
  TempFile file("1 5 2 8 3 9 4 7 6 0 2 5\n");
  const testing::TempFolder dir;
  const std::string png = dir.file("out.png"), svg = dir.file("out.svg");
  struct Case {
    std::vector<std::string> refused;
    std::string message;
    std::vector<std::string> runs;  // the same option with what it needs
  };
  const Case cases[] = {
      {{"--scales", "1,2,3", "--per-decade", "3"}, "--per-decade needs a range A:B in --scales",
       {"--scales", "1:3", "--per-decade", "3"}},
      {{"--scales", "2", "-b"}, "-b needs -d with a trend order of at least 1", {"--scales", "2", "-b", "-d", "1"}},
      {{"--scales", "2", "-b", "-d", "0"}, "-b needs -d", {"--scales", "2", "-b", "-d", "1"}},
      {{"--scales", "2", "-m", "2"}, "-m and --fit need -d with a trend order of at least 1",
       {"--scales", "2", "-m", "2", "-d", "1"}},
      {{"--scales", "2", "--fit", "orthogonal"}, "-m and --fit need -d",
       {"--scales", "2", "--fit", "orthogonal", "-d", "1"}},
      {{"--scales", "1", "--surrogate-kind", "iaaft"}, "--surrogate-kind needs --surrogates",
       {"--scales", "2", "--surrogate-kind", "iaaft", "--surrogates", "3"}},
      {{"--scales", "1", "--surrogate-kind", "phase", "--bootstrap", "9"}, "--surrogate-kind needs --surrogates",
       {"--scales", "1", "--surrogate-kind", "phase", "--surrogates", "3"}},
      {{"--scales", "1", "--level", "0.95"}, "--level needs --surrogates or --bootstrap",
       {"--scales", "1", "--level", "0.95", "--bootstrap", "9"}},
      {{"--scales", "1", "--level", "0.95", "--surrogates", "0", "--bootstrap", "0"},
       "--level needs --surrogates or --bootstrap", {"--scales", "1", "--level", "0.95", "--surrogates", "3"}},
      {{"--scales", "1", "--seed", "7"}, "--seed needs --surrogates or --bootstrap",
       {"--scales", "1", "--seed", "7", "--surrogates", "3"}},
      {{"--scales", "1", "--plot-size", "1200x800"}, "--plot-size needs --plot or --report",
       {"--scales", "1", "--plot-size", "1200x800", "--plot", svg}},
      {{"--scales", "1", "--plot-dpi", "300"}, "--plot-dpi needs --plot FILE.png",
       {"--scales", "1", "--plot-dpi", "300", "--plot-size", "2700x1800", "--plot", png}},
      {{"--scales", "1", "--plot-dpi", "300", "--plot", svg}, "--plot-dpi needs --plot FILE.png",
       {"--scales", "1", "--plot-dpi", "300", "--plot-size", "2700x1800", "--plot", png}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> refused = c.refused, runs = c.runs;
    refused.push_back(file.path());
    runs.push_back(file.path());
    SCOPED_TRACE(::testing::PrintToString(refused));
    const ToolResult r = run_scan(refused);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("nongauss-scan: " + c.message, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\n\nUsage: nongauss-scan --scales LIST"), std::string::npos) << r.err;
    const ToolResult ok = run_scan(runs);
    EXPECT_EQ(ok.status, 0) << ok.err;
  }
}

// Runs the scan with standard error on a pseudo-terminal and returns what
// the terminal received.
std::string scan_on_terminal(const std::vector<std::string>& args) {
  int master, slave;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, slave, 2);
  posix_spawn_file_actions_addclose(&actions, master);
  std::vector<std::string> storage = {"nongauss-scan"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid;
  const int spawned = posix_spawn(&pid, NONGAUSS_SCAN_EXE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(slave);
  std::string seen;
  if (spawned == 0) {
    char buf[4096];
    // Read until the child has gone and the terminal is drained (EIO).
    while (true) {
      const ssize_t k = read(master, buf, sizeof buf);
      if (k <= 0) break;
      seen.append(buf, static_cast<std::size_t>(k));
    }
    int status;
    waitpid(pid, &status, 0);
  }
  close(master);
  return seen;
}

TEST(ScanProgress, BarOnlyOnATerminal) {
  TempFile file(make_series(Shape::gaussian, 20000, 51));
  const std::vector<std::string> args = {"--scales", "1:2000", "--per-decade", "20", "--jobs", "2", file.path()};
  ToolResult piped = run_scan(args);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");  // nothing at all when standard error is a file

  const std::string screen = scan_on_terminal(args);
  EXPECT_NE(screen.find("/57 rows"), std::string::npos) << screen;
  EXPECT_NE(screen.find("57/57 rows"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" left"), std::string::npos);
  // The bar is wiped at the end.
  EXPECT_EQ(screen.substr(screen.size() - 4), "\r\033[K");

  // With null levels it counts steps: per file, each of the 3 rows, each of
  // the 9 surrogates and the bootstrap of each row that has one (2 here; the
  // failed row's step is counted when the file is done). A missing file
  // counts its steps at once.
  const std::string steps = scan_on_terminal({"--scales", "1,10,30000", "--surrogates", "9", "--bootstrap", "9",
                                              file.path(), file.path() + ".missing"});
  EXPECT_NE(steps.find("30/30 steps"), std::string::npos) << steps;
  EXPECT_EQ(steps.find("rows"), std::string::npos) << steps;
}

}  // namespace
}  // namespace nongauss

namespace nongauss {
namespace {

// The rows of `file` with its name replaced, so that inputs read by other
// names can be compared with it.
std::string rows_renamed(const std::string& table, const std::string& from, const std::string& to) {
  std::string out;
  std::istringstream in(table);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(from + "\t", 0) == 0) line = to + line.substr(from.size());
    out += line + "\n";
  }
  return out;
}

TEST(ScanInputs, StandardInputPipesAndProcessSubstitutionGiveTheFilesRows) {
  TempFile data(make_series(Shape::heavy_tailed, 3000, 31));
  const ToolResult direct = run_scan({"--scales", "1,7,40", "-d", "2", data.path()});
  ASSERT_EQ(direct.status, 0) << direct.err;
  const std::string exe = NONGAUSS_SCAN_EXE;
  const std::string scan = exe + " --scales 1,7,40 -d 2 ";
  struct Case {
    const char* name;
    std::string script;  // a bash command line
    std::string shown;   // the file column it prints; empty: whatever name bash gave it
  };
  const std::string fifo = data.path() + ".fifo";
  const Case cases[] = {
      {"standard input", scan + "- < '" + data.path() + "'", "-"},
      {"process substitution", scan + "<(cat '" + data.path() + "')", ""},
      {"named pipe", "mkfifo '" + fifo + "' && (cat '" + data.path() + "' > '" + fifo + "' &) && " + scan + "'" +
                         fifo + "'; s=$?; rm -f '" + fifo + "'; exit $s",
       fifo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolResult r = run_tool("/bin/bash", {"-c", c.script});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<Row> rows = parse_table(r.out);
    ASSERT_EQ(rows.size(), 3u);
    const std::string shown = c.shown.empty() ? rows[0][0] : c.shown;
    EXPECT_EQ(r.out, rows_renamed(direct.out, data.path(), shown));
  }
}

TEST(ScanErrors, SingularFitsFailTheirRowsAloneAndTheScanGoesOn) {
  // White noise over 70..76 with trend order 72 (limited to n - 1): the
  // normal matrix of the widest fits is numerically singular.
  TempFile data(make_series(Shape::gaussian, 2000, 1));
  TempFile dir_marker("");
  const std::string dir = dir_marker.path().substr(0, dir_marker.path().rfind('/'));
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    const ToolResult r = run_scan({"--scales", "70:76", "-d", "72", "--jobs", jobs, data.path(), dir});
    EXPECT_EQ(r.status, 1);
    const std::vector<Row> rows = parse_table(r.out);
    ASSERT_EQ(rows.size(), 14u);
    std::vector<std::string> failed;
    for (std::size_t i = 0; i < 7; ++i) {
      const Row& row = rows[i];
      if (row[kStatus] == "numerical_failure") {
        failed.push_back(row[kW]);
        EXPECT_EQ(row[kLambda], "NA");
        // nongauss ends with the same fatal report for that scale.
        EXPECT_FALSE(nongauss_at(data.path(), {"-d", "72"}, row[kW]).ran);
      } else if (row[kStatus] == "non_finite") {
        // The fit before the singular ones gives inf - inf: no estimate,
        // where nongauss reports the numbers it always did.
        EXPECT_EQ(row[kLambda], "NA");
        EXPECT_TRUE(nongauss_at(data.path(), {"-d", "72"}, row[kW]).ran);
      } else {
        EXPECT_EQ(row[kStatus], "ok");
      }
    }
    // One line names the failed scales (the widest, one run of the list).
    ASSERT_FALSE(failed.empty());
    const std::string named = failed.size() == 1 ? "W = " + failed[0] + ": "
                                                 : "W = " + failed.front() + "-" + failed.back() + " (" +
                                                       std::to_string(failed.size()) + " scales): numerical_failure: ";
    EXPECT_NE(r.err.find("nongauss-scan: " + data.path() + ": " + named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("gaussj: Singular Matrix"), std::string::npos) << r.err;
    EXPECT_LT(failed.size(), 7u);
    // A directory among the files is refused by name, and its rows say so.
    for (std::size_t i = 7; i < 14; ++i) EXPECT_EQ(rows[i][kStatus], "cannot_open");
    EXPECT_NE(r.err.find(dir + ": cannot open: Is a directory"), std::string::npos) << r.err;
  }
}

TEST(ScanUsage, VersionPrintsTheProjectsVersion) {
  const ToolResult r = run_scan({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(testing::contains_regex(r.out, "^nongauss-scan [0-9]+\\.[0-9]+\\.[0-9]+\n$")) << r.out;
}

// A recording as a CSV with a header and a time column: by name and by
// index, plain and gzipped, the rows are those of the one-column file of
// the same values.
TEST(ScanTables, ColumnsOfACsvGiveTheRowsOfThePlainFile) {
  const std::string plain_text = make_series(Shape::heavy_tailed, 600, 21);
  std::string csv = "# exported\r\ntime,\"RR, s\"\r\n";
  std::istringstream values(plain_text);
  std::string v;
  for (int i = 0; std::getline(values, v); ++i) csv += std::to_string(i) + ".5," + v + "\r\n";
  TempFile plain(plain_text);
  TempFile table(csv, ".csv");
  const std::string gz = table.path() + ".gz";
  ASSERT_EQ(std::system(("gzip -c " + table.path() + " > " + gz).c_str()), 0);
  const std::vector<std::string> scales = {"--scales", "1,5,40", "-d", "2", "-b"};

  auto rows_of = [&](std::vector<std::string> args) {
    args.insert(args.begin(), scales.begin(), scales.end());
    const ToolResult r = run_scan(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Row> rows = parse_table(r.out);
    for (Row& row : rows) row[kFile] = "";
    return rows;
  };
  const std::vector<Row> expected = rows_of({plain.path()});
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(column(expected, kStatus), (std::vector<std::string>{"ok", "ok", "ok"}));
  EXPECT_EQ(column(expected, kMissing), (std::vector<std::string>{"0", "0", "0"}));
  EXPECT_EQ(column(expected, kSegments), (std::vector<std::string>{"1", "1", "1"}));
  for (const std::string& file : {table.path(), gz}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(rows_of({"--column", "2", file}), expected);
    EXPECT_EQ(rows_of({"--column", "RR, s", file}), expected);
    EXPECT_EQ(rows_of({"--column=2", "--delimiter", ",", "--gaps", "split", file}), expected);
  }
  EXPECT_EQ(rows_of({"--column", "1", plain.path()}), expected);
  std::remove(gz.c_str());
}

// Without --column a .gz file is read through zlib by the reader of
// nongauss: the rows of the plain file; cut short, a read error.
TEST(ScanTables, GzipFilesWithoutColumnGiveThePlainFilesRows) {
  TempFile plain(make_series(Shape::heavy_tailed, 20000, 24));
  const std::string gz = plain.path() + ".gz", cut = plain.path() + ".cut.gz";
  ASSERT_EQ(std::system(("gzip -c " + plain.path() + " > " + gz + " && head -c 40000 " + gz + " > " + cut).c_str()), 0);
  const std::vector<std::string> scales = {"--scales", "1,7,300", "-d", "1"};
  auto rows_of = [&](const std::string& file, int status) {
    std::vector<std::string> args = scales;
    args.push_back(file);
    const ToolResult r = run_scan(args);
    EXPECT_EQ(r.status, status) << r.err;
    std::vector<Row> rows = parse_table(r.out);
    for (Row& row : rows) row[kFile] = "";
    return std::make_pair(rows, r.err);
  };
  const auto expected = rows_of(plain.path(), 0);
  EXPECT_EQ(rows_of(gz, 0).first, expected.first);
  const auto [cut_rows, err] = rows_of(cut, 1);
  EXPECT_EQ(column(cut_rows, kStatus), (std::vector<std::string>{"read_error", "read_error", "read_error"}));
  EXPECT_NE(err.find("nongauss-scan: " + cut + ": Read error in " + cut + " after row "), std::string::npos) << err;
  std::remove(gz.c_str());
  std::remove(cut.c_str());
}

// Gaps refuse the file by default, with the count and the first line; with
// --gaps split the rows are the library's pooled per-segment estimate.
TEST(ScanTables, GapsFailByDefaultAndSplitPoolsTheSegments) {
  std::istringstream values(make_series(Shape::gaussian, 500, 22));
  std::string csv = "t\tx\n";
  std::vector<double> series;
  std::string v;
  for (int i = 0; std::getline(values, v); ++i) {
    const bool gap = i == 100 || i == 101 || i == 350;
    csv += std::to_string(i) + "\t" + (gap ? std::string(i == 350 ? "NA" : "") : v) + "\n";
    series.push_back(gap ? std::nan("") : std::strtod(v.c_str(), nullptr));
  }
  TempFile table(csv, ".tsv");
  std::istringstream other_values(make_series(Shape::gaussian, 300, 23));
  std::string other_csv = "t\tx\n";
  for (int i = 0; std::getline(other_values, v); ++i) other_csv += std::to_string(i) + "\t" + v + "\n";
  TempFile other(other_csv, ".tsv");

  ToolResult r = run_scan({"--scales", "1,10", "--column", "2", table.path(), other.path()});
  EXPECT_EQ(r.status, 1);
  std::vector<Row> rows = parse_table(r.out);
  ASSERT_EQ(rows.size(), 4u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(rows[i], (Row{table.path(), rows[i][kW], "1", rows[i][kW], "NA", "NA", "3", "NA", "NA", "NA", "NA", "gaps"}));
    EXPECT_EQ(rows[2 + i][kStatus], "ok");
  }
  EXPECT_NE(r.err.find("nongauss-scan: " + table.path() +
                       ": 3 missing values, the first on line 102; --gaps split cuts the series at the gaps\n"),
            std::string::npos)
      << r.err;

  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-d", "1", "-b"}, {"-d", "3", "-c"}}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--scales", "1,7,60,200", "--column", "x", "--gaps", "split", table.path()});
    SCOPED_TRACE(::testing::PrintToString(args));
    r = run_scan(args);
    rows = parse_table(r.out);
    ASSERT_EQ(rows.size(), 4u);
    Options o;
    o.trend_order = options.size() > 1 ? std::stoi(options[1]) : 0;
    o.backward = options.size() > 2 && options[2] == "-b";
    o.median = options.size() > 2 && options[2] == "-c";
    o.gaps = GapPolicy::split;
    for (const Row& row : rows) {
      o.scale = std::stoi(row[kW]);
      const Result expected = analyse(series, o);
      EXPECT_EQ(row[kStatus], status_name(expected.status));
      EXPECT_EQ(row[kMissing], "3");
      if (expected.status != Status::ok) continue;
      char text[64];
      std::snprintf(text, sizeof text, "%lf", expected.mu3);
      EXPECT_EQ(row[kMu3], text);
      std::snprintf(text, sizeof text, "%lf", expected.lambda);
      EXPECT_EQ(row[kLambda], text);
      EXPECT_EQ(row[kK], std::to_string(expected.increments));
      EXPECT_EQ(row[kSegments], std::to_string(expected.segments));
    }
    // W = 200 with detrending needs segments of 400: there are none.
    EXPECT_EQ(rows[3][kStatus], o.trend_order > 0 ? "too_short" : "ok");
  }
}

// A bad field names its file, line and field; the file's rows get
// parse_error and the scan goes on with the next file.
TEST(ScanTables, ParseErrorsFailTheirFileAndTheScanGoesOn) {
  TempFile bad("t,v\n0,1\n1,2\n2,x7\n3,4\n", ".csv");
  TempFile ragged("t,v\n0,1\n1\n", ".csv");
  TempFile good("t,v\n0,1\n1,2.5\n2,-1\n3,4\n", ".csv");
  const std::string missing = good.path() + ".missing.csv";
  ToolResult r = run_scan({"--scales", "1", "--column", "v", bad.path(), ragged.path(), missing, good.path()});
  EXPECT_EQ(r.status, 1);
  const std::vector<Row> rows = parse_table(r.out);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(column(rows, kStatus), (std::vector<std::string>{"parse_error", "parse_error", "cannot_open", "ok"}));
  EXPECT_EQ(rows[0][kMissing], "NA");
  EXPECT_NE(r.err.find("nongauss-scan: " + bad.path() +
                       ", line 4, field 2: \"x7\" is neither a number nor a missing value\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("nongauss-scan: " + ragged.path() + ", line 3: 1 field, no field 2\n"), std::string::npos);
  EXPECT_NE(r.err.find("nongauss-scan: " + missing + ": cannot open: No such file or directory\n"),
            std::string::npos);

  r = run_scan({"--scales", "1", "--column", "RR", good.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(good.path() + ", line 1: the header has no column named \"RR\""), std::string::npos);
}

// Without --column the reader is the tool's, but a nan or inf token is a
// gap now, not a value that turns every row into a not-a-number mu3.
TEST(ScanTables, NonFiniteTokensOfThePlainReaderAreGaps) {
  TempFile file("1\n2\nnan\n4\n6\ninf\n7\n8\n");
  ToolResult r = run_scan({"--scales", "1", file.path()});
  EXPECT_EQ(r.status, 1);
  std::vector<Row> rows = parse_table(r.out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][kStatus], "gaps");
  EXPECT_NE(r.err.find(file.path() + ": the series has 2 missing values, the first at value 3 (counted from 1); "
                                     "--gaps split cuts the series at the gaps"),
            std::string::npos)
      << r.err;
  r = run_scan({"--scales", "1,2", "--gaps", "split", file.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  rows = parse_table(r.out);
  EXPECT_EQ(column(rows, kK), (std::vector<std::string>{"6", "3"}));
  EXPECT_EQ(column(rows, kSegments), (std::vector<std::string>{"3", "3"}));
  EXPECT_EQ(column(rows, kMissing), (std::vector<std::string>{"2", "2"}));
}

// Without --column, a file the reader of nongauss would read only in part
// (text that is not a number before its end) or read as one series though
// it is a table (the same count of numbers on every line) fails with
// parse_error on all its rows, and the message says what to do.
TEST(ScanInputs, PlainFilesThatAreNotOneSeriesAreParseErrors) {
  struct Case {
    const char* name;
    std::string contents;
    std::string message;  // after "nongauss-scan: FILE: "
  };
  const Case cases[] = {
      {"NA in the middle", "1\n2\n3\nNA\n5\n6\n",
       "reading stopped at line 4 before the end of the file (3 values read): use --column for a table"},
      {"a comment at the end", "1\n2\n3\n4\n\n# end\n",
       "reading stopped at line 6 before the end of the file (4 values read): use --column for a table"},
      {"two columns", "0 0.81\n0.81 0.79\n1.6 0.83\n1.6 0.8\n",
       "every line holds 2 numbers, a table read as one series: use --column for a table"},
  };
  TempFile good(make_series(Shape::gaussian, 100, 5));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.contents);
    const ToolResult r = run_scan({"--scales", "1,2", file.path(), good.path()});
    EXPECT_EQ(r.status, 1);
    const std::vector<Row> rows = parse_table(r.out);
    ASSERT_EQ(rows.size(), 4u);
    for (std::size_t k = 0; k < 2; ++k)
      EXPECT_EQ(rows[k], (Row{file.path(), rows[k][kW], "1", rows[k][kW], "NA", "NA", "NA", "NA", "NA", "NA", "NA",
                              "parse_error"}));
    EXPECT_EQ(column(rows, kStatus), (std::vector<std::string>{"parse_error", "parse_error", "ok", "ok"}));
    EXPECT_EQ(r.err, "nongauss-scan: " + file.path() + ": " + c.message + "\n");
  }
  // Text before any number leaves no data, and says where.
  TempFile header("time RR\n0 0.8\n0.8 0.9\n");
  ToolResult r = run_scan({"--scales", "1", header.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(parse_table(r.out)[0][kStatus], "no_data");
  EXPECT_EQ(r.err, "nongauss-scan: " + header.path() + ": no data was read: reading stopped at line 1: use --column "
                                                       "for a table\n");
  // As the messages say: the table's column reads whole.
  TempFile table(cases[2].contents);
  r = run_scan({"--scales", "1", "--column", "2", table.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(parse_table(r.out)[0][kK], "4");
}

// Standard error gets one line per file and status, naming the scales;
// thousands of failed scales of a short file do not give thousands of lines.
TEST(ScanErrors, OneLinePerFileAndStatusNamesItsScales) {
  TempFile good(make_series(Shape::gaussian, 100, 7));
  const ToolResult r = run_scan({"--scales", "1:3000", "-d", "1", good.path()});
  EXPECT_EQ(r.status, 1);
  const std::vector<Row> rows = parse_table(r.out);
  ASSERT_EQ(rows.size(), 3000u);
  EXPECT_EQ(rows[49][kStatus], "ok");
  EXPECT_EQ(rows[50][kStatus], "too_short");
  EXPECT_EQ(r.err, "nongauss-scan: " + good.path() + ": W = 51-3000 (2950 scales): too_short: at W = 51: " +
                       "the series has 100 samples, fewer than the 102 that n = 51 needs with detrending\n");
}

// A table that cannot be written (a full disk) fails the run with the
// system's reason, whether the header and rows fit the output buffer or
// writing fails part-way.
TEST(ScanErrors, TableThatCannotBeWrittenFailsTheRun) {
  TempFile good(make_series(Shape::gaussian, 100, 3));
  for (const char* scales : {"1,2", "1:2000"}) {
    SCOPED_TRACE(scales);
    const ToolResult r = run_tool("/bin/sh", {"-c", std::string("exec \"$0\" --scales \"$1\" \"$2\" >/dev/full"),
                                              NONGAUSS_SCAN_EXE, scales, good.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.ends_with("nongauss-scan: cannot write the table: No space left on device\n")) << r.err;
  }
}

// n = 100 and order 6: the SVD of the monomials of 1..200 drops 3 of the 7
// terms. Such a row has no numbers: the trend asked for was not removed.
TEST(ScanFits, RankDeficientRowsAreNotAvailableAndTheOrthogonalFitIsNamed) {
  TempFile file(make_series(Shape::gaussian, 1003, 5));
  const ToolResult svd = run_scan({"--scales", "3,100", "-d", "6", "-m", "2", file.path()});
  EXPECT_EQ(svd.status, 1);
  std::vector<Row> rows = parse_table(svd.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(column(rows, kStatus), (std::vector<std::string>{"ok", "rank_deficient"}));
  EXPECT_EQ(rows[1][kLambda], "NA");
  EXPECT_EQ(rows[1][kK], "NA");
  EXPECT_NE(svd.err.find(file.path() +
                         ": W = 100: 3 of 7 polynomial terms dropped (singular values below 1e-10 of the largest): "
                         "the trend removed is of lower order\n"),
            std::string::npos)
      << svd.err;

  // --fit names -m; the orthogonal fit removes the trend of order 6.
  const ToolResult by_name = run_scan({"--scales", "3,100", "-d", "6", "--fit", "orthogonal", file.path()});
  const ToolResult by_code = run_scan({"--scales", "3,100", "-d", "6", "-m", "3", file.path()});
  EXPECT_EQ(by_name.status, 0) << by_name.err;
  EXPECT_EQ(by_name.out, by_code.out);
  EXPECT_EQ(column(parse_table(by_name.out), kStatus), (std::vector<std::string>{"ok", "ok"}));
  EXPECT_EQ(run_scan({"--scales", "3", "-d", "2", "--fit", "svd", file.path()}).out,
            run_scan({"--scales", "3", "-d", "2", "-m", "2", file.path()}).out);
  EXPECT_EQ(run_scan({"--scales", "3", "-d", "2", "--fit=normal", file.path()}).out,
            run_scan({"--scales", "3", "-d", "2", file.path()}).out);
  const ToolResult bad = run_scan({"--scales", "3", "--fit", "qr", file.path()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("--fit takes normal, svd or orthogonal, not 'qr'"), std::string::npos) << bad.err;
}

// The examples on the bundled series: odd K with median centring
// no longer gives lambda 0 and mu3 not a number.
TEST(ScanZeros, MedianCentringOfTheDaxSeriesGivesEveryScale) {
  const std::string dax = std::string(NONGAUSS_SOURCE_DIR) + "/examples/eustock_dax_logret.txt";
  const ToolResult r = run_scan({"--scales", "1:5", "-c", dax});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const Row& row : parse_table(r.out)) {
    SCOPED_TRACE(::testing::PrintToString(row));
    EXPECT_EQ(row[kStatus], "ok");
    EXPECT_NE(row[kLambda], "0.000000");
    EXPECT_EQ(row[kMu3].find("nan"), std::string::npos);
    const NongaussResult tool = nongauss_at(dax, {"-c"}, row[kW]);
    EXPECT_EQ(row[kMu3], tool.mu3);
    EXPECT_EQ(row[kLambda], tool.lambda);
  }
}


// Lines first..last (from 1) of a text of one value a line.
std::string lines_of(const std::string& text, std::int64_t first, std::int64_t last) {
  std::istringstream in(text);
  std::string line, out;
  for (std::int64_t k = 1; std::getline(in, line) && k <= last; ++k)
    if (k >= first) out += line + "\n";
  return out;
}

// A row without its file, start and end: what a scan of the window's values
// as a file of their own must give.
Row without_place(const Row& row) { return Row(row.begin() + 3, row.end()); }

TEST(ScanWindows, EachWindowsRowsAreTheScanOfItsValuesWrittenAsAFile) {
  std::string gapped = make_series(Shape::heavy_tailed, 1300, 81);
  gapped.replace(gapped.find('\n', 500) + 1, 0, "nan\n");
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> options;
    std::int64_t length, step;  // in samples
  };
  const Case cases[] = {
      {"plain, tiling", make_series(Shape::heavy_tailed, 1300, 82), {"--window", "400"}, 400, 400},
      {"surrogates, bootstrap, detrended",
       make_series(Shape::drifting_walk, 1300, 83),
       {"--window", "500", "--step", "250", "-d", "1", "--surrogates", "9", "--bootstrap", "19", "--seed", "5"},
       500, 250},
      {"iaaft, median, f = 2",
       make_series(Shape::heavy_tailed, 1300, 84),
       {"-f", "2", "--window", "150", "--step", "100.5", "-c", "--surrogates", "5", "--surrogate-kind", "iaaft"},
       300, 201},
      {"gaps split", gapped, {"--window", "600", "--step", "300", "--gaps", "split", "--bootstrap", "9"}, 600, 300},
      {"gaps fail", gapped, {"--window", "600", "--step", "300", "--surrogates", "3"}, 600, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.text);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--scales", "1,3,20,250", "--jobs", "2", file.path()});
    const ToolResult r = run_scan(args);
    const Table t = parse_any_table(r.out);
    ASSERT_GE(t.header.size(), 3u);
    EXPECT_EQ(Row(t.header.begin(), t.header.begin() + 4), (Row{"file", "start", "end", "W"}));
    const std::int64_t lines = std::count(c.text.begin(), c.text.end(), '\n');
    const std::int64_t windows = (lines - c.length) / c.step + 1;
    ASSERT_EQ(t.rows.size(), static_cast<std::size_t>(windows) * 4);
    for (std::int64_t k = 0; k < windows; ++k) {
      const std::int64_t first = 1 + k * c.step, last = first + c.length - 1;
      SCOPED_TRACE("window " + std::to_string(first) + "-" + std::to_string(last));
      TempFile part(lines_of(c.text, first, last));
      std::vector<std::string> alone;
      for (std::size_t i = 0; i < c.options.size(); ++i) {
        if (c.options[i] == "--window" || c.options[i] == "--step")
          ++i;
        else
          alone.push_back(c.options[i]);
      }
      alone.insert(alone.end(), {"--scales", "1,3,20,250", part.path()});
      const Table one = parse_any_table(run_scan(alone).out);
      ASSERT_EQ(one.rows.size(), 4u);
      for (std::size_t j = 0; j < 4; ++j) {
        const Row& row = t.rows[static_cast<std::size_t>(k) * 4 + j];
        EXPECT_EQ(row[0], file.path());
        EXPECT_EQ(row[1], std::to_string(first));
        EXPECT_EQ(row[2], std::to_string(last));
        EXPECT_EQ(without_place(row), Row(one.rows[j].begin() + 1, one.rows[j].end()));
      }
    }
  }
}

TEST(ScanWindows, RowsInFileWindowAndScaleOrderTheSameForAnyJobs) {
  TempFile a(make_series(Shape::heavy_tailed, 700, 85)), b(make_series(Shape::gaussian, 450, 86));
  for (const char* format : {"tsv", "csv"}) {
    std::string first;
    for (const char* jobs : {"1", "2", "5"}) {
      const ToolResult r = run_scan({"--scales", "2,1,8", "--window", "200", "--step", "125", "--surrogates", "5",
                                     "--bootstrap", "9", "--format", format, "--jobs", jobs, a.path(), b.path()});
      EXPECT_EQ(r.status, 0) << r.err;
      if (first.empty()) {
        first = r.out;
        continue;
      }
      EXPECT_EQ(r.out, first) << format << ", --jobs " << jobs;
    }
    const char sep = std::string(format) == "csv" ? ',' : '\t';
    std::istringstream in(first);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.substr(0, 15), std::string("file") + sep + "start" + sep + "end" + sep);
    std::vector<std::string> keys;
    while (std::getline(in, line)) {
      const Row row = split(line, sep);
      keys.push_back((row[0] == a.path() ? "a " : "b ") + row[1] + "-" + row[2] + " W" + row[3]);
    }
    // 700 samples: windows at 1, 126, 251, 376, 501 (626 would end past
    // 700); 450: at 1, 126 and 251.
    std::vector<std::string> want;
    for (const char* window : {"a 1-200", "a 126-325", "a 251-450", "a 376-575", "a 501-700", "b 1-200", "b 126-325", "b 251-450"})
      for (const char* w : {" W1", " W2", " W8"}) want.push_back(std::string(window) + w);
    EXPECT_EQ(keys, want);
  }
}

TEST(ScanWindows, FilesWithoutAWindowAndFailedRowsAreReportedOncePerStatus) {
  TempFile longer(make_series(Shape::gaussian, 600, 87)), shorter(make_series(Shape::gaussian, 150, 88));
  const ToolResult r = run_scan({"--scales", "1,150,300", "--window", "200", shorter.path(), longer.path()});
  EXPECT_EQ(r.status, 1);
  const Table t = parse_any_table(r.out);
  ASSERT_EQ(t.rows.size(), 3u + 3 * 3);
  EXPECT_EQ(Row(t.rows[0].begin(), t.rows[0].begin() + 4), (Row{shorter.path(), "NA", "NA", "1"}));
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(t.column("status")[k], "too_short");
  EXPECT_EQ(t.column("status")[3], "ok");
  EXPECT_EQ(t.column("status")[5], "too_short");
  EXPECT_EQ(r.err, "nongauss-scan: " + shorter.path() + ": the series has 150 samples, fewer than the 200 of one window\n" +
                       "nongauss-scan: " + longer.path() + ": W = 300: the series has 200 samples, fewer than the 300 " +
                       "that n = 300 needs (samples 1-200), in 3 of 3 windows\n");
}

TEST(ScanWindows, BadWindowOptionsExitWithAMessageAndTheUsage) {
  TempFile file("1 2 3 4 5 6\n");
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const Case cases[] = {
      {{"--window", "0"}, "the window 0 must be a positive number"},
      {{"--window", "-4"}, "the window -4 must be a positive number"},
      {{"--window", "nan"}, "the window nan must be a positive number"},
      {{"--window", "ten"}, "--window takes a number, not 'ten'"},
      {{"--window", ""}, "--window takes a number, not ''"},
      {{"--window", "10", "--step", "0"}, "the step 0 must be a positive number"},
      {{"--window", "3e9"}, "the window 3000000000 times f = 1 exceeds 2147483647 samples"},
      {{"--step", "5"}, "--step needs --window"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--scales", "1", file.path()});
    SCOPED_TRACE(::testing::PrintToString(args));
    const ToolResult r = run_scan(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "nongauss-scan: " + c.message);
    EXPECT_NE(r.err.find("Usage: nongauss-scan"), std::string::npos);
  }
  // Whole numbers of samples are a file's own matter, judged with its f:
  // its rows are refused, and the run's status is 1.
  const Case per_file[] = {
      {{"--window", "2.5"}, "the window 2.5 times f = 1 is 2.5 samples, not a whole number"},
      {{"--window", "10", "--step", "1.5", "-f", "3"}, "the step 1.5 times f = 3 is 4.5 samples, not a whole number"},
  };
  for (const Case& c : per_file) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--scales", "1", file.path()});
    SCOPED_TRACE(::testing::PrintToString(args));
    const ToolResult r = run_scan(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\tinvalid_option\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "nongauss-scan: " + file.path() + ": " + c.message + "\n");
  }
  // A whole number of samples from a fraction of W: 2.5 * 4 = 10.
  const ToolResult r = run_scan({"--scales", "1", "-f", "4", "--window", "2.5", "--step", "0.25", file.path()});
  EXPECT_EQ(r.status, 1);  // six values hold no window of ten
  EXPECT_NE(r.err.find("fewer than the 10 of one window"), std::string::npos) << r.err;
}

// The heat map of windows: its labels stay text, the caption says what the
// dots mean with the level and the kind of surrogates, one panel per
// file titled by its label; a PNG has the size asked for.
TEST(ScanPlot, WindowHeatMapLabelsAndCaption) {
  PlotDir dir;
  const std::string series = make_series(Shape::heavy_tailed, 2000, 89);
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> files;
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases = {
      {{}, {"s01/rr.txt", "s02/rr.txt"}, {"s01/rr\n", "s02/rr\n", "window centre (samples)\n"}, {"dotted"}},
      {{"--surrogates", "9"},
       {"x.txt"},
       {"x\n", "dotted: λ not above 90% of phase surrogates (p_value > 0.1)\n"},
       {}},
      {{"--surrogates", "5", "--surrogate-kind", "iaaft", "--level", "0.8", "-f", "4", "--window", "100"},
       {"a.txt"},
       {"dotted: λ not above 80% of IAAFT surrogates (p_value > 0.2)\n", "window centre (samples)\n"},
       {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--scales", "1:50", "--per-decade", "5", "--window", "400", "--step", "100"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::string svg = dir.path() + "/map.svg";
    args.insert(args.end(), {"--plot", svg});
    for (const std::string& f : c.files) args.push_back(dir.write(f, series));
    SCOPED_TRACE(::testing::PrintToString(args));
    ToolResult r = run_scan(args);
    ASSERT_EQ(r.status, 0) << r.err;
    expect_texts(svg_texts(slurp(svg)), c.present, c.absent);
  }
  const std::string png = dir.path() + "/map.png";
  ToolResult r = run_scan({"--scales", "1,10", "--window", "500", "--plot", png, "--plot-size", "1200x900",
                           dir.write("b.txt", series)});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string bytes = slurp(png);
  ASSERT_GT(bytes.size(), 60u);
  EXPECT_EQ(big_endian(bytes, 16), 1200u);
  EXPECT_EQ(big_endian(bytes, 20), 900u);
  // No window has a value: the table comes, and the plot says why it is
  // missing.
  r = run_scan({"--scales", "600", "--window", "500", "--plot", png, dir.path() + "/b.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("plot: no row has a value to plot"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace nongauss
