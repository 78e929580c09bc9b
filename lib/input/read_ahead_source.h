// A byte source read ahead on a thread of its own: decompressing on one
// core while the reader parses on another.
#pragma once
#include <memory>

#include "input/byte_source.h"

namespace nongauss {

// The bytes of `inner`, unchanged (errors included, after the bytes before
// them), read by a producer thread into a few chunks that read() takes in
// order. The thread ends when the source is destroyed. When the thread
// cannot be started, `inner` is returned as it is.
std::unique_ptr<ByteSource> read_ahead(std::unique_ptr<ByteSource> inner);

}  // namespace nongauss
