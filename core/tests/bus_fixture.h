// A console with the bus-side reset state, for driving the buses, I/O maps
// and devices directly without a CPU.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/nds.h"

namespace Tessarin::test {

inline std::unique_ptr<NDS> MakeConsole() {
    NdsArgs args;
    args.arm9Bios.assign(kArm9BiosSize, 0);
    args.arm7Bios.assign(kArm7BiosSize, 0);
    auto n = std::make_unique<NDS>(std::move(args));
    n->Reset();
    // What the console reset does for the buses, repeated here so the tests
    // do not depend on which parts of it have landed.
    n->InitTimings();
    n->MapSharedWram(0);
    n->EXMEMCNT[0] = n->EXMEMCNT[1] = 0x6000;
    n->SetGbaSlotTimings();
    n->SetArm7RegionTimings(0x04800, 0x04808, 0x10, 32, 1, 1);
    n->SetArm7RegionTimings(0x04808, 0x04810, 0x20, 32, 1, 1);
    for (DMA& d : n->dmas) d.Reset();
    n->keyInput = 0x007F03FF;
    n->currentCpu = 1;
    return n;
}

} // namespace Tessarin::test
