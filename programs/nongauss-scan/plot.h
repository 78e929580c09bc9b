// The picture of a scan: lambda against the scale W.
#pragma once
#include <string>
#include <vector>

#include "scan_table.h"

namespace nongauss {

struct PlotSettings {
  // A PNG's size in pixels; an SVG's page in points, drawn as a PNG of as
  // many pixels at 96 dpi would be.
  int width = 900;
  int height = 600;
  // PNG only: text, lines and markers are sized for this many pixels per
  // inch (a 900x600 picture at 192 dpi looks like a 450x300 one at 96 dpi,
  // drawn twice as sharp), and the file records it.
  int dpi = 96;
  // What the legend says the bars and the band are.
  double level = 0.90;
  bool iaaft = false;  // the band's surrogates: IAAFT, else phase randomisation
};

// Draws lambda against W on a logarithmic W axis into `path` (.svg or .png,
// chosen by the suffix; an SVG keeps its text as text), one line with its
// own colour and marker per file, in file order. With intervals, a bar from
// lambda_lo to lambda_hi at each scale; with null levels, a band from 0 to
// null_hi, filled lightly, its top edge dashed in the file's colour. Up to
// three files share one panel; more get a panel each, on shared axes. The
// legend names the files and says what the bars and the band are, with the
// level. Rows that are not ok are left out; a file without any ok row gets
// no line (nor a panel). Returns false with a message in `error` when there
// is nothing to draw or the file cannot be written.
bool plot_scan(const std::string& path, const std::vector<ScanRow>& rows, const PlotSettings& settings,
               std::string& error);

// The legend's words for the bars and the band, "90% interval
// (moving-block bootstrap)" and "90% of phase surrogates".
std::string interval_legend(double level);
std::string band_legend(double level, bool iaaft);

// Whether `path` can be written, checked before PLplot opens it (PLplot
// ends the process when it cannot); false with "cannot write PATH: REASON"
// in `error`.
bool picture_writable(const std::string& path, std::string& error);

// `text` for PLplot, which reads '#' as the start of an escape sequence:
// each '#' doubled.
std::string plplot_text(const std::string& text);

// Writes a pHYs chunk of `dpi` into the PNG at `path`, which cairo leaves
// without one, so that programs know its size in inches. False with a
// message in `error` when the PNG cannot be read back or written.
bool record_png_resolution(const std::string& path, int dpi, std::string& error);

}  // namespace nongauss
