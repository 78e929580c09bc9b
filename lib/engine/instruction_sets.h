// Which vector instruction sets the processor has, for the routines that
// come in one copy per instruction set (the sliding sums, the window fits).
//
// Each such routine picks its copy on its first call, by asking here, and
// keeps it. An ifunc resolver (target_clones) would pick before main, where
// a ThreadSanitizer build cannot yet run it. Every copy does the same
// operations in the same order within each lane, so the choice changes the
// speed, never a bit of the result.
#pragma once

namespace nongauss {

enum class InstructionSet {
  baseline,  // SSE2, part of every x86-64 processor
  avx2,
  avx512f,
};

// Whether this processor runs `set`; the answer is worked out once.
bool instruction_set_available(InstructionSet set);

// The name used in test messages: "baseline", "avx2", "avx512f".
const char* instruction_set_name(InstructionSet set);

// The copy of a routine for the widest set the processor has among the
// copies given (null: no copy for that set).
template <class Routine>
Routine widest_copy(Routine baseline, Routine avx2, Routine avx512f = nullptr) {
  if (avx512f != nullptr && instruction_set_available(InstructionSet::avx512f)) return avx512f;
  if (avx2 != nullptr && instruction_set_available(InstructionSet::avx2)) return avx2;
  return baseline;
}

}  // namespace nongauss
