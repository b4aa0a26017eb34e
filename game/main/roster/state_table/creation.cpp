// Making state entries (from the template, seeded from the generators) and
// the own entry, and the routines around an entry's mode byte.
#include "game/declarations/main.h"
#include "game/main/roster/state_table/state_layout.h"

using namespace roster;

namespace {
constexpr u32 kNameBuffer = 20, kFrame = kStateEntrySize + kNameBuffer;
constexpr u32 kRandom24Mask = 0xFFFFFF;
} // namespace

// Builds an entry of a kind from the template and places it by its kind.
FEN_FUNC(StateEntryCreate) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[8] = r[fen::SP]; // the entry; the name buffer follows it
    r[1] = fen::Ld32(r, 0x0205B688);
    for (r[0] = 0; r[0] < kStateEntrySize; r[0] += 4) fen::St32(r, r[8] + r[0], fen::Ld32(r, r[1] + r[0]));
    fen::St8(r, r[8] + kStByteA, r[5]);
    fen::St8(r, r[8] + kStByteB, r[6]);
    FEN_CALL(TextGlobalByte1);
    fen::St8(r, r[8] + kStPrinterByte, r[0]);
    fen::St8(r, r[8] + kStByte172, r[7]);
    r[0] = 2;
    FEN_CALL(Rand16Below);
    fen::St8(r, r[8] + kStMode, kModeCreated | r[0]);
    FEN_CALL(Rand16Next);
    r[5] = r[0];
    FEN_CALL(GlobalHalf0Get);
    r[0] = r[5] | r[0] << 16;
    FEN_CALL(Mt19937Seed);
    fen::St8(r, r[8] + kStKind, r[4]);
    FEN_CALL_NTH(Mt19937Next, 1);
    fen::St32(r, r[8] + kStId + 4, r[0]);
    FEN_CALL_NTH(Mt19937Next, 2);
    fen::St32(r, r[8] + kStSeedWord, r[0]);
    FEN_CALL_NTH(Mt19937Next, 3);
    fen::St32(r, r[8] + kStRandom24, r[0] & kRandom24Mask);
    r[0] = fen::Ld32(r, r[8] + kStSeedWord);
    FEN_CALL(StoreWordArg);
    r[0] = r[8] + kStateEntrySize, r[1] = fen::Ld32(r, 0x0205B68C);
    FEN_CALL(TextCopyByIdVeneer);
    r[0] = r[8] + kStName, r[1] = r[8] + kStateEntrySize;
    FEN_CALL(TextCopyUnescape);
    FEN_CYCLES(5);
    r[4] &= 0xFF;
    if (r[4] == kStKindOwn) {
        r[0] = r[8] + kStByteA;
        FEN_CALL(StateEntryOwnSet);
    } else if (r[4] == kStKindSlot1) {
        r[0] = r[8];
        FEN_CALL(StateEntryPutSlot1);
    } else {
        r[0] = r[8];
        FEN_CALL(StateEntryPutFree);
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Fills the own entry 0 from two words, a fresh seed and the player's name.
FEN_FUNC(StateEntryOwnSet) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = StateEntry(r, 0x0205BB74, 0);
    fen::St8(r, r[4] + kStKind, kStKindOwn);
    fen::St32(r, r[4] + kStByteA, fen::Ld32(r, r[0]));
    fen::St32(r, r[4] + kStRandom24, fen::Ld32(r, r[0] + 4));
    fen::St32(r, r[4] + kStCountLo, 0);
    fen::St32(r, r[4] + kStCountHi, 0);
    FEN_CALL(Rand16Next);
    r[5] = r[0];
    FEN_CALL(GlobalHalf0Get);
    r[0] = r[5] | r[0] << 16;
    FEN_CALL(Mt19937Seed);
    FEN_CALL(Mt19937Next);
    fen::St32(r, r[4] + kStId + 4, r[0]);
    FEN_CALL(StoreWordArg);
    fen::St32(r, r[4] + kStId, fen::Ld32(r, fen::Ld32(r, 0x0205BB78)));
    FEN_CALL(TextGlobalByte1);
    fen::St8(r, r[4] + kStPrinterByte, r[0]);
    r[0] = r[4] + kStName;
    FEN_CALL(TextNameOrDefaultCopy);
    r[0] = fen::Ld8(r, r[4] + kStByteA);
    FEN_CALL(Def12SByte);
    fen::St8(r, r[4] + kStByte172, r[0]);
    r[0] = 2;
    FEN_CALL(Rand16Below);
    fen::St8(r, r[4] + kStMode, kModeCreated | r[0]);
    FEN_POP_RETURN(kR4 | kR5);
}

// An entry's mode byte as flags, into a word.
FEN_FUNC(StateEntryModeFlags) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld8(r, StateEntry(r, 0x0205BD3C, r[1]) + kStMode);
    FEN_CALL(ModeToFlagsMap);
    fen::St32(r, r[4], r[0]);
    FEN_POP_RETURN(kR4);
}

// 0 for a mode with bit 1, else 2 with bit 0, else 1.
FEN_FUNC(ModeToFlagsMap) {
    FEN_CYCLES(4);
    r[0] = (r[0] & 2) != 0 ? 0 : (r[0] & 1) != 0 ? 2 : 1;
    FEN_RETURN_LR();
}

// Whether a mode has bit 1 set.
FEN_FUNC(ModeFlagsSet) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(ModeToFlagsMap);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(0);
}

// A created entry's mode: 2 or 3 at random.
FEN_FUNC(RandomBitPick) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[0] = 2;
    FEN_CALL(Rand16Below);
    r[0] |= kModeCreated;
    FEN_POP_RETURN(0);
}

// Keeps bit 0 and sets bit 1.
FEN_FUNC(ModeBitsNormalize) {
    FEN_CYCLES(3);
    r[0] = (r[0] & 1) | kModeCreated;
    FEN_RETURN_LR();
}

// Whether a kind may travel in a mode: any with bit 1, else none of kinds 534 to 536.
FEN_FUNC(StateModeKindCheck) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(ModeToFlagsMap);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[4];
    FEN_CALL(KindIdIs534To536);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// The cell test of a mode: the first test with bit 1, the second without.
FEN_FUNC(StateModeCellCheck) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(ModeToFlagsMap);
    const bool first = r[0] == 0;
    r[0] = r[4];
    if (first) {
        FEN_CALL(DefSlotsAllValidA);
    } else {
        FEN_CALL(DefSlotsAllValidB);
    }
    FEN_POP_RETURN(kR4);
}

// Both the kind and the cell test of a mode.
FEN_FUNC(StateModeCheck) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    FEN_CALL(StateModeKindCheck);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = r[4], r[1] = r[5];
    FEN_CALL(StateModeCellCheck);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5);
}
