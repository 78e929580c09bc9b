// The bytes of an input, from a stdio stream or a decompressor, read in
// chunks by the series and table readers.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace nongauss {

class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  virtual ~ByteSource() = default;

  // Bytes read into `into` (at most `bytes`, at least 1 unless at the end),
  // 0 at the end of the data, -1 on a read error (error() then says what).
  // Bytes handed back by unread() come first.
  long read(char* into, std::size_t bytes);

  // Makes `bytes` the next bytes read, ahead of those not read yet: a peek
  // at the start of a pipe costs nothing, since a pipe is read once.
  void unread(const char* bytes, std::size_t count);

  const std::string& error() const { return error_; }

  // Bytes of the data when cheaply known (an estimate for the reader's
  // reservation), else 0.
  virtual long long size_hint() const { return 0; }

 protected:
  // read() without the handed-back bytes. After a read error (-1), every
  // later call returns -1 too.
  virtual long fill(char* into, std::size_t bytes) = 0;
  std::string error_;

 private:
  std::vector<char> pending_;  // handed back by unread(), first byte at the end
};

// A stdio stream: one opened here (closed with the source) or the caller's.
class StreamSource final : public ByteSource {
 public:
  StreamSource(std::FILE* stream, bool owned) : stream_(stream), owned_(owned) {}
  ~StreamSource() override;
  long long size_hint() const override;

 private:
  long fill(char* into, std::size_t bytes) override;
  std::FILE* stream_;
  bool owned_;
};

// The message for errno value `error_number`, safe to call from many
// threads at once (unlike strerror).
std::string error_text(int error_number);

}  // namespace nongauss
