#include <gtest/gtest.h>

#include "numeric/arrays.h"

TEST(Arrays, Placeholder) {}
