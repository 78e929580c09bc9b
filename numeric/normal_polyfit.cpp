#include "numeric/normal_polyfit.h"

namespace nongauss {}
