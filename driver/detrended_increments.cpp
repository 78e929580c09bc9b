#include "driver/detrended_increments.h"

namespace nongauss {}
