// Point changes: current points restored and the bonus maximum raised under
// the points cap, with the percentage boost of condition 52, the changes as
// message arguments 0 and 1, their texts and the points popup; the plain
// restore, the fixed-amount restore with its +0xD7 byte, and the E0 links
// dropped when an entity leaves the grid.
#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kAdjustCapPool = 0x023155F4, kAddCapPool = 0x023152E0, kRestoreCapPool = 0x02318454;
constexpr u32 kBoostPercentPool = 0x023155F0;
constexpr u32 kBlockedTextPool = 0x023155EC, kNoChangeRaisedTextPool = 0x023155F8, kNoChangeTextPool = 0x023155FC,
              kMaxOnlyTextPool = 0x02315600, kRaisedTextPool = 0x02315604, kFullTextPool = 0x02315608,
              kRestoredTextPool = 0x0231560C;
constexpr u32 kRestoreAmountPool = 0x02318458, kD7ValuePool = 0x023183E4;
constexpr u32 kE0ModeStateWordPool = 0x02315A4C;
constexpr u32 kConditionBoost = 0x34;
constexpr u32 kD8NoPoints = 5;
constexpr u32 kE0Linked1 = 1, kE0Linked2 = 2;
constexpr u32 kPercent = 100;
constexpr u32 kPopupStyleByAmount = ~0u;

s32 S(u32 v) { return static_cast<s32>(v); }

// min(bonus + base, cap): the effective maximum of data block `d`.
u32 EffectiveMax(u32* r, u32 d, u32 capPool) {
    const u32 cap = fen::Ld32(r, capPool);
    const u32 sum = (fen::LdS16(r, d + kDataBonusMax) + fen::LdS16(r, d + kDataBaseMax));
    return S(sum) > S(cap) ? cap : sum;
}
} // namespace

// Adds r2 to the current points of target r1, capped at its maximum. 0 when
// the target is not valid, else 1.
FEN_FUNC(AddCurrentPoints) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[1];
    r[5] = r[2];
    r[0] = r[4];
    FEN_CALL(EntityExists_at_02315118);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(12);
    r[1] = fen::Ld32(r, r[4] + kEntData);
    fen::St16(r, r[1] + kDataPoints, (fen::LdS16(r, r[1] + kDataPoints)) + r[5]);
    r[0] = EffectiveMax(r, r[1], kAddCapPool);
    if (S(fen::LdS16(r, r[1] + kDataPoints)) > S(r[0])) fen::St16(r, r[1] + kDataPoints, r[0]);
    r[0] = r[4];
    FEN_CALL(PlayEffect7B);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// User r0 changes target r1's current points by r2 and raises its maximum by
