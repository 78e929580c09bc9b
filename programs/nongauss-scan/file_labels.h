// Short names that tell files apart in a picture's legend.
#pragma once
#include <string>
#include <vector>

namespace nongauss {

// For each path, its shortest ending of whole path components that no
// other path of the list ends with, every extension dropped from the last
// component: s01/rr.csv and s02/rr.csv give s01/rr and s02/rr, x.csv.gz
// gives x. Files told apart only by their extensions keep them; a name
// that starts with a dot keeps that dot; a path given twice gets its whole
// path (without extensions) both times.
std::vector<std::string> distinct_file_labels(const std::vector<std::string>& paths);

}  // namespace nongauss
