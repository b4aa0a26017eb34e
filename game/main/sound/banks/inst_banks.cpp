// Instrument banks: registering bank data the game holds in memory, sizing
// and loading its instruments' samples from the sample file (the transfer on
// the worker thread), lookups by id, instrument and region searches.
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kMagicPool = 0x0206D2E4, kVersionPool = 0x0206D2E8, kRecordTagPool = 0x0206D2EC,
              kEndChunkPool = 0x0206D2F0, kRegisterImePool = 0x0206D304, kListHeadPool = 0x0206D308;
// The four recorded chunk kinds, in the order of the record's words +16 to +28.
constexpr u32 kChunkKindPools[4] = {0x0206D2F4, 0x0206D2F8, 0x0206D300, 0x0206D2FC};
constexpr u32 kLoadThreadPartPool = 0x0206D3D0, kLoadThreadPool = 0x0206D3D4;
constexpr u32 kUnregisterImePool = 0x0206D550, kUnregisterHeadPool = 0x0206D554;
constexpr u32 kByIdImePool = 0x0206D6E8, kByIdStatePool = 0x0206D6EC;
// SndInstBankLoadParts' frame: the progress pointer, then the progress record.
constexpr u32 kPartsProgress = 4, kPartsFrame = 32;
} // namespace

// Registers bank data: its id, or the header check's code, -72 or -128. Bank
// data whose samples live in the sample file starts loading when a
// destination is given.
FEN_FUNC(SndInstBankRegister) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8;
    fen::St32(r, r[fen::SP], r[2]);
    r[4] = r[0];
    r[1] = fen::Ld32(r, kMagicPool), r[2] = fen::Ld32(r, kVersionPool);
    FEN_CALL(SndDataHeaderCheck);
    r[5] = r[0];
    if (static_cast<s32>(r[5]) < 0) {
        FEN_CYCLES(1);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(1);
    r[0] = r[5] & 0xFFFF;
    FEN_CALL(SndInstBankById);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = err::kIdRegistered, r[1] = r[5], r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 1);
        r[0] = err::kIdRegistered;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(3);
    r[0] = inst::kSize, r[1] = heap::kDefaultAlign, r[2] = fen::Ld32(r, kRecordTagPool);
    FEN_CALL(SndHeapAlloc);
    r[6] = r[0];
    if (r[6] == 0) {
        FEN_CYCLES(4);
        r[0] = err::kNoMemory, r[1] = 0, r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 2);
        r[0] = err::kNoMemory;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(16);
    fen::St32(r, r[6] + inst::kData, r[4]);
    fen::St16(r, r[6] + inst::kId, r[5]);
    fen::St16(r, r[6] + inst::kSampleFile, 0);
    fen::St16(r, r[6] + inst::kCount, fen::Ld16(r, r[4] + inst::kDataCount));
    fen::St16(r, r[6] + inst::kCountB, fen::Ld16(r, r[4] + inst::kDataCountB));
    fen::St8(r, r[6] + inst::kByte12, fen::Ld8(r, r[4] + inst::kDataByte74));
    fen::St8(r, r[6] + inst::kKind, fen::Ld8(r, r[4] + inst::kDataKind));
    for (r[0] = inst::kChunks; r[0] <= inst::kNext; r[0] += 4) fen::St32(r, r[6] + r[0], 0);
    for (r[7] = r[4] + inst::kDataChunks;;) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[7] + data::kChunkMagic);
        FEN_CALL(SndByteSwap32);
        FEN_CYCLES(12);
        if (r[0] == fen::Ld32(r, kEndChunkPool)) break;
        for (r[1] = 0; r[1] < 4; r[1]++)
            if (r[0] == fen::Ld32(r, kChunkKindPools[r[1]])) {
                fen::St32(r, r[6] + inst::kChunks + 4 * r[1], r[7] + data::kChunkHead);
                break;
            }
        r[7] = NextChunk(r, r[7]);
    }
    FEN_CYCLES(6);
    r[7] = MaskIrq(r, fen::Ld32(r, kRegisterImePool));
    for (r[1] = fen::Ld32(r, kListHeadPool); fen::Ld32(r, r[1]) != 0; r[1] = fen::Ld32(r, r[1]) + inst::kNext)
        FEN_CYCLES(4);
    fen::St32(r, r[1], r[6]);
    RestoreIrq(r, fen::Ld32(r, kRegisterImePool), r[7]);
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[4] + inst::kDataKind) == inst::kFromFile) {
        FEN_CYCLES(4);
        fen::St16(r, r[6] + inst::kSampleFile, fen::Ld16(r, r[4] + inst::kDataSampleFile));
        r[1] = fen::Ld32(r, r[fen::SP]);
        if (r[1] != 0) {
            FEN_CYCLES(2);
            r[0] = fen::Ld16(r, r[6] + inst::kId);
            FEN_CALL(SndInstBankLoad);
        }
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld16(r, r[6] + inst::kId);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR7);
}

