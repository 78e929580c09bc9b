// Death tests of the toolkit: a FatalError thrown by the statement ends the
// process as the command line does, with the three-line report on standard
// error and status 1, so that EXPECT_EXIT can match the report.
#pragma once
#include <cstdio>
#include <cstdlib>

#include "programs/nongauss/fatal_report.h"
#include "numeric/fatal_error.h"

namespace nongauss::death_tests {

// The blocks that the statement holds when it throws are released on the
// way out by their owners, so that a leak checker at exit reports nothing
// in the child.
template <class F>
void exit_on_fatal(F&& statement) {
  try {
    statement();
  } catch (const FatalError& e) {
    write_fatal_report(stderr, e.message().c_str());
    std::exit(1);
  }
}

}  // namespace nongauss::death_tests

#define FATAL_EXIT(...) ::nongauss::death_tests::exit_on_fatal([&] { __VA_ARGS__; })
