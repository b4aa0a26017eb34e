#include <gtest/gtest.h>

#include "core/nds.h"

TEST(Console, ConstructsAndRunsAFrame) {
    Tessarin::NdsArgs args;
    auto nds = std::make_unique<Tessarin::NDS>(std::move(args));
    nds->Reset();
    nds->Start();
    EXPECT_EQ(nds->RunFrame(), 263u);
}
