// The kind-change screen's fixture: GameTest with overlay 16 loaded in the
// screen overlays' area (its signature words planted), the state block behind
// the state routines' pool word, and the window slot table with an object per
// window, so that the real window routines find their kind objects.
#pragma once

#include "game/main/windows/layout.h"
#include "game/overlays/ov16/layout.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov16test {
using namespace ov16;

constexpr u32 kStatePointer = 0x02100000, kState = 0x02100100, kStateBytesUsed = 0x148;
constexpr u32 kSlots = 0x02110000, kObjects = 0x02120000, kObjectStride = 0x800;

class KindChangeScreenTest : public fentest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        PlantOverlaySignature(16);
        RecompForgetLoadedOverlays();
        Plant32(0x0238B0CC, kStatePointer);
        Plant32(kStatePointer, kState);
        Fill(kState, kStateBytesUsed, 0);
        Plant32(0x02028350, kSlots);
        for (u32 id = 0; id < windows::kSlotCount; id++) {
            Fill(Object(id), kObjectStride, 0);
            Plant32(kSlots + windows::kSlotSize * id + windows::kSlotObject, Object(id));
        }
    }
    static u32 Object(u32 id) { return kObjects + kObjectStride * id; }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
};

} // namespace ov16test
