#include "numeric/fatal_error.h"

#include <cstdio>
#include <cstdlib>

namespace nongauss {

void fatal_error(const char* message) {
  std::fprintf(stderr, "Fatal run-time error...\n");
  std::fprintf(stderr, "%s\n", message);
  std::fprintf(stderr, "...now exiting to system...\n");
  std::exit(1);
}

}  // namespace nongauss
