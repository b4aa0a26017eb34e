// The connection test: overlay 0's connection manager started on the stored
// profile and polled by a task each frame; the result (success, or the error
// code kept for the next screen) picks the successor once the manager stopped.
#include "game/overlays/ov02/layout.h"
#include "game/overlays/ov02/steps/step_shapes/step_shapes.h"

using namespace ov02;

namespace {
// The words naming Ov2StepConnTestState: the load step's, the start routine's, the close step's, the poll task's.
constexpr u32 kStateLoadPool = 0x0234532C, kStateStartPool = 0x02345474, kStateClosePool = 0x02345620,
              kStatePollPool = 0x023456C4;
constexpr u32 kLoadNextPool = 0x02345330, kFadeInNextPool = 0x023454E4, kFadeWaitNextPool = 0x02345518,
              kFadeOutNextPool = 0x02345560, kEngineWaitNextPool = 0x02345584, kCloseFailedPool = 0x02345624,
              kCloseDonePool = 0x02345628, kPollNextPool = 0x023456CC;
constexpr u32 kConfigTemplatePool = 0x02345470, kPollTaskPool = 0x02345478, kDefaultCodePool = 0x023456C8,
              kRelayAPool = 0x023456E0, kRelayBPool = 0x023456F0;
constexpr u32 kPriorityPPool = 0x023453D4, kPriorityQPool = 0x023453D8;
constexpr u32 kMainPlanes = 0x15, kConfigBytes = 12, kConfigSelector = 10, kHandOverStored = 2;
constexpr u32 kSlotIdentityB = kSlotBytes + kSlotIdentity;

FEN_INLINE u32 TestState(u32* r, u32 pool) { return fen::Ld32(r, pool); }
// r[0] = pair B's second word, the previous screen's hand-over (a word on the stack at `slot`).
FEN_INLINE fen::Flow HandOver(fen::Frame& f, u32* r, u32 slot) {
    FEN_CYCLES(4);
    fen::St32(r, slot, 0);
    r[0] = 0, r[1] = slot;
    FEN_CALL(Ov2GetPairB);
    r[0] = fen::Ld32(r, slot);
    return fen::Flow::Next;
}
FEN_INLINE fen::Flow Cue(fen::Frame& f, u32* r, u32 cue, u32 nth) {
    FEN_CYCLES(2);
    r[0] = cue;
    FEN_CALL_NTH(Ov2ObjectField148, nth);
    return fen::Flow::Next;
}
} // namespace

// Loads the screen and starts the test; a fresh visit (hand-over 0) also shows the title.
FEN_FUNC(Ov2Step_023452A8) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    fen::St8(r, TestState(r, kStateLoadPool) + kConnTestDone, 0);
    FEN_CALL(Ov2Sub_02345334);
    FEN_DO(HandOver(f, r, r[fen::SP]));
    r[4] = r[0];
    if (r[4] == 0) {
        r[0] = 0x31, r[1] = ~0u, r[2] = 0;
        FEN_CALL(Ov2NoticeShow);
    }
    r[0] = 2;
    FEN_CALL(Ov2SideIconsOpenIfMode);
    if (r[4] == 0) FEN_CALL(Ov2CopyNamedA);
    r[0] = 0x2C;
    FEN_CALL(Ov2MessageShow);
    r[0] = 0;
    FEN_CALL(Ov2AnimIconCreate);
    FEN_CALL(Ov2StepConnTestStart);
    r[0] = 0;
    FEN_CALL(Ov2LinkIconCreate);
    FEN_DO(Cue(f, r, 12, 1));
    FEN_DO(steps::SetNext(f, r, kLoadNextPool, 2));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// The screen's three named loads and its planes' display priority 3.
