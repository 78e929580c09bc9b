// A stdio stream over zlib's gzread, so that readers written for a FILE*
// take gzip files as they are.
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "nongauss/nongauss.h"

namespace nongauss {

namespace {

ssize_t gzip_read(void* cookie, char* into, std::size_t bytes) {
  gzFile in = static_cast<gzFile>(cookie);
  const unsigned ask = bytes > (1u << 30) ? (1u << 30) : static_cast<unsigned>(bytes);
  const int got = gzread(in, into, ask);
  int code = Z_OK;
  gzerror(in, &code);
  // A truncated or corrupt stream is a read error, not an early end:
  // stdio sets the stream's error indicator. The bytes before the fault
  // are handed over first; the next read reports it.
  if (got > 0) return got;
  if (got < 0 || (code != Z_OK && code != Z_STREAM_END)) {
    errno = EIO;
    return -1;
  }
  return got;
}

int gzip_close(void* cookie) { return gzclose(static_cast<gzFile>(cookie)) == Z_OK ? 0 : EOF; }

}  // namespace

std::FILE* open_gzip(const std::string& path) {
  errno = 0;
  gzFile in = gzopen(path.c_str(), "rb");
  if (in == nullptr) {
    if (errno == 0) errno = ENOMEM;
    return nullptr;
  }
  gzbuffer(in, 1u << 17);
  cookie_io_functions_t io{};
  io.read = gzip_read;
  io.close = gzip_close;
  std::FILE* stream = fopencookie(in, "r", io);
  if (stream == nullptr) {
    gzclose(in);
    errno = ENOMEM;
  }
  return stream;
}

}  // namespace nongauss
