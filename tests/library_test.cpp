// The library through its public header: analyse against the nongauss tool
// on the same values, failures as statuses, threads, the caller's array.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "nongauss/nongauss.h"
#include "support/failing_stream.h"
#include "support/run_tool.h"

namespace nongauss {
namespace {

using testing::run_nongauss;
using testing::TempFile;
using testing::ToolResult;

std::string printed(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lf", v);
  return buf;
}

std::vector<double> gaussian(int count, unsigned seed, double tail = 0.0) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> z;
  std::vector<double> x(static_cast<std::size_t>(count));
  // tail > 0: a log-normal volatility makes the increments intermittent.
  for (double& v : x) v = z(rng) * std::exp(tail * z(rng));
  return x;
}

std::string as_file(const std::vector<double>& x) { return testing::exact_text(x); }

struct Case {
  const char* name;
  std::vector<std::string> args;  // nongauss's options
  Options options;                // the same, for analyse
};

Options opts(int scale, int order = 0, FitMethod fit = FitMethod::normal_equations, bool backward = false,
             bool median = false, int freq = 1) {
  Options o;
  o.scale = scale;
  o.sampling_freq = freq;
  o.trend_order = order;
  o.fit = fit;
  o.backward = backward;
  o.median = median;
  return o;
}

const FitMethod kSvd = FitMethod::svd;
const FitMethod kNormal = FitMethod::normal_equations;

// Every mode of the tool: plain, detrended with both fits, backward,
// median, the limits applied to the options, and the failures.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"unit scale", {}, opts(1)},
      {"unit scale, median", {"-c"}, opts(1, 0, kNormal, false, true)},
      {"plain W=7", {"-s", "7"}, opts(7)},
      {"plain W=3 f=4", {"-s", "3", "-f", "4"}, opts(3, 0, kNormal, false, false, 4)},
      {"plain, median", {"-s", "16", "-c"}, opts(16, 0, kNormal, false, true)},
      {"W below 1 becomes 1", {"-s", "-5"}, opts(-5)},
      {"detrended order 1", {"-s", "10", "-d", "1"}, opts(10, 1)},
      {"detrended order 3 svd", {"-s", "25", "-d", "3", "-m", "2"}, opts(25, 3, kSvd)},
      {"detrended backward", {"-s", "33", "-d", "2", "-b"}, opts(33, 2, kNormal, true)},
      {"detrended backward svd median", {"-s", "33", "-d", "2", "-b", "-m", "2", "-c"}, opts(33, 2, kSvd, true, true)},
      {"order above n-1 is limited", {"-s", "3", "-d", "9"}, opts(3, 9)},
      {"N = n + 1: K = 2", {"-s", "600"}, opts(600)},
      {"N = n: K = 1, median", {"-s", "601", "-c"}, opts(601, 0, kNormal, false, true)},
      {"N = n - 1: K = 0", {"-s", "602"}, opts(602)},
      {"too short: N <= n - 2", {"-s", "700"}, opts(700)},
      {"detrended, K = 2", {"-s", "2", "-d", "1"}, opts(2, 1)},
      {"too short for detrending", {"-s", "400", "-d", "1"}, opts(400, 1)},
  };
  return all;
}

TEST(Analyse, GivesTheNumbersAndMessagesOfTheTool) {
  const std::vector<double> x = gaussian(601, 7, 0.5);
  TempFile file(as_file(x));
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.push_back(file.path());
    const ToolResult tool = run_nongauss(args);
    const Result r = analyse(x, c.options);
    if (tool.status == 0) {
      ASSERT_EQ(r.status, Status::ok) << r.message;
      EXPECT_EQ(r.message, "");
      EXPECT_NE(tool.err.find("mu3 = " + printed(r.mu3) + "\n"), std::string::npos) << tool.err;
      EXPECT_EQ(tool.out.substr(tool.out.rfind('\t') + 1), printed(r.lambda) + "\n");
      EXPECT_EQ(r.lambda, r.lambda2 > 0 ? std::sqrt(r.lambda2) : 0.0);
    } else {
      // Too few increments, none or fewer than 3, are the toolkit's one
      // message on the data length.
      EXPECT_EQ(tool.status, 1);
      EXPECT_EQ(r.status, Status::too_short);
      const std::string report =
          "Fatal run-time error...\nThe data length is not enough!\n\n...now exiting to system...\n";
      ASSERT_GE(tool.err.size(), report.size());
      EXPECT_EQ(tool.err.substr(tool.err.size() - report.size()), report);
    }
  }
}

