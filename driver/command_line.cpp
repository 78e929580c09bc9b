#include "driver/command_line.h"

namespace nongauss {}
