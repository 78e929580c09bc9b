// nongauss._core: the library's public API for the Python package. The
// package's plain-Python layer checks and converts the arguments; this
// module only moves values across and lets go of the GIL while the library
// computes.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "nongauss/nongauss.h"

namespace py = pybind11;

namespace {

// A C-contiguous float64 array, as the Python layer always passes.
using DoubleArray = py::array_t<double, py::array::c_style>;

// fit: 1 normal equations, 2 SVD, 3 orthogonal polynomials; gaps: 1 fail,
// 2 split.
nongauss::Options make_options(int scale, int sampling_freq, int trend_order, int fit, bool backward, bool median,
                               int gaps) {
  nongauss::Options o;
  o.scale = scale;
  o.sampling_freq = sampling_freq;
  o.trend_order = trend_order;
  o.fit = fit == 3   ? nongauss::FitMethod::orthogonal
          : fit == 2 ? nongauss::FitMethod::svd
                     : nongauss::FitMethod::normal_equations;
  o.backward = backward;
  o.median = median;
  o.gaps = gaps == 2 ? nongauss::GapPolicy::split : nongauss::GapPolicy::fail;
  return o;
}

py::dict result_dict(const nongauss::Result& r) {
  py::dict d;
  d["status"] = nongauss::status_name(r.status);
  d["message"] = r.message;
  d["n"] = r.samples;
  d["K"] = r.increments;
  d["zeros"] = r.zeros;
  d["mu3"] = r.mu3;
  d["lambda"] = r.lambda;
  d["lambda2"] = r.lambda2;
  d["missing"] = r.missing;
  d["segments"] = r.segments;
  d["null_median"] = r.null_median;
  d["null_hi"] = r.null_hi;
  d["p_value"] = r.p_value;
  d["lambda_lo"] = r.lambda_lo;
  d["lambda_hi"] = r.lambda_hi;
  d["note"] = r.note;
  return d;
}

// `values` is the package's own copy of the caller's series, so the
// consuming analysis may use its storage and the library makes no second
// copy. The array is writeable and not shared with the caller.
py::dict analyse(DoubleArray values, int scale, int sampling_freq, int trend_order, int fit, bool backward,
                 bool median, int gaps) {
  if (values.ndim() != 1) throw py::value_error("the series must be one-dimensional");
  const nongauss::Options options = make_options(scale, sampling_freq, trend_order, fit, backward, median, gaps);
  const std::span<double> span(values.mutable_data(), static_cast<std::size_t>(values.shape(0)));
  nongauss::Result r;
  {
    py::gil_scoped_release released;
    r = nongauss::analyse_consuming(span, options);
  }
  return result_dict(r);
}

nongauss::ScanSettings scan_settings(const std::vector<int>& scales, int sampling_freq, int trend_order, int fit,
                                     bool backward, bool median, int gaps, unsigned jobs, int surrogates, bool iaaft,
                                     int bootstrap, double level, std::uint64_t seed) {
  nongauss::ScanSettings settings;
  settings.scales = scales;
  settings.options = make_options(1, sampling_freq, trend_order, fit, backward, median, gaps);
  settings.jobs = jobs < 1 ? 1 : jobs;
  settings.surrogates = surrogates;
  settings.surrogate_kind = iaaft ? nongauss::SurrogateKind::iaaft : nongauss::SurrogateKind::phase;
  settings.bootstrap = bootstrap;
  settings.level = level;
  settings.seed = seed;
  return settings;
}

py::list analyse_scales(DoubleArray values, const std::vector<int>& scales, int sampling_freq, int trend_order,
                        int fit, bool backward, bool median, int gaps, unsigned jobs, int surrogates,
                        bool iaaft, int bootstrap, double level, std::uint64_t seed) {
  if (values.ndim() != 1) throw py::value_error("the series must be one-dimensional");
  const nongauss::ScanSettings settings = scan_settings(scales, sampling_freq, trend_order, fit, backward, median,
                                                        gaps, jobs, surrogates, iaaft, bootstrap, level, seed);
  const std::span<const double> span(values.data(), static_cast<std::size_t>(values.shape(0)));
  std::vector<nongauss::Result> rows;
  {
    py::gil_scoped_release released;
    rows = nongauss::analyse_scales(span, settings);
  }
  py::list out;
  for (const nongauss::Result& r : rows) out.append(result_dict(r));
  return out;
}

py::dict slope_dict(const nongauss::SlopeFit& f) {
  py::dict d;
  d["status"] = nongauss::status_name(f.status);
  d["message"] = f.message;
  d["scales_used"] = f.scales_used;
  d["W_min"] = f.scale_min;
  d["W_max"] = f.scale_max;
  d["beta"] = f.beta;
  d["a"] = f.a;
  d["beta_lo"] = f.beta_lo;
  d["beta_hi"] = f.beta_hi;
  return d;
}

// The rows of analyse_scales and the cascade slope of the series over
// [fit_min, fit_max], with its interval when bootstrap > 0.
py::tuple analyse_scales_with_slope(DoubleArray values, const std::vector<int>& scales, int sampling_freq,
                                    int trend_order, int fit, bool backward, bool median, int gaps, unsigned jobs,
                                    int surrogates, bool iaaft, int bootstrap, double level, std::uint64_t seed,
                                    int fit_min, int fit_max) {
  if (values.ndim() != 1) throw py::value_error("the series must be one-dimensional");
  const nongauss::ScanSettings settings = scan_settings(scales, sampling_freq, trend_order, fit, backward, median,
                                                        gaps, jobs, surrogates, iaaft, bootstrap, level, seed);
  const std::span<const double> span(values.data(), static_cast<std::size_t>(values.shape(0)));
  std::vector<nongauss::Result> rows;
  nongauss::SlopeFit slope;
  {
    py::gil_scoped_release released;
    rows = nongauss::analyse_scales(span, settings);
    slope = nongauss::cascade_slope(span, settings, rows, nongauss::FitScales{fit_min, fit_max});
  }
  py::list out;
  for (const nongauss::Result& r : rows) out.append(result_dict(r));
  return py::make_tuple(out, slope_dict(slope));
}

// The fit alone from (W, lambda2, ok) rows.
py::dict fit_cascade_slope(const std::vector<int>& scales, const std::vector<double>& lambda2,
                           const std::vector<bool>& ok, int fit_min, int fit_max) {
  std::vector<nongauss::Status> status;
  for (bool good : ok) status.push_back(good ? nongauss::Status::ok : nongauss::Status::numerical_failure);
  return slope_dict(nongauss::fit_cascade_slope(scales, lambda2, status, nongauss::FitScales{fit_min, fit_max}));
}

// Returns (status, message, windows): windows a list of (first, last, rows,
// slope), rows one dict per scale as analyse_scales gives them, slope the
// window's cascade slope over [fit_min, fit_max] when fit_min > 0 (None
// otherwise); empty unless the status is ok.
py::tuple analyse_windows(DoubleArray values, const std::vector<int>& scales, double window, double step,
                          int sampling_freq, int trend_order, int fit, bool backward, bool median, int gaps,
                          unsigned jobs, int surrogates, bool iaaft, int bootstrap, double level, std::uint64_t seed,
                          int fit_min, int fit_max) {
  if (values.ndim() != 1) throw py::value_error("the series must be one-dimensional");
  const nongauss::ScanSettings settings = scan_settings(scales, sampling_freq, trend_order, fit, backward, median,
                                                        gaps, jobs, surrogates, iaaft, bootstrap, level, seed);
  const std::span<const double> span(values.data(), static_cast<std::size_t>(values.shape(0)));
  nongauss::WindowScan scan;
  std::vector<nongauss::SlopeFit> slopes;
  {
    py::gil_scoped_release released;
    scan = nongauss::analyse_windows(span, settings, nongauss::WindowSettings{window, step});
    if (fit_min > 0)
      for (const nongauss::WindowRows& w : scan.windows)
        slopes.push_back(nongauss::cascade_slope(
            span.subspan(static_cast<std::size_t>(w.first - 1), static_cast<std::size_t>(w.last - w.first + 1)),
            settings, w.rows, nongauss::FitScales{fit_min, fit_max}));
  }
  py::list windows;
  for (std::size_t i = 0; i < scan.windows.size(); ++i) {
    const nongauss::WindowRows& w = scan.windows[i];
    py::list rows;
    for (const nongauss::Result& r : w.rows) rows.append(result_dict(r));
    windows.append(py::make_tuple(w.first, w.last, rows,
                                  slopes.empty() ? py::object(py::none()) : py::object(slope_dict(slopes[i]))));
  }
  return py::make_tuple(nongauss::status_name(scan.status), scan.message, windows);
}

// One dict per scale: status, message, W, K, lambda, lambda2, and for an ok
// row the bins as arrays x, count, density, mixture, gaussian.
py::list increment_densities(DoubleArray values, const std::vector<int>& scales, int sampling_freq, int trend_order,
                             int fit, bool backward, bool median, int gaps) {
  if (values.ndim() != 1) throw py::value_error("the series must be one-dimensional");
  nongauss::DensitySettings settings;
  settings.scales = scales;
  settings.options = make_options(1, sampling_freq, trend_order, fit, backward, median, gaps);
  const std::span<const double> span(values.data(), static_cast<std::size_t>(values.shape(0)));
  std::vector<nongauss::DensityRow> rows;
  {
    py::gil_scoped_release released;
    rows = nongauss::increment_densities(span, settings);
  }
  py::list out;
  for (const nongauss::DensityRow& row : rows) {
    py::dict d;
    d["status"] = nongauss::status_name(row.result.status);
    d["message"] = row.result.message;
    d["W"] = row.scale;
    d["K"] = row.result.increments;
    d["lambda"] = row.result.lambda;
    d["lambda2"] = row.result.lambda2;
    const auto m = static_cast<py::ssize_t>(row.bins.size());
    py::array_t<double> x(m), density(m), mixture(m), gaussian(m);
    py::array_t<std::int64_t> count(m);
    for (py::ssize_t j = 0; j < m; ++j) {
      const nongauss::DensityBin& b = row.bins[static_cast<std::size_t>(j)];
      x.mutable_at(j) = b.x;
      count.mutable_at(j) = b.count;
      density.mutable_at(j) = b.density;
      mixture.mutable_at(j) = b.mixture;
      gaussian.mutable_at(j) = b.gaussian;
    }
    d["x"] = x;
    d["count"] = count;
    d["density"] = density;
    d["mixture"] = mixture;
    d["gaussian"] = gaussian;
    out.append(d);
  }
  return out;
}

// Signal `channel` (a number from 1, 0 for the only signal, or a label) of
// an EDF file. Returns (status, message, values, sampling_freq, label,
// unit, segments), each segment (first, count, onset in seconds), NaN
// between segments.
template <class Channel>
py::tuple read_edf(const std::string& path, const Channel& channel) {
  auto result = std::make_unique<nongauss::EdfResult>();
  {
    py::gil_scoped_release released;
    *result = nongauss::read_edf(path, channel);
  }
  py::list segments;
  for (const nongauss::EdfSegment& s : result->segments) segments.append(py::make_tuple(s.first, s.count, s.onset));
  const std::string status = nongauss::status_name(result->status);
  py::list warnings;
  for (const std::string& w : result->warnings) warnings.append(w);
  if (result->values.empty())
    return py::make_tuple(status, result->message, py::array_t<double>(0), result->sampling_freq, result->label,
                          result->unit, segments, warnings);
  auto owner = std::make_unique<std::vector<double>>(std::move(result->values));
  py::capsule capsule(owner.get(), [](void* p) { delete static_cast<std::vector<double>*>(p); });
  const std::vector<double>& values = *owner.release();
  py::array_t<double> array({static_cast<py::ssize_t>(values.size())}, {static_cast<py::ssize_t>(sizeof(double))},
                            values.data(), capsule);
  return py::make_tuple(status, result->message, array, result->sampling_freq, result->label, result->unit,
                        segments, warnings);
}

// Recordings: the library's door to every kind of file. The options come
// as the package's keyword arguments: interval_text "" (samples),
// "intervals_ms", "intervals_s", "beat_times_ms" or "beat_times_s"; gaps 1
// fail, 2 split (used when gaps_given).
nongauss::RecordingOptions recording_options(int sampling_freq, const std::string& column, int column_index,
                                             char delimiter, const std::string& channel, int channel_index,
                                             const std::vector<std::string>& annotators, bool all_beats,
                                             double ectopic_filter, int resample, const std::string& interval_text,
                                             bool gaps_given, int gaps) {
  nongauss::RecordingOptions o;
  o.sampling_freq = sampling_freq;
  o.column = column;
  o.column_index = column_index;
  o.delimiter = delimiter;
  o.channel = channel;
  o.channel_index = channel_index;
  if (!annotators.empty()) o.annotators = annotators;
  o.intervals.beats = all_beats ? nongauss::BeatChoice::all : nongauss::BeatChoice::nn;
  o.intervals.ectopic_filter = ectopic_filter;
  o.intervals.resample = resample;
  using nongauss::IntervalText;
  if (interval_text.empty()) {
    o.interval_text = IntervalText::none;
  } else if (interval_text == "intervals_ms") {
    o.interval_text = IntervalText::intervals_ms;
  } else if (interval_text == "intervals_s") {
    o.interval_text = IntervalText::intervals_s;
  } else if (interval_text == "beat_times_ms") {
    o.interval_text = IntervalText::beat_times_ms;
  } else if (interval_text == "beat_times_s") {
    o.interval_text = IntervalText::beat_times_s;
  } else {
    throw py::value_error("unknown interval_text '" + interval_text + "'");
  }
  o.gaps_given = gaps_given;
  o.gaps = gaps == 2 ? nongauss::GapPolicy::split : nongauss::GapPolicy::fail;
  return o;
}

// The package's names of the kinds of recording.
const char* kind_code(nongauss::RecordingKind kind) {
  switch (kind) {
    case nongauss::RecordingKind::table:
      return "table";
    case nongauss::RecordingKind::wfdb_record:
      return "record";
    case nongauss::RecordingKind::edf:
      return "edf";
    case nongauss::RecordingKind::intervals:
      return "intervals";
    case nongauss::RecordingKind::text:
      break;
  }
  return "text";
}

nongauss::RecordingKind kind_of_code(const std::string& code) {
  if (code == "table") return nongauss::RecordingKind::table;
  if (code == "record") return nongauss::RecordingKind::wfdb_record;
  if (code == "edf") return nongauss::RecordingKind::edf;
  if (code == "intervals") return nongauss::RecordingKind::intervals;
  if (code == "text") return nongauss::RecordingKind::text;
  throw py::value_error("unknown kind of recording '" + code + "'");
}

// An array over `n` doubles at `data`, kept alive by `owner`; a new empty
// array when there are none.
py::array_t<double> array_over(double* data, std::size_t n, const py::capsule& owner) {
  if (n == 0) return py::array_t<double>(0);
  return py::array_t<double>({static_cast<py::ssize_t>(n)}, {static_cast<py::ssize_t>(sizeof(double))}, data,
                             owner);
}

// What `path` is, as open_recording would read it.
std::string recording_kind(const std::string& path, int sampling_freq, const std::string& column, int column_index,
                           char delimiter, const std::string& channel, int channel_index,
                           const std::vector<std::string>& annotators, bool all_beats, double ectopic_filter,
                           int resample, const std::string& interval_text, bool gaps_given, int gaps) {
  const nongauss::RecordingOptions options =
      recording_options(sampling_freq, column, column_index, delimiter, channel, channel_index, annotators, all_beats,
                        ectopic_filter, resample, interval_text, gaps_given, gaps);
  nongauss::RecordingKind kind;
  {
    py::gil_scoped_release released;
    kind = nongauss::recording_kind(path, options);
  }
  return kind_code(kind);
}

// A recording read through the door, as a dict: status, message, advice
// ("", "use_column", "use_channel"), error_number, kind, sampling_freq,
// unit ("samples", "beats", "s"), gaps (1 fail, 2 split), notes, missing,
// first_gap_line, values, times (s), beats, intervals, removed_by_beats,
// removed_by_filter, annotator, label, physical_unit, signal_rate and
// segments ((first, count, onset) each). values and times stay in the
// library's Recording, owned by the arrays through one capsule: a long
// series is not copied.
py::dict open_recording(const std::string& path, int sampling_freq, const std::string& column, int column_index,
                        char delimiter, const std::string& channel, int channel_index,
                        const std::vector<std::string>& annotators, bool all_beats, double ectopic_filter,
                        int resample, const std::string& interval_text, bool gaps_given, int gaps) {
  const nongauss::RecordingOptions options =
      recording_options(sampling_freq, column, column_index, delimiter, channel, channel_index, annotators, all_beats,
                        ectopic_filter, resample, interval_text, gaps_given, gaps);
  auto owner = std::make_unique<nongauss::Recording>();
  {
    py::gil_scoped_release released;
    *owner = nongauss::open_recording(path, options);
  }
  const nongauss::Recording& r = *owner;
  py::dict d;
  d["status"] = nongauss::status_name(r.status);
  d["message"] = r.message;
  d["advice"] = r.advice == nongauss::RecordingAdvice::use_column    ? "use_column"
                : r.advice == nongauss::RecordingAdvice::use_channel ? "use_channel"
                                                                     : "";
  d["error_number"] = r.error_number;
  d["kind"] = kind_code(r.kind);
  d["sampling_freq"] = r.sampling_freq;
  d["unit"] = nongauss::scale_unit_name(r.unit);
  d["gaps"] = r.gaps == nongauss::GapPolicy::split ? 2 : 1;
  d["notes"] = r.notes;
  d["missing"] = r.missing;
  d["first_gap_line"] = r.first_gap_line;
  d["beats"] = r.beats;
  d["intervals"] = r.intervals;
  d["removed_by_beats"] = r.removed_by_beats;
  d["removed_by_filter"] = r.removed_by_filter;
  d["annotator"] = r.annotator;
  d["label"] = r.label;
  d["physical_unit"] = r.physical_unit;
  d["signal_rate"] = r.signal_rate;
  py::list segments;
  for (const nongauss::EdfSegment& s : r.segments) segments.append(py::make_tuple(s.first, s.count, s.onset));
  d["segments"] = segments;
  py::capsule capsule(owner.get(), [](void* p) { delete static_cast<nongauss::Recording*>(p); });
  nongauss::Recording* held = owner.release();
  const std::span<double> values = held->values();
  d["values"] = array_over(values.data(), values.size(), capsule);
  d["times"] = array_over(held->times.data(), held->times.size(), capsule);
  return d;
}

// The first option of `given` that fits none of `kinds` (the package's
// names): (found, option, the kinds it fits).
py::tuple recording_option_misfit(const std::vector<std::string>& kinds, const std::vector<std::string>& given) {
  std::vector<nongauss::RecordingKind> k;
  for (const std::string& code : kinds) k.push_back(kind_of_code(code));
  std::vector<nongauss::RecordingOption> options;
  for (const std::string& name : given) {
    if (name == "freq") {
      options.push_back(nongauss::RecordingOption::sampling_freq);
    } else if (name == "column") {
      options.push_back(nongauss::RecordingOption::column);
    } else if (name == "delimiter") {
      options.push_back(nongauss::RecordingOption::delimiter);
    } else if (name == "channel") {
      options.push_back(nongauss::RecordingOption::channel);
    } else if (name == "annotator") {
      options.push_back(nongauss::RecordingOption::annotator);
    } else if (name == "beats") {
      options.push_back(nongauss::RecordingOption::beats);
    } else if (name == "ectopic_filter") {
      options.push_back(nongauss::RecordingOption::ectopic_filter);
    } else if (name == "resample") {
      options.push_back(nongauss::RecordingOption::resample);
    } else {
      throw py::value_error("unknown recording option '" + name + "'");
    }
  }
  const nongauss::RecordingOptionMisfit m = nongauss::recording_option_misfit(k, options);
  if (!m.found) return py::make_tuple(false, "", "");
  const auto at = std::find(options.begin(), options.end(), m.option) - options.begin();
  return py::make_tuple(true, given[static_cast<std::size_t>(at)], std::string(m.fits));
}

// The groups compared: rows (group index, W, ok, lambda, lambda2) and
// slopes (group index, ok, beta), each given as parallel lists. Returns
// (status, message, rows, levels, counts): rows one dict per line of the
// comparison, levels one per group and W (then the slopes), counts one per
// group.
py::tuple compare_groups(const std::vector<std::string>& groups, const std::vector<std::size_t>& row_group,
                         const std::vector<int>& scales, const std::vector<bool>& row_ok,
                         const std::vector<double>& lambda, const std::vector<double>& lambda2,
                         const std::vector<std::size_t>& slope_group, const std::vector<bool>& slope_ok,
                         const std::vector<double>& beta) {
  const std::size_t n = row_group.size();
  if (scales.size() != n || row_ok.size() != n || lambda.size() != n || lambda2.size() != n)
    throw py::value_error("the rows' lists differ in length");
  if (slope_ok.size() != slope_group.size() || beta.size() != slope_group.size())
    throw py::value_error("the slopes' lists differ in length");
  auto status_of = [](bool ok) { return ok ? nongauss::Status::ok : nongauss::Status::numerical_failure; };
  std::vector<nongauss::GroupedRow> rows(n);
  for (std::size_t i = 0; i < n; ++i) rows[i] = {row_group[i], scales[i], status_of(row_ok[i]), lambda[i], lambda2[i]};
  std::vector<nongauss::GroupedSlope> slopes(slope_group.size());
  for (std::size_t i = 0; i < slopes.size(); ++i) slopes[i] = {slope_group[i], status_of(slope_ok[i]), beta[i]};
  nongauss::GroupComparison c;
  {
    py::gil_scoped_release released;
    c = nongauss::compare_groups(groups, rows, slopes);
  }
  py::list out_rows, out_levels, out_counts;
  for (const nongauss::ComparisonRow& r : c.rows) {
    py::dict d;
    d["slope"] = r.slope;
    d["W"] = r.scale;
    d["kruskal_wallis"] = r.test == nongauss::GroupTest::kruskal_wallis;
    d["a"] = r.a;
    d["b"] = r.b;
    d["n_a"] = r.n_a;
    d["n_b"] = r.n_b;
    d["median_a"] = r.median_a;
    d["median_b"] = r.median_b;
    d["U"] = r.u;
    d["H"] = r.h;
    d["exact"] = r.exact;
    d["p"] = r.p;
    d["p_adjusted"] = r.p_adjusted;
    d["message"] = r.message;
    out_rows.append(d);
  }
  for (const nongauss::GroupLevel& l : c.levels) {
    py::dict d;
    d["slope"] = l.slope;
    d["W"] = l.scale;
    d["group"] = l.group;
    d["n"] = l.n;
    d["left_out"] = l.left_out;
    d["median"] = l.median;
    d["lower_quartile"] = l.lower_quartile;
    d["upper_quartile"] = l.upper_quartile;
    out_levels.append(d);
  }
  for (const nongauss::GroupCounts& g : c.counts) {
    py::dict d;
    d["rows"] = g.rows;
    d["rows_left_out"] = g.rows_left_out;
    d["slopes"] = g.slopes;
    d["slopes_left_out"] = g.slopes_left_out;
    out_counts.append(d);
  }
  return py::make_tuple(nongauss::status_name(c.status), c.message, out_rows, out_levels, out_counts);
}

std::string check_group_names(const std::vector<std::string>& groups) { return nongauss::check_group_names(groups); }

}  // namespace

