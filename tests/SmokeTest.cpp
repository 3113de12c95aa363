/*
 * Passes once the test binary builds and GameVerInfo measures 336 bytes.
 */
#include <gtest/gtest.h>
#include "core/EngineState.hpp"

TEST(Smoke, Links) { EXPECT_EQ(sizeof(Zelk::GameVerInfo), 336u); }
