// Instrument banks, wave archives and single waves: found where the archive
// already holds them, else read into a sound heap under a disposal routine
// that forgets the file and has the ARM7 drop the data when the heap clears.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kEmptySlotPool = 0x0232D1F8, kBankDisposePool = 0x0232D390, kWaveArcDisposePool = 0x0232D3FC,
              kScratchPoolA = 0x0232D4FC, kScratchPoolB = 0x0232D500, kHeaderDisposePool = 0x0232D504,
              kWaveDisposePool = 0x0232D6EC;
constexpr u32 kFlagBank = 2, kFlagWaves = 4, kSingleWaves = 1u << 24, kFileIdMask = 0xFFFFFF;
constexpr u32 kResultUnknownBank = 4, kResultUnknownWaveArc = 5, kResultBankNotLoaded = 8, kResultWavesNotLoaded = 9;
constexpr u32 kBankEntrySlots = 4, kSlotCount = 4;
constexpr u32 kWaveArcFileSize = 8, kWaveArcCount = 56, kWaveArcTable = 60, kWaveArcHead = 60;
// SysBankInst: the type byte, the wave number and the wave-archive slot of a type-1 entry.
constexpr u32 kInstType = 0, kInstWave = 2, kInstSlot = 4, kInstBytes = 12, kInstTypeWave = 1;
} // namespace

