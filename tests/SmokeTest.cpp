#include <gtest/gtest.h>
#include "core/VantorEngine.hpp"

TEST(Smoke, Links) { EXPECT_EQ(sizeof(Zelk::GameVerInfo), 336u); }
