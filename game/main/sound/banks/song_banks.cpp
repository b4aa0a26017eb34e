// Song banks: song files held in memory by the game, registered in a list of
// SndBank records so that a song id (slot id, entry index) names a song, and
// the per-entry halfword lists they carry.
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kFileTagPool = 0x0206EBA8, kVersionPool = 0x0206EBAC, kRecordTagPool = 0x0206EBB0,
              kEntriesTagPool = 0x0206EBB4, kEndTagPool = 0x0206EBB8, kListsTagPool = 0x0206EBBC,
              kSecondTagPool = 0x0206EBC0, kRegisterImePool = 0x0206EBC4, kRegisterHeadPool = 0x0206EBC8;
constexpr u32 kUnregisterImePool = 0x0206EC54, kUnregisterHeadPool = 0x0206EC58;
} // namespace

// Registers a song bank file: its slot id, or a negative code.
FEN_FUNC(SndBankRegister) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, kFileTagPool), r[2] = fen::Ld32(r, kVersionPool);
    FEN_CALL(SndDataHeaderCheck);
    r[5] = r[0];
    if (static_cast<s32>(r[5]) < 0) FEN_POP_RETURN(kR4ToR7);
    FEN_CALL(SndDefSetFind);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = err::kBankRegistered, r[1] = r[5], r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 1);
        r[0] = err::kBankRegistered;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(3);
    r[0] = bank::kSize, r[1] = heap::kDefaultAlign, r[2] = fen::Ld32(r, kRecordTagPool);
    FEN_CALL(SndHeapAlloc);
    r[6] = r[0];
    if (r[6] == 0) {
        FEN_CYCLES(4);
        r[0] = err::kNoMemory, r[1] = r[5], r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 2);
        r[0] = err::kNoMemory;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(12);
    fen::St32(r, r[6] + bank::kFile, r[4]);
    fen::St16(r, r[6] + bank::kCount, fen::Ld16(r, r[4] + bank::kFileCount));
    fen::St16(r, r[6] + bank::kSlot, r[5]);
    for (r[0] = bank::kNext; r[0] <= bank::kLists; r[0] += 4) fen::St32(r, r[6] + r[0], 0);
    fen::St8(r, r[6] + bank::kFlag, 1);
    if (fen::Ld8(r, r[4] + bank::kFileInChunks) != 0) {
        for (r[7] = r[4] + bank::kFileChunks;; r[7] = NextChunk(r, r[7])) {
            FEN_CYCLES(14);
            r[0] = TagAt(r, r[7]);
            if (r[0] == fen::Ld32(r, kEndTagPool)) break;
            if (r[0] == fen::Ld32(r, kEntriesTagPool))
                fen::St32(r, r[6] + bank::kEntries, r[7] + data::kChunkHead);
            else if (r[0] == fen::Ld32(r, kSecondTagPool))
                fen::St32(r, r[6] + bank::kSecond, r[7] + data::kChunkHead);
            else if (r[0] == fen::Ld32(r, kListsTagPool))
                fen::St32(r, r[6] + bank::kLists, r[7] + data::kChunkHead);
        }
    }
    FEN_CYCLES(6);
    r[7] = MaskIrq(r, fen::Ld32(r, kRegisterImePool));
    for (r[1] = fen::Ld32(r, kRegisterHeadPool); fen::Ld32(r, r[1]) != 0; r[1] = fen::Ld32(r, r[1]) + bank::kNext)
        FEN_CYCLES(4);
    fen::St32(r, r[1], r[6]);
    RestoreIrq(r, fen::Ld32(r, kRegisterImePool), r[7]);
    FEN_CYCLES(2);
    r[0] = fen::Ld16(r, r[6] + bank::kSlot);
    FEN_POP_RETURN(kR4ToR7);
}

// Stops the bank's songs, unlinks and frees its record: 0, or a reported -68.
FEN_FUNC(SndBankUnregister) {
    FEN_CYCLES(3);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    FEN_CALL(SndSeqStopById16);
    FEN_CYCLES(6);
    r[6] = MaskIrq(r, fen::Ld32(r, kUnregisterImePool));
    for (r[1] = fen::Ld32(r, kUnregisterHeadPool);; r[1] = r[5] + bank::kNext) {
        FEN_CYCLES(5);
        r[5] = fen::Ld32(r, r[1]);
        if (r[5] == 0 || fen::Ld16(r, r[5] + bank::kSlot) == r[4]) break;
    }
    if (r[5] != 0) fen::St32(r, r[1], fen::Ld32(r, r[5] + bank::kNext));
    RestoreIrq(r, fen::Ld32(r, kUnregisterImePool), r[6]);
    FEN_CYCLES(2);
    if (r[5] == 0) {
        FEN_CYCLES(4);
        r[0] = err::kNoBank, r[1] = r[4], r[2] = 0;
        FEN_CALL(SndMgrEntryA);
        r[0] = err::kNoBank;
        FEN_POP_RETURN(kR4ToR6);
    }
    r[0] = r[5];
    FEN_CALL(SndHeapFree);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR6);
}

// Copies an entry's halfword list into the caller's buffer: the number of
// halfwords copied (at most the capacity), or a negative code.
FEN_FUNC(SndBankEntryList) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    if (r[5] == 0 || static_cast<s32>(r[6]) <= 0) {
        FEN_CYCLES(4);
        r[0] = err::kBadArgument, r[1] = r[4], r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 1);
        r[0] = err::kBadArgument;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(1);
    r[0] = r[4] & 0xFFFF;
    FEN_CALL(SndDefSetFind);
    if (r[0] == 0) {
        FEN_CYCLES(4);
        r[0] = err::kNoBank, r[1] = r[4] & 0xFFFF, r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 2);
        r[0] = err::kNoBank;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(3);
    r[7] = fen::Ld32(r, r[0] + bank::kLists);
    if (r[7] == 0) {
        FEN_CYCLES(4);
        r[0] = err::kNoEntryLists, r[1] = r[4] & 0xFFFF, r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 3);
        r[0] = err::kNoEntryLists;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(4);
    r[1] = fen::Ld16(r, r[7] + fen::Lsl(fen::Lsr(r[4], 16), 1));
    if (r[1] == 0) {
        r[0] = err::kNoEntry;
        FEN_POP_RETURN(kR4ToR7);
    }
    // The list's own count would let a caller's fixed array overflow: only
    // as many halfwords as the buffer holds are copied and counted.
    r[7] += r[1];
    r[0] = fen::Ld8(r, r[7] + bank::kListCount);
    if (static_cast<s32>(r[0]) > static_cast<s32>(r[6])) r[0] = r[6];
    for (r[1] = 0; r[1] < r[0]; r[1]++) {
        FEN_CYCLES(4);
        fen::St16(r, r[5] + 2 * r[1], fen::Ld16(r, r[7] + bank::kListValues + 2 * r[1]));
    }
    FEN_POP_RETURN(kR4ToR7);
}
