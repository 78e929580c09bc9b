// The picture of the density panel: the standardised increments' density
// at a few scales, stacked on a log axis.
#pragma once
#include <string>
#include <vector>

#include "density_panel.h"

namespace nongauss {

// Draws each file's densities into a panel of its own (three across) in
// `path` (.svg or .png, by the suffix): for each ok scale, from the
// smallest W at the top, markers at the non-empty bins, a solid line for
// the scale mixture at the row's lambda and a dashed one for the Gaussian,
// each scale two decades below the one before and labelled with W and
// lambda. Returns false with a message in `error` when no scale has a
// value to draw or the file cannot be written.
bool plot_densities(const std::string& path, const std::vector<DensityPanel>& panels, std::string& error);

}  // namespace nongauss
