// Effect animations over entities: the standard call that anchors an effect
// at the point its record names and waits for it, the wait for every running
// effect with the level ramp after it, and the row of per-case routines that
// each play one fixed effect (many of them empty entry points).
#include "game/declarations/ov10.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// Standard call: wait for group 1's effects first, no skip, no record value,
// default 12-byte block.
constexpr u32 kPreWaitGroup1 = 2, kNoSkip = 0, kNoRecordValue = ~0u, kDefaultBlock = 0;
constexpr u32 kAnchorMask = 0xFF;

// WaitEffectsDone: its flag byte and the frame waits' tag.
constexpr u32 kEffectFlagBytePool = 0x022E3A3C;
constexpr u32 kEffectWaitTag = 74, kEffectWaitLimit = 1000;
constexpr u32 kLevelEntry = 1;
constexpr s32 kLevelFull = 256, kLevelStep = 4;
constexpr u32 kLevelRestoreStep = 16;

// Literal effect ids and sound ids of the per-case routines.
constexpr u32 kEffectLitAPool = 0x022E3E70, kEffect37SoundPool = 0x022E3ECC, kEffectLitBPool = 0x022E3F1C,
              kEffectLitCPool = 0x022E3F70, kSoundIfFlagPool = 0x022E41C8, kEffectLitEPool = 0x022E423C,
              kEffectLitFPool = 0x022E428C, kEffectLitGPool = 0x022E4384, kEffect314AnchorPool = 0x022E43D4,
              kEffect314BAnchorPool = 0x022E4424, kEffectLitHPool = 0x022E447C, kEffectLitIPool = 0x022E4518,
              kEffect394AnchorPool = 0x022E4568;
// The veneers' targets and argument.
constexpr u32 kTailCall784Pool = 0x022E41D8, kTailCall10And8Pool = 0x022E41EC, kTailCallLitPool = 0x022E45C4,
              kTailCallLitArgPool = 0x022E45C8, kTailCall780Pool = 0x022E46CC;

constexpr u32 kTileCentreX = kActorOffsetX, kTileCentreY = kActorOffsetY;
constexpr u32 kStatusNumberStyle = 11;

// The standard call of effect `id` on entity r[0], anchored at the point
// the record of `anchorId` names; the handle (or -1) in r[0]. Keeps r4; the
// caller has pushed r5 and r6 and made room for four outgoing words.
fen::Flow EffectCall(fen::Frame& f, u32* r, u32 id, u32 wait, u32 anchorId, u32 nthOv10RecordByte25,
                     u32 nthPlayEntityEffect) {
    FEN_CYCLES(4);
    r[5] = r[0];
    r[6] = id;
    r[0] = anchorId;
    FEN_CALL_OVERLAY_NTH(Ov10RecordByte25, nthOv10RecordByte25);
    FEN_CYCLES(9);
    r[3] = r[0] & kAnchorMask;
    r[0] = r[5];
    r[1] = r[6];
    r[2] = wait;
    fen::OutArg(r, 0, kPreWaitGroup1);
    fen::OutArg(r, 1, kNoSkip);
    fen::OutArg(r, 2, kNoRecordValue);
    fen::OutArg(r, 3, kDefaultBlock);
    FEN_CALL_NTH(PlayEntityEffect, nthPlayEntityEffect);
    return fen::Flow::Next;
}

constexpr u32 kEffectFrame = kR4 | kR5 | kR6;

// A whole per-case routine: the standard call and nothing else.
fen::Flow StandardEffect(fen::Frame& f, u32* r, u32 id, u32 wait, u32 anchorId, u32 nthOv10RecordByte25,
                         u32 nthPlayEntityEffect) {
    FEN_CYCLES(3);
    fen::Push(r, kEffectFrame | kLr);
    r[fen::SP] -= 16;
    FEN_DO(EffectCall(f, r, id, wait, anchorId, nthOv10RecordByte25, nthPlayEntityEffect));
    FEN_CYCLES(2);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kEffectFrame);
}

// The veneers: r0 kept, r1 set, on to the routine named by `targetPool`.
fen::Flow JumpWithR1(fen::Frame& f, u32* r, u32 r1, u32 targetPool) {
    FEN_CYCLES(3);
    r[1] = r1;
    FEN_JUMP(fen::Ld32(r, targetPool));
}

// The running test of overlay 10 for group r[4]: kind 0, then kind 1.
fen::Flow EffectsRunning(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL_OVERLAY_NTH(Ov10EffectsRunning, nth);
    FEN_CYCLES(2);
    if (r[0] != 0) return fen::Flow::Next;
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL_OVERLAY_NTH(Ov10EffectsRunning, nth + 1);
    return fen::Flow::Next;
}
} // namespace

// Effect r1 on entity r0 by the standard call; r2 nonzero waits for it.
FEN_FUNC(PlayEntityEffectById) { return StandardEffect(f, r, r[1], r[2], r[1], 1, 1); }

