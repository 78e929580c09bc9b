// A stdio stream over a byte source, for code written for a FILE*.
#pragma once
#include <cstdio>
#include <memory>

#include "input/byte_source.h"

namespace nongauss {

// A read-only stream of the bytes of `source`; fclose destroys the source.
// A read error of the source sets the stream's error indicator (errno EIO),
// after the bytes before it. Null when no stream could be made (errno
// ENOMEM); the source is then destroyed.
std::FILE* stdio_stream(std::unique_ptr<ByteSource> source);

}  // namespace nongauss
