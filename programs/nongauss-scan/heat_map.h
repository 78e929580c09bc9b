// The picture of a scan in sliding windows: lambda by window and scale.
#pragma once
#include <string>
#include <vector>

#include "plot.h"
#include "scan_table.h"

namespace nongauss {

// Draws a heat map per file into `path` (.svg or .png, by the suffix; an
// SVG keeps its text as text), the files' panels stacked in file order on
// one colour scale: a cell per ok row, across at the window's centre
// (sample, or sample / f in the unit of W when f > 1) as wide as the step
// (the window, when shorter), up at its W on a logarithmic axis between
// the neighbouring scales, coloured by lambda from 0 to the largest lambda
// drawn, with a colour bar. With null levels, cells whose p_value is above
// 1 - level are hatched, and the caption above says so (see
// marking_legend). Rows that are not ok, or of a file without a window,
// are left blank. Returns false with a message in `error` when no row has
// a value or the file cannot be written.
bool plot_windows(const std::string& path, const std::vector<ScanRow>& rows, const PlotSettings& settings,
                  std::string& error);

// A row's cell: across, the window's centre (sample, or sample / f) plus
// and minus half the step (half the window, when shorter); up, log10 W
// between the midpoints to the neighbouring scales of the file (as far
// beyond the first and last scale as the nearest midpoint; a tenth of a
// decade for a single scale).
struct HeatCell {
  double x0, x1, y0, y1;
  double lambda;
  bool marked;  // p_value_marked
};

// A file's cells, one per ok row with a window, in table order, and their
// extent.
struct HeatPanel {
  std::string label;  // the file's distinct label, ready for PLplot
  std::vector<HeatCell> cells;
  double x_min = 0.0, x_max = 0.0, y_min = 0.0, y_max = 0.0;
};

// The panels of the files that have an ok row with a window, in table
// order (a file's rows are contiguous).
std::vector<HeatPanel> heat_map_panels(const std::vector<ScanRow>& rows, const PlotSettings& settings);

// Whether a cell is hatched: p_value above 1 - level, beyond 1e-9 (a
// p_value on the line is not).
bool p_value_marked(double p_value, double level);

// The caption of the hatching: "hatched: λ not above 90% of phase
// surrogates (p_value > 0.1)".
std::string marking_legend(double level, bool iaaft);

}  // namespace nongauss