// The position pair at r0 is a tile; the effect plays at its centre.
FEN_FUNC(PlayEffectAtTile) {
    FEN_CYCLES(12);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    r[12] = fen::LdS16(r, r[0]) * kTileUnits + kTileCentreX;
    r[3] = fen::LdS16(r, r[0] + 2) * kTileUnits + kTileCentreY;
    fen::St32(r, r[fen::SP], r[12]);
    fen::St32(r, r[fen::SP] + 4, r[3]);
    r[0] = r[fen::SP];
    FEN_CALL(PlayEffectAtPos);
    FEN_CYCLES(2);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// Waits until overlay 10 has no effects of group r0 running (at most 1000
// frames), settles them, ramps the shown level back to 256 and eases the
// effect level when an effect raised it.
FEN_FUNC(WaitEffectsDone) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    fen::St32(r, ModeState(r) + kMsWord1A238, 0);
    r[5] = 0;
    FEN_DO(EffectsRunning(f, r, 1));
    FEN_CYCLES(2);
    if (r[0] != 0) {
        for (r[5] = 0; r[5] < kEffectWaitLimit; r[5]++) {
            FEN_DO(EffectsRunning(f, r, 3));
            FEN_CYCLES(3);
            if (r[0] == 0) break;
            r[0] = kEffectWaitTag;
            FEN_CALL_NTH(ModeWaitFrame, 1);
        }
        FEN_CYCLES(3);
        r[0] = kEffectWaitTag;
        FEN_CALL_NTH(ModeWaitFrame, 2);
        r[0] = kEffectWaitTag;
        FEN_CALL_NTH(ModeWaitFrame, 3);
    }
    FEN_CYCLES(3);
    if (r[5] == kEffectWaitLimit || r[4] != 0) FEN_CALL_OVERLAY(Ov10EffectsSettle);
    FEN_CYCLES(2);
    r[0] = kLevelEntry;
    FEN_CALL_NTH(ModeTable16At, 1);
    FEN_CYCLES(2);
    if (static_cast<s32>(r[0]) < kLevelFull) {
        r[0] = kLevelEntry;
        FEN_CALL_NTH(ModeTable16At, 2);
        r[6] = r[0];
        for (r[5] = 0; static_cast<s32>(fen::Sext16(r[5])) < static_cast<s32>(kEffectWaitLimit);
             r[5] = fen::Sext16(r[5] + 1)) {
            FEN_CYCLES(5);
            r[0] = kEffectWaitTag;
            FEN_CALL_NTH(ModeWaitFrame, 4);
            FEN_CYCLES(3);
            if (static_cast<s32>(r[6]) >= kLevelFull) {
                r[6] = kLevelFull;
                break;
            }
            r[6] = fen::Sext16(r[6] + kLevelStep);
            r[0] = r[6];
            r[1] = kLevelEntry;
            FEN_CALL_NTH(ShownValueSet, 1);
        }
        FEN_CYCLES(3);
        r[0] = r[6];
        r[1] = kLevelEntry;
        FEN_CALL_NTH(ShownValueSet, 2);
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, fen::Ld32(r, kEffectFlagBytePool)) != 0) {
        r[0] = kLevelRestoreStep;
        FEN_CALL(EffectLevelRestore);
        FEN_CYCLES(3);
        fen::St8(r, fen::Ld32(r, kEffectFlagBytePool), 0);
    }
    FEN_CALL(ModeRecordsReset);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The per-case routines, in address order.
FEN_FUNC(PlayEffect324) { return StandardEffect(f, r, 324, 1, 324, 1, 1); }
FEN_FUNC(PlayEffectLitA) {
    const u32 id = fen::Ld32(r, kEffectLitAPool);
    return StandardEffect(f, r, id, 1, id, 1, 1);
}

// Effect 37, then the literal sound while the entity is shown.
FEN_FUNC(PlayEffect37Sound) {
    FEN_CYCLES(3);
    fen::Push(r, kEffectFrame | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    FEN_DO(EffectCall(f, r, 37, 1, 37, 1, 1));
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kEffect37SoundPool);
    FEN_CALL(PlaySoundIfSet);
    FEN_CYCLES(2);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kEffectFrame);
}

FEN_FUNC(PlayEffectLitB) {
    const u32 id = fen::Ld32(r, kEffectLitBPool);
    return StandardEffect(f, r, id, 1, id, 1, 1);
}
FEN_FUNC(PlayEffectLitC) {
    const u32 id = fen::Ld32(r, kEffectLitCPool);
    return StandardEffect(f, r, id, 1, id, 1, 1);
}
FEN_FUNC(PlayEffect7) { return StandardEffect(f, r, 7, 1, 7, 1, 1); }
FEN_FUNC(PlayEffect4NoWait) { return StandardEffect(f, r, 4, 0, 4, 1, 1); }
FEN_FUNC(PlayEffect428NoWait) { return StandardEffect(f, r, 428, 0, 428, 1, 1); }
FEN_FUNC(PlayEffect4) { return StandardEffect(f, r, 4, 1, 4, 1, 1); }
FEN_FUNC(PlayEffect424) { return StandardEffect(f, r, 424, 1, 424, 1, 1); }

