// Overlay 0's driver fixture with interrupt masking that checks its pairing:
// every restore must hand back the state the innermost open disable saved
// (0x80 plus the nesting depth), so a restore from a register the state was
// not kept in fails at the call, whatever the routine does after it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/tests/fixture/wireless_driver.h"

namespace ov00test {

class IrqPairedDriverTest : public Ov0DriverTest {
protected:
    void SetUp() override {
        Ov0DriverTest::SetUp();
        Fake(SysIrqRestore_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 0x80u + static_cast<u32>(irqDepth - 1))
                << "restores another state than its disable saved";
            irqRestores.push_back(r[0]);
            irqDepth--;
        });
    }
    // Every store into the staging block's header as wide as its field: words but for the DMA
    // channel's, the refresh flag's and the link word's halfwords. A zero stored over the start-up
    // fill shows its width only here. Past the header (the ARM7's regions) nothing is named.
    static u32 StagingFieldWidth(u32 staging, u32 a) {
        const u32 at = a - staging;
        if (at >= kDsLinkWord + 2) return 0;
        return at == kDsDmaChannel || at == kDsStatusRefresh || at == kDsLinkWord ? 2 : 4;
    }
    static void ExpectStagingStoreWidths(fentest::MemoryWatch& watch, u32 staging) {
        watch.ExpectFieldWidths([staging](u32 a) { return StagingFieldWidth(staging, a); });
    }
    // A start clears its block word by word before it lays the block out: the stores after the
    // clear's word at `lastWord` (the first zero word stored there), or all of them where the call
    // stored no such word. The clear's words over halfword fields are not the layout's stores.
    static std::vector<fentest::BusStore> StoresAfterClear(fentest::MemoryWatch& watch, u32 lastWord) {
        std::vector<fentest::BusStore> stores = watch.Stores();
        const auto end = std::find_if(stores.begin(), stores.end(), [lastWord](const fentest::BusStore& st) {
            return st.address == lastWord && st.width == 4 && st.value == 0;
        });
        if (end != stores.end()) stores.erase(stores.begin(), end + 1);
        return stores;
    }
    // Every routine but a halt has returned by the test's end: a disable
    // still open is a restore some path dropped.
    void TearDown() override {
        if (!expectHang) {
            EXPECT_EQ(irqDepth, 0) << "interrupt disables never restored";
        }
        Ov0DriverTest::TearDown();
    }
};

} // namespace ov00test
