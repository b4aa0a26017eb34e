// Ending one status group of a target with the message of the value that
// ends: groups +0xBD, +0xBF, +0xC4, +0xD0 and +0xD5, the joint end of C4
// value 6 and the special BD status, the kind byte pair a status replaced,
// and the release of special-BD entities that the party has reached.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace ov29;
using setter_steps::LogPair;
using setter_steps::NameTarget;
using setter_steps::CloseClear;
using setter_steps::OpenClear;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9;

// Message text ids of the immediates; the others are pool words.
constexpr u32 kTextBD3 = 3215, kTextBD5 = 3216, kTextD0Six = 3248, kTextD5Sixteen = 3264;

// ClearStatusBD's pool.
constexpr u32 kBD1Text = 0x0230618C, kBD2Text = 0x02306190, kBD3EffectAmount = 0x02306194,
              kBD3EffectWord = 0x02306198, kBD5Points = 0x0230619C, kBD4Rate = 0x023061A0, kBD4Text = 0x023061A4;
constexpr u32 kBD3EffectKind = 8;
// The direction that keeps the stored facing.

// ClearStatusBF's pool, by value 1 to 4.
constexpr u32 kBFText[] = {0x02306254, 0x0230624C, 0x0230624C, 0x02306250};
// ClearStatusC4's pool, by value 1 to 7.
constexpr u32 kC4Text[] = {0x023063BC, 0x023063C4, 0x023063CC, 0x023063CC, 0x023063C8, 0x023063D0, 0x023063C0};
// ClearStatusD0's pool by value 1 to 7; 0 marks value 6's immediate.
constexpr u32 kD0Text[] = {0x023064F0, 0x023064DC, 0x023064E8, 0x023064E0, 0x023064E4, 0, 0x023064EC};
// ClearStatusD5's pool by value 1 to 17; 0 marks value 16's immediate.
constexpr u32 kD5Text[] = {0x0230669C, 0x023066A0, 0x023066A4, 0x023066A8, 0x023066AC, 0x023066B0,
                           0x023066B4, 0x023066B8, 0x023066BC, 0x023066A8, 0x023066C0, 0x023066C4,
                           0x023066C8, 0x023066CC, 0x023066D0, 0,          0x023066D4};
constexpr u32 kD5KindPairValue = 12;

constexpr u32 kC4NeedsQuery = 1, kC4LinkedA = 3, kC4LinkedB = 4, kC4Special = 6;
constexpr u32 kBDSpecial = 1, kBDSpecialCompanion = 127;

constexpr u32 kRestoreText = 0x02307DBC;

// ReleaseSpecialBDNearParty's pool: the address of the ModeState pointer word.
constexpr u32 kReleaseModeStatePool = 0x02307EF4;
constexpr u32 kConditionIgnored = 31, kConditionSameArea = 36;


} // namespace

// Ends group +0xBD of target r1 for actor r0; r2 rerolls value 4, r3 lets
// value 3 build its effect, the stacked byte lets value 5 restore points.
FEN_FUNC(ClearStatusBD) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[9] = 0; // animation to be reset
    FEN_DO(OpenClear(f, r));
    if (r[6] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(3);
    switch (fen::Ld8(r, r[6] + kDataStatusBD)) {
    case 1:
        FEN_DO(LogPair(f, r, fen::Ld32(r, kBD1Text), 0));
        r[9] = 1;
        break;
    case 2: FEN_DO(LogPair(f, r, fen::Ld32(r, kBD2Text), 0)); break;
    case 3:
        FEN_DO(LogPair(f, r, kTextBD3, 0));
        FEN_CYCLES(2);
        r[9] = 1;
        if (r[8] != 0) {
            FEN_CYCLES(5);
            r[0] = r[5];
            r[1] = static_cast<u32>(static_cast<s32>(fen::LdS16(r, fen::Ld32(r, kBD3EffectAmount))));
            r[2] = kBD3EffectKind;
            r[3] = fen::Ld32(r, kBD3EffectWord);
            FEN_CALL(BuildEffectRecord);
        }
        break;
    case 4:
        if (r[7] != 0) {
            // The status is rolled afresh instead of ending.
            FEN_CYCLES(6);
            fen::St8(r, r[6] + kDataStatusBD, 0);
            r[0] = r[5];
            r[1] = fen::Ld32(r, kBD4Rate);
            r[2] = 1;
            r[3] = 0;
            FEN_CALL(StreamRandChance);
            FEN_CYCLES(5);
            r[2] = r[0] + 1;
            r[0] = r[4];
            r[1] = r[5];
            r[3] = 1;
            FEN_CALL(SetStatusBD_Turns);
            FEN_POP_RETURN(kSaved);
        }
        FEN_DO(LogPair(f, r, fen::Ld32(r, kBD4Text), 0));
        break;
    case 5:
        FEN_DO(LogPair(f, r, kTextBD5, 0));
        FEN_CYCLES(3);
        r[9] = 1;
        if ((fen::InArg<u8>(r, f, 0)) != 0) {
            FEN_CYCLES(8);
            r[fen::SP] -= 8;
            fen::OutArg(r, 0, 1);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = static_cast<u32>(static_cast<s32>(fen::LdS16(r, fen::Ld32(r, kBD5Points))));
            r[3] = 0;
            FEN_CALL(AdjustEntityPoints);
            FEN_CYCLES(7);
            fen::St8(r, r[6] + kDataStatusBD, 0);
            fen::OutArg(r, 0, 0);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = 1;
            r[3] = 1;
            FEN_CALL(ClearAllStatuses);
            r[fen::SP] += 8;
        }
        break;
    default: break;
    }
    FEN_DO(CloseClear(f, r, kDataStatusBD));
    FEN_CYCLES(2);
    if (r[9] != 0) {
        r[0] = r[5];
        r[1] = kKeepFacing;
        FEN_CALL(SetEntityAnimation);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kSaved);
}

