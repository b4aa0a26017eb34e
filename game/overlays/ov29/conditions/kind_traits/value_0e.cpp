// The capped value at d +0x0E and the condition entries that follow it: the
// entries the kind's list makes available at the old and the new value are
// compared, and each that changed is selected in both condition arrays and
// announced unless the caller asks for quiet.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kAnnounceTextPool = 0x022FA140;
constexpr u32 kBoundPool = 0x022FA1CC, kUnchangedTextPool = 0x022FA1D0, kChangedTextPool = 0x022FA1D4;
constexpr u32 kBufferBytes = 72; // each of the two 69-byte lists, word-aligned
constexpr u32 kFirstEntry = 1, kLastEntry = 68;
constexpr u32 kAnnounceSound = 4;

} // namespace

// Adds r1 to d +0x0E of entity r0 (capped above); r2 non-zero keeps quiet.
FEN_FUNC(AddToValue0E) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[6] = r[2];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[7] = fen::LdS16(r, r[5] + kDataValue0E);
    fen::St16(r, r[5] + kDataValue0E, r[7] + r[1]);
    r[8] = fen::Ld32(r, kBoundPool);
    if (static_cast<s32>(fen::LdS16(r, r[5] + kDataValue0E)) > static_cast<s32>(r[8]))
        fen::St16(r, r[5] + kDataValue0E, r[8]);
    if (r[6] == 0) {
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = r[4];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        FEN_CYCLES(5);
        r[1] = fen::Ld32(r, fen::LdS16(r, r[5] + kDataValue0E) == r[7] ? kUnchangedTextPool : kChangedTextPool);
        r[0] = r[4];
        FEN_CALL(LogMessageIfSeen);
    }
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[7];
    r[2] = r[6];
    FEN_CALL(SyncConditionBits0E);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(CallWithDataBlock);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Data block r0 whose +0x0E was r1 before: every entry available at exactly
// one of the two values is selected in both arrays; r2 non-zero keeps quiet.
FEN_FUNC(SyncConditionBits0E) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 2 * kBufferBytes + 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[fen::SP] + 8;
    r[1] = fen::LdS16(r, r[4] + kDataId);
    r[2] = r[5];
    FEN_CALL_NTH(IdRowListBuild, 1);
    FEN_CYCLES(5);
    r[7] = r[0];
    r[0] = r[fen::SP] + 8 + kBufferBytes;
    r[1] = fen::LdS16(r, r[4] + kDataId);
    r[2] = fen::LdS16(r, r[4] + kDataValue0E);
    FEN_CALL_NTH(IdRowListBuild, 2);
    FEN_CYCLES(2);
    r[8] = r[0];
    FEN_CALL(SecondStateBase);
    FEN_CYCLES(5);
    fen::OutArg(r, 0, 0);
    r[1] = 0;
    r[2] = r[4];
    r[3] = 0;
    FEN_CALL(FormatCreatureName);
    for (r[9] = kFirstEntry; r[9] <= kLastEntry; r[9]++) {
        FEN_CYCLES(6);
        u32 inOld = 0, inNew = 0;
        for (u32 i = 0; static_cast<s32>(i) < static_cast<s32>(r[7]); i++) {
            FEN_CYCLES(4);
            if (fen::Ld8(r, r[fen::SP] + 8 + i) == r[9]) {
                inOld = 1;
                break;
            }
        }
        for (u32 i = 0; static_cast<s32>(i) < static_cast<s32>(r[8]); i++) {
            FEN_CYCLES(4);
            if (fen::Ld8(r, r[fen::SP] + 8 + kBufferBytes + i) == r[9]) {
                inNew = 1;
                break;
            }
        }
        if (inOld == inNew) continue;
        FEN_CYCLES(3);
        r[0] = r[4] + kDataCondEnabled;
        r[1] = r[9];
        FEN_CALL_NTH(BitSetSelectInGroup, 1);
        FEN_CYCLES(3);
        r[0] = r[4] + kDataCondEffective;
        r[1] = r[9];
        FEN_CALL_NTH(BitSetSelectInGroup, 2);
        FEN_CYCLES(2);
        if (r[6] != 0) continue;
        r[0] = kAnnounceSound;
        FEN_CALL(SndVeneer17c50);
        FEN_CYCLES(2);
        r[0] = 0;
        r[1] = r[9];
        FEN_CALL(SetSecondWordCAC);
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = fen::Ld32(r, kAnnounceTextPool);
        FEN_CALL(LogMessageById);
    }
    FEN_CYCLES(3);
    r[fen::SP] += 2 * kBufferBytes + 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
