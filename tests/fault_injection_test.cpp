// Fault-injection sweep, black box: for each mode, a run is repeated once
// per heap request it makes, with exactly that request refused. Every such
// run must end in the fatal report of the allocator that was refused (status
// 1, nothing on standard output) or, when the refused request is a growth of
// the series block, in the reader's truncation message followed by the
// normal report on the values read so far.
//
// Built only with -DNONGAUSS_FAULT_INJECTION=ON, where the heap hook refuses
// request number NONGAUSS_FAIL_REQUEST (counted from 1 over requests and
// resizes) and NONGAUSS_COUNT_REQUESTS=1 prints "heap requests: N" at exit.
//
// The expected request sequence is written out here from the order in which
// each routine requests its working arrays, so a routine that requests in a
// different order, or more often, fails the count check before the sweep.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/run_tool.h"

namespace nongauss {
namespace {

using testing::run_nongauss;
using testing::TempFile;
using testing::ToolResult;

constexpr int kSeriesLength = 25000;  // the series block grows at rows 1, 10000 and 20000
constexpr int kGrowth = 10000;

const char* const kVector = "allocation failure in vector()";
const char* const kIVector = "allocation failure in ivector()";
const char* const kMatrixRows = "allocation failure 1 in matrix()";
const char* const kMatrixElements = "allocation failure 2 in matrix()";

struct Mode {
  const char* name;
  std::vector<std::string> options;
  int n;  // samples per increment
  int ma;  // polynomial coefficients; below 2 means plain increments
  int fit_method;
  bool backward;
  bool median;
};

const Mode kModes[] = {
    {"Plain", {}, 1, 1, 1, false, false},
    {"PlainMedian", {"-c"}, 1, 1, 1, false, true},
    {"NormalEquations", {"-s", "999", "-d", "2", "-m", "1"}, 999, 3, 1, false, false},
    {"Svd", {"-s", "999", "-d", "2", "-m", "2"}, 999, 3, 2, false, false},
    {"BackwardMedian", {"-s", "999", "-d", "2", "-b", "-c"}, 999, 3, 1, true, true},
};

// One heap request of a run, and what refusing it must produce.
struct Request {
  bool growth;        // a resize of the series block
  int row;            // growth: the value whose storing needed it
  const char* message;  // otherwise: the allocator's fatal message
  int lines_before;   // otherwise: lines of the normal standard error written before it
};

std::vector<Request> expected_requests(const Mode& m, int N) {
  std::vector<Request> seq;
  auto fatal = [&](const char* message, int lines) { seq.push_back({false, 0, message, lines}); };
  // Reader: the first block, then a resize at value 1 and at every multiple
  // of the growth step (the capacity count starts at 0).
  fatal(kVector, 1);
  for (int row = 1; row <= N; row = (row == 1 ? kGrowth : row + kGrowth)) seq.push_back({true, row, nullptr, 1});
  // Run: the increment buffer, after the data length and scale lines.
  fatal(kVector, 3);
  int lines = 4;  // "WITHOUT detrending" or "detrend using polynomial fits of order 2"
  if (m.ma >= 2) {
    for (int i = 0; i < 4; ++i) fatal(kVector, 4);  // profile, abscissae, window, coefficients
    const int windows = N / m.n - 1;
    const int passes = m.backward && N % m.n > 0 ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      lines = 4 + pass;  // the backward pass follows "including backward computation"
      for (int w = 0; w < windows; ++w) {
        if (m.fit_method <= 1) {
          // normal_polyfit: rhs, basis, normal matrix; gaussj: three index vectors.
          for (const char* msg : {kMatrixRows, kMatrixElements, kVector, kMatrixRows, kMatrixElements, kIVector,
                                  kIVector, kIVector})
            fatal(msg, lines);
        } else {
          // svd_polyfit: b, basis, u, v, w; svdcmp and svd_backsub: one vector each.
          for (const char* msg : {kVector, kVector, kMatrixRows, kMatrixElements, kMatrixRows, kMatrixElements,
                                  kVector, kVector, kVector})
            fatal(msg, lines);
        }
      }
    }
  }
  if (m.median) fatal(kIVector, lines);  // the sort's index stack
  return seq;
}

std::string series_text(int count) {
  std::mt19937_64 gen(20261212);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::string text;
  char buf[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(buf, sizeof buf, "%.6f\n", normal(gen));
    text += buf;
  }
  return text;
}

// The first `count` lines of `text`, line ends included.
std::string first_lines(const std::string& text, int count) {
  std::size_t end = 0;
  for (int i = 0; i < count; ++i) {
    end = text.find('\n', end);
    if (end == std::string::npos) return text;
    ++end;
  }
  return text.substr(0, end);
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  ~ScopedEnv() { unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
};

ToolResult run_with_options(const Mode& m, const std::string& path) {
  std::vector<std::string> args = m.options;
  args.push_back(path);
  return run_nongauss(args);
}

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

class FaultInjectionSweep : public ::testing::TestWithParam<Mode> {};

TEST_P(FaultInjectionSweep, EveryRefusedRequestEndsCleanly) {
  const Mode& m = GetParam();
  const std::string text = series_text(kSeriesLength);
  TempFile file(text);
  const std::vector<Request> expected = expected_requests(m, kSeriesLength);

  const ToolResult normal = run_with_options(m, file.path());
  ASSERT_EQ(normal.status, 0) << normal.err;

  {
    ScopedEnv count("NONGAUSS_COUNT_REQUESTS", "1");
    const ToolResult counted = run_with_options(m, file.path());
    ASSERT_EQ(counted.err, normal.err + "heap requests: " + std::to_string(expected.size()) + "\n")
        << "the run's heap requests differ from the expected sequence";
  }

  const std::string fatal_tail = "...now exiting to system...\n";
  int fatal_runs = 0, truncated_runs = 0;
  for (std::size_t k = 1; k <= expected.size() + 1; ++k) {
    SCOPED_TRACE("request " + std::to_string(k) + " refused");
    ToolResult r;
    {
      ScopedEnv fail("NONGAUSS_FAIL_REQUEST", std::to_string(k));
      r = run_with_options(m, file.path());
    }
    if (k > expected.size()) {  // no request refused: the normal run
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, normal.err);
      EXPECT_EQ(r.out, normal.out);
      continue;
    }
    const Request& req = expected[k - 1];
    if (!req.growth) {
      ++fatal_runs;
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, first_lines(normal.err, req.lines_before) + "Fatal run-time error...\n" + req.message +
                           "\n" + fatal_tail);
      continue;
    }
    ++truncated_runs;
    const std::string truncation = "Input file: " + file.path() + ".\nnongauss: insufficient memory, truncating input at row " +
                                   std::to_string(req.row) + "\n";
    if (req.row == 1) {  // nothing stored: a failed read
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, truncation + "No data was read!\n");
      continue;
    }
    // The run goes on with the values before the refused row: its report is
    // that of a file holding just those values.
    EXPECT_NE(r.err.find("\ndata length: " + std::to_string(req.row - 1) + "\n"), std::string::npos) << r.err;
    TempFile kept(first_lines(text, req.row - 1));
    const ToolResult ref = run_with_options(m, kept.path());
    ASSERT_EQ(ref.status, 0) << ref.err;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, truncation + ref.err.substr(ref.err.find('\n') + 1));
    EXPECT_EQ(r.out, file.path() + ref.out.substr(kept.path().size()));
  }
  std::printf("%s: %zu heap requests swept: %d fatal reports, %d truncations\n", m.name, expected.size(), fatal_runs,
              truncated_runs);
}

INSTANTIATE_TEST_SUITE_P(Modes, FaultInjectionSweep, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nongauss