FEN_FUNC(Ov2Sub_02345334) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[0] = fen::Ld32(r, 0x023453BC), r[1] = fen::Ld32(r, 0x023453C0);
    FEN_CALL_NTH(Ov2NameLoad, 1);
    r[0] = fen::Ld32(r, 0x023453C4), r[1] = fen::Ld32(r, 0x023453C8);
    FEN_CALL_NTH(Ov2NameLoad, 2);
    r[0] = fen::Ld32(r, 0x023453CC), r[1] = fen::Ld32(r, 0x023453D0);
    FEN_CALL_NTH(Ov2NameLoad, 3);
    FEN_CYCLES(12);
    const u32 p = fen::Ld32(r, kPriorityPPool), q = fen::Ld32(r, kPriorityQPool);
    const u32 regs[] = {p, p + 2, p - 0x1000, q, q + 2};
    for (const u32 reg : regs) fen::St16(r, reg, fen::Ld16(r, reg) | 3);
    FEN_POP_RETURN(0);
}

// Starts the manager with the game's configuration, the profile selector set from the hand-over,
// gives it the profile on a fresh visit, and registers the poll task.
FEN_FUNC(Ov2StepConnTestStart) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 16;
    const u32 config = r[fen::SP], slot = r[fen::SP] + 12;
    FEN_CALL(Ov2RecordAt1024);
    r[4] = r[0];
    r[0] = fen::Ld32(r, kConfigTemplatePool), r[1] = config, r[2] = kConfigBytes;
    FEN_CALL(SysCpuCopy32);
    FEN_DO(HandOver(f, r, slot));
    r[5] = r[0];
    fen::St8(r, config + kConfigSelector, r[5] == kHandOverStored ? 4 : fen::Ld8(r, r[4] + kWorkSlot) + 1);
    r[0] = config;
    FEN_CALL_OVERLAY(ConnMgrStart);
    fen::St32(r, TestState(r, kStateStartPool) + kConnTestManager, r[0]);
    if (r[0] != 0 && r[5] == 0) {
        r[0] = fen::Ld8(r, r[4] + kWorkSlot), r[1] = r[4];
        FEN_CALL_OVERLAY(ConnMgrCopyConfig);
    }
    r[0] = 0, r[1] = fen::Ld32(r, kPollTaskPool), r[2] = 0, r[3] = 120;
    FEN_CALL(Ov2TaskPost);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5);
}

// Fade-in: the main engine always, the sub engine only on a fresh visit.
FEN_FUNC(Ov2Step_0234547C) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[fen::SP] -= 8;
    r[0] = 2, r[1] = 0, r[2] = kMainPlanes, r[3] = 8;
    FEN_CALL_NTH(Ov2EngineRecordWrite, 1);
    r[0] = 0, r[1] = kMainPlanes;
    FEN_CALL_NTH(Ov2SetVisiblePlanes, 1);
    FEN_DO(HandOver(f, r, r[fen::SP]));
    if (r[0] == 0) {
        r[0] = 2, r[1] = 1, r[2] = 1, r[3] = 8;
        FEN_CALL_NTH(Ov2EngineRecordWrite, 2);
        r[0] = 1, r[1] = 1;
        FEN_CALL_NTH(Ov2SetVisiblePlanes, 2);
    }
    FEN_DO(steps::SetNext(f, r, kFadeInNextPool, 2));
    r[fen::SP] += 8;
    FEN_POP_RETURN(0);
}

// Waits for both fades.
FEN_FUNC(Ov2Step_023454E8) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = 1;
    FEN_CALL_NTH(Ov2EngineStateByte, 1);
    if (r[0] != 0) FEN_POP_RETURN(0);
    r[0] = 0;
    FEN_CALL_NTH(Ov2EngineStateByte, 2);
    if (r[0] == 0) FEN_DO(steps::SetNext(f, r, kFadeWaitNextPool, 2));
    FEN_POP_RETURN(0);
}

FEN_FUNC(Ov2Sub_02345530) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}
FEN_FUNC(Ov2Sub_02345534) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}
FEN_FUNC(Ov2Sub_02345538) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// While the test runs; the poll task names the way on.
FEN_FUNC(Ov2Step_0234551C) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Ov2Sub_02345530);
    FEN_CALL(Ov2Sub_02345534);
    FEN_CALL(Ov2Sub_02345538);
    FEN_POP_RETURN(0);
}

// Fade-out of the main engine.
FEN_FUNC(Ov2Step_0234553C) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = 3, r[1] = 0, r[2] = kMainPlanes, r[3] = 8;
    FEN_CALL(Ov2EngineRecordWrite);
    FEN_DO(steps::SetNext(f, r, kFadeOutNextPool, 2));
    FEN_POP_RETURN(0);
}

