#include "input/read_series.h"

namespace nongauss {
const char* program_name = "nongauss";
Vector series;
int read_series(const char*) { return 0; }
}  // namespace nongauss
