// The density panel of nongauss-scan: --pdf, --pdf-table, --pdf-scales.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "nongauss/nongauss.h"

namespace nongauss {

struct ScanOptions;

// One file's densities, at the panel's scales.
struct DensityPanel {
  std::string file;
  std::vector<DensityRow> rows;
};

// Takes --pdf, --pdf-table or --pdf-scales with its value into `options`
// (the scales as text in `scales_text`, resolved by resolve_density_scales
// once --scales is known). Returns false with a message in `error`.
bool take_density_option(const std::string& name, const std::string& value, ScanOptions& options,
                         std::string& scales_text, std::string& error);

// Sets options.pdf_scales: the scales of `scales_text`, each of which must
// be one of options.scales, or by default density_panel_scales. Asking for
// scales without --pdf or --pdf-table is an error.
bool resolve_density_scales(const std::string& scales_text, ScanOptions& options, std::string& error);

// Up to four scales of an ascending list: its first and last, and the two
// nearest in ln W to the points a third and two thirds of the way between
// them (every scale of a list of four or fewer).
std::vector<std::int32_t> density_panel_scales(const std::vector<std::int32_t>& scales);

// Whether the run draws or writes the panel.
bool density_panel_wanted(const ScanOptions& options);

// The table of the panels: a header, then a row per bin of each ok scale,
// file by file in scale order: file W x density mixture gaussian count lambda,
// tab-separated, the numbers with 17 significant digits (they read back as
// the same doubles).
void write_density_table(std::FILE* out, const std::vector<DensityPanel>& panels);

}  // namespace nongauss
