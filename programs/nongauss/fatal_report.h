#pragma once
#include <cstdio>

namespace nongauss {

// The command line's report of a fatal condition: three lines on `out`,
// the message printed as data, never as a format.
void write_fatal_report(std::FILE* out, const char* message);

}  // namespace nongauss
