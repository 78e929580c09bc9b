// The decompressed bytes of a gzip stream: one member or several in a row
// (as `cat a.gz b.gz` makes), each checked against its CRC and length.
#pragma once
#include <memory>

#include "input/byte_source.h"

namespace nongauss {

enum class Inflater {
  zlib,  // zlib's inflate: always built
  isal,  // Intel's ISA-L isal_inflate: built when ISA-L was found
};

// ISA-L when this build has it, zlib otherwise.
Inflater fastest_inflater();
bool inflater_built(Inflater inflater);

// The bytes `compressed` holds, inflated. A stream cut short, corrupt data,
// a wrong checksum, or bytes after the last member that do not start
// another member are read errors, reported after the bytes before them.
// `size_hint` is passed on as the source's own (the uncompressed size, as
// far as it is known). An inflater this build lacks gives zlib's.
std::unique_ptr<ByteSource> inflating_source(std::unique_ptr<ByteSource> compressed, Inflater inflater,
                                             long long size_hint = 0);

// One backend each (gzip_zlib.cpp, gzip_isal.cpp).
std::unique_ptr<ByteSource> zlib_inflating_source(std::unique_ptr<ByteSource> compressed, long long size_hint);
std::unique_ptr<ByteSource> isal_inflating_source(std::unique_ptr<ByteSource> compressed, long long size_hint);

// What both backends share: the compressed input, read in chunks, and the
// reading of what follows a member.
class InflatingSource : public ByteSource {
 public:
  InflatingSource(std::unique_ptr<ByteSource> compressed, long long size_hint)
      : compressed_(std::move(compressed)), size_hint_(size_hint), in_(in_chunk_bytes) {}
  long long size_hint() const override { return size_hint_; }

 protected:
  static constexpr std::size_t in_chunk_bytes = std::size_t{1} << 17;
  // Reads more compressed bytes into in_ when none are left: false at the
  // end of the input, or on a read error (error_ set, failed_ true).
  bool more_input();
  // After a member's end: true when another member follows (its first
  // bytes are in in_), false at the clean end of the data. Bytes that do
  // not start a member are an error (failed_).
  bool next_member_follows();
  long fail(const std::string& what) {
    fault(what);
    return -1;
  }
  // A fault found part-way through a call: the bytes inflated before it
  // are handed over first (handed_over), and the next call reports it.
  void fault(const std::string& what) {
    error_ = what;
    failed_ = true;
  }
  long handed_over(std::size_t got) const { return got == 0 && failed_ ? -1 : static_cast<long>(got); }

  std::unique_ptr<ByteSource> compressed_;
  long long size_hint_;
  std::vector<char> in_;
  std::size_t in_pos_ = 0;  // in_[in_pos_, in_end_) not yet inflated
  std::size_t in_end_ = 0;
  bool input_ended_ = false;
  bool finished_ = false;  // the last member ended and nothing follows
  bool failed_ = false;
};

}  // namespace nongauss