TEST(Analyse, CountsIncrementsZerosAndScale) {
  struct Count {
    std::vector<double> x;
    Options options;
    long increments, zeros;
    std::int64_t samples;
  };
  const Count counts[] = {
      {{1, 5, 2, 8}, opts(2), 3, 0, 2},               // the fewest increments that give an estimate
      {{1, 5, 2, 7}, opts(2, 0, kNormal, false, true), 3, 0, 2},  // median, K odd: 2 in the sums
      {gaussian(100, 3), opts(3, 0, kNormal, false, false, 4), 89, 0, 12},
      {gaussian(100, 3), opts(10, 2), 90, 0, 10},
  };
  for (const Count& c : counts) {
    const Result r = analyse(c.x, c.options);
    ASSERT_EQ(r.status, Status::ok);
    EXPECT_EQ(r.increments, c.increments);
    EXPECT_EQ(r.zeros, c.zeros);
    EXPECT_EQ(r.samples, c.samples);
  }
}

TEST(Analyse, FailuresAreStatusesWithTheToolsMessages) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const std::string kOne = "K = 1 increment: the one centred increment is 0 and ln|0| is undefined";
  const std::string kTwo =
      "K = 2 increments: two centred increments are \u00B1d and their log-amplitudes have no variance";
  const std::string kOverflow =
      "an increment or its centre is not finite: the sums of the values, or the fit of the trend, left the range "
      "of a double\n";
  const auto split = [](Options o) {
    o.gaps = GapPolicy::split;
    return o;
  };
  struct Failure {
    const char* name;
    std::vector<double> x;
    Options options;
    Status status;
    std::string message;
  };
  const Failure failures[] = {
      {"empty", {}, opts(1), Status::no_data, "No data was read!"},
      {"W*f beyond 32 bits", {1, 2, 3}, opts(65536, 0, kNormal, false, false, 65536), Status::scale_overflow,
       "the scale in samples, W * f = 65536 * 65536 = 4294967296, exceeds 2147483647"},
      {"N <= n - 2", {1, 2, 3}, opts(5), Status::too_short, "The data length is not enough!\n"},
      {"N = n - 1: K = 0", {1, 2, 3, 4}, opts(5), Status::too_short, "The data length is not enough!\n"},
      {"N < 2n detrended", {1, 2, 3, 4, 5, 6, 7}, opts(4, 1), Status::too_short, "The data length is not enough!\n"},
      // Fewer than 3 increments, once they are made.
      {"median of one increment", {1, 2, 3, 4, 5}, opts(5, 0, kNormal, false, true), Status::too_short, kOne},
      {"one increment, 0 after centring", {1, 2, 3, 4, 5}, opts(5), Status::too_short, kOne},
      {"two increments", {0.3, -1.2, 2.5}, opts(2), Status::too_short, kTwo},
      {"two increments, median", {0.3, -1.2, 2.5}, opts(2, 0, kNormal, false, true), Status::too_short, kTwo},
      {"two increments, detrended", {1, 4, 2, 8}, opts(2, 1), Status::too_short, kTwo},
      {"two increments, between gaps", {1, 4, kNaN, 2, kNaN, 5, 3}, split(opts(2)), Status::too_short, kTwo},
      {"ties with the median", {3, 3, 3, 3, 3, 3}, opts(2, 0, kNormal, false, true), Status::zero_increments,
       "4 of 4 centred increments are 0 (within rounding of their centre): ln|0| is undefined\n"},
      // 0.3 and 0.1 + 0.2 differ in the last place: a tie with the median
      // that rounding left nonzero.
      {"a tie off by rounding", {0.0, 0.3, 0.1 + 0.2, 1.0, 2.0}, opts(1, 0, kNormal, false, true),
       Status::zero_increments,
       "1 of 4 centred increments are 0 (within rounding of their centre): ln|0| is undefined\n"},
      // Finite values whose sums are not: the mean, then an increment at
      // W = 2 whose mean is 0.
      {"overflowing mean", {1e308, 1e308, -1e308, -1e308}, opts(1), Status::non_finite, kOverflow},
      {"overflowing increment", {-1e308, 1e308, 1e308, -1e308, 0}, opts(2), Status::non_finite, kOverflow},
      {"overflowing increment, split", {-1e308, 1e308, 1e308, -1e308, 0, kNaN, 1, 2, 3}, split(opts(2)),
       Status::non_finite, kOverflow},
      {"not finite", {1, 2, std::numeric_limits<double>::quiet_NaN(), 4}, opts(1), Status::gaps,
       "the series has 1 missing value, at value 3 (counted from 1)"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    const Result r = analyse(f.x, f.options);
    EXPECT_EQ(r.status, f.status);
    EXPECT_EQ(r.message, f.message);
    if (f.status == Status::non_finite) {
      // The numbers nongauss prints for such data: lambda 0 from moments
      // that are not numbers.
      EXPECT_EQ(r.lambda, 0.0);
      EXPECT_TRUE(std::isnan(r.mu3) && std::isnan(r.lambda2));
    } else {
      EXPECT_TRUE(std::isnan(r.lambda));
    }
  }
  EXPECT_STREQ(status_name(Status::numerical_failure), "numerical_failure");
  EXPECT_STREQ(status_name(Status::too_short), "too_short");
}

