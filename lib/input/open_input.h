// The one door through which every reader opens its input: it says what
// the input is and hands over its bytes, decompressed and without a
// byte-order mark.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "input/byte_source.h"
#include "input/gzip_source.h"
#include "nongauss/nongauss.h"

namespace nongauss {

struct InputRequest {
  // "-" is standard input; false takes it as the name of a file.
  bool dash_is_standard_input = true;
  // Above 1, a gzip input is inflated on a thread of its own while the
  // caller parses.
  unsigned jobs = 1;
  Inflater inflater = fastest_inflater();
  // Opens a named file; tests substitute streams that fail part-way.
  std::FILE* (*open)(const char* name, const char* mode) = std::fopen;
};

enum class InputKind { plain, gzip };

struct OpenedInput {
  Status status = Status::ok;  // ok or cannot_open
  int error_number = 0;        // with cannot_open: errno (EISDIR for a directory)
  InputKind kind = InputKind::plain;
  bool standard_input = false;
  std::unique_ptr<ByteSource> bytes;  // null unless ok
};

// Opens `path`: standard input for "-" (see the request), a directory is
// cannot_open with EISDIR, and the data are gzip when they start with the
// bytes 1f 8b, whatever the name; otherwise plain text. A UTF-8 byte-order
// mark (EF BB BF) at the start of the text is skipped. The file is opened
// once and read front to back, so pipes work.
OpenedInput open_input(const std::string& path, const InputRequest& request = {});

// The same for a stream the caller opened: it is read, never closed.
OpenedInput open_input(std::FILE* stream, const InputRequest& request = {});

// The request of the public InputOptions.
InputRequest input_request(const InputOptions& options);

// The message of a failed open, as strerror words errno ("Is a directory").
std::string open_failure_text(const OpenedInput& input);

}  // namespace nongauss
