#include "numeric/block_scope.h"

#include "numeric/heap.h"

namespace nongauss {

namespace {
thread_local BlockScope* current_scope = nullptr;
}  // namespace

BlockScope::BlockScope() : outer_(current_scope) { current_scope = this; }

BlockScope::~BlockScope() {
  current_scope = outer_;
  for (std::size_t i = 0; i < count_; ++i) heap_release(blocks_[i]);
}

void BlockScope::keep(void* block) { untrack_block(block); }

void track_block(void* block) {
  BlockScope* s = current_scope;
  if (s == nullptr || block == nullptr || s->count_ == BlockScope::capacity) return;
  s->blocks_[s->count_++] = block;
}

void untrack_block(void* block) {
  BlockScope* s = current_scope;
  if (s == nullptr) return;
  // Blocks are mostly released in the reverse order of their requests:
  // search from the newest.
  for (std::size_t i = s->count_; i-- > 0;) {
    if (s->blocks_[i] == block) {
      s->blocks_[i] = s->blocks_[--s->count_];
      return;
    }
  }
}

}  // namespace nongauss