// Waits for the main engine's fade.
FEN_FUNC(Ov2Step_02345564) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = 0;
    FEN_CALL(Ov2EngineStateByte);
    if (r[0] == 0) FEN_DO(steps::SetNext(f, r, kEngineWaitNextPool, 2));
    FEN_POP_RETURN(0);
}

// Stops the manager (asking each frame until it has), resets slots 0 and 1's identification
// records to overlay 0's default, and leaves by the result.
FEN_FUNC(Ov2Step_02345588) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_CALL(Ov2StepWordGetC);
    r[4] = r[0];
    r[5] = TestState(r, kStateClosePool);
    r[0] = fen::Ld32(r, r[5] + kConnTestManager);
    if (r[0] != 0) {
        r[1] = r[5];
        FEN_CALL_OVERLAY(ConnMgrRequestStop);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CALL_OVERLAY_NTH(SvcAuxPackedIdentityStore, 1);
    r[1] = r[4] + kSlotIdentity, r[2] = kSlotIdentityBytes;
    FEN_CALL_NTH(SysByteCopy, 1);
    FEN_CALL_OVERLAY_NTH(SvcAuxPackedIdentityStore, 2);
    r[1] = r[4] + kSlotIdentityB, r[2] = kSlotIdentityBytes;
    FEN_CALL_NTH(SysByteCopy, 2);
    FEN_CALL(Ov2AnimIconDestroy);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    r[0] = 0, r[1] = kMainPlanes;
    FEN_CALL(Ov2ClearVisiblePlanes);
    r[0] = 0, r[1] = 1;
    FEN_CALL(Ov2SetPairA);
    FEN_DO(steps::SetNext(
        f, r, fen::Ld8(r, TestState(r, kStateClosePool) + kConnTestDone) != 0 ? kCloseDonePool : kCloseFailedPool,
        2));
    FEN_POP_RETURN(kR4 | kR5);
}

// Once a frame: the manager's next step; when it has finished, the result and the way on. r0 = own node.
FEN_FUNC(Ov2StepConnTestPoll) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = TestState(r, kStatePollPool);
    r[6] = 0;
    r[0] = fen::Ld32(r, r[5] + kConnTestManager);
    if (r[0] != 0) {
        r[1] = r[5];
        FEN_CALL_OVERLAY(ConnMgrStep);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        r[6] = r[0];
    }
    FEN_CALL(Ov2LinkIconDestroy);
    FEN_CALL(Ov2StepForwardB);
    const u32 manager = fen::Ld32(r, r[5] + kConnTestManager);
    if (manager != 0 && static_cast<s32>(r[6]) > 0) {
        fen::St8(r, r[5] + kConnTestDone, 1);
        FEN_DO(Cue(f, r, 17, 1));
    } else {
        if (manager != 0) {
            r[0] = manager, r[1] = r[5];
            FEN_CALL_OVERLAY(ConnMgrStatus);
        } else {
            r[0] = fen::Ld32(r, kDefaultCodePool);
        }
        if (static_cast<s32>(r[0]) >= -10) r[0] = fen::Ld32(r, kDefaultCodePool);
        FEN_CALL(Ov2WordSetA);
        FEN_DO(Cue(f, r, 18, 2));
    }
    FEN_DO(steps::SetNext(f, r, kPollNextPool, 2));
    r[0] = 0, r[1] = r[4];
    FEN_CALL(Ov2TaskRemove);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The manager's first configuration routine: (n, 32) to the routine of its word, other registers kept.
FEN_FUNC(Ov2StepRelayA) {
    FEN_CYCLES(3);
    r[0] = r[1];
    r[1] = 32;
    FEN_JUMP(fen::Ld32(r, kRelayAPool));
}

// The second: the block in r0 (and still in r1) to the routine of its word.
FEN_FUNC(Ov2StepRelayB) {
    FEN_CYCLES(3);
    r[0] = r[1];
    FEN_JUMP(fen::Ld32(r, kRelayBPool));
}
