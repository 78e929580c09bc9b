#include "density_plot.h"

#include <plplot/plplot.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "file_labels.h"
#include "plot.h"
#include "plot_style.h"

namespace nongauss {

namespace {

// Decades between one scale's curves and the next one's.
// Three keep one scale's tails off the next scale's peak and label.
constexpr double decades_per_scale = 3.0;

// One scale of a panel, in log10 of the shifted densities (PLplot's log
// axes take logarithms).
struct Stack {
  std::string label;  // "W = 10, λ = 0.27"
  std::vector<PLFLT> marker_x, marker_y;  // the non-empty bins
  std::vector<PLFLT> x, mixture, gaussian;
  double peak = 0.0;  // the largest of the markers and the mixture
  double floor = 0.0;  // the curves stop a little below the lowest marker
};

struct Panel {
  std::string title;
  std::vector<Stack> stacks;
  double x_extent = 0.0;  // the largest |x| of a non-empty bin
  double y_min = 0.0, y_max = 0.0;
};

Panel collect_panel(const DensityPanel& in, const std::string& title) {
  Panel p;
  p.title = title;
  bool first = true;
  for (const DensityRow& row : in.rows) {
    if (row.result.status != Status::ok) continue;
    Stack s;
    const double shift = -decades_per_scale * static_cast<double>(p.stacks.size());
    char label[96];
    std::snprintf(label, sizeof label, "W = %d, #gl = %.2f", row.scale, row.result.lambda);
    s.label = label;
    s.peak = -HUGE_VAL;
    for (const DensityBin& b : row.bins) {
      s.x.push_back(b.x);
      s.mixture.push_back(std::log10(b.mixture) + shift);
      s.gaussian.push_back(std::log10(b.gaussian) + shift);
      s.peak = std::max(s.peak, s.mixture.back());
      if (b.count == 0) continue;
      s.marker_x.push_back(b.x);
      s.marker_y.push_back(std::log10(b.density) + shift);
      s.peak = std::max(s.peak, s.marker_y.back());
      p.x_extent = std::max(p.x_extent, std::fabs(b.x) + 0.5 * (row.bins.size() > 1 ? row.bins[1].x - row.bins[0].x : 0.0));
      if (first) {
        p.y_min = p.y_max = s.marker_y.back();
        first = false;
      }
      p.y_min = std::min(p.y_min, s.marker_y.back());
      p.y_max = std::max(p.y_max, s.marker_y.back());
    }
    if (s.marker_x.empty()) continue;
    s.floor = *std::min_element(s.marker_y.begin(), s.marker_y.end()) - 0.5;
    p.stacks.push_back(std::move(s));
  }
  return p;
}

constexpr int grid_grey = 15;
constexpr int gaussian_grey = 14;

// Tick labels: x as plain numbers, log10 density as a power of ten.
void label_axis(PLINT axis, PLFLT value, char* label, PLINT length, PLPointer) {
  const std::size_t size = static_cast<std::size_t>(length);
  if (axis == PL_Y_AXIS)
    std::snprintf(label, size, "10#u%.0f#d", value);
  else
    std::snprintf(label, size, "%.0f", value);
}

// The curve y over x where it lies above `floor`: one run, as the
// densities fall away from their peak on both sides. Below a stack's own
// markers its curves would only cross the stacks beneath.
void draw_above(const std::vector<PLFLT>& x, const std::vector<PLFLT>& y, double floor) {
  std::size_t first = 0, end = y.size();
  while (first < end && !(y[first] >= floor)) ++first;
  while (end > first && !(y[end - 1] >= floor)) --end;
  if (end - first >= 2) plline(static_cast<PLINT>(end - first), x.data() + first, y.data() + first);
}

void draw_panel(const Panel& p, bool with_legend, double text_scale) {
  const double x_max = std::max(3.0, std::ceil(p.x_extent));
  // Room above the top curve for its label and the legend.
  const double y_low = std::floor(p.y_min - 0.3);
  const double y_high = p.y_max + (with_legend ? 2.2 : 0.8);
  pladv(0);
  plvpor(0.15, 0.96, 0.09, 0.93);
  plwind(-x_max, x_max, y_low, y_high);
  plcol0(grid_grey);
  plwidth(0.8);
  plbox("g", 0.0, 0, "g", 1.0, 0);
  plcol0(black);
  plwidth(1.2);
  plschr(0.0, text_scale);
  plslabelfunc(label_axis, nullptr);
  plbox("bcnsto", 0.0, 0, "bcnstvo", decades_per_scale, 1);
  plmtex("b", 2.8, 0.5, 0.5, "standardised increment x");
  plmtex("l", 4.2, 0.5, 0.5, "density, each W 1000 times below the one before");
  plmtex("t", 1.0, 0.5, 0.5, p.title.c_str());

  for (std::size_t k = 0; k < p.stacks.size(); ++k) {
    const Stack& s = p.stacks[k];
    plcol0(gaussian_grey);
    plwidth(1.2);
    pllsty(2);
    draw_above(s.x, s.gaussian, s.floor);
    pllsty(1);
    plcol0(first_curve_colour + static_cast<int>(k) % palette_size);
    plwidth(1.8);
    draw_above(s.x, s.mixture, s.floor);
    plschr(0.0, 0.6 * text_scale);
    plstring(static_cast<PLINT>(s.marker_x.size()), s.marker_x.data(), s.marker_y.data(), "●");
    plschr(0.0, 0.9 * text_scale);
    // The label at the left, just above the curve's peak: the tails there
    // lie decades lower.
    plptex(-0.97 * x_max, s.peak + 0.2, 1.0, 0.0, 0.0, s.label.c_str());
  }
  plschr(0.0, text_scale);
  plwidth(1.0);
  if (!with_legend) return;
  constexpr int entries = 3;
  const char* texts[entries] = {"histogram", "scale mixture at #gl", "Gaussian"};
  PLINT opt[entries] = {PL_LEGEND_SYMBOL, PL_LEGEND_LINE, PL_LEGEND_LINE};
  PLINT colours[entries] = {black, black, gaussian_grey};
  PLINT text_colours[entries] = {black, black, black};
  PLINT styles[entries] = {1, 1, 2};
  PLFLT widths[entries] = {1.0, 1.8, 1.2};
  PLFLT symbol_scales[entries] = {0.6 * text_scale, 0.6 * text_scale, 0.6 * text_scale};
  PLINT symbol_numbers[entries] = {1, 1, 1};
  const char* symbols[entries] = {"●", "", ""};
  PLFLT legend_width, legend_height;
  pllegend(&legend_width, &legend_height, 0, PL_POSITION_TOP | PL_POSITION_RIGHT | PL_POSITION_INSIDE, 0.02, 0.02,
           0.08, 0, 0, 1, 0, 0, entries, opt, 0.8, 0.8 * text_scale, 1.8, 0.0, text_colours, texts, nullptr, nullptr, nullptr,
           nullptr, colours, styles, widths, colours, symbol_scales, symbol_numbers, symbols);
}

}  // namespace

bool plot_densities(const std::string& path, const std::vector<DensityPanel>& panels, std::string& error) {
  std::vector<std::string> files;
  for (const DensityPanel& p : panels) files.push_back(p.file);
  const std::vector<std::string> titles = distinct_file_labels(files);
  std::vector<Panel> drawn;
  for (std::size_t i = 0; i < panels.size(); ++i) {
    Panel p = collect_panel(panels[i], titles[i]);
    if (!p.stacks.empty()) drawn.push_back(std::move(p));
  }
  if (drawn.empty()) {
    error = "no scale has a density to draw";
    return false;
  }
  if (!picture_writable(path, error)) return false;
  const int count = static_cast<int>(drawn.size());
  const int columns = std::min(count, 3);
  const int rows = (count + columns - 1) / columns;
  char geometry[32];
  std::snprintf(geometry, sizeof geometry, "%dx%d", 620 * columns, 760 * rows);

  // The svg device writes text as text; svgcairo would turn it into paths.
  plsdev(ends_with_png(path) ? "pngcairo" : "svg");
  plsfnam(path.c_str());
  plsetopt("geometry", geometry);
  plscolbg(255, 255, 255);
  plscmap0n(first_curve_colour + palette_size + 14);
  plscol0(black, 0, 0, 0);
  plscol0(gaussian_grey, 110, 110, 110);
  plscol0(grid_grey, 220, 220, 220);
  for (int i = 0; i < palette_size; ++i) plscol0(first_curve_colour + i, palette[i][0], palette[i][1], palette[i][2]);
  plssub(columns, rows);
  plinit();
  // PLplot's characters grow with the page; several panels share one.
  const double text_scale = count > 1 ? 0.7 : 1.0;
  for (int i = 0; i < count; ++i) draw_panel(drawn[i], i == 0, text_scale);
  plend();
  return true;
}

}  // namespace nongauss
