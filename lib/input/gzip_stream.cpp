// The public open_gzip: the input door's bytes as a stdio stream.
#include <cerrno>

#include "input/open_input.h"
#include "input/source_stream.h"
#include "nongauss/nongauss.h"

namespace nongauss {

std::FILE* open_gzip(const std::string& path) {
  InputRequest request;
  request.dash_is_standard_input = false;
  OpenedInput input = open_input(path, request);
  if (input.status != Status::ok) {
    errno = input.error_number;
    return nullptr;
  }
  return stdio_stream(std::move(input.bytes));
}

}  // namespace nongauss
