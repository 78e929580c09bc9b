// The reader through the plain fscanf loop, which the chunked scanner is
// held to; kept out of the installed library.
#include "reference/read_series_reference.h"

namespace nongauss {

SeriesReading read_series_reference(const char* file_name) {
  ReadSeriesOptions options;
  options.scan = NumberScan::fscanf_loop;
  return read_series_with(file_name, options);
}

}  // namespace nongauss
