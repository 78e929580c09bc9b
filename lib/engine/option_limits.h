// The limits every front end applies to the options, in one place.
#pragma once
#include <string>

#include "engine/analysis.h"
#include "nongauss/nongauss.h"

namespace nongauss {

// The engine's form of options that limit_options accepted.
ScaleOptions scale_options_of(const LimitedOptions& limited);

// "the scale in samples, W * f = ... exceeds 2147483647".
std::string scale_overflow_message(const LimitedOptions& limited);

}  // namespace nongauss
