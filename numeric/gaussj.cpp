#include "numeric/gaussj.h"

namespace nongauss {}
