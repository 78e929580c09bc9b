#include "driver/estimate.h"

namespace nongauss {}
