#include "input/source_stream.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>

namespace nongauss {

namespace {

ssize_t source_read(void* cookie, char* into, std::size_t bytes) {
  const long got = static_cast<ByteSource*>(cookie)->read(into, std::min<std::size_t>(bytes, 1u << 30));
  if (got < 0) errno = EIO;
  return got;
}

int source_close(void* cookie) {
  delete static_cast<ByteSource*>(cookie);
  return 0;
}

}  // namespace

std::FILE* stdio_stream(std::unique_ptr<ByteSource> source) {
  cookie_io_functions_t io{};
  io.read = source_read;
  io.close = source_close;
  std::FILE* stream = fopencookie(source.get(), "r", io);
  if (stream == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  source.release();
  return stream;
}

}  // namespace nongauss