// The byte size of a bank's samples (sized once); with a destination it posts
// the load to the worker thread. -65, -76 reported, -77 for a bank not loaded
// from the sample file.
FEN_FUNC(SndInstBankLoad) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0], r[5] = r[1];
    FEN_CALL(SndInstBankById);
    r[6] = r[0];
    if (r[6] == 0) {
        FEN_CYCLES(4);
        r[0] = err::kNoInstBank, r[1] = r[4], r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 1);
        r[0] = err::kNoInstBank;
        FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[6] + inst::kKind) != inst::kFromFile) {
        r[0] = err::kNotFromFile;
        FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld16(r, r[6] + inst::kSampleFile);
    FEN_CALL(SndSampleFileById);
    if (r[0] == 0) {
        FEN_CYCLES(4);
        r[0] = err::kNoSampleFile, r[1] = 0, r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 2);
        r[0] = err::kNoSampleFile;
        FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CYCLES(3);
    r[4] = fen::Ld32(r, r[6] + inst::kTotal);
    if (r[4] == 0) {
        FEN_CYCLES(2);
        r[0] = r[6], r[1] = 0;
        FEN_CALL(SndInstBankLoadParts);
        r[4] = r[0];
    }
    if (r[5] != 0) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, kLoadThreadPartPool);
        fen::St32(r, r[0] + mgr::kPostedBank, r[6]);
        fen::St32(r, r[0] + mgr::kPostedDest, r[5]);
        r[0] = fen::Ld32(r, kLoadThreadPool);
        FEN_CALL(SysThreadWakeupDirect);
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_POP_RETURN(kR4ToR6);
}

// Reads every instrument's sample into the destination one after the other
// (or, with none, only adds up their sizes); stores and gives the total.
FEN_FUNC(SndInstBankLoadParts) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kPartsFrame;
    r[4] = r[0], r[5] = r[1];
    r[0] = fen::Ld16(r, r[4] + inst::kSampleFile);
    FEN_CALL(SndSampleFileById);
    r[6] = r[0];
    if (r[6] == 0) {
        FEN_CYCLES(4);
        r[0] = err::kNoSampleFile, r[1] = 0, r[2] = 0;
        FEN_CALL(SndMgrEntryA);
        r[0] = err::kNoSampleFile;
        r[fen::SP] += kPartsFrame;
        FEN_POP_RETURN(kR4ToR11);
    }
    FEN_CYCLES(8);
    r[9] = 0;    // total
    r[8] = r[5]; // where the next sample goes
    r[0] = r[fen::SP] + kPartsProgress;
    fen::St32(r, r[0] + progress::kDone, 0);
    fen::St32(r, r[0] + progress::kTotal, fen::Ld32(r, r[4] + inst::kTotal));
    fen::St32(r, r[0] + progress::kParts, fen::LdS16(r, r[4] + inst::kCount));
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(fen::LdS16(r, r[4] + inst::kCount)); r[7]++) {
        FEN_CYCLES(3);
        r[0] = r[4], r[1] = r[7];
        FEN_CALL(SndInstBankInstrument);
        r[10] = r[0];
        if (r[10] == 0) continue;
        FEN_CYCLES(6);
        fen::St32(r, r[10] + inst::kSampleAddress, r[8]);
        r[11] = fen::Ld16(r, fen::Ld32(r, r[6] + sample::kIndex) + 2 * r[7]);
        if (r[11] == 0) continue;
        FEN_CYCLES(6);
        fen::St32(r, r[fen::SP] + kPartsProgress + progress::kPart, r[7] + 1);
        r[12] = (fen::Ld32(r, r[10] + inst::kLengthA) + fen::Ld32(r, r[10] + inst::kLengthB)) * 4;
        r[10] = r[12];
        if (r[5] != 0) {
            FEN_CYCLES(8);
            fen::OutArg(r, 0, r[fen::SP] + kPartsProgress);
            r[0] = r[6] + sample::kFile;
            r[1] = r[8];
            r[2] = r[10];
            r[3] = fen::Ld32(r, r[6] + sample::kRegion) +
                   fen::Ld32(r, fen::Ld32(r, r[6] + sample::kIndex) + r[11] + sample::kSampleOffset);
            FEN_CALL(SndFileRead);
        }
        FEN_CYCLES(2);
        r[8] += r[10];
        r[9] += r[10];
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + inst::kTotal, r[9]);
    r[0] = r[9];
    r[fen::SP] += kPartsFrame;
    FEN_POP_RETURN(kR4ToR11);
}

