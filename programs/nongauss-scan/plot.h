// The picture of a scan: lambda against the scale W.
#pragma once
#include <string>
#include <vector>

#include "scan_table.h"

namespace nongauss {

// Draws lambda against W on a logarithmic W axis into `path` (.svg or .png,
// chosen by the suffix), one line with its own colour and marker per file,
// in file order, with a legend; with intervals, a bar from lambda_lo to
// lambda_hi at each scale; with null levels, a band in the file's colour,
// mostly transparent, from 0 to null_hi. Rows that are not ok are left out; a file
// without any ok row gets no line. Returns false with a message in `error`
// when there is nothing to draw or the file cannot be written.
bool plot_scan(const std::string& path, const std::vector<ScanRow>& rows, std::string& error);

}  // namespace nongauss