// Ends group +0xBF of target r1 for actor r0.
FEN_FUNC(ClearStatusBF) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(OpenClear(f, r));
    if (r[6] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(3);
    const u32 value = fen::Ld8(r, r[6] + kDataStatusBF);
    if (value >= 1 && value <= 4) FEN_DO(LogPair(f, r, fen::Ld32(r, kBFText[value - 1]), 0));
    FEN_DO(CloseClear(f, r, kDataStatusBF));
    FEN_POP_RETURN(kSaved);
}

// Ends group +0xC4 of target r1 for actor r0; its messages only when r2 is
// set. Values 3 and 4 first end the link on every entity bound by it.
FEN_FUNC(ClearStatusC4) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[9] = 0; // the status query after the clear
    FEN_DO(OpenClear(f, r));
    if (r[6] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(3);
    const u32 value = fen::Ld8(r, r[6] + kDataStatusC4);
    if (value >= 1 && value <= 7) {
        FEN_CYCLES(2);
        if (r[7] != 0) FEN_DO(LogPair(f, r, fen::Ld32(r, kC4Text[value - 1]), 0));
        FEN_CYCLES(2);
        if (value == kC4NeedsQuery) r[9] = 1;
        if (value == kC4LinkedA || value == kC4LinkedB) {
            r[0] = fen::Ld32(r, r[6] + kDataLinkWord);
            FEN_CALL(ReleaseStatusC4Links);
        }
    }
    FEN_DO(CloseClear(f, r, kDataStatusC4));
    FEN_CYCLES(2);
    if (r[9] != 0) {
        r[0] = r[5];
        FEN_CALL(EntityEffect6798);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kSaved);
}

// Ends group +0xD0 of target r1 for actor r0; the result is the target's
// shown test.
FEN_FUNC(ClearStatusD0) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(OpenClear(f, r));
    if (r[6] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(3);
    const u32 value = fen::Ld8(r, r[6] + kDataStatusD0);
    if (value >= 1 && value <= 7)
        FEN_DO(LogPair(f, r, kD0Text[value - 1] != 0 ? fen::Ld32(r, kD0Text[value - 1]) : kTextD0Six, 0));
    FEN_DO(CloseClear(f, r, kDataStatusD0));
    r[0] = r[5];
    FEN_CALL(EntityShownCheck1);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kSaved);
}

// Ends group +0xD5 of entity r1 (r0 is not read); its messages go out when
// the entity alone is shown. Value 12 also gives the kind byte pair back.
FEN_FUNC(ClearStatusD5) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(OpenClear(f, r));
    if (r[6] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(3);
    const u32 value = fen::Ld8(r, r[6] + kDataStatusD5);
    if (value >= 1 && value <= 17) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = kD5Text[value - 1] != 0 ? fen::Ld32(r, kD5Text[value - 1]) : kTextD5Sixteen;
        FEN_CALL(LogMessageIfSeen);
        if (value == kD5KindPairValue) {
            FEN_CYCLES(2);
            r[0] = r[5];
            FEN_CALL(EntityEffect65F4);
            r[0] = r[5];
            FEN_CALL(ResetKindBytePair);
        }
    }
    FEN_DO(CloseClear(f, r, kDataStatusD5));
    FEN_POP_RETURN(kSaved);
}

// Ends C4 value 6 and the special BD status (value 1 with companion 127) of
// target r1, C4 first; 1 when either was ended.
FEN_FUNC(ClearSpecialC4BDStatus) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[7] = 0;
    if (fen::Ld8(r, r[6] + kDataStatusC4) == kC4Special) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = 1;
        FEN_CALL(ClearStatusC4);
        r[7] = 1;
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[6] + kDataStatusBD) == kBDSpecial && fen::Ld8(r, r[6] + kDataStatusBE) == kBDSpecialCompanion) {
        FEN_CYCLES(7);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, 1);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = 0;
        r[3] = 1;
        FEN_CALL(ClearStatusBD);
        r[fen::SP] += 8;
        r[7] = 1;
    }
    FEN_CYCLES(2);
    r[0] = r[7];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Puts back entity r0's kind byte pair that a status saved and replaced;
