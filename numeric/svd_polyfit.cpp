#include "numeric/svd_polyfit.h"

namespace nongauss {}
