// Beat annotations of a PhysioNet record, in the MIT annotation format.
//
// The file is a run of 16-bit little-endian words. In each, the six most
// significant bits are a code A and the ten others a number I. For
// 0 < A <= 49, A is an annotation's type and I the samples since the
// previous annotation (or the record's start). Pseudo-codes modify the
// stream instead:
//   SKIP (59): I is 0, and the next two words hold a signed 32-bit number
//              of samples to add to the time, its high 16 bits first;
//   NUM (60), SUB (61), CHN (62): I sets a field of the annotation;
//   AUX (63): I bytes of text follow, and one more when I is odd;
//   A = I = 0: the end of the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nongauss {

struct Annotation {
  std::int64_t sample = 0;  // samples from the record's start
  int code = 0;             // 1..49
};

struct AnnotationReading {
  bool ok = false;
  std::string error;  // why not, naming the byte offset; empty when ok
  bool truncated = false;  // the failure is a file that ends too early
  std::vector<Annotation> annotations;  // in file order
};

// Parses the annotation words of `bytes`. A file that ends without the end
// word, in the middle of a word, a SKIP or an AUX text, or with a time
// before the record's start or beyond 2^62 samples, or holding a code that
// no annotation type has, is refused with the reason: an annotation file
// read in part would give intervals that were never there.
AnnotationReading parse_mit_annotations(const unsigned char* bytes, std::size_t size);

// The mnemonic of an annotation type ('N', 'V', '+', ...), or '\0' for a
// code no type has.
char annotation_mnemonic(int code);

// Whether the type marks a beat (N, L, R, B, A, a, J, S, V, r, F, e, j, n,
// E, /, f, Q, ?), as against rhythm changes, noise, comments and waves.
bool is_beat(int code);

// Whether the beat is normal for NN intervals: N, L, R or B (normal and
// bundle-branch-block beats, which are conducted normally).
bool is_normal_beat(int code);

}  // namespace nongauss
