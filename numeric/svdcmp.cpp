#include "numeric/svdcmp.h"

namespace nongauss {}
