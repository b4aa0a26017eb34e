// The two task queues (queue 0 after each step, queue 1 in the V-blank
// handler) with their deferred removal, the ring filler the set-up uses for
// every stock of records, the two screen fades, and small routines the steps
// and libraries reach by address.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kTaskRemoveTargetPool = 0x0234FB5C, kForwardATargetPool = 0x0234FB68;
constexpr u32 kFileSlotsPool = 0x0234D614;
// Ov2SpriteEntryRelease's words: the mask that keeps the entry's other bits, the sprite entry
// block's global and the ring routine that takes the entry back.
constexpr u32 kEntryKeepMaskPool = 0x0234F300, kEntryBlockPool = 0x0234F304, kEntryRingPushPool = 0x0234F308;
constexpr u32 kEntryHidden = 0x200, kEntryScreenBytes = 1024, kEntryRings = 2048;
constexpr u32 kForwardFTargetPool = 0x02339124;
constexpr u32 kFadePriority = 200, kFullBrightness = 16, kAllPlanes = 0x3F;

// Queue q of the table, read from its global at every use.
FEN_INLINE u32 QueueAt(u32* r, u32 q) { return fen::Ld32(r, fen::Ld32(r, kQueueTablePool)) + q * kQueueBytes; }
// The fade record of a selector: the first for 1, the second for any other.
FEN_INLINE u32 FadeRecord(u32* r, u32 selector) {
    return fen::Ld32(r, fen::Ld32(r, kFadeBlockPool)) + (selector == 1 ? 0 : kFadeRecordBytes);
}
} // namespace

// Runs every linked task of the queue with (node, argument), then unlinks the
// nodes whose removal was asked for meanwhile. A deactivated queue does nothing.
FEN_FUNC(Ov2TaskQueueRun) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    if (fen::Ld8(r, QueueAt(r, r[5]) + kQueueActive) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(3);
    r[4] = fen::Ld32(r, QueueAt(r, r[5]) + kQueueHead + kLinkNext);
    while (r[4] != QueueAt(r, r[5]) + kQueueTail) {
        FEN_CYCLES(8);
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[4] + kTaskArg);
        r[12] = fen::Ld32(r, r[4] + kTaskRoutine);
        FEN_CALL_ADDRESS(r[12]);
        r[4] = fen::Ld32(r, r[4] + kTaskNext);
    }
    FEN_CYCLES(4);
    if (static_cast<s32>(fen::Ld32(r, QueueAt(r, r[5]) + kQueueNodes)) <= 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[6] = 0;
    while (static_cast<s32>(r[6]) < static_cast<s32>(fen::Ld32(r, QueueAt(r, r[5]) + kQueueNodes))) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, QueueAt(r, r[5]) + kQueueReleaseRing);
        FEN_CALL(Ov2RingPop);
        if (r[0] == 0) break;
        r[1] = r[0];
        r[0] = r[5];
        FEN_CALL(Ov2MaskedReleaseA);
        r[6] += 1;
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Sets the queue's active flag: 0 keeps every task of it from running.
FEN_FUNC(Ov2TaskQueueSetActive) {
    FEN_CYCLES(6);
    fen::St8(r, QueueAt(r, r[0]) + kQueueActive, r[1]);
    FEN_RETURN_LR();
}

// Asks for a node's removal: the node goes on the queue's release ring and
// stays linked until the queue's next drain.
FEN_FUNC(Ov2TaskRemove) {
    FEN_CYCLES(7);
    r[0] = fen::Ld32(r, QueueAt(r, r[0]) + kQueueReleaseRing);
    r[12] = fen::Ld32(r, kTaskRemoveTargetPool);
    FEN_JUMP(r[12]);
}

// Frees both queues' list records and free-node rings, then the table.
FEN_FUNC(Ov2TaskQueuesFree) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < 2; r[4]++) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, QueueAt(r, r[4]) + kQueueListRecord);
        FEN_CALL(Ov2MaskedCallB_at_0234F0EC);
        r[0] = fen::Ld32(r, QueueAt(r, r[4]) + kQueueRing);
        FEN_CALL(Ov2MaskedCallB);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kQueueTablePool);
    FEN_CALL(Ov2FreeAndClear);
    FEN_POP_RETURN(kR4);
}

