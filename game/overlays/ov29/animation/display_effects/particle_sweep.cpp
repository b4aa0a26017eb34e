// The particle sweep: small effects around the party leader drift from the
// right edge to the left, wrapping round while a timer runs, then run off
// the left edge; the block that holds them lives on the heap for the
// sweep's length, anchored in a global record.
#include "game/overlays/ov29/animation/display_effects/effect_call.h"

using namespace ov29fx;

namespace {
constexpr u32 kSoundTableAPool = 0x022E5E7C, kSoundTableBPool = 0x022E5E80;
constexpr u32 kCreateAnchorPool = 0x022E6BF8, kStepAnchorPool = 0x022E6CDC, kReleaseAnchorPool = 0x022E6D64;
constexpr u32 kParamsPool = 0x022E6BFC, kParticleTablePool = 0x022E6C00, kDepthPool = 0x022E6C04;
constexpr u32 kTopLevel = 3, kSoundBKind = 4, kSweepTimer = 128;

// ParticleSweepBlock, 204 bytes of heap kind 7.
constexpr u32 kBlockBytes = 204, kBlockHeapKind = 7;
constexpr u32 kSwKind = 0, kSwTimer = 4, kSwCount = 8, kSwHandles = 12, kSwSpeeds = 76, kSwOffsets = 140;
constexpr u32 kAnchorWord = 4;
// The particle table: 24 bytes a kind, three 8-byte sub-entries {s16 id, s32 speed base}.
constexpr u32 kKindEntryBytes = 24, kSubEntryBytes = 8, kSubEntries = 3, kSubSpeed = 4;
constexpr u32 kRightEdge = 159, kLeftEdge = static_cast<u32>(-159), kXSpread = 255, kYBelow = 24, kRowStep = 40;

// EffectRequest fields the sweep sets.
constexpr u32 kReqId = 0, kReqWord4 = 4, kReqDirection = 8, kReqX = 12, kReqY = 14, kReqOffX = 16, kReqOffY = 18,
              kReqAnchor = 20, kReqDepth = 24, kReqParams = 28, kReqBytes = 44, kParamBytes = 12;
constexpr u32 kLeaderAnchor = 4;
} // namespace

// Kind r0 at level r1 (0..3): the level's sound, the sweep created with a
// 128-frame timer and stepped a frame at a time until it ends, then the
// effects released, the grid colours applied again and the message rows reset.
FEN_FUNC(ParticleSweepSequence) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (r[5] == kTopLevel) {
        r[0] = 0;
        FEN_CALL(SetTable16Pair);
        FEN_CYCLES(5);
        r[0] = fen::Ld16(r, fen::Ld32(r, r[4] == kSoundBKind ? kSoundTableBPool : kSoundTableAPool) + 2 * kTopLevel);
        FEN_CALL(PlaySoundId);
    } else {
        FEN_CYCLES(4);
        r[0] = fen::Ld16(r, fen::Ld32(r, kSoundTableAPool) + 2 * r[5]);
        FEN_CALL(PlaySoundIdAlt);
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = kSweepTimer;
    FEN_CALL(ParticleSweepCreate);
    FEN_CALL_NTH(ParticleSweepStep, 1);
    for (;;) {
        FEN_CYCLES(3);
        if (r[0] != 1) break;
        FEN_CALL(ModeWaitFrame);
        FEN_CALL_NTH(ParticleSweepStep, 2);
    }
    FEN_CALL(ParticleSweepRelease);
    FEN_CALL(GridColourSetApply);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_CALL(ResetMessageRows);
    FEN_POP_RETURN(kR4 | kR5);
}

namespace {
// The creator's frame: the parameter record copy, then the request.
constexpr u32 kCrParams = 0, kCrReq = kParamBytes, kCrFrame = kParamBytes + kReqBytes;
constexpr u32 kCrSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
} // namespace