// Unlinks and frees a bank's record (its data and samples stay the caller's):
// the id, or -65 unreported.
FEN_FUNC(SndInstBankUnregister) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[6] = MaskIrq(r, fen::Ld32(r, kUnregisterImePool));
    for (r[1] = fen::Ld32(r, kUnregisterHeadPool);; r[1] = r[5] + inst::kNext) {
        FEN_CYCLES(5);
        r[5] = fen::Ld32(r, r[1]);
        if (r[5] == 0 || fen::Ld16(r, r[5] + inst::kId) == r[4]) break;
    }
    if (r[5] == 0) {
        FEN_CYCLES(4);
        RestoreIrq(r, fen::Ld32(r, kUnregisterImePool), r[6]);
        FEN_CYCLES(1);
        r[0] = err::kNoInstBank;
        FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[1], fen::Ld32(r, r[5] + inst::kNext));
    RestoreIrq(r, fen::Ld32(r, kUnregisterImePool), r[6]);
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(SndHeapFree);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_POP_RETURN(kR4ToR6);
}

// Entry n of one of a bank's offset tables (its chunk's data, its count),
// or 0 when the table is absent, n is past the count or the offset is 0.
#define SND_TABLE_ENTRY(tableField, countField)                                                        \
    FEN_CYCLES(6);                                                                                     \
    r[2] = fen::Ld32(r, r[0] + (tableField));                                                          \
    if (r[2] == 0 || static_cast<s32>(r[1]) >= static_cast<s32>(fen::LdS16(r, r[0] + (countField)))) { \
        r[0] = 0;                                                                                      \
        FEN_RETURN_LR();                                                                               \
    }                                                                                                  \
    FEN_CYCLES(4);                                                                                     \
    r[3] = fen::Ld16(r, r[2] + fen::Lsl(r[1], 1));                                                     \
    r[0] = r[3] != 0 ? r[2] + r[3] : 0;                                                                \
    FEN_RETURN_LR()

// Instrument n of a bank's first table, or 0.
FEN_FUNC(SndInstBankInstrument) { SND_TABLE_ENTRY(inst::kChunks, inst::kCount); }

// Entry n of a bank's second table, or 0.
FEN_FUNC(SndInstBankEntryB) { SND_TABLE_ENTRY(inst::kChunks + 4, inst::kCountB); }
#undef SND_TABLE_ENTRY

// The next region after `previous` (or the first) whose key and velocity
// ranges hold the note; 0 after the last region.
FEN_FUNC(SndRegionFind) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[12] = fen::Ld8(r, r[0] + inst::kRegionCount);
    if (r[12] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[12] -= 1; // the last region's number
    if (r[1] != 0) {
        FEN_CYCLES(3);
        if (static_cast<s32>(fen::Ld8(r, r[1] + inst::kRegionNumber)) >= static_cast<s32>(r[12])) {
            r[0] = 0;
            FEN_POP_RETURN(kR4);
        }
        r[4] = r[1] + inst::kRegionSize;
    } else {
        r[4] = r[0] + inst::kRegions;
    }
    for (;; r[4] += inst::kRegionSize) {
        FEN_CYCLES(10);
        if (r[2] >= fen::Ld8(r, r[4] + inst::kKeyLow) && r[2] <= fen::Ld8(r, r[4] + inst::kKeyHigh) &&
            static_cast<s32>(r[3]) >= static_cast<s32>(fen::Ld8(r, r[4] + inst::kVelocityLow)) &&
            static_cast<s32>(r[3]) <= static_cast<s32>(fen::Ld8(r, r[4] + inst::kVelocityHigh))) {
            r[0] = r[4];
            FEN_POP_RETURN(kR4);
        }
        if (static_cast<s32>(fen::Ld8(r, r[4] + inst::kRegionNumber)) >= static_cast<s32>(r[12])) {
            r[0] = 0;
            FEN_POP_RETURN(kR4);
        }
    }
}

// The registered instrument bank with this id, or 0.
FEN_FUNC(SndInstBankById) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = MaskIrq(r, fen::Ld32(r, kByIdImePool));
    for (r[1] = fen::Ld32(r, fen::Ld32(r, kByIdStatePool) + mgr::kInstBanks); r[1] != 0;
         r[1] = fen::Ld32(r, r[1] + inst::kNext)) {
        FEN_CYCLES(5);
        if (fen::Ld16(r, r[1] + inst::kId) == r[0]) break;
    }
    RestoreIrq(r, fen::Ld32(r, kByIdImePool), r[4]);
    FEN_CYCLES(2);
    r[0] = r[1];
    FEN_POP_RETURN(kR4);
}
