#include "numeric/sort.h"

namespace nongauss {}