// The block for kind r0, level r1, timer r2, and (level + 1) * 4 particles
// started at random offsets around the leader, cycling through the kind's
// sub-entries.
FEN_FUNC(ParticleSweepCreate) {
    FEN_CYCLES(8);
    fen::Push(r, kCrSaved | kLr);
    r[fen::SP] -= kCrFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(3);
    r[7] = r[0];
    r[0] = kBlockBytes;
    r[1] = kBlockHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(12);
    r[8] = r[0];
    fen::St32(r, fen::Ld32(r, kCreateAnchorPool) + kAnchorWord, r[8]);
    fen::St32(r, r[8] + kSwKind, r[4]);
    fen::St32(r, r[8] + kSwTimer, r[6]);
    fen::St32(r, r[8] + kSwCount, (r[5] + 1) * 4);
    r[0] = fen::Ld32(r, kParamsPool);
    for (u32 i = 0; i < kParamBytes; i += 4) fen::St32(r, fen::Sp(r, kCrParams + i), fen::Ld32(r, r[0] + i));
    r[10] = fen::Ld32(r, kParticleTablePool) + r[4] * kKindEntryBytes; // the kind's entry
    r[9] = 0;                                                          // sub-entry
    for (r[11] = 0; static_cast<s32>(r[11]) < static_cast<s32>(fen::Ld32(r, r[8] + kSwCount)); r[11]++) {
        FEN_CYCLES(4);
        r[0] = fen::Sp(r, kCrReq);
        FEN_CALL_OVERLAY(Ov10RecordInit44);
        FEN_CYCLES(14);
        r[6] = fen::Sp(r, kCrReq);
        r[5] = r[10] + r[9] * kSubEntryBytes;
        fen::St32(r, r[6] + kReqId, fen::LdS16(r, r[5]));
        fen::St32(r, r[6] + kReqWord4, r[11]);
        fen::St32(r, r[6] + kReqDirection, 0);
        fen::St16(r, r[6] + kReqX, Pixel(r, r[7], kEntPixelX));
        fen::St16(r, r[6] + kReqY, Pixel(r, r[7], kEntPixelY));
        r[0] = 2;
        FEN_CALL_NTH(Rand16BelowAlt, 1);
        FEN_CYCLES(4);
        fen::St32(r, r[8] + kSwSpeeds + 4 * r[11], 2 * fen::Ld32(r, r[5] + kSubSpeed) + r[0]);
        r[0] = kXSpread;
        FEN_CALL_NTH(Rand16BelowAlt, 2);
        FEN_CYCLES(4);
        r[4] = r[8] + kSwOffsets + 4 * r[11];
        fen::St16(r, r[4], r[0] + kRightEdge);
        r[0] = 2 * r[11] + 8;
        FEN_CALL_NTH(Rand16BelowAlt, 3);
        FEN_CYCLES(16);
        fen::St16(r, r[4] + 2, r[0] + kYBelow - kRowStep * (r[11] & 3));
        fen::St16(r, r[6] + kReqOffX, fen::Ld16(r, r[4]));
        fen::St16(r, r[6] + kReqOffY, fen::Ld16(r, r[4] + 2));
        fen::St8(r, r[6] + kReqAnchor, kLeaderAnchor);
        fen::St32(r, r[6] + kReqDepth, fen::Ld32(r, kDepthPool));
        for (u32 i = 0; i < kParamBytes; i += 4)
            fen::St32(r, r[6] + kReqParams + i, fen::Ld32(r, fen::Sp(r, kCrParams + i)));
        r[0] = r[6];
        FEN_CALL_OVERLAY(Ov10RecordFromTable28);
        FEN_CYCLES(8);
        fen::St32(r, r[8] + kSwHandles + 4 * r[11], fen::Sext16(r[0]));
        r[9] += 1;
        if (r[9] == kSubEntries || fen::LdS16(r, r[10] + r[9] * kSubEntryBytes) == 0) r[9] = 0;
    }
    r[fen::SP] += kCrFrame;
    FEN_POP_RETURN(kCrSaved);
}

// One frame: the timer counts down, every particle moves left by its speed,
// wrapping to the right edge while the timer runs and stopping at the left
// edge after. 1 while the timer runs or a particle is still on its way.
FEN_FUNC(ParticleSweepStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[7] = 0;
    r[5] = fen::Ld32(r, fen::Ld32(r, kStepAnchorPool) + kAnchorWord);
    r[0] = fen::Ld32(r, r[5] + kSwTimer);
    if (r[0] != 0) {
        fen::St32(r, r[5] + kSwTimer, r[0] - 1);
        r[7] = 1;
    }
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(fen::Ld32(r, r[5] + kSwCount)); r[4]++) {
        FEN_CYCLES(12);
        r[6] = r[5] + kSwOffsets + 4 * r[4];
        fen::St16(r, r[6], fen::Ld16(r, r[6]) - fen::Ld32(r, r[5] + kSwSpeeds + 4 * r[4]));
        if (static_cast<s32>(fen::LdS16(r, r[6])) <= static_cast<s32>(kLeftEdge)) {
            fen::St16(r, r[6], static_cast<s32>(fen::Ld32(r, r[5] + kSwTimer)) > 0 ? kRightEdge : kLeftEdge);
        } else {
            r[7] = 1;
        }
        fen::OutArg(r, 0, 0);
        r[0] = fen::Ld32(r, r[5] + kSwHandles + 4 * r[4]);
        r[1] = 0;
        r[2] = r[6];
        r[3] = 0;
        FEN_CALL_OVERLAY(Ov10EffectMove);
    }
    FEN_CYCLES(2);
    r[0] = r[7];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Stops the particles still running, lets the effect player settle, frees
// the block and clears the anchor; nothing without a sweep.
FEN_FUNC(ParticleSweepRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = fen::Ld32(r, kReleaseAnchorPool);
    r[5] = fen::Ld32(r, r[6] + kAnchorWord);
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(fen::Ld32(r, r[5] + kSwCount)); r[4]++) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[5] + kSwHandles + 4 * r[4]);
        FEN_CALL_OVERLAY(Ov10SlotLookup);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = fen::Ld32(r, r[5] + kSwHandles + 4 * r[4]);
        FEN_CALL_OVERLAY(Ov10FxRelease);
    }
    FEN_CALL_OVERLAY(Ov10EffectsSettle);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[6] + kAnchorWord, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
