// The effective condition bits of a data block rebuilt from its kind's
// condition list and its value +0x0E: a party-side block keeps only the
// numbers its enabled bits allow (and 24, 56 and 57 by their own rules);
// another side's block enables every reached number and loses the numbers
// its side never keeps.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kBit23LimitPool = 0x023021E8, kBit22LimitPool = 0x023021EC;
constexpr u32 kListEntries = 25, kListEnd = 255;
constexpr u32 kGameVarQuery = 3, kBitGameVar = 24, kBitKept56 = 56, kBitKept57 = 57;
constexpr u32 kBitBelow23 = 23, kBitBelow22 = 22;
constexpr u32 kOtherSideMode = 2;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;

// Clears bit N of the effective array when it is set (the Nth test of the
// routine, the toggle three calls behind it).
template <u32 N, u32 Nth>
fen::Flow ClearIfSet(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[4] + kDataCondEffective;
    r[1] = N;
    FEN_CALL_NTH(BitArrayTest, Nth);
    FEN_CYCLES(2);
    if (r[0] == 0) return fen::Flow::Next;
    r[0] = r[4] + kDataCondEffective;
    r[1] = N;
    FEN_CALL_NTH(BitSetToggleInGroup, Nth - 3);
    return fen::Flow::Next;
}

// Sets bit N of the effective array when it is enabled.
template <u32 N, u32 TestNth, u32 SetNth>
fen::Flow CopyIfEnabled(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[4] + kDataCondEnabled;
    r[1] = N;
    FEN_CALL_NTH(BitArrayTest, TestNth);
    FEN_CYCLES(2);
    if (r[0] == 0) return fen::Flow::Next;
    r[0] = r[4] + kDataCondEffective;
    r[1] = N;
    FEN_CALL_NTH(BitSetSelectInGroup, SetNth);
    return fen::Flow::Next;
}
} // namespace

// Rebuilds the effective bits of data block r0.
FEN_FUNC(UpdateConditionBits) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    for (u32 w = 0; w < 12; w += 4) fen::St32(r, r[4] + kDataCondEffective + w, 0);
    r[8] = fen::Ld8(r, r[4] + kDataSide);
    for (r[5] = 0; r[5] < kListEntries; r[5]++) {
        FEN_CYCLES(4);
        r[0] = fen::LdS16(r, r[4] + kDataId);
        r[1] = r[5];
        FEN_CALL(IdRowEntry);
        FEN_CYCLES(3);
        if (r[0] == kListEnd) break;
        r[6] = r[0];
        r[0] = fen::LdS16(r, r[4] + kDataValue0E);
        r[1] = r[6];
        FEN_CALL(IdThresholdReached);
        FEN_CYCLES(2);
        if (r[0] != 1) continue;
        if (r[8] == 0) {
            FEN_CYCLES(3);
            r[0] = r[4] + kDataCondEnabled;
            r[1] = r[6];
            FEN_CALL_NTH(BitArrayTest, 1);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
        } else {
            FEN_CYCLES(3);
            r[0] = r[4] + kDataCondEnabled;
            r[1] = r[6];
            FEN_CALL_NTH(BitSetSelectInGroup, 1);
        }
        FEN_CYCLES(3);
        r[0] = r[4] + kDataCondEffective;
        r[1] = r[6];
        FEN_CALL_NTH(BitSetSelectInGroup, 2);
    }
    if (r[8] == 0) {
        FEN_CYCLES(2);
        r[0] = kGameVarQuery;
        FEN_CALL(GameVarQuery8);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[4] + kDataCondEnabled;
            r[1] = kBitGameVar;
            FEN_CALL_NTH(BitSetSelectInGroup, 3);
            FEN_CYCLES(3);
            r[0] = r[4] + kDataCondEffective;
            r[1] = kBitGameVar;
            FEN_CALL_NTH(BitSetSelectInGroup, 4);
        }
        FEN_DO(CopyIfEnabled<kBitKept56, 2, 5>(f, r));
        FEN_DO(CopyIfEnabled<kBitKept57, 3, 6>(f, r));
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(6);
    if (static_cast<s32>(fen::LdS16(r, r[4] + kDataValue0E)) <
        static_cast<s32>(fen::LdS16(r, fen::Ld32(r, kBit23LimitPool))))
        FEN_DO(ClearIfSet<kBitBelow23, 4>(f, r));
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(CallWithDataByteBC);
    FEN_CYCLES(5);
    if (r[0] != 0 || static_cast<s32>(fen::LdS16(r, r[4] + kDataValue0E)) <
                         static_cast<s32>(fen::LdS16(r, fen::Ld32(r, kBit22LimitPool))))
        FEN_DO(ClearIfSet<kBitBelow22, 5>(f, r));
    FEN_DO(ClearIfSet<21, 6>(f, r));
    FEN_DO(ClearIfSet<20, 7>(f, r));
    FEN_DO(ClearIfSet<11, 8>(f, r));
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kDataBehaviour, kOtherSideMode);
    FEN_POP_RETURN(kSaved);
}
