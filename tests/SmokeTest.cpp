#include <gtest/gtest.h>
#include "Zelk.hpp"

TEST(Smoke, Links) { EXPECT_EQ(sizeof(Zelk::GameVerInfo), 336u); }
