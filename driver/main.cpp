#include <cstdio>
#include <cstdlib>

#include "driver/command_line.h"
#include "driver/run_analysis.h"
#include "input/read_series.h"

int main(int argc, char** argv) {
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
  nongauss::run_analysis(settings);
}
