#include "fatal_report.h"

namespace nongauss {

void write_fatal_report(std::FILE* out, const char* message) {
  std::fprintf(out, "Fatal run-time error...\n");
  std::fprintf(out, "%s\n", message);
  std::fprintf(out, "...now exiting to system...\n");
}

}  // namespace nongauss
