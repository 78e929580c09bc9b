#include "driver/run_analysis.h"

namespace nongauss {}
