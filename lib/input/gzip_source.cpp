/*
 * Chooses the gzip backend and holds the compressed-input buffer both backends inflate from.
 * inflating_source hands the stream to ISA-L only when it was built and asked for, and to zlib
 * otherwise. A backend's fill loop calls more_input, which refills in_ only once in_pos_ reaches
 * in_end_. At each member's end the loop calls next_member_follows, which settles whether another
 * member follows, the data end cleanly, or trailing bytes are an error, through in_pos_, in_end_,
 * finished_ and failed_.
 */
#include "input/gzip_source.h"

namespace nongauss {

Inflater fastest_inflater() { return inflater_built(Inflater::isal) ? Inflater::isal : Inflater::zlib; }

bool inflater_built(Inflater inflater) {
#ifdef NONGAUSS_HAVE_ISAL
  (void)inflater;
  return true;
#else
  return inflater == Inflater::zlib;
#endif
}

std::unique_ptr<ByteSource> inflating_source(std::unique_ptr<ByteSource> compressed, Inflater inflater,
                                             long long size_hint) {
#ifdef NONGAUSS_HAVE_ISAL
  if (inflater == Inflater::isal) return isal_inflating_source(std::move(compressed), size_hint);
#else
  (void)inflater;
#endif
  return zlib_inflating_source(std::move(compressed), size_hint);
}

bool InflatingSource::more_input() {
  if (in_pos_ < in_end_) return true;
  if (input_ended_) return false;
  const long got = compressed_->read(in_.data(), in_.size());
  if (got < 0) {
    fail(compressed_->error());
    return false;
  }
  in_pos_ = 0;
  in_end_ = static_cast<std::size_t>(got);
  // A read of 0 bytes marks the end once, so later calls return false without reading the
  // compressed source again.
  if (got == 0) input_ended_ = true;
  return got > 0;
}

bool InflatingSource::next_member_follows() {
  // A member starts with the two bytes 1f 8b; the inflater checks the rest
  // of its header.
  unsigned char magic[2];
  int have = 0;
  while (have < 2 && more_input()) magic[have++] = static_cast<unsigned char>(in_[in_pos_++]);
  if (failed_) return false;
  if (have == 0) {
    finished_ = true;
    return false;
  }
  if (have < 2 || magic[0] != 0x1f || magic[1] != 0x8b) {
    fail("bytes after the end of the gzip data that do not start another gzip member");
    return false;
  }
  // Hand the magic back to the inflater in front of the bytes not read yet.
  if (in_pos_ >= 2) {
    in_pos_ -= 2;
  } else {
    // Here the magic straddled a refill: 1f was the old chunk's last byte, 8b is in_[0], so
    // in_pos_ is 1; one byte is inserted at index 1, in_end_ grows by 1, and 1f 8b are written
    // back at in_[0..1].
    in_.insert(in_.begin() + static_cast<std::ptrdiff_t>(in_pos_), 2 - in_pos_, '\0');
    in_end_ += 2 - in_pos_;
    in_pos_ = 0;
    in_[0] = static_cast<char>(magic[0]);
    in_[1] = static_cast<char>(magic[1]);
  }
  return true;
}

}  // namespace nongauss
