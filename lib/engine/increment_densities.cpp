// The density of the standardised increments at several scales, with the
// scale mixture at each scale's lambda2 and the Gaussian.
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "engine/estimate.h"
#include "engine/increments.h"
#include "engine/scale_pipeline.h"
#include "engine/status.h"
#include "nongauss/nongauss.h"
#include "numeric/scale_mixture_density.h"

namespace nongauss {

namespace {

// The lower edge of bin j, exact for the default width and any width that
// is a power of two.
double bin_edge(long j, int bins, double width) {
  return (static_cast<double>(j) - 0.5 * static_cast<double>(bins)) * width;
}

// The bin of z, or -1 outside [edge 0, edge bins) or when z is not a number.
// The quotient only guesses the bin: rounding can put a value just below an
// edge above it, and the comparisons with the edges decide.
long bin_of(double z, int bins, double width) {
  if (!(z >= bin_edge(0, bins, width) && z < bin_edge(bins, bins, width))) return -1;
  long j = static_cast<long>(std::floor(z / width + 0.5 * static_cast<double>(bins)));
  if (j < 0) j = 0;
  if (j > bins - 1) j = bins - 1;
  while (j > 0 && z < bin_edge(j, bins, width)) --j;
  while (j < bins - 1 && z >= bin_edge(j + 1, bins, width)) ++j;
  return j;
}

// Standardises the increments d, in time order, and fills the row's
// centre, deviation and bins.
void fill_density(std::span<const double> d, const DensitySettings& settings, DensityRow& row) {
  const long K = static_cast<long>(d.size());
  // The centre as the estimate takes it: the same sum in the same order,
  // or the same median (which sorts the copy).
  std::vector<double> scratch(d.begin(), d.end());
  const double centre = increments_centre(Vector(scratch.data(), 1), K, settings.options.median);
  double squares = 0.0;
  for (long i = 0; i < K; ++i) {
    const double c = d[i] - centre;
    squares += c * c;
  }
  const double deviation = std::sqrt(squares / static_cast<double>(K));
  const int bins = settings.bins;
  const double width = settings.bin_width;
  std::vector<std::int64_t> counts(static_cast<std::size_t>(bins), 0);
  for (long i = 0; i < K; ++i) {
    const long j = bin_of((d[i] - centre) / deviation, bins, width);
    if (j >= 0) ++counts[static_cast<std::size_t>(j)];
  }
  row.centre = centre;
  row.deviation = deviation;
  row.bins.resize(static_cast<std::size_t>(bins));
  const double per_count = 1.0 / (static_cast<double>(K) * width);
  for (int j = 0; j < bins; ++j) {
    DensityBin& b = row.bins[static_cast<std::size_t>(j)];
    b.x = (static_cast<double>(j) + 0.5 - 0.5 * static_cast<double>(bins)) * width;
    b.count = counts[static_cast<std::size_t>(j)];
    b.density = static_cast<double>(b.count) * per_count;
    b.mixture = scale_mixture_density(b.x, row.result.lambda2);
    b.gaussian = scale_mixture_density(b.x, 0.0);
  }
}

}  // namespace

std::vector<DensityRow> increment_densities(std::span<const double> series, const DensitySettings& settings) {
  std::vector<DensityRow> rows(settings.scales.size());
  for (std::size_t k = 0; k < rows.size(); ++k) rows[k].scale = settings.scales[k];
  if (!(settings.bin_width > 0.0 && std::isfinite(settings.bin_width)) || settings.bins < 1 ||
      settings.bins > DensitySettings::max_bins ||
      !std::isfinite(static_cast<double>(settings.bins) * settings.bin_width)) {
    for (DensityRow& row : rows)
      row.result = failed_result(Status::invalid_option, "the density needs a bin width that is positive and finite "
                                                         "and 1 to " + std::to_string(DensitySettings::max_bins) +
                                                         " bins");
    return rows;
  }
  const SeriesCheck check = check_series(series, settings.options.gaps);
  if (check.status != Status::ok) {
    for (DensityRow& row : rows) {
      Options o = settings.options;
      o.scale = row.scale;
      row.result = failed_result(check.status, check.message);
      if (check.status == Status::gaps) {
        row.result.samples = limit_options(o).samples;
        row.result.missing = check.layout.missing;
      }
    }
    return rows;
  }
  const bool split = check.layout.missing > 0;
  std::vector<double> values;
  try {
    values.assign(series.begin(), series.end());
  } catch (const std::bad_alloc&) {
    for (DensityRow& row : rows) row.result = failed_result(Status::numerical_failure, out_of_memory_message);
    return rows;
  }
  const ScaleSeries shared{Vector(values.data(), 1), static_cast<int>(values.size()), split ? &check.layout : nullptr,
                           SeriesUse::share};
  if (split)
    remove_mean_of_present(shared.x, check.layout);
  else
    remove_mean(shared.x, shared.N);
  ScaleWorkspace work;
  for (DensityRow& row : rows) {
    Options o = settings.options;
    o.scale = row.scale;
    ScaleRequest request{o, LengthRule::listing, false};
    request.keep_increments = true;
    row.result = analyse_at_scale(shared, request, work, nullptr);
    if (row.result.status != Status::ok) continue;
    try {
      fill_density(work.increments(), settings, row);
    } catch (const std::bad_alloc&) {
      const Result ran = row.result;
      row = DensityRow{};
      row.scale = o.scale;
      row.result = failed_result(Status::numerical_failure, out_of_memory_message);
      row.result.samples = ran.samples;
      row.result.missing = ran.missing;
    }
  }
  return rows;
}

}  // namespace nongauss
