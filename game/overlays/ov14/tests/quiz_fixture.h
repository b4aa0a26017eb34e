// The picture quiz's fixture: GameTest with overlay 14 loaded in the screen
// overlays' area at 0x0238A140 (its signature words planted), so that the
// registry takes overlay 14's rows at the addresses it shares with the
// other screens.
#pragma once

#include "game/overlays/ov14/layout.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov14test {
using namespace ov14;

class QuizTest : public fentest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        LoadQuizOverlay();
    }
    // Overlay 14 in the load area; another screen's signature words planted
    // later take its place, as loading that overlay would.
    void LoadQuizOverlay() {
        PlantOverlaySignature(14);
        RecompForgetLoadedOverlays();
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
};

} // namespace ov14test
