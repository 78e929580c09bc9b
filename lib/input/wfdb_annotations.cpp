#include "input/wfdb_annotations.h"

#include <cstdio>
#include <cstring>

#include "nongauss/nongauss.h"

namespace nongauss {

namespace {

// Pseudo-codes as laid out in the header; kLastType is the highest type code, and kLatestSample
// (2^62) caps every running time.
constexpr int kSkip = 59, kNum = 60, kSub = 61, kChn = 62, kAux = 63;
constexpr int kLastType = 49;
constexpr std::int64_t kLatestSample = std::int64_t{1} << 62;

// The mnemonics of types 1..49 by code; a blank where no type has the code.
constexpr char kMnemonics[kLastType + 1] = {
    ' ', 'N', 'L', 'R', 'a', 'V', 'F', 'J', 'A', 'S', 'E', 'j', '/', 'Q', '~', ' ', '|', ' ', 's', 'T',
    '*', 'D', '"', '=', 'p', 'B', '^', 't', '+', 'u', '?', '!', '[', ']', 'e', 'n', '@', 'x', 'f', '(',
    ')', 'r', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// snprintf cuts a message that would overflow the 160-byte buffer rather than writing past it.
std::string at_offset(std::size_t offset, const char* what) {
  char text[160];
  std::snprintf(text, sizeof text, "%s at byte %zu", what, offset);
  return text;
}

}  // namespace

char annotation_mnemonic(int code) {
  // The range check comes before indexing kMnemonics; codes inside the range whose slot is blank
  // (such as 15, 17 or 42..49) also give '\0'.
  if (code < 1 || code > kLastType || kMnemonics[code] == ' ') return '\0';
  return kMnemonics[code];
}

bool is_beat(int code) { return wfdb_is_beat(annotation_mnemonic(code)); }

bool is_normal_beat(int code) { return wfdb_is_normal_beat(annotation_mnemonic(code)); }

bool wfdb_is_beat(char code) {
  // This check is needed because strchr also matches the string's terminating null, so '\0' would
  // otherwise count as a beat.
  if (code == '\0') return false;
  return std::strchr("NLRBAaJSVrFejnE/fQ?", code) != nullptr;
}

bool wfdb_is_normal_beat(char code) { return code == 'N' || code == 'L' || code == 'R' || code == 'B'; }

AnnotationReading parse_mit_annotations(const unsigned char* bytes, std::size_t size) {
  AnnotationReading out;
  // Clearing here means a caller never sees a partial list; truncated is set only for failures
  // where the data ends too early.
  auto fail = [&](std::size_t offset, const char* what, bool truncated = false) {
    out.annotations.clear();
    out.truncated = truncated;
    out.error = at_offset(offset, what);
    return out;
  };
  // Low byte first: bytes 0x01 0x04 give word 0x0401. The caller must ensure p + 1 < size.
  auto word_at = [&](std::size_t p) { return static_cast<unsigned>(bytes[p]) | static_cast<unsigned>(bytes[p + 1]) << 8; };
  std::int64_t time = 0;
  std::size_t p = 0;
  for (;;) {
    // p == size means the words ran out cleanly but no end word came; p + 1 == size leaves a lone
    // odd byte.
    if (p + 2 > size) return fail(p, p == size ? "the annotations end without the end mark"
                                               : "the annotations end in the middle of a word", true);
    const unsigned word = word_at(p);
    // For word 0x0401, a = 1 and i = 1, an annotation of type 1 one sample after the previous one.
    const int a = static_cast<int>(word >> 10);
    const unsigned i = word & 0x3ffu;
    if (a == 0 && i == 0) break;
    if (a == kSkip) {
      if (p + 6 > size) return fail(p, "the annotations end inside a SKIP", true);
      const std::uint32_t high = word_at(p + 2), low = word_at(p + 4);
      // The two words form an unsigned 32-bit value that is read as signed, so a SKIP can move
      // back: high 0xFFFF, low 0xFFF6 gives -10.
      time += static_cast<std::int32_t>(high << 16 | low);
      if (time < 0 || time > kLatestSample) return fail(p, "a SKIP moves the time outside the record");
      p += 6;
      continue;
    }
    if (a == kAux) {
      // Text is padded to an even length: i = 5 takes 6 bytes.
      const std::size_t length = i + (i & 1u);
      if (p + 2 + length > size) return fail(p, "the annotations end inside an AUX text", true);
      p += 2 + length;
      continue;
    }
    if (a == kNum || a == kSub || a == kChn) {
      p += 2;
      continue;
    }
    // Codes 50..58 and blank table slots are refused here.
    if (annotation_mnemonic(a) == '\0') {
      char what[64];
      std::snprintf(what, sizeof what, "unknown annotation code %d", a);
      return fail(p, what);
    }
    // i is never negative, so only the upper bound can be crossed here.
    time += i;
    if (time > kLatestSample) return fail(p, "an annotation lies beyond the record");
    out.annotations.push_back(Annotation{time, a});
    p += 2;
  }
  out.ok = true;
  return out;
}

}  // namespace nongauss