// r1 set names the entity and logs the return.
FEN_FUNC(RestoreKindBytePair) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    FEN_CALL(EntityExists_at_02305C04);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[6] + kDataPairReplaced) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(8);
    fen::St8(r, r[6] + kDataPairReplaced, 0);
    fen::St8(r, r[6] + kDataKindBytes, fen::Ld8(r, r[6] + kDataSavedPair));
    fen::St8(r, r[6] + kDataKindBytes + 1, fen::Ld8(r, r[6] + kDataSavedPair + 1));
    fen::St8(r, r[6] + kDataSavedPair, 0);
    fen::St8(r, r[6] + kDataSavedPair + 1, 0);
    if (r[4] != 0) {
        FEN_DO(NameTarget(f, r, 0, 0));
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = fen::Ld32(r, kRestoreText);
        FEN_CALL(LogMessageIfSeen);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Entity r0's kind byte pair back to its kind's own (table bytes +20 and
// +21 of its id), after any saved pair is put back silently.
FEN_FUNC(ResetKindBytePair) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[1] = 0;
    FEN_CALL(RestoreKindBytePair);
    FEN_CYCLES(5);
    r[5] = fen::Ld32(r, r[4] + kEntData);
    fen::St8(r, r[5] + kDataKindReplaced, 0);
    r[0] = static_cast<u32>(static_cast<s32>(fen::LdS16(r, r[5] + kDataId)));
    r[1] = 0;
    FEN_CALL_NTH(KindDefByte20At, 1);
    FEN_CYCLES(4);
    fen::St8(r, r[5] + kDataKindBytes, r[0]);
    r[0] = static_cast<u32>(static_cast<s32>(fen::LdS16(r, r[5] + kDataId)));
    r[1] = 1;
    FEN_CALL_NTH(KindDefByte20At, 2);
    FEN_CYCLES(2);
    fen::St8(r, r[5] + kDataKindBytes + 1, r[0]);
    FEN_POP_RETURN(kR4 | kR5);
}

// Ends the special BD status of every second-list entity that a party
// member stands next to, or shares its area with under condition 36;
// members with condition 31 count for neither.
FEN_FUNC(ReleaseSpecialBDNearParty) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    for (r[4] = 0; r[4] < kSecondListSlots; r[4]++) {
        FEN_CYCLES(6);
        r[5] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kReleaseModeStatePool)) + kMsSecondListPtrs + 4 * r[4]);
        r[0] = r[5];
        FEN_CALL_NTH(EntityExists_at_0230F008, 1);
        FEN_CYCLES(3);
        if (r[0] == 0) continue;
        r[6] = fen::Ld32(r, r[5] + kEntData);
        if (fen::Ld8(r, r[6] + kDataStatusBD) != kBDSpecial ||
            fen::Ld8(r, r[6] + kDataStatusBE) != kBDSpecialCompanion)
            continue;
        FEN_CYCLES(4);
        r[8] = 0; // near or in the same area
        r[9] = fen::Ld8(r, r[5] + kEntArea);
        for (r[6] = 0; r[6] < kPartySlots; r[6]++) {
            FEN_CYCLES(5);
            r[7] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kReleaseModeStatePool)) + kMsEntityPtrTable + 4 * r[6]);
            r[0] = r[7];
            FEN_CALL_NTH(EntityExists_at_0230F008, 2);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            r[0] = r[7];
            r[1] = kConditionIgnored;
            FEN_CALL_NTH(EntityFlags62GatedG, 1);
            FEN_CYCLES(5);
            if (r[0] != 0) continue;
            r[0] = static_cast<u32>(static_cast<s32>(fen::LdS16(r, r[7] + kEntTileX))) -
                   static_cast<u32>(static_cast<s32>(fen::LdS16(r, r[5] + kEntTileX)));
            FEN_CALL_NTH(IntAbs, 1);
            FEN_CYCLES(3);
            if (static_cast<s32>(r[0]) < 2) {
                FEN_CYCLES(5);
                r[0] = static_cast<u32>(static_cast<s32>(fen::LdS16(r, r[7] + kEntTileY))) -
                       static_cast<u32>(static_cast<s32>(fen::LdS16(r, r[5] + kEntTileY)));
                FEN_CALL_NTH(IntAbs, 2);
                FEN_CYCLES(2);
                if (static_cast<s32>(r[0]) <= 1) {
                    r[8] = 1;
                    break;
                }
            }
            FEN_CYCLES(3);
            r[0] = r[7];
            r[1] = kConditionSameArea;
            FEN_CALL_NTH(EntityFlags62GatedG, 2);
            FEN_CYCLES(3);
            if (r[0] != 0 && fen::Ld8(r, r[7] + kEntArea) == r[9]) {
                r[8] = 1;
                break;
            }
        }
        FEN_CYCLES(2);
        if (r[8] != 0) {
            r[0] = r[5];
            FEN_CALL(ClearStatusBDRetarget);
        }
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kSaved);
}

// Zeroes bytes +0x104 and +0x105 of data block r0.
FEN_FUNC(ClearEntityBytes104And105) {
    FEN_CYCLES(4);
    fen::St8(r, r[0] + kDataByte104, 0);
    fen::St8(r, r[0] + kDataByte105, 0);
    FEN_RETURN_LR();
}