// The door's options as keyword arguments, in the order of
// recording_options' parameters, with the library's defaults.
#define NONGAUSS_DOOR_ARGS                                                                                          \
  py::arg("sampling_freq") = 1, py::arg("column") = "", py::arg("column_index") = 0, py::arg("delimiter") = '\0',  \
      py::arg("channel") = "", py::arg("channel_index") = 0,                                                        \
      py::arg("annotators") = std::vector<std::string>{"atr"}, py::arg("all_beats") = false,                        \
      py::arg("ectopic_filter") = 0.0, py::arg("resample") = 0, py::arg("interval_text") = "",                      \
      py::arg("gaps_given") = false, py::arg("gaps") = 1

PYBIND11_MODULE(_core, m) {
  m.doc() = "The nongauss library's public API; use the nongauss package instead.";
  m.def("version", [] { return std::string(nongauss::version()); });
  m.def("analyse", &analyse, py::arg("values").noconvert(), py::arg("scale"), py::arg("sampling_freq"),
        py::arg("trend_order"), py::arg("fit"), py::arg("backward"), py::arg("median"), py::arg("gaps"));
  m.def("analyse_scales", &analyse_scales, py::arg("values").noconvert(), py::arg("scales"),
        py::arg("sampling_freq"), py::arg("trend_order"), py::arg("fit"), py::arg("backward"), py::arg("median"),
        py::arg("gaps"), py::arg("jobs"), py::arg("surrogates"), py::arg("iaaft"), py::arg("bootstrap"), py::arg("level"),
        py::arg("seed"));
  m.def("analyse_scales_with_slope", &analyse_scales_with_slope, py::arg("values").noconvert(), py::arg("scales"),
        py::arg("sampling_freq"), py::arg("trend_order"), py::arg("fit"), py::arg("backward"), py::arg("median"),
        py::arg("gaps"), py::arg("jobs"), py::arg("surrogates"), py::arg("iaaft"), py::arg("bootstrap"),
        py::arg("level"), py::arg("seed"), py::arg("fit_min"), py::arg("fit_max"));
  m.def("fit_cascade_slope", &fit_cascade_slope, py::arg("scales"), py::arg("lambda2"), py::arg("ok"),
        py::arg("fit_min"), py::arg("fit_max"));
  m.def("analyse_windows", &analyse_windows, py::arg("values").noconvert(), py::arg("scales"), py::arg("window"),
        py::arg("step"), py::arg("sampling_freq"), py::arg("trend_order"), py::arg("fit"), py::arg("backward"),
        py::arg("median"), py::arg("gaps"), py::arg("jobs"), py::arg("surrogates"), py::arg("iaaft"),
        py::arg("bootstrap"), py::arg("level"), py::arg("seed"), py::arg("fit_min") = 0, py::arg("fit_max") = 0);
  m.def("increment_densities", &increment_densities, py::arg("values").noconvert(), py::arg("scales"),
        py::arg("sampling_freq"), py::arg("trend_order"), py::arg("fit"), py::arg("backward"), py::arg("median"),
        py::arg("gaps"));
  m.def("read_edf", &read_edf<int>, py::arg("path"), py::arg("channel"));
  m.def("read_edf", &read_edf<std::string>, py::arg("path"), py::arg("channel"));
  m.def("open_recording", &open_recording, py::arg("path"), NONGAUSS_DOOR_ARGS);
  m.def("recording_kind", &recording_kind, py::arg("path"), NONGAUSS_DOOR_ARGS);
  m.def("recording_option_misfit", &recording_option_misfit, py::arg("kinds"), py::arg("given"));
  m.def("compare_groups", &compare_groups, py::arg("groups"), py::arg("row_group"), py::arg("scales"),
        py::arg("row_ok"), py::arg("lambda_"), py::arg("lambda2"), py::arg("slope_group"), py::arg("slope_ok"),
        py::arg("beta"));
  m.def("check_group_names", &check_group_names, py::arg("groups"));
  m.attr("MAX_RESAMPLE") = nongauss::IntervalOptions::max_resample;
  const nongauss::ScanSettings defaults;
  m.attr("DEFAULT_SEED") = defaults.seed;
  m.attr("DEFAULT_LEVEL") = defaults.level;
}