TEST(Analyse, SingularFitOfTheScanIsANumericalFailure) {
  // White noise at W = 76 with trend order 72: the normal matrix is
  // numerically singular, as nongauss reports with its fatal message.
  std::vector<double> x = gaussian(2000, 1);
  TempFile file(as_file(x));
  const ToolResult tool = run_nongauss({"-s", "76", "-d", "72", file.path()});
  const Result r = analyse(x, opts(76, 72));
  ASSERT_EQ(tool.status, 1);
  ASSERT_EQ(r.status, Status::numerical_failure);
  EXPECT_NE(tool.err.find("\n" + r.message + "\n"), std::string::npos) << tool.err;
  EXPECT_EQ(r.message.rfind("gaussj: Singular Matrix", 0), 0u) << r.message;
}

std::vector<std::uint64_t> bits(const std::vector<double>& x) {
  std::vector<std::uint64_t> b;
  for (double v : x) b.push_back(std::bit_cast<std::uint64_t>(v));
  return b;
}

TEST(Analyse, LeavesTheCallersValuesAlone) {
  const std::vector<double> x = gaussian(500, 9, 0.3);
  const std::vector<std::uint64_t> before = bits(x);
  for (const Case& c : cases()) {
    analyse(x, c.options);
    ASSERT_EQ(bits(x), before) << c.name;
  }
  // analyse_consuming gives the same numbers in the caller's storage.
  for (const Case& c : cases()) {
    std::vector<double> scratch = x;
    const Result a = analyse(x, c.options);
    const Result b = analyse_consuming(scratch, c.options);
    EXPECT_EQ(a.status, b.status) << c.name;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.lambda2), std::bit_cast<std::uint64_t>(b.lambda2)) << c.name;
  }
}

TEST(Analyse, ManyThreadsAtOnceGiveTheSequentialBits) {
  const std::vector<double> x = gaussian(3000, 11, 0.4);
  std::vector<Result> want;
  for (const Case& c : cases()) want.push_back(analyse(x, c.options));
  constexpr int kThreads = 8;
  std::vector<std::vector<Result>> got(kThreads);
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t)
    pool.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        for (std::size_t k = 0; k < cases().size(); ++k) {
          // Each thread starts at a different case, so that different
          // modes run side by side.
          const std::size_t i = (k + static_cast<std::size_t>(t)) % cases().size();
          const Result r = analyse(x, cases()[i].options);
          if (round == 0) got[t].push_back(r);
        }
    });
  for (std::thread& th : pool) th.join();
  for (int t = 0; t < kThreads; ++t)
    for (std::size_t k = 0; k < cases().size(); ++k) {
      const std::size_t i = (k + static_cast<std::size_t>(t)) % cases().size();
      const Result& a = want[i];
      const Result& b = got[t][k];
      EXPECT_EQ(a.status, b.status);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a.mu3), std::bit_cast<std::uint64_t>(b.mu3)) << cases()[i].name;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a.lambda2), std::bit_cast<std::uint64_t>(b.lambda2));
    }
}

