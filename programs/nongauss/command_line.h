#pragma once
#include "run_settings.h"

namespace nongauss {

// The name the program was started by (argv[0]); printed in the usage text
// and in the reader's truncation message.
extern const char* program_name;

// The nine lines of the usage text, in Shift_JIS bytes; line 0 holds a %s
// for the program name and its own line end. Ended by a null entry.
extern const char* const usage_text[];

// Writes the usage text to standard error.
void print_usage();

enum class ParseOutcome {
  run,             // settings are complete: hand them to run_analysis
  usage,           // write the usage text, exit with status 1
  scale_too_large  // W*f does not fit a 32-bit signed integer
};

// Fills `settings` from argv. Sets program_name to argv[0] first.
ParseOutcome parse_command_line(int argc, char** argv, RunSettings& settings);

}  // namespace nongauss
