/*
 * Raises the toolkit's fatal condition as a FatalError carrying the message.
 */
#include "numeric/fatal_error.h"

namespace nongauss {

void fatal_error(const char* message) { throw FatalError(message); }

}  // namespace nongauss
