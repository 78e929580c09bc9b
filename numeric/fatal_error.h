#pragma once

namespace nongauss {

// Writes the three-line fatal report to standard error and ends the
// process with status 1. The message is printed as data, never as a format.
[[noreturn]] void fatal_error(const char* message);

}  // namespace nongauss
