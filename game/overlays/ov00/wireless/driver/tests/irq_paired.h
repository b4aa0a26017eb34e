// Overlay 0's driver fixture with interrupt masking that checks its pairing:
// every restore must hand back the state the innermost open disable saved
// (0x80 plus the nesting depth), so a restore from a register the state was
// not kept in fails at the call, whatever the routine does after it.
#pragma once

#include <gtest/gtest.h>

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
