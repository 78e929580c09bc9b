// Monte Carlo calibration of the interval for the cascade slope beta of
// cascade_slope (nongauss.h): its coverage on a multifractal random walk
// (lambda^2 = 0.04, L = 4096, N = 2^15, fit over W = 4..256), whose true
// slope comes from long realisations, and on Gaussian white noise (true
// slope 0). Prints the table README.md quotes.
//
//   cascade_slope_calibration [--replicates R] [--threads T] [--bootstrap B]
//                             [--truth-walks C] [--truth-length N]
//
// Every replicate draws its series from a stream numbered by the
// replicate and resamples under a seed numbered by it, so the table
// depends only on the arguments, not on the thread count.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/calibration_models.h"
#include "bench/multifractal_walk.h"
#include "nongauss/nongauss.h"

using namespace nongauss;
using namespace nongauss::calibration;

namespace {

constexpr std::uint64_t kSeed = 20261213;
constexpr double kIntermittency = 0.04;
constexpr double kIntegralScale = 4096.0;
constexpr std::size_t kLength = 1 << 15;
const std::vector<int> kScales = {4, 8, 16, 32, 64, 128, 256};

std::uint64_t replicate_seed(std::uint64_t family, int r) {
  return RandomStream::derived(kSeed, 1000 + family, static_cast<std::uint64_t>(r)).next();
}

double mean_of(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s / static_cast<double>(v.size());
}

double sd_of(const std::vector<double>& v) {
  const double m = mean_of(v);
  double s = 0.0;
  for (double x : v) s += (x - m) * (x - m);
  return std::sqrt(s / static_cast<double>(v.size() - 1));
}

struct Coverage {
  double covered = 0.0;      // fraction of intervals holding the truth
  double below = 0.0;        // fraction whose upper end is below it
  double mean_beta = 0.0;    // of the estimates
  double sd_beta = 0.0;
  double half_width = 0.0;   // mean of (hi - lo) / 2
  int missing = 0;           // replicates without an interval
};

Coverage coverage(int R, unsigned threads, int B, std::uint64_t family, double truth,
                  const std::function<std::vector<double>(RandomStream)>& model) {
  std::vector<SlopeFit> fits(R);
  for_replicates(R, threads, [&](int r) {
    const std::vector<double> x = model(RandomStream(replicate_seed(family, r)));
    ScanSettings s;
    s.scales = kScales;
    const std::vector<Result> rows = analyse_scales(x, s);
    s.bootstrap = B;
    s.seed = replicate_seed(family + 500, r);
    fits[r] = cascade_slope(x, s, rows);
  });
  Coverage c;
  std::vector<double> betas, widths;
  int inside = 0, below = 0;
  for (const SlopeFit& f : fits) {
    betas.push_back(f.beta);
    if (std::isnan(f.beta_lo)) {
      ++c.missing;
      continue;
    }
    widths.push_back((f.beta_hi - f.beta_lo) / 2.0);
    if (f.beta_lo <= truth && truth <= f.beta_hi) ++inside;
    if (f.beta_hi < truth) ++below;
  }
  c.covered = static_cast<double>(inside) / R;
  c.below = static_cast<double>(below) / R;
  c.mean_beta = mean_of(betas);
  c.sd_beta = sd_of(betas);
  c.half_width = widths.empty() ? NAN : mean_of(widths);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  int R = 1000, B = 499, truth_walks = 16;
  std::size_t truth_length = 1 << 20;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  for (int i = 1; i + 1 < argc; i += 2) {
    const long v = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--replicates") == 0) R = static_cast<int>(v);
    else if (std::strcmp(argv[i], "--threads") == 0) threads = static_cast<unsigned>(std::max(1L, v));
    else if (std::strcmp(argv[i], "--bootstrap") == 0) B = static_cast<int>(v);
    else if (std::strcmp(argv[i], "--truth-walks") == 0) truth_walks = static_cast<int>(v);
    else if (std::strcmp(argv[i], "--truth-length") == 0) truth_length = static_cast<std::size_t>(v);
    else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (R < 2 || truth_walks < 2) {
    std::fprintf(stderr, "needs at least 2 replicates and 2 truth walks\n");
    return 2;
  }

  // The truth: beta fitted to the population lambda2 of long walks, from
  // their log-volatility alone (MultifractalWalk::lambda2_given_volatility);
  // the mean over the walks. A row of the table checks it against the
  // estimator's own rows on the same walks.
  const MultifractalWalk long_walk(truth_length, kIntermittency, kIntegralScale);
  std::vector<double> truth_betas(truth_walks), estimated_betas(truth_walks);
  for_replicates(truth_walks, threads, [&](int r) {
    Gaussian g(RandomStream(replicate_seed(1, r)));
    const std::vector<double> w = long_walk.log_volatility(g);
    std::vector<double> lambda2;
    std::vector<Status> ok(kScales.size(), Status::ok);
    for (int W : kScales) lambda2.push_back(MultifractalWalk::lambda2_given_volatility(w, W));
    truth_betas[r] = fit_cascade_slope(kScales, lambda2, ok).beta;
    const std::vector<double> x = long_walk(RandomStream(replicate_seed(1, r)));
    ScanSettings s;
    s.scales = kScales;
    estimated_betas[r] = cascade_slope(x, s, analyse_scales(x, s)).beta;
  });
  const double truth = mean_of(truth_betas);
  const double truth_se = sd_of(truth_betas) / std::sqrt(static_cast<double>(truth_walks));
  const double estimated = mean_of(estimated_betas);
  const double estimated_se = sd_of(estimated_betas) / std::sqrt(static_cast<double>(truth_walks));

  const MultifractalWalk walk(kLength, kIntermittency, kIntegralScale);
  const Coverage mrw = coverage(R, threads, B, 2, truth, [&](RandomStream s) { return walk(s); });
  const Coverage noise = coverage(R, threads, B, 3, 0.0, [](RandomStream s) {
    Gaussian g(s);
    std::vector<double> x(kLength);
    for (double& v : x) v = g();
    return x;
  });

  std::printf("Fit over W = 4, 8, ..., 256 (7 scales), N = %zu, B = %d resamples, 90%% basic interval.\n", kLength,
              B);
  std::printf("True slope of the walk: %.5f +- %.5f (standard error) from the log-volatility of %d walks of %zu "
              "samples;\nthe estimator's rows on the same walks give %.5f +- %.5f. Negative eigenvalues of the "
              "embedding set to 0: %zu.\n\n",
              truth, truth_se, truth_walks, truth_length, estimated, estimated_se,
              long_walk.negative_eigenvalues() + walk.negative_eigenvalues());
  std::printf("| series | true beta | replicates | mean beta | sd of beta | mean half-width | coverage | "
              "above / below | target | met |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  auto line = [&](const char* name, double t, const Coverage& c) {
    const bool met = c.covered >= 0.85 && c.covered <= 0.95 && c.missing == 0;
    std::printf("| %s | %.4f | %d | %.4f | %.4f | %.4f | %.3f | %.3f / %.3f | 0.85 .. 0.95 | %s |\n", name, t, R,
                c.mean_beta, c.sd_beta, c.half_width, c.covered, 1.0 - c.covered - c.below, c.below,
                met ? "yes" : "no");
  };
  line("multifractal random walk, lambda^2 = 0.04, L = 4096", truth, mrw);
  line("Gaussian white noise", 0.0, noise);
  return 0;
}
