// Gzip through Intel's ISA-L isal_inflate, compiled only when CMake found
// ISA-L (NONGAUSS_HAVE_ISAL); several times faster than zlib's inflate.
#ifdef NONGAUSS_HAVE_ISAL
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>

#include "input/gzip_source.h"

namespace nongauss {

namespace {

class IsalSource final : public InflatingSource {
 public:
  IsalSource(std::unique_ptr<ByteSource> compressed, long long size_hint)
      : InflatingSource(std::move(compressed), size_hint), state_(std::make_unique<inflate_state>()) {
    start_member();
  }

 private:
  void start_member() {
    isal_inflate_init(state_.get());
    // The gzip header is parsed and the trailer's CRC and length checked.
    state_->crc_flag = ISAL_GZIP;
  }
  long fill(char* into, std::size_t bytes) override;
  std::unique_ptr<inflate_state> state_;  // some 40 kB: on the heap
};

const char* isal_fault(int code) {
  switch (code) {
    case ISAL_INVALID_BLOCK:
      return "invalid block";
    case ISAL_INVALID_SYMBOL:
      return "invalid symbol";
    case ISAL_INVALID_LOOKBACK:
      return "invalid distance";
    case ISAL_INVALID_WRAPPER:
      return "invalid gzip header";
    case ISAL_UNSUPPORTED_METHOD:
      return "unknown compression method";
    case ISAL_INCORRECT_CHECKSUM:
      return "incorrect data check";
    case ISAL_NEED_DICT:
      return "a preset dictionary is needed";
    default:
      return "ISA-L error";
  }
}

long IsalSource::fill(char* into, std::size_t bytes) {
  if (failed_) return -1;
  if (finished_ || bytes == 0) return 0;
  const std::uint32_t ask = static_cast<std::uint32_t>(std::min<std::size_t>(bytes, UINT32_MAX));
  inflate_state& s = *state_;
  s.next_out = reinterpret_cast<std::uint8_t*>(into);
  s.avail_out = ask;
  while (s.avail_out > 0) {
    const bool have_input = more_input();
    if (failed_) break;
    s.next_in = reinterpret_cast<std::uint8_t*>(in_.data() + in_pos_);
    s.avail_in = static_cast<std::uint32_t>(in_end_ - in_pos_);
    const std::uint32_t room = s.avail_out;
    const int code = isal_inflate(&s);
    in_pos_ = in_end_ - s.avail_in;
    // Faults are negative; the positive codes report where the call stopped.
    if (code < 0 || code == ISAL_NEED_DICT) {
      fault(std::string("corrupt gzip data: ") + isal_fault(code));
      break;
    }
    if (s.block_state == ISAL_BLOCK_FINISH) {
      if (!next_member_follows()) break;
      // A new member: init clears the output pointers too.
      std::uint8_t* const out = s.next_out;
      const std::uint32_t left = s.avail_out;
      start_member();
      s.next_out = out;
      s.avail_out = left;
    } else if (!have_input && s.avail_out == room) {
      // Without input and without output the member can never end.
      fault("the gzip data end early (the file is cut short)");
      break;
    }
  }
  return handed_over(ask - s.avail_out);
}

}  // namespace

std::unique_ptr<ByteSource> isal_inflating_source(std::unique_ptr<ByteSource> compressed, long long size_hint) {
  return std::make_unique<IsalSource>(std::move(compressed), size_hint);
}

}  // namespace nongauss
#endif
