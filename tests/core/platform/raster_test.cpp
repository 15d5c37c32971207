#include "platform/raster.h"
#include <gtest/gtest.h>
TEST(Raster, Placeholder) { EXPECT_EQ(1, 1); }
