#include "input/byte_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace nongauss {

long ByteSource::read(char* into, std::size_t bytes) {
  if (pending_.empty() || bytes == 0) return fill(into, bytes);
  const std::size_t n = std::min(bytes, pending_.size());
  std::reverse_copy(pending_.end() - static_cast<std::ptrdiff_t>(n), pending_.end(), into);
  pending_.resize(pending_.size() - n);
  // The rest of the request is filled as well: readers judge the data by
  // their first read (the table reader estimates its line count from it).
  // An error of fill shows again at the next call.
  const long more = n < bytes ? fill(into + n, bytes - n) : 0;
  return static_cast<long>(n) + (more > 0 ? more : 0);
}

void ByteSource::unread(const char* bytes, std::size_t count) {
  pending_.insert(pending_.end(), std::make_reverse_iterator(bytes + count), std::make_reverse_iterator(bytes));
}

StreamSource::~StreamSource() {
  if (owned_) std::fclose(stream_);
}

long StreamSource::fill(char* into, std::size_t bytes) {
  errno = 0;
  const std::size_t got = std::fread(into, 1, bytes, stream_);
  if (got == 0 && std::ferror(stream_)) {
    error_ = error_text(errno != 0 ? errno : EIO);
    return -1;
  }
  return static_cast<long>(got);
}

long long StreamSource::size_hint() const {
  struct stat st;
  const int fd = fileno(stream_);
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<long long>(st.st_size);
}

std::string error_text(int error_number) {
  // The GNU strerror_r: returns either a static message or `buffer`.
  char buffer[256];
  return strerror_r(error_number, buffer, sizeof buffer);
}

}  // namespace nongauss
