// Gzip through zlib's inflate.
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "input/gzip_source.h"

namespace nongauss {

namespace {

// Inflates with zlib's z_stream. ready_ records whether inflateInit2 succeeded, so the destructor
// and fill touch z_ only then.
class ZlibSource final : public InflatingSource {
 public:
  ZlibSource(std::unique_ptr<ByteSource> compressed, long long size_hint)
      : InflatingSource(std::move(compressed), size_hint) {
    // 16 + 15: a gzip wrapper, the largest window.
    ready_ = inflateInit2(&z_, 16 + MAX_WBITS) == Z_OK;
  }
  ~ZlibSource() override {
    if (ready_) inflateEnd(&z_);
  }

 private:
  long fill(char* into, std::size_t bytes) override;
  z_stream z_{};
  bool ready_ = false;
};

long ZlibSource::fill(char* into, std::size_t bytes) {
  if (failed_) return -1;
  // A failed start shows as a read error at the first read, not in the constructor.
  if (!ready_) return fail("zlib could not start (out of memory)");
  if (finished_ || bytes == 0) return 0;
  // avail_out is a uInt, so a larger request is cut to UINT_MAX bytes; read may return fewer than
  // asked.
  const uInt ask = static_cast<uInt>(std::min<std::size_t>(bytes, UINT_MAX));
  z_.next_out = reinterpret_cast<Bytef*>(into);
  z_.avail_out = ask;
  while (z_.avail_out > 0) {
    const bool have_input = more_input();
    if (failed_) break;
    z_.next_in = reinterpret_cast<Bytef*>(in_.data() + in_pos_);
    z_.avail_in = static_cast<uInt>(in_end_ - in_pos_);
    const uInt room = z_.avail_out;
    const int code = inflate(&z_, Z_NO_FLUSH);
    // inflate advanced next_in past what it consumed; the bytes it left are mapped back onto
    // in_pos_.
    in_pos_ = in_end_ - z_.avail_in;
    if (code == Z_STREAM_END) {
      if (!next_member_follows()) break;
      // The reset keeps the gzip mode and window chosen at init and leaves next_out and avail_out
      // alone, so the next pass inflates the new member, whose magic is back at in_pos_, into the
      // rest of the same buffer.
      inflateReset(&z_);
    } else if (code == Z_OK || code == Z_BUF_ERROR) {
      // Without input and without output the member can never end.
      if (!have_input && z_.avail_out == room) {
        fault("the gzip data end early (the file is cut short)");
        break;
      }
    } else {
      fault(std::string("corrupt gzip data: ") + (z_.msg != nullptr ? z_.msg : "zlib error"));
      break;
    }
  }
  // Bytes inflated before an error are returned first; only a call that produced nothing returns
  // -1.
  return handed_over(ask - z_.avail_out);
}

}  // namespace

std::unique_ptr<ByteSource> zlib_inflating_source(std::unique_ptr<ByteSource> compressed, long long size_hint) {
  return std::make_unique<ZlibSource>(std::move(compressed), size_hint);
}

}  // namespace nongauss
