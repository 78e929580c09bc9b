// Which toolkit blocks are live on this thread, so that an analysis that
// fails part-way can give back every block it still held.
//
// The toolkit reports a fatal condition by throwing FatalError (see
// fatal_error.h) from deep inside a routine that owns raw blocks; nothing on
// the way out releases them. A BlockScope, made at the library's entry
// point, records every block that the allocators of arrays.h hand out on
// this thread while it lives and forgets each one they release; its
// destructor releases the ones that are left. On the ordinary path nothing
// is left, so it costs one table entry per live block.
#pragma once
#include <cstddef>

namespace nongauss {

class BlockScope {
 public:
  BlockScope();
  ~BlockScope();
  BlockScope(const BlockScope&) = delete;
  BlockScope& operator=(const BlockScope&) = delete;

  // Stops tracking a block that outlives the scope (handed to the caller).
  static void keep(void* block);

  // Stops tracking every block recorded so far: the work succeeded and
  // its blocks belong to whoever holds them.
  void keep_all() { count_ = 0; }

 private:
  friend void track_block(void* block);
  friend void untrack_block(void* block);
  // No analysis holds anywhere near this many toolkit blocks at once (about
  // twenty in the detrending plan); a block beyond it goes untracked and,
  // only if the analysis then fails, unreleased.
  static constexpr std::size_t capacity = 256;
  void* blocks_[capacity];
  std::size_t count_ = 0;
  BlockScope* outer_;
};

// Called by the allocators on every block they request or release; no-ops
// when no scope is open on this thread.
void track_block(void* block);
void untrack_block(void* block);

}  // namespace nongauss
