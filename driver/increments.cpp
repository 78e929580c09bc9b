#include "driver/increments.h"

namespace nongauss {}
