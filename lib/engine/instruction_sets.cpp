#include "engine/instruction_sets.h"

namespace nongauss {

namespace {

struct Features {
  bool avx2;
  bool avx512f;
};

const Features& features() {
  static const Features f = [] {
    __builtin_cpu_init();
    return Features{__builtin_cpu_supports("avx2") != 0, __builtin_cpu_supports("avx512f") != 0};
  }();
  return f;
}

}  // namespace

bool instruction_set_available(InstructionSet set) {
  switch (set) {
    case InstructionSet::baseline: return true;
    case InstructionSet::avx2: return features().avx2;
    case InstructionSet::avx512f: return features().avx512f;
  }
  return false;
}

const char* instruction_set_name(InstructionSet set) {
  switch (set) {
    case InstructionSet::baseline: return "baseline";
    case InstructionSet::avx2: return "avx2";
    case InstructionSet::avx512f: return "avx512f";
  }
  return "?";
}

}  // namespace nongauss