// r3; the low byte of the stacked word lets the no-change texts through.
// 1 when nothing changed, 0 when a change was reported or it was refused.
FEN_FUNC(AdjustEntityPoints) {
    constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[11] = 0; // raised
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02315118);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(4);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[8] + kDataByteD8) == kD8NoPoints) {
        FEN_CYCLES(6);
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 1);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kBlockedTextPool);
        FEN_CALL_NTH(LogMessageIfSeen2, 1);
        r[0] = 0;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = kConditionBoost;
    FEN_CALL(EntityHasConditionB);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(8);
        r[1] = (fen::LdS16(r, fen::Ld32(r, kBoostPercentPool)));
        r[0] = fen::Lsl(r[6], 8);
        r[1] = fen::Lsl(r[1], 8);
        FEN_CALL(Fixed8Mul);
        r[1] = kPercent;
        FEN_CALL(HookDivS32);
        FEN_CYCLES(2);
        r[6] += fen::Asr(r[0], 8);
    }
    FEN_CYCLES(10);
    r[9] = (fen::LdS16(r, r[8] + kDataPoints));
    r[10] = EffectiveMax(r, r[8], kAdjustCapPool);
    if ((r[9] == r[10] && S(r[7]) >= 1) || (r[6] == 0 && S(r[7]) > 0)) {
        FEN_CYCLES(20);
        const u32 cap = fen::Ld32(r, kAdjustCapPool);
        fen::St16(r, r[8] + kDataBonusMax, (fen::LdS16(r, r[8] + kDataBonusMax)) + r[7]);
        fen::St16(r, r[8] + kDataPoints, (fen::LdS16(r, r[8] + kDataPoints)) + r[7]);
        if (S(fen::LdS16(r, r[8] + kDataBonusMax)) > S(cap)) fen::St16(r, r[8] + kDataBonusMax, cap);
        r[0] = EffectiveMax(r, r[8], kAdjustCapPool);
        if (S(fen::LdS16(r, r[8] + kDataPoints)) > S(r[0])) fen::St16(r, r[8] + kDataPoints, r[0]);
        if (S(fen::LdS16(r, r[8] + kDataPoints)) == S(r[0])) r[9] = (fen::LdS16(r, r[8] + kDataPoints));
        r[0] = r[5];
        FEN_CALL(PlayEffectLitH);
        FEN_CYCLES(1);
        r[11] = 1;
    } else {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(AddCurrentPoints);
    }
    // The changes, as message arguments 0 and 1.
    FEN_CYCLES(12);
    r[10] = EffectiveMax(r, r[8], kAdjustCapPool) - r[10];
    r[9] = (fen::LdS16(r, r[8] + kDataPoints)) - r[9];
    r[0] = r[5];
    FEN_CALL(RefreshStatusMask);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[9];
    FEN_CALL_NTH(SetSecondWordCC0, 1);
    FEN_CYCLES(3);
    r[0] = 1;
    r[1] = r[10];
    FEN_CALL_NTH(SetSecondWordCC0, 2);
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 2);
    FEN_CYCLES(3);
    if (r[9] == 0 && r[10] == 0) {
        FEN_CYCLES(3);
        if (fen::InArg<u8>(r, f, 0) != 0) {
            FEN_CYCLES(5);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = fen::Ld32(r, r[11] == 1 ? kNoChangeRaisedTextPool : kNoChangeTextPool);
            FEN_CALL_NTH(LogMessageIfSeen2, 2);
        }
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_POP_RETURN(kSaved);
    }
    if (r[9] == 0 && r[7] == 0) {
        FEN_CYCLES(3);
        if (fen::InArg<u8>(r, f, 0) != 0) {
            FEN_CYCLES(5);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = fen::Ld32(r, kMaxOnlyTextPool);
            FEN_CALL_NTH(LogMessageIfSeen2, 3);
        }
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(2);
    r[7] = 0; // the popup's amount
    if (r[10] != 0) {
        FEN_CYCLES(3);
        r[0] = r[5];
        FEN_CALL_NTH(EntityShownCheck, 1);
        FEN_CYCLES(5);
        if (r[0] != 0) r[7] = r[10];
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kRaisedTextPool);
        FEN_CALL_NTH(LogMessageIfSeen2, 4);
    }
    FEN_CYCLES(2);
    if (r[9] != 0) {
        FEN_CYCLES(3);
        r[0] = r[5];
        FEN_CALL_NTH(EntityShownCheck, 2);
        FEN_CYCLES(3);
        if (r[0] != 0) r[7] = r[9];
        if (r[6] != 0) {
            FEN_CYCLES(10);
            const bool full = S(fen::LdS16(r, r[8] + kDataPoints)) == S(EffectiveMax(r, r[8], kAdjustCapPool));
            r[0] = r[4];
            r[1] = r[5];
            if (full) {
                r[2] = fen::Ld32(r, kFullTextPool);
                FEN_CALL_NTH(LogMessageIfSeen2, 5);
            } else {
                r[2] = fen::Ld32(r, kRestoredTextPool);
                FEN_CALL_NTH(LogMessageIfSeen2, 6);
            }
        }
    }
    FEN_CYCLES(2);
    if (r[7] != 0) {
        FEN_CYCLES(5);
        r[0] = r[7];
        r[1] = r[5];
        r[2] = 1;
        r[3] = kPopupStyleByAmount;
        FEN_CALL(ShowEntityNumber);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kSaved);
}

// The low byte of a global into data byte +0xD7 of a valid entity.
FEN_FUNC(SetDataD7FromGlobal) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityExists_at_02315118);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[4] + kEntData);
    fen::St8(r, r[0] + kDataByteD7, (fen::LdS16(r, fen::Ld32(r, kD7ValuePool))));
    FEN_POP_RETURN(kR4);
}

// A valid entity below its maximum gets the fixed amount, quietly; every
// valid entity then gets its +0xD7 byte.
FEN_FUNC(RestorePointsIfBelowMax) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    FEN_CALL(EntityExists_at_02315118);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, r[4] + kEntData);
    if (S(fen::LdS16(r, r[1] + kDataPoints)) < S(EffectiveMax(r, r[1], kRestoreCapPool))) {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, 0);
        r[0] = r[4];
        r[1] = r[4];
        r[2] = (fen::LdS16(r, fen::Ld32(r, kRestoreAmountPool)));
        r[3] = 0;
        FEN_CALL(AdjustEntityPoints);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_CALL(SetDataD7FromGlobal);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Entity r0 leaves the grid: the third-list entities whose E0 status (1 or
// 2) links to it lose that status.
FEN_FUNC(ClearLinkedStatusE0) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 4;
    r[7] = fen::Ld32(r, r[0] + kEntData);
    r[6] = fen::Ld32(r, kE0ModeStateWordPool);
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(6);
        r[4] = fen::Ld32(r, fen::Ld32(r, r[6]) + kMsThirdListPtrs + 4 * r[5]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_02315118);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(8);
        r[1] = fen::Ld32(r, r[4] + kEntData);
        r[0] = fen::Ld8(r, r[1] + kDataStatusE0);
        if ((r[0] == kE0Linked1 || r[0] == kE0Linked2) &&
            fen::Ld32(r, r[1] + kDataE0Link) == fen::Ld32(r, r[7] + kDataRecordKey)) {
            FEN_CYCLES(4);
            fen::St8(r, r[1] + kDataStatusE0, 0);
            r[0] = r[4];
            FEN_CALL(RefreshStatusMask);
        }
    }
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