FEN_FUNC(Ov2SndLoadBank) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 8; // +0 the outgoing word, +4 the wave archive found
    r[10] = r[1];
    r[9] = r[2];
    r[8] = r[3];
    FEN_CALL(Ov2SndArcBankInfo);
    r[7] = r[0];
    if (r[7] == 0) {
        r[0] = kResultUnknownBank;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[7]);
    if ((r[10] & kFlagBank) == 0) {
        FEN_CALL(Ov2SndArcFileAddress);
        r[6] = r[0];
    } else {
        FEN_CYCLES(2);
        r[1] = r[9];
        r[2] = r[8];
        FEN_CALL(Ov2SndLoadBankFile);
        r[6] = r[0];
        if (r[6] == 0) {
            r[0] = kResultBankNotLoaded;
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
    }
    for (r[5] = 0; r[5] < kSlotCount; r[5] += 1) {
        FEN_CYCLES(6);
        r[4] = fen::Ld16(r, r[7] + kBankEntrySlots + 2 * r[5]);
        if (r[4] == fen::Ld32(r, kEmptySlotPool)) continue;
        FEN_CYCLES(1);
        r[0] = r[4];
        FEN_CALL(Ov2SndArcWaveArcInfo);
        r[11] = r[0];
        if (r[11] == 0) {
            r[0] = kResultUnknownWaveArc;
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        FEN_CYCLES(5);
        fen::OutArg(r, 0, fen::Sp(r, 4));
        r[0] = r[4];
        r[1] = r[10];
        r[2] = r[9];
        r[3] = r[8];
        FEN_CALL(Ov2SndLoadWaveArc);
        if (r[0] != 0) {
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        FEN_CYCLES(3);
        if ((fen::Ld32(r, r[11]) & kSingleWaves) != 0 && (r[10] & kFlagWaves) != 0) {
            FEN_CYCLES(6);
            fen::OutArg(r, 0, r[9]);
            r[0] = fen::Ld32(r, fen::Sp(r, 4));
            r[1] = r[6];
            r[2] = r[5];
            r[3] = fen::Ld32(r, r[11]) & kFileIdMask;
            FEN_CALL(Ov2SndLoadBankWaves);
            if (r[0] == 0) {
                r[0] = kResultWavesNotLoaded;
                r[fen::SP] += 8;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
            }
        }
        FEN_CYCLES(3);
        r[2] = fen::Ld32(r, fen::Sp(r, 4));
        if (r[6] != 0 && r[2] != 0) {
            r[0] = r[6];
            r[1] = r[5];
            FEN_CALL(SysBankAssignWaveArchive);
        }
    }
    FEN_CYCLES(4);
    r[1] = fen::InArg(r, f, 0);
    if (r[1] != 0) fen::St32(r, r[1], r[6]);
    r[0] = 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

FEN_FUNC(Ov2SndLoadWaveArc) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[1];
    r[6] = r[2];
    r[5] = r[3];
    FEN_CALL(Ov2SndArcWaveArcInfo);
    if (r[0] == 0) {
        r[0] = kResultUnknownWaveArc;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(3);
    r[4] = fen::Ld32(r, r[0]);
    r[0] = r[4] & kFileIdMask;
    if ((r[7] & kFlagWaves) == 0) {
        FEN_CALL(Ov2SndArcFileAddress);
    } else {
        FEN_CYCLES(3);
        r[1] = r[6];
        r[2] = r[5];
        if ((r[4] & kSingleWaves) != 0) {
            FEN_CALL(Ov2SndLoadWaveArcHeader);
        } else {
            FEN_CALL(Ov2SndLoadWaveArcFile);
        }
        if (r[0] == 0) {
            r[0] = kResultWavesNotLoaded;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    FEN_CYCLES(4);
    r[1] = fen::InArg(r, f, 0);
    if (r[1] != 0) fen::St32(r, r[1], r[0]);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

namespace {
// The bank and whole-archive file loaders, told apart by their disposal word.
fen::Flow LoadFile(fen::Frame& f, u32* r, u32 disposePool) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    FEN_CALL(Ov2SndArcFileAddress);
    if (r[0] != 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(1);
    r[2] = 0;
    if (r[4] != 0) {
        FEN_CALL(Ov2SndArcCurrent);
        r[2] = r[0];
    }
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[5]);
    r[0] = r[6];
    r[1] = fen::Ld32(r, disposePool);
    r[3] = r[6];
    FEN_CALL(Ov2SndLoadFileToHeap);
    r[5] = r[0];
    if (r[4] != 0 && r[5] != 0) {
        FEN_CYCLES(2);
        r[0] = r[6];
        r[1] = r[5];
        FEN_CALL(Ov2SndArcSetFileAddress);
    }
    FEN_CYCLES(1);
    r[0] = r[5];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
} // namespace

FEN_FUNC(Ov2SndLoadBankFile) { return LoadFile(f, r, kBankDisposePool); }
FEN_FUNC(Ov2SndLoadWaveArcFile) { return LoadFile(f, r, kWaveArcDisposePool); }

// A whole file into a new block; a short read leaves the block in the heap.
FEN_FUNC(Ov2SndLoadFileToHeap) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[8] = r[0];
    r[7] = r[1];
    r[6] = r[2];
    r[5] = r[3];
    FEN_CALL(Ov2SndArcFileSize);
    r[4] = r[0];
    r[0] = fen::InArg(r, f, 0);
    if (r[4] == 0 || r[0] == 0) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(5);
    fen::OutArg(r, 0, r[5]);
    r[1] = r[4] + 32;
    r[2] = r[7];
    r[3] = r[6];
    FEN_CALL(Ov2SndHeapAlloc);
    r[5] = r[0];
    if (r[5] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(4);
    r[0] = r[8];
    r[1] = r[5];
    r[2] = r[4];
    r[3] = 0;
    FEN_CALL(Ov2SndArcReadFile);
    if (r[0] != r[4]) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL(SysDCacheCleanRange);
    r[0] = r[5];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Only the header and the wave offsets; the waves themselves come one by one.
// The block holds n pointer slots at +60, then the n offsets the file had there.
FEN_FUNC(Ov2SndLoadWaveArcHeader) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[8] = r[0];
    r[7] = r[1];
    r[6] = r[2];
    FEN_CALL(Ov2SndArcFileAddress);
    if (r[0] != 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(4);
    r[0] = r[8];
    r[1] = fen::Ld32(r, kScratchPoolA);
    r[2] = kWaveArcHead;
    r[3] = 0;
    FEN_CALL_NTH(Ov2SndArcReadFile, 1);
    if (r[0] != kWaveArcHead || r[7] == 0) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(3);
    r[4] = fen::Ld32(r, fen::Ld32(r, kScratchPoolB) + kWaveArcCount);
    r[2] = 0;
    if (r[6] != 0) {
        FEN_CALL(Ov2SndArcCurrent);
        r[2] = r[0];
    }
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[8]);
    r[0] = r[7];
    r[1] = 8 * r[4] + 92;
    r[3] = r[2];
    r[2] = fen::Ld32(r, kHeaderDisposePool);
    FEN_CALL(Ov2SndHeapAlloc);
    r[5] = r[0];
    if (r[5] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(4);
    r[0] = r[8];
    r[1] = r[5];
    r[2] = kWaveArcHead + 4 * r[4];
    r[3] = 0;
    FEN_CALL_NTH(Ov2SndArcReadFile, 2);
    if (r[0] != kWaveArcHead + 4 * r[4]) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(4);
    r[0] = r[5] + kWaveArcTable;
    r[1] = r[5] + kWaveArcTable + 4 * r[4];
    r[2] = 4 * r[4];
    FEN_CALL(SysByteCopy);
    FEN_CYCLES(4);
    r[0] = r[5] + kWaveArcTable;
    r[1] = 0;
    r[2] = 4 * r[4];
    FEN_CALL(SysByteFill);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kWaveArcHead + 8 * r[4];
    FEN_CALL(SysDCacheCleanRange);
    if (r[6] != 0) {
        FEN_CYCLES(2);
        r[0] = r[8];
        r[1] = r[5];
        FEN_CALL(Ov2SndArcSetFileAddress);
    }
    FEN_CYCLES(1);
    r[0] = r[5];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Every wave of the slot that one of the bank's instruments plays.
FEN_FUNC(Ov2SndLoadBankWaves) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 20; // +0 iterator (8 bytes), +8 the entry (12 bytes)
    r[8] = r[0];
    r[7] = r[1];
    r[6] = r[2];
    r[5] = r[3];
    r[4] = fen::InArg(r, f, 0);
    r[0] = fen::Sp(r, 0);
    FEN_CALL(SysBankIteratorInit);
    if (r[7] == 0) {
        r[0] = 0;
        r[fen::SP] += 20;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    for (;;) {
        FEN_CYCLES(4);
        r[0] = r[7];
        r[1] = fen::Sp(r, 8);
        r[2] = fen::Sp(r, 0);
        FEN_CALL(SysBankInstrumentNext);
        if (r[0] == 0) break;
        FEN_CYCLES(5);
        if (fen::Ld8(r, fen::Sp(r, 8) + kInstType) != kInstTypeWave ||
            fen::Ld16(r, fen::Sp(r, 8) + kInstSlot) != r[6])
            continue;
        FEN_CYCLES(4);
        r[0] = r[8];
        r[1] = fen::Ld16(r, fen::Sp(r, 8) + kInstWave);
        r[2] = r[5];
        r[3] = r[4];
        FEN_CALL(Ov2SndLoadWave);
        if (r[0] == 0) {
            r[fen::SP] += 20;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    FEN_CYCLES(1);
    r[0] = 1;
    r[fen::SP] += 20;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// One wave: its offsets from the header image's second table, the last one
// ending at the file's size.
FEN_FUNC(Ov2SndLoadWave) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 4;
    r[9] = r[0];
    r[8] = r[1];
    r[7] = r[2];
    r[6] = r[3];
    FEN_CALL(SysWaveArchiveEntryGet);
    if (r[0] != 0) {
        r[0] = 1;
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(2);
    r[0] = r[9];
    FEN_CALL(SysWaveArchiveCount);
    FEN_CYCLES(8);
    r[5] = fen::Ld32(r, r[9] + kWaveArcTable + 4 * (r[0] + r[8]));
    if (r[8] < r[0] - 1)
        r[1] = fen::Ld32(r, r[9] + kWaveArcTable + 4 * (r[0] + r[8] + 1));
    else
        r[1] = fen::Ld32(r, r[9] + kWaveArcFileSize);
    r[4] = r[1] - r[5];
    if (r[6] == 0) {
        r[0] = 0;
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(5);
    fen::OutArg(r, 0, r[8]);
    r[0] = r[6];
    r[1] = r[4] + 32;
    r[2] = fen::Ld32(r, kWaveDisposePool);
    r[3] = r[9];
    FEN_CALL(Ov2SndHeapAlloc);
    r[6] = r[0];
    if (r[6] == 0) {
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(4);
    r[0] = r[7];
    r[1] = r[6];
    r[2] = r[4];
    r[3] = r[5];
    FEN_CALL(Ov2SndArcReadFile);
    if (r[0] != r[4]) {
        r[0] = 0;
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    r[1] = r[4];
    FEN_CALL(SysDCacheCleanRange);
    FEN_CYCLES(3);
    r[0] = r[9];
    r[1] = r[8];
    r[2] = r[6];
    FEN_CALL(SysWaveArchiveEntrySet);
    r[0] = 1;
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Forgets a file in the archive that loaded it, switching the current archive
// for a moment with interrupts off.
FEN_FUNC(Ov2SndArcForgetFile) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = r[0];
    r[7] = r[1];
    r[6] = r[2];
    if (r[7] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    r[0] = r[7];
    FEN_CALL_NTH(Ov2SndArcSwapCurrent, 1);
    r[4] = r[0];
    r[0] = r[6];
    FEN_CALL(Ov2SndArcFileAddress);
    if (r[0] == r[8]) {
        FEN_CYCLES(2);
        r[0] = r[6];
        r[1] = 0;
        FEN_CALL(Ov2SndArcSetFileAddress);
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL_NTH(Ov2SndArcSwapCurrent, 2);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

FEN_FUNC(Ov2SndDisposeBank) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = r[2];
    r[2] = r[3];
    FEN_CALL(Ov2SndArcForgetFile);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = r[4] + r[5];
    FEN_CALL(SysArm7Cmd31);
    r[0] = r[4];
    FEN_CALL(SysBankUnlinkWaveArchives);
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(Ov2SndDisposeWaveArc) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = r[2];
    r[2] = r[3];
    FEN_CALL(Ov2SndArcForgetFile);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = r[4] + r[5];
    FEN_CALL(SysArm7Cmd32);
    r[0] = r[4];
    FEN_CALL(SysWaveArchiveUnlinkBanks);
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(Ov2SndDisposeWaveArcHeader) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = r[2];
    r[2] = r[3];
    FEN_CALL(Ov2SndArcForgetFile);
    r[0] = r[4];
    FEN_CALL(SysWaveArchiveUnlinkBanks);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2SndDisposeWave) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[4] = r[3];
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL(SysWaveArchiveEntryGet);
    if (r[0] == r[7]) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = r[4];
        r[2] = 0;
        FEN_CALL(SysWaveArchiveEntrySet);
    }
    FEN_CYCLES(2);
    r[0] = r[7];
    r[1] = r[7] + r[6];
    FEN_CALL(SysArm7Cmd32);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
