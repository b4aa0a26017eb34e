// The member record screen's fixture: GameTest with overlay 18 loaded in the
// screen overlays' area at 0x0238A140 (its signature words planted), so that
// the registry takes overlay 18's rows at the addresses it shares with the
// other screens, and recording doubles at overlay-18 addresses for the
// overlay's routines that have no translation.
#pragma once

#include <utility>
#include <vector>

#include "game/overlays/ov18/layout.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov18test {
using namespace ov18;

class RecordScreenTest : public fentest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        LoadRecordScreenOverlay();
    }
    // Overlay 18 in the load area; another screen's signature words planted
    // later take its place, as loading that overlay would.
    void LoadRecordScreenOverlay() {
        PlantOverlaySignature(18);
        RecompForgetLoadedOverlays();
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    // A recording double at an address of overlay 18 (a test row of the
    // overlay, answering while it is loaded).
    void Ov18Double(u32 address, fentest::DoubleAction action = {}) { OverlayDouble(18, address, std::move(action)); }
    // The step finish (next step in r0) stands in for the overlay's own,
    // which runs interpreted: the steps it was asked for, in order.
    void RecordStepFinishes() { Ov18Double(Ov18StepFinish_routine.address); }
    static std::vector<u32> StepFinishes() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(Ov18StepFinish_routine.address)) out.push_back(c.r0);
        return out;
    }
};

} // namespace ov18test
