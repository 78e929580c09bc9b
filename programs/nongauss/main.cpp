#include <cstdio>
#include <new>

#include "command_line.h"
#include "run_analysis.h"

int main(int argc, char** argv) {
  try {
    nongauss::RunSettings settings;
    switch (nongauss::parse_command_line(argc, argv, settings)) {
      case nongauss::ParseOutcome::usage:
        nongauss::print_usage();
        return 1;
      case nongauss::ParseOutcome::scale_too_large:
        std::fprintf(stderr, "%s: the scale in samples, -s %d times -f %d, exceeds 2147483647\n",
                     nongauss::program_name, settings.scale, settings.sampling_freq);
        return 1;
      case nongauss::ParseOutcome::run:
        break;
    }
    return nongauss::run_analysis(settings);
  } catch (const std::bad_alloc&) {
    // The library reports its own refusals; this is memory refused to the
    // command line itself (its strings, its settings).
    std::fprintf(stderr, "%s: out of memory\n", nongauss::program_name);
    return 1;
  }
}
