// The fixture of overlay 1's routines that other overlays call: GameTest with
// overlay 1 loaded (its signature words planted), the handle blocks of the
// session, link, auxiliary and shared modules behind their literal words with
// a record each, and the main program's real heap (game/tests/fixture/main_services.h).
// Overlay 0 has no translation: its session and transfer routines are doubled
// at their addresses by each test, against their contracts.
#pragma once

#include <vector>

#include "game/overlays/ov01/layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/running_thread.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov01fronttest {
using namespace ov01;

// Handle blocks (three words each) and the records behind them.
constexpr u32 kSessionHandle = 0x02200000, kLinkHandle = 0x02200010, kAuxHandle = 0x02200020,
              kSharedHandle = 0x02200030;
constexpr u32 kSession = 0x02201000, kSessionBytes = 0x5000;
constexpr u32 kLink = 0x02207000, kAux = 0x02207100, kShared = 0x02207200, kSmallRecordBytes = 0x60;
// The main program's input records behind their literal words: input channel
// 0 (held buttons +8), the pointer-input record the touch snapshot copies
// (flags +14), its PrioMutex with the running thread, and the touch-on flag.
constexpr u32 kInputChannels = 0x02208000, kTouchState = 0x02208100, kTouchOnFlag = 0x02208180,
              kSnapshotMutex = 0x02208200, kThreads = 0x02208400;

class FrontLayerTest : public ov29services::WithMainServices<fentest::GameTest> {
protected:
    void SetUp() override {
        WithMainServices::SetUp();
        PlantOverlaySignature(1);
        const std::pair<std::vector<u32>, u32> handles[] = {
            {{kSwStepPool, kSwErrorPollPool, kSwRecvStepPool, kSwEndRequestPool, kSwSendStepPool, kSwClosePool,
              kSwRecvStartPool, kSwSendStartPool, kSwPeerRefreshPool, kSwIdleOnPool, kSwIdleOffPool},
             kSessionHandle},
            {{kLwPairSendPool, kLwBlockAFreePool, kLwBlockBFreePool, kLwPairMaxPool}, kLinkHandle},
            {{kAwGetPool, kAwSetPool}, kAuxHandle},
            {{kShLinkUpdatePool}, kSharedHandle},
        };
        for (const auto& [pools, handle] : handles) {
            for (u32 pool : pools) Plant32(pool, handle);
            for (u32 w = 0; w < 12; w += 4) Plant32(handle + w, 0);
        }
        Plant32(kSessionHandle + kHandleRecord, kSession);
        Plant32(kLinkHandle + kHandleRecord, kLink);
        Plant32(kAuxHandle + kHandleRecord, kAux);
        Plant32(kSharedHandle + kHandleRecord, kShared);
        for (u32 w = 0; w < kSessionBytes; w += 4) Plant32(kSession + w, 0);
        for (u32 record : {kLink, kAux, kShared}) Fill(record, kSmallRecordBytes, 0);
        RecompForgetLoadedOverlays();
    }

    // The real input routines over planted records: no button held, no touch,
    // touch input off.
    void UseInput() {
        Fill(kInputChannels, 2 * 68, 0);
        Plant32(kInputChannels, 1); // a channel of a kind that reads buttons
        Plant32(0x0200621C, kInputChannels);
        Fill(kTouchState, 0x40, 0);
        Plant32(0x02006C88, kTouchState);
        Plant32(0x02006D44, 1); // pen-down events
        Plant32(0x02006D48, 0);
        Plant32(0x0204AE7C, kTouchOnFlag);
        Put8(kTouchOnFlag, 0);
        ov29real::PlantRunningThread(*nds, kThreads);
        ov29real::PlantPrioMutex(*nds, 0x02006C84, kSnapshotMutex, 32);
    }
    void HoldButtons(u32 buttons) { Put16(kInputChannels + 8, buttons); }
    void PenDown(bool down) { Put16(kTouchState + 14, down ? 1 : 0); }
    void TouchOn(bool on) { Put8(kTouchOnFlag, on ? 1 : 0); }

    u32 S32(u32 offset) { return Peek32(kSession + offset); }
    u32 S8(u32 offset) { return Peek8(kSession + offset); }
    void SetS32(u32 offset, u32 value) { Plant32(kSession + offset, value); }
    void SetS8(u32 offset, u32 value) { Put8(kSession + offset, value); }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    static u32 Count(u32 address) { return fentest::callLog.Count(address); }
};

} // namespace ov01fronttest
