#include "plot.h"

#include <plplot/plplot.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "file_labels.h"

namespace nongauss {

namespace {

struct Curve {
  std::string label;
  std::vector<PLFLT> log_w;  // log10 W: PLplot's log axes take logarithms
  std::vector<PLFLT> lambda;
  // Not a number where not computed; bars and band only where they are.
  std::vector<PLFLT> lo, hi, null_hi;
};

// The files' curves in table order; rows of one file are contiguous. The
// legend names each by the shortest ending of its path that tells it from
// the others.
std::vector<Curve> collect_curves(const std::vector<ScanRow>& rows) {
  std::vector<Curve> curves;
  std::vector<std::string> files;
  const std::string* current = nullptr;
  for (const ScanRow& row : rows) {
    if (current == nullptr || row.file != *current) {
      current = &row.file;
      files.push_back(row.file);
      curves.emplace_back();
    }
    if (row.status != Status::ok) continue;
    curves.back().log_w.push_back(std::log10(static_cast<PLFLT>(row.scale)));
    curves.back().lambda.push_back(row.lambda);
    curves.back().lo.push_back(row.lambda_lo);
    curves.back().hi.push_back(row.lambda_hi);
    curves.back().null_hi.push_back(row.null_hi);
  }
  const std::vector<std::string> labels = distinct_file_labels(files);
  for (std::size_t i = 0; i < curves.size(); ++i) curves[i].label = labels[i];
  curves.erase(std::remove_if(curves.begin(), curves.end(), [](const Curve& c) { return c.lambda.empty(); }),
               curves.end());
  return curves;
}

bool ends_with_png(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".png";
}

// Okabe-Ito colours, distinguishable with the common colour-vision
// deficiencies and in grey print; colour map 0 entries from 2 on.
constexpr int palette[][3] = {{0, 114, 178}, {213, 94, 0},  {0, 158, 115},  {204, 121, 167},
                              {230, 159, 0}, {86, 180, 233}, {120, 120, 120}, {0, 0, 0}};
constexpr int palette_size = sizeof palette / sizeof palette[0];
// Marker glyphs, drawn as text by the cairo devices.
const char* const markers[] = {"●", "■", "▲", "◆", "▼", "○", "□", "△"};
constexpr int marker_count = sizeof markers / sizeof markers[0];

// Tick labels of the log W axis as plain numbers (1, 10, 100) rather than
// powers of ten; PLplot hands over log10 W.
void label_axis(PLINT axis, PLFLT value, char* label, PLINT length, PLPointer) {
  if (axis == PL_X_AXIS)
    std::snprintf(label, static_cast<std::size_t>(length), "%.0f", std::pow(10.0, value));
  else
    std::snprintf(label, static_cast<std::size_t>(length), "%.1f", value);
}

constexpr int black = 1;
constexpr int grid_grey = 15;
constexpr int first_curve_colour = 2;
constexpr int first_band_colour = 16;  // the palette again, mostly transparent
constexpr double band_alpha = 0.15;

// The shaded band from 0 to null_hi under a file's curve, over each run of
// scales that has a null level.
void draw_band(const Curve& c) {
  std::size_t i = 0;
  const std::size_t m = c.log_w.size();
  while (i < m) {
    while (i < m && std::isnan(c.null_hi[i])) ++i;
    std::size_t end = i;
    while (end < m && !std::isnan(c.null_hi[end])) ++end;
    if (end > i) {
      std::vector<PLFLT> x, y;
      // A single scale gets a sliver a little wider than a marker.
      const PLFLT half = end - i == 1 ? 0.01 : 0.0;
      for (std::size_t k = i; k < end; ++k) {
        x.push_back(c.log_w[k] - (k == i ? half : 0.0));
        y.push_back(c.null_hi[k]);
      }
      x.back() += 2 * half;
      for (std::size_t k = end; k-- > i;) {
        x.push_back(c.log_w[k] + (k == end - 1 ? half : 0.0) - (k == i ? half : 0.0));
        y.push_back(0.0);
      }
      plfill(static_cast<PLINT>(x.size()), x.data(), y.data());
    }
    i = end;
  }
}

// Vertical bars from lambda_lo to lambda_hi where both are known.
void draw_bars(const Curve& c) {
  std::vector<PLFLT> x, lo, hi;
  for (std::size_t k = 0; k < c.log_w.size(); ++k) {
    if (std::isnan(c.lo[k]) || std::isnan(c.hi[k])) continue;
    x.push_back(c.log_w[k]);
    lo.push_back(c.lo[k]);
    hi.push_back(c.hi[k]);
  }
  if (!x.empty()) plerry(static_cast<PLINT>(x.size()), x.data(), lo.data(), hi.data());
}

}  // namespace

bool plot_scan(const std::string& path, const std::vector<ScanRow>& rows, std::string& error) {
  std::vector<Curve> curves = collect_curves(rows);
  if (curves.empty()) {
    error = "no row has a value to plot";
    return false;
  }
  // With error bars, the files' points move apart by a little, so that bars
  // at the same W do not cover each other.
  bool bars = false;
  for (const Curve& c : curves)
    for (PLFLT v : c.lo) bars = bars || !std::isnan(v);
  if (bars && curves.size() > 1) {
    const double step = 0.008;  // in decades of W
    for (std::size_t i = 0; i < curves.size(); ++i)
      for (PLFLT& x : curves[i].log_w) x += step * (static_cast<double>(i) - 0.5 * static_cast<double>(curves.size() - 1));
  }
  // PLplot ends the process when it cannot open its output: check first.
  if (std::FILE* probe = std::fopen(path.c_str(), "wb")) {
    std::fclose(probe);
  } else {
    error = "cannot write " + path + ": " + std::generic_category().message(errno);
    return false;
  }

  double x_min = curves[0].log_w[0], x_max = x_min, y_max = 0.0;
  for (const Curve& c : curves) {
    x_min = std::min(x_min, *std::min_element(c.log_w.begin(), c.log_w.end()));
    x_max = std::max(x_max, *std::max_element(c.log_w.begin(), c.log_w.end()));
    y_max = std::max(y_max, *std::max_element(c.lambda.begin(), c.lambda.end()));
    for (const std::vector<PLFLT>* v : {&c.hi, &c.null_hi})
      for (PLFLT y : *v)
        if (!std::isnan(y)) y_max = std::max(y_max, y);
  }
  // A margin around the points; a single scale still gets a visible axis.
  const double x_pad = x_max > x_min ? 0.04 * (x_max - x_min) : 0.5;
  x_min -= x_pad;
  x_max += x_pad;
  y_max = y_max > 0 ? 1.12 * y_max : 1.0;

  plsdev(ends_with_png(path) ? "pngcairo" : "svgcairo");
  plsfnam(path.c_str());
  plsetopt("geometry", "900x600");
  plscolbg(255, 255, 255);
  plscol0(black, 0, 0, 0);
  plscmap0n(first_band_colour + palette_size);
  plscol0(grid_grey, 220, 220, 220);
  for (int i = 0; i < palette_size; ++i) {
    plscol0(first_curve_colour + i, palette[i][0], palette[i][1], palette[i][2]);
    plscol0a(first_band_colour + i, palette[i][0], palette[i][1], palette[i][2], band_alpha);
  }
  plinit();

  pladv(0);
  plschr(0.0, 1.1);
  // Room above the frame for the legend: as many columns as the longest
  // label leaves space for (at most four), the rows then filled evenly.
  const int n = static_cast<int>(curves.size());
  std::size_t longest = 0;
  for (const Curve& c : curves) longest = std::max(longest, c.label.size());
  const int fit = std::min(n, std::clamp(static_cast<int>(80 / (longest + 10)), 1, 4));
  const int legend_rows = (n + fit - 1) / fit;
  const int legend_columns = (n + legend_rows - 1) / legend_rows;
  plvpor(0.11, 0.97, 0.13, 0.93 - 0.045 * legend_rows);
  plwind(x_min, x_max, 0.0, y_max);
  plcol0(grid_grey);
  plwidth(0.8);
  plbox("ghl", 0.0, 0, "g", 0.0, 0);
  plcol0(black);
  plwidth(1.2);
  plslabelfunc(label_axis, nullptr);
  plbox("bclnsto", 0.0, 0, "bcnstvo", 0.0, 0);
  plmtex("b", 3.0, 0.5, 0.5, "scale W");
  plmtex("l", 3.6, 0.5, 0.5, "non-Gaussianity parameter #gl");

  // The bands first, so that no curve hides under another file's band.
  for (int i = 0; i < n; ++i) {
    plcol0(first_band_colour + i % palette_size);
    draw_band(curves[i]);
  }

  std::vector<PLINT> opt(n, PL_LEGEND_LINE | PL_LEGEND_SYMBOL), colours(n), styles(n, 1), symbol_numbers(n, 1);
  std::vector<PLFLT> widths(n, 2.0), symbol_scales(n, 0.8);
  std::vector<const char*> labels(n), symbols(n);
  for (int i = 0; i < n; ++i) {
    const Curve& c = curves[i];
    colours[i] = first_curve_colour + i % palette_size;
    // Past the eighth file the colours repeat; the markers shift by one per
    // round so that no two files share both.
    symbols[i] = markers[(i + i / palette_size) % marker_count];
    labels[i] = c.label.c_str();
    plcol0(colours[i]);
    plwidth(widths[i]);
    plline(static_cast<PLINT>(c.log_w.size()), c.log_w.data(), c.lambda.data());
    plwidth(1.0);
    draw_bars(c);
    plschr(0.0, symbol_scales[i]);
    plstring(static_cast<PLINT>(c.log_w.size()), c.log_w.data(), c.lambda.data(), symbols[i]);
    plschr(0.0, 1.1);
  }

  plcol0(black);
  plwidth(1.0);
  PLFLT legend_width, legend_height;
  std::vector<PLINT> text_colours(n, black);
  pllegend(&legend_width, &legend_height, PL_LEGEND_ROW_MAJOR, PL_POSITION_TOP | PL_POSITION_OUTSIDE, 0.0,
           0.02, 0.06, 0, 0, 1, legend_rows, legend_columns, n, opt.data(), 1.0, 0.95, 2.0, 0.0, text_colours.data(), labels.data(), nullptr, nullptr, nullptr, nullptr,
           colours.data(), styles.data(), widths.data(), colours.data(), symbol_scales.data(),
           symbol_numbers.data(), symbols.data());
  plend();
  return true;
}

}  // namespace nongauss