// A ring of count + 1 slots holding base, base + stride, ...: every record of
// a stock free.
FEN_FUNC(Ov2RingCreateFilled) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(Ov2AllocRecordB);
    FEN_CYCLES(2);
    for (r[1] = 0; static_cast<s32>(r[1]) < static_cast<s32>(r[4]); r[1]++) {
        FEN_CYCLES(4);
        fen::St32(r, r[0] + kRingSlots + fen::Lsl(r[1], 2), r[5]);
        r[5] += r[6];
    }
    FEN_CYCLES(3);
    fen::St8(r, r[0] + kRingTop, r[4]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The fade block, both screens fully brightened on every plane until the first fade.
FEN_FUNC(Ov2FadeSetUp) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = 2 * kFadeRecordBytes;
    r[1] = 4;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kFadeSetUpBlockPool);
    fen::St32(r, r[1], r[0]);
    r[0] = fen::Ld32(r, kBlendRegisterPoolA);
    r[1] = kAllPlanes;
    r[2] = kFullBrightness;
    FEN_CALL_NTH(SysBlendSetBrightness, 1);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kBlendRegisterPoolB);
    r[1] = kAllPlanes;
    r[2] = kFullBrightness;
    FEN_CALL_NTH(SysBlendSetBrightness, 2);
    FEN_POP_RETURN(kR3);
}

// The running byte of the selector's fade.
FEN_FUNC(Ov2EngineStateByte) {
    FEN_CYCLES(6);
    r[0] = fen::Ld8(r, FadeRecord(r, r[0]) + kFadeRunning);
    FEN_RETURN_LR();
}

// Starts a fade of kind r0 on the selector's screen over r3 frames: the
// kind's start brightness now, the ramp from the V-blank task. 0 while a fade
// still runs on that screen.
FEN_FUNC(Ov2EngineRecordWrite) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    r[5] = r[3];
    r[12] = fen::Ld32(r, kFadeKindTablePool);
    for (r[0] = 0; r[0] < 4; r[0]++) // the start brightness of kinds 0 to 3
        fen::St8(r, r[fen::SP] + r[0], fen::Ld8(r, r[12] + 8 + r[0]));
    r[6] = FadeRecord(r, r[1]);
    r[7] = r[1];
    if (fen::Ld8(r, r[6] + kFadeRunning) != 0) {
        FEN_CYCLES(3);
        r[0] = 0;
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(6);
    r[1] = r[2];
    r[0] = fen::Ld32(r, r[7] == 1 ? kBlendRegisterPoolA : kBlendRegisterPoolB);
    r[2] = fen::LdS8(r, r[fen::SP] + r[4]);
    FEN_CALL(SysBlendSetBrightness);
    FEN_CYCLES(5);
    r[0] = 1;
    r[1] = fen::Ld32(r, kFadeTaskPool);
    r[2] = r[6];
    r[3] = kFadePriority;
    FEN_CALL(Ov2TaskPost);
    FEN_CYCLES(8);
    fen::St32(r, r[6] + kFadeNode, r[0]);
    fen::St16(r, r[6] + kFadeDone, 0);
    fen::St8(r, r[6] + kFadeKind, r[4]);
    fen::St16(r, r[6] + kFadeFrames, r[5]);
    fen::St8(r, r[6] + kFadeRunning, 1);
    r[0] = 1;
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Gives back the loaded file of a slot and clears the slot.
FEN_FUNC(Ov2FileSlotRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kFileSlotsPool) + fen::Lsl(r[0], 2);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(Ov2FileRelease);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// Hides a single sprite entry and hands it back to its screen's ring.
FEN_FUNC(Ov2SpriteEntryRelease) {
    FEN_CYCLES(12);
    r[1] = r[0];
    r[2] = (fen::Ld32(r, r[1]) & fen::Ld32(r, kEntryKeepMaskPool)) | kEntryHidden;
    fen::St32(r, r[1], r[2]);
    r[3] = fen::Ld32(r, fen::Ld32(r, kEntryBlockPool));
    r[2] = r[1] >= r[3] + kEntryScreenBytes ? 1 : 0;
    r[0] = fen::Ld32(r, r[3] + kEntryRings + fen::Lsl(r[2], 2));
    r[12] = fen::Ld32(r, kEntryRingPushPool);
    FEN_JUMP(r[12]);
}

FEN_FUNC(Ov2StoreWord8) {
    FEN_CYCLES(3);
    fen::St32(r, r[0] + 8, r[1]);
    FEN_RETURN_LR();
}

// 1 while no link session exists.
FEN_FUNC(Ov2LinkSessionAbsent) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, fen::Ld32(r, kLinkSessionPool));
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// The session's event callback; used only while a session exists.
FEN_FUNC(Ov2LinkSessionSetCallback) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, fen::Ld32(r, kLinkSessionPool));
    fen::St32(r, r[1] + kSessionCallback, r[0]);
    FEN_RETURN_LR();
}

// The session's link information.
FEN_FUNC(Ov2LinkSessionInfo) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, fen::Ld32(r, kLinkSessionInfoPool)) + kSessionInfo;
    FEN_RETURN_LR();
}

// Veneers through their first literal word, registers passed on.
FEN_FUNC(Ov2ForwardA) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kForwardATargetPool);
    FEN_JUMP(r[12]);
}

FEN_FUNC(Ov2ForwardF) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kForwardFTargetPool);
    FEN_JUMP(r[12]);
}
