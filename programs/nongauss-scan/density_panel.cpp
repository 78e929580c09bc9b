#include "density_panel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scale_list.h"
#include "scan_options.h"

namespace nongauss {

namespace {

bool has_picture_suffix(const std::string& s) {
  if (s.size() < 4) return false;
  std::string tail = s.substr(s.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".svg" || tail == ".png";
}

}  // namespace

bool take_density_option(const std::string& name, const std::string& value, ScanOptions& options,
                         std::string& scales_text, std::string& error) {
  if (name == "--pdf") {
    if (!has_picture_suffix(value)) {
      error = "the density picture '" + value + "' must end in .svg or .png";
      return false;
    }
    options.pdf_file = value;
  } else if (name == "--pdf-table") {
    if (value.empty()) {
      error = "--pdf-table needs a file name";
      return false;
    }
    options.pdf_table_file = value;
  } else {
    if (value.empty()) {
      error = "--pdf-scales needs a list of scales";
      return false;
    }
    scales_text = value;
  }
  return true;
}

bool resolve_density_scales(const std::string& scales_text, ScanOptions& options, std::string& error) {
  if (!density_panel_wanted(options)) {
    if (!scales_text.empty()) {
      error = "--pdf-scales needs --pdf or --pdf-table";
      return false;
    }
    return true;
  }
  if (scales_text.empty()) {
    options.pdf_scales = density_panel_scales(options.scales);
    return true;
  }
  std::string list_error;
  if (!parse_scale_list(scales_text, 0, options.pdf_scales, list_error)) {
    error = "--pdf-scales: " + list_error;
    return false;
  }
  for (std::int32_t w : options.pdf_scales)
    if (!std::binary_search(options.scales.begin(), options.scales.end(), w)) {
      error = "--pdf-scales: W = " + std::to_string(w) + " is not one of the --scales";
      return false;
    }
  return true;
}

std::vector<std::int32_t> density_panel_scales(const std::vector<std::int32_t>& scales) {
  if (scales.size() <= 4) return scales;
  const double first = std::log(static_cast<double>(scales.front()));
  const double last = std::log(static_cast<double>(scales.back()));
  std::vector<std::int32_t> chosen = {scales.front()};
  for (int k = 1; k <= 2; ++k) {
    const double target = first + (last - first) * k / 3.0;
    std::int32_t best = scales.front();
    double best_distance = std::numeric_limits<double>::infinity();
    for (std::int32_t w : scales) {
      const double distance = std::fabs(std::log(static_cast<double>(w)) - target);
      if (distance < best_distance) {
        best = w;
        best_distance = distance;
      }
    }
    chosen.push_back(best);
  }
  chosen.push_back(scales.back());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  return chosen;
}

bool density_panel_wanted(const ScanOptions& options) {
  return !options.pdf_file.empty() || !options.pdf_table_file.empty();
}

void write_density_table(std::FILE* out, const std::vector<DensityPanel>& panels) {
  std::fputs("file\tW\tx\tdensity\tmixture\tgaussian\tcount\tlambda\n", out);
  for (const DensityPanel& panel : panels)
    for (const DensityRow& row : panel.rows) {
      if (row.result.status != Status::ok) continue;
      for (const DensityBin& b : row.bins)
        std::fprintf(out, "%s\t%d\t%.17g\t%.17g\t%.17g\t%.17g\t%lld\t%.17g\n", panel.file.c_str(), row.scale, b.x,
                     b.density, b.mixture, b.gaussian, static_cast<long long>(b.count), row.result.lambda);
    }
}

}  // namespace nongauss
