#include "heat_map.h"

#include <plplot/plplot.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "file_labels.h"
#include "plot_style.h"

namespace nongauss {

std::string marking_legend(double level, bool iaaft) {
  char p[32];
  std::snprintf(p, sizeof p, "%.10g", 1.0 - level);
  return "hatched: λ not above " + band_legend(level, iaaft) + " (p_value > " + p + ")";
}

namespace {

// Boundaries between the cells of neighbouring scales, in log10 W: the
// midpoints, and as far beyond the first and last scale as the nearest
// midpoint lies (a tenth of a decade for a single scale).
std::vector<double> scale_edges(const std::vector<std::int32_t>& scales) {
  std::vector<double> logs;
  for (std::int32_t w : scales) logs.push_back(std::log10(static_cast<double>(w)));
  std::vector<double> edges(logs.size() + 1);
  for (std::size_t k = 1; k < logs.size(); ++k) edges[k] = 0.5 * (logs[k - 1] + logs[k]);
  const std::size_t m = logs.size();
  const double first_half = m > 1 ? edges[1] - logs[0] : 0.1, last_half = m > 1 ? logs[m - 1] - edges[m - 1] : 0.1;
  edges[0] = logs[0] - first_half;
  edges[m] = logs[m - 1] + last_half;
  return edges;
}

}  // namespace

bool p_value_marked(double p_value, double level) {
  // 1 - 0.9 is 0.09999999999999998 in binary: a p_value of 1/10 at the
  // level 0.9 lies on the line, and is not marked.
  return !std::isnan(p_value) && p_value > 1.0 - level + 1e-9;
}

std::vector<HeatPanel> heat_map_panels(const std::vector<ScanRow>& rows, const PlotSettings& settings) {
  using Panel = HeatPanel;
  std::vector<Panel> panels;
  std::vector<std::string> files;
  for (std::size_t begin = 0; begin < rows.size();) {
    std::size_t end = begin;
    while (end < rows.size() && rows[end].file == rows[begin].file) ++end;
    files.push_back(rows[begin].file);
    Panel p;
    std::vector<std::int32_t> scales;
    std::vector<std::int64_t> starts;
    for (std::size_t i = begin; i < end; ++i) {
      if (rows[i].start <= 0) continue;
      scales.push_back(rows[i].scale);
      if (starts.empty() || starts.back() != rows[i].start) starts.push_back(rows[i].start);
    }
    std::sort(scales.begin(), scales.end());
    scales.erase(std::unique(scales.begin(), scales.end()), scales.end());
    if (!scales.empty()) {
      const std::vector<double> edges = scale_edges(scales);
      const double per = 1.0 / rows[begin].sampling_freq;
      bool first = true;
      for (std::size_t i = begin; i < end; ++i) {
        const ScanRow& r = rows[i];
        if (r.start <= 0 || r.status != Status::ok) continue;
        const double length = static_cast<double>(r.end - r.start + 1);
        const double step = starts.size() > 1 ? static_cast<double>(starts[1] - starts[0]) : length;
        const double half = 0.5 * std::min(step, length), centre = 0.5 * static_cast<double>(r.start + r.end);
        const std::size_t k = std::lower_bound(scales.begin(), scales.end(), r.scale) - scales.begin();
        const bool marked = p_value_marked(r.p_value, settings.level);
        p.cells.push_back({(centre - half) * per, (centre + half) * per, edges[k], edges[k + 1], r.lambda, marked});
        const HeatCell& c = p.cells.back();
        if (first) {
          p.x_min = c.x0, p.x_max = c.x1, p.y_min = c.y0, p.y_max = c.y1;
          first = false;
        }
        p.x_min = std::min(p.x_min, c.x0), p.x_max = std::max(p.x_max, c.x1);
        p.y_min = std::min(p.y_min, c.y0), p.y_max = std::max(p.y_max, c.y1);
      }
    }
    panels.push_back(std::move(p));
    begin = end;
  }
  const std::vector<std::string> labels = distinct_file_labels(files);
  for (std::size_t i = 0; i < panels.size(); ++i) panels[i].label = plplot_text(labels[i]);
  panels.erase(std::remove_if(panels.begin(), panels.end(), [](const Panel& p) { return p.cells.empty(); }),
               panels.end());
  return panels;
}

namespace {

// Tick labels: W as plain numbers (1, 10, 100) on its log axis, whose
// values PLplot hands over as log10 W; the window centre as it is.
void label_axis(PLINT axis, PLFLT value, char* label, PLINT length, PLPointer) {
  const auto size = static_cast<std::size_t>(length);
  if (axis == PL_Y_AXIS)
    std::snprintf(label, size, "%.0f", std::pow(10.0, value));
  else
    std::snprintf(label, size, "%.10g", value);
}

// The colour map of lambda: viridis, dark blue at 0 to yellow at the top,
// even in lightness and readable with the common colour-vision
// deficiencies and in grey print.
void set_colour_map() {
  PLFLT at[] = {0.0, 0.25, 0.5, 0.75, 1.0};
  PLFLT r[] = {68 / 255.0, 59 / 255.0, 33 / 255.0, 94 / 255.0, 253 / 255.0};
  PLFLT g[] = {1 / 255.0, 82 / 255.0, 145 / 255.0, 201 / 255.0, 231 / 255.0};
  PLFLT b[] = {84 / 255.0, 139 / 255.0, 140 / 255.0, 98 / 255.0, 37 / 255.0};
  plscmap1l(1, 5, at, r, g, b, nullptr);
}

constexpr int grid_grey = 15;
// Hatching in white: it shows on the dark and the light end of the map.
constexpr int hatch_colour = 14;
// PLplot's default height of text on a 900x600 page, in its mm: text and
// ticks keep the size they have there at 96 dpi, as in the scan's plot.
constexpr double text_mm_900x600 = 5.2916;

void fill_rect(double x0, double x1, double y0, double y1) {
  PLFLT x[4] = {x0, x1, x1, x0}, y[4] = {y0, y0, y1, y1};
  plfill(4, x, y);
}

// Lines at 45 degrees `spacing_mm` apart over the rectangle, in the
// current colour.
void hatch_rect(double x0, double x1, double y0, double y1, double spacing_mm) {
  const PLINT angle = 450, spacing = static_cast<PLINT>(spacing_mm * 1000.0);
  plpat(1, &angle, &spacing);
  fill_rect(x0, x1, y0, y1);
  plpsty(0);
}

}  // namespace

bool plot_windows(const std::string& path, const std::vector<ScanRow>& rows, const PlotSettings& settings,
                  std::string& error) {
  const std::vector<HeatPanel> panels = heat_map_panels(rows, settings);
  if (panels.empty()) {
    error = "no row has a value to plot";
    return false;
  }
  if (!picture_writable(path, error)) return false;
  double lambda_max = 0.0;
  bool marked = false, null_levels = false;
  for (const ScanRow& r : rows) null_levels = null_levels || (r.status == Status::ok && !std::isnan(r.p_value));
  for (const HeatPanel& p : panels)
    for (const HeatCell& c : p.cells) {
      lambda_max = std::max(lambda_max, c.lambda);
      marked = marked || c.marked;
    }
  if (!(lambda_max > 0.0)) lambda_max = 1.0;

  const bool png = ends_with_png(path);
  const double scale = png ? settings.dpi / 96.0 : 1.0;
  auto text = [scale](double relative) { plschr(text_mm_900x600 * scale, 1.1 * relative); };
  plsdev(png ? "pngcairo" : "svg");
  plsfnam(path.c_str());
  plspage(0.0, 0.0, settings.width, settings.height, 0, 0);
  plscolbg(255, 255, 255);
  plscmap0n(16);
  plscol0(black, 0, 0, 0);
  plscol0(grid_grey, 220, 220, 220);
  plscol0(hatch_colour, 255, 255, 255);
  set_colour_map();
  plinit();
  pladv(0);
  PLFLT page_text, ch, page_x0, page_x1, page_y0, page_y1;
  plgchr(&page_text, &ch);
  plsmaj(0.0, scale * text_mm_900x600 / page_text);
  plsmin(0.0, scale * text_mm_900x600 / page_text);
  plslabelfunc(label_axis, nullptr);
  text(1.0);
  plgchr(&page_text, &ch);
  plgspa(&page_x0, &page_x1, &page_y0, &page_y1);
  const double page_w = page_x1 - page_x0, page_h = page_y1 - page_y0;

  // Room for the numbers and labels on the left and below, the colour bar
  // and its label on the right, the caption above.
  const std::string caption = null_levels ? marking_legend(settings.level, settings.iaaft) : std::string();
  const double left = 6.0 * ch, right = page_w - 9.0 * ch, bottom = 4.7 * ch;
  const double top = page_h - (caption.empty() ? 1.0 : 2.6) * ch;
  const std::size_t n = panels.size();
  const double title = 1.9 * ch, gap = n > 1 ? 0.6 * ch : 0.0;
  const double panel_h = (top - bottom - gap * static_cast<double>(n - 1)) / static_cast<double>(n) - title;
  // One W range for all panels; across, each file its own windows.
  double y_min = panels[0].y_min, y_max = panels[0].y_max;
  for (const HeatPanel& p : panels) y_min = std::min(y_min, p.y_min), y_max = std::max(y_max, p.y_max);
  const double hatch_mm = 2.2 * scale;
  for (std::size_t i = 0; i < n; ++i) {
    const HeatPanel& p = panels[i];
    const double y1 = top - title - static_cast<double>(i) * (panel_h + title + gap);
    plsvpa(left, right, y1 - panel_h, y1);
    plwind(p.x_min, p.x_max, y_min, y_max);
    for (const HeatCell& c : p.cells) {
      plcol1(std::clamp(c.lambda / lambda_max, 0.0, 1.0));
      fill_rect(c.x0, c.x1, c.y0, c.y1);
    }
    plcol0(hatch_colour);
    plwidth(0.7 * scale);
    for (const HeatCell& c : p.cells)
      if (c.marked) hatch_rect(c.x0, c.x1, c.y0, c.y1, hatch_mm);
    plcol0(black);
    plwidth(1.2 * scale);
    plbox(i + 1 == n ? "bcnsto" : "bcsto", 0.0, 0, "bclnstvo", 0.0, 0);
    text(0.9);
    plmtex("t", 0.8, 0.0, 0.0, p.label.c_str());
    text(1.0);
  }
  // The axis labels over the whole stack.
  plsvpa(left, right, bottom, top - title);
  plcol0(black);
  const bool per_f = !rows.empty() && rows.front().sampling_freq > 1;
  plmtex("b", 3.0, 0.5, 0.5, per_f ? "window centre (sample / f, the unit of W)" : "window centre (sample)");
  plmtex("l", 3.6, 0.5, 0.5, "scale W");

  // The colour bar, as tall as the stack.
  const double bar_x0 = right + 1.6 * ch, bar_x1 = bar_x0 + 1.4 * ch;
  plsvpa(bar_x0, bar_x1, bottom, top - title);
  plwind(0.0, 1.0, 0.0, lambda_max);
  constexpr int steps = 200;
  for (int k = 0; k < steps; ++k) {
    plcol1((k + 0.5) / steps);
    fill_rect(0.0, 1.0, lambda_max * k / steps, lambda_max * (k + 1) / steps);
  }
  plcol0(black);
  plbox("bc", 0.0, 0, "bcmtv", 0.0, 0);
  plmtex("r", 4.2, 0.5, 0.5, "non-Gaussianity parameter #gl");

  if (!caption.empty()) {
    // A hatched sample cell, then the words.
    plvpor(0.0, 1.0, 0.0, 1.0);
    plwind(0.0, page_w, 0.0, page_h);
    const double y = page_h - 1.3 * ch, x = left;
    plcol1(0.5);
    fill_rect(x, x + 2.6 * ch, y - 0.5 * ch, y + 0.5 * ch);
    plcol0(hatch_colour);
    plwidth(0.7 * scale);
    hatch_rect(x, x + 2.6 * ch, y - 0.5 * ch, y + 0.5 * ch, hatch_mm);
    plwidth(1.0 * scale);
    plcol0(black);
    text(0.95);
    plptex(x + 3.2 * ch, y, 1.0, 0.0, 0.0, plplot_text(caption).c_str());
    text(1.0);
  }
  plend();
  return !png || record_png_resolution(path, settings.dpi, error);
}

}  // namespace nongauss