TEST(AnalyseScales, EachRowIsWhatAnalyseGivesForItsScale) {
  const std::vector<double> x = gaussian(2000, 1);
  for (const Options& base : {opts(1), opts(1, 72), opts(1, 2, kSvd, true, true)}) {
    ScanSettings settings;
    settings.scales = {1, 5, 70, 71, 72, 73, 74, 75, 76, 999, 1500, 65536};
    settings.options = base;
    settings.options.sampling_freq = base.trend_order == 72 ? 1 : 40000;
    for (unsigned jobs : {1u, 3u}) {
      settings.jobs = jobs;
      int steps = 0;
      std::mutex m;
      settings.step_done = [&] {
        std::lock_guard<std::mutex> lock(m);
        ++steps;
      };
      const std::vector<Result> rows = analyse_scales(x, settings);
      ASSERT_EQ(rows.size(), settings.scales.size());
      EXPECT_EQ(steps, static_cast<int>(settings.scales.size()));
      for (std::size_t k = 0; k < rows.size(); ++k) {
        Options o = settings.options;
        o.scale = settings.scales[k];
        const Result one = analyse(x, o);
        SCOPED_TRACE("W = " + std::to_string(o.scale) + ", jobs " + std::to_string(jobs));
        EXPECT_EQ(rows[k].status, one.status);
        EXPECT_EQ(rows[k].samples, one.samples);
        if (one.status == Status::ok) {
          EXPECT_EQ(rows[k].increments, one.increments);
          EXPECT_EQ(rows[k].zeros, one.zeros);
          EXPECT_EQ(std::bit_cast<std::uint64_t>(rows[k].mu3), std::bit_cast<std::uint64_t>(one.mu3));
          EXPECT_EQ(std::bit_cast<std::uint64_t>(rows[k].lambda2), std::bit_cast<std::uint64_t>(one.lambda2));
        } else if (one.status == Status::numerical_failure) {
          EXPECT_EQ(rows[k].message, one.message);
        }
      }
    }
  }
}

TEST(ReadSeries, GivesTheValuesTheToolReads) {
  const std::vector<double> x = gaussian(25000, 4);
  TempFile file(as_file(x) + "tail words 1 2 3\n");
  const ReadResult r = read_series(file.path());
  ASSERT_EQ(r.status, Status::ok);
  EXPECT_EQ(r.truncation, "");
  EXPECT_EQ(bits(std::vector<double>(r.series.values().begin(), r.series.values().end())), bits(x));
  TempFile empty("");
  const ReadResult none = read_series(empty.path());
  EXPECT_EQ(none.status, Status::no_data);
  EXPECT_EQ(none.message, "No data was read!");
}

TEST(ReadSeries, ReadErrorAfterSomeValuesIsItsOwnStatus) {
  std::FILE* f = testing::stream_failing_after_three_values();
  ASSERT_NE(f, nullptr);
  const ReadResult r = read_series(f, "flaky");
  std::fclose(f);
  EXPECT_EQ(r.status, Status::read_error);
  EXPECT_EQ(r.message, "Read error in flaky after row 3!");
  EXPECT_EQ(r.series.size(), 0u);
  EXPECT_STREQ(status_name(r.status), "read_error");
}

// Whatever fails, the steps reported and those told as skipped add up to
// scan_steps: a progress bar counting them ends whole.
TEST(AnalyseScales, StepsDoneAndSkippedMakeTheWholeCount) {
  std::vector<double> with_gap = gaussian(600, 3);
  with_gap[100] = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> series;
    int surrogates, bootstrap;
  };
  const Case cases[] = {
      {"every row ok", gaussian(600, 2), 9, 0},
      {"rows too short for their scale have no bootstrap", gaussian(600, 2), 0, 19},
      {"a series refused for its gaps", with_gap, 9, 19},
      {"invalid counts", gaussian(600, 2), -1, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSettings settings;
    settings.scales = {1, 4, 300, 1000};
    settings.surrogates = c.surrogates;
    settings.bootstrap = c.bootstrap;
    settings.jobs = 2;
    std::atomic<long> done{0}, skipped{0};
    int skip_calls = 0;
    settings.step_done = [&] { ++done; };
    settings.steps_skipped = [&](long k) {
      skipped += k;
      ++skip_calls;
    };
    analyse_scales(c.series, settings);
    EXPECT_EQ(done + skipped, scan_steps(settings));
    EXPECT_LE(skip_calls, 1);
  }
}

TEST(Version, IsMajorMinorPatch) {
  EXPECT_TRUE(testing::contains_regex(version(), "^[0-9]+\\.[0-9]+\\.[0-9]+$")) << version();
}

}  // namespace
}  // namespace nongauss