// The literal sound for entity r0 when r1 is nonzero.
FEN_FUNC(SoundIfFlag) {
    FEN_CYCLES(3);
    if (r[1] == 0) FEN_RETURN_LR();
    r[1] = fen::Ld32(r, kSoundIfFlagPool);
    FEN_TAIL(PlaySoundIfSet);
}

FEN_FUNC(TailCall784) { return JumpWithR1(f, r, 784, kTailCall784Pool); }

FEN_FUNC(TailCall10And8) {
    FEN_CYCLES(4);
    r[1] = 10;
    r[2] = 8;
    FEN_JUMP(fen::Ld32(r, kTailCall10And8Pool));
}

FEN_FUNC(PlayEffectLitE) {
    const u32 id = fen::Ld32(r, kEffectLitEPool);
    return StandardEffect(f, r, id, 1, id, 1, 1);
}
FEN_FUNC(PlayEffectLitF) {
    const u32 id = fen::Ld32(r, kEffectLitFPool);
    return StandardEffect(f, r, id, 1, id, 1, 1);
}
FEN_FUNC(PlayEffect76) { return StandardEffect(f, r, 76, 1, 76, 1, 1); }

// Effect r1 on entity r0 by the standard call, waited for.
FEN_FUNC(PlayEntityEffectWait) { return StandardEffect(f, r, r[1], 1, r[1], 1, 1); }

FEN_FUNC(PlayEffectLitG) {
    const u32 id = fen::Ld32(r, kEffectLitGPool);
    return StandardEffect(f, r, id, 1, id, 1, 1);
}
FEN_FUNC(PlayEffect314) { return StandardEffect(f, r, 314, 1, fen::Ld32(r, kEffect314AnchorPool), 1, 1); }
FEN_FUNC(PlayEffect314B) { return StandardEffect(f, r, 314, 1, fen::Ld32(r, kEffect314BAnchorPool), 1, 1); }
FEN_FUNC(PlayEffectLitH) {
    const u32 id = fen::Ld32(r, kEffectLitHPool);
    return StandardEffect(f, r, id, 1, id, 1, 1);
}
FEN_FUNC(PlayEffect7B) { return StandardEffect(f, r, 7, 1, 7, 1, 1); }
FEN_FUNC(PlayEffectLitI) {
    const u32 id = fen::Ld32(r, kEffectLitIPool);
    return StandardEffect(f, r, id, 1, id, 1, 1);
}
FEN_FUNC(PlayEffect394) { return StandardEffect(f, r, 394, 1, fen::Ld32(r, kEffect394AnchorPool), 1, 1); }
FEN_FUNC(PlayEffect5) { return StandardEffect(f, r, 5, 1, 5, 1, 1); }

FEN_FUNC(TailCallLit) { return JumpWithR1(f, r, fen::Ld32(r, kTailCallLitArgPool), kTailCallLitPool); }

// Effect 47 on entity r1, then effect 48 on entity r0.
FEN_FUNC(PlayEffectPair47And48) {
    FEN_CYCLES(4);
    fen::Push(r, kEffectFrame | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[0] = r[1];
    FEN_DO(EffectCall(f, r, 47, 1, 47, 1, 1));
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_DO(EffectCall(f, r, 48, 1, 48, 2, 2));
    FEN_CYCLES(2);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kEffectFrame);
}

FEN_FUNC(PlayEffect33) { return StandardEffect(f, r, 33, 1, 33, 1, 1); }

FEN_FUNC(TailCall780) { return JumpWithR1(f, r, 780, kTailCall780Pool); }

// The status counter of a shown entity r0 over it, in style 11.
FEN_FUNC(ShowStatusNumber) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityIsShown);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(6);
    r[0] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataFlag11E);
    r[1] = r[4];
    r[2] = 1;
    r[3] = kStatusNumberStyle;
    FEN_CALL(ShowEntityNumber);
    FEN_POP_RETURN(kR4);
}

// Empty entry points the status setters call (several have no caller).
FEN_FUNC(EffectHookStub3F20) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
FEN_ALSO_AT(EffectHookStub3F20, 0x022E3F74, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E3F78, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E3FC8, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E4014, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E4068, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E40B8, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E40BC, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E4108, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E410C, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E415C, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E41AC, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E4290, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E42E0, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E42E4, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E4428, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E442C, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E45CC, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E465C, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E4660, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E4664, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E4668, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E466C, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E4670, 29, 0);
FEN_ALSO_AT(EffectHookStub3F20, 0x022E46D0, 29, 0);
