// The image slots' parts that need no file: the running test, the segments an
// image header names with their destination checks and block numbers, the
// text length and the announce list.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

using namespace ov00;

FEN_FUNC(WlIsRunning) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kWlGlobalsPool) + kWgCtl) + kWcRunning) == 1 ? 1 : 0;
    FEN_RETURN_LR();
}

// Entry addresses, the three segment descriptors (staged ones from 0x022C0000
// on) and the 136 bytes behind the header.
FEN_FUNC(WlSlotFillInfo) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    fen::St32(r, r[fen::SP], kWlStagingStart);
    fen::St32(r, r[4] + kWsEntryA, fen::Ld32(r, r[5] + 0x24));
    fen::St32(r, r[4] + kWsEntryB, fen::Ld32(r, r[5] + 0x34));
    for (r[6] = 0; r[6] < kWlSegmentCount; r[6]++) {
        FEN_CYCLES(7);
        r[0] = r[5];
        r[1] = fen::Ld32(r, kWlSlotKindTablePool) + 4 * r[6];
        r[2] = r[4] + kWsSegments + kWgdBytes * r[6];
        r[3] = r[fen::SP];
        FEN_CALL(WlSegmentDescribe);
    }
    FEN_CYCLES(4);
    r[0] = r[5] + kWiHeaderBytes;
    r[1] = r[4] + kWsTrailer;
    r[2] = kWiTrailerBytes;
    FEN_CALL(SysByteCopy);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// One segment descriptor by its kind; a destination the console cannot take is a fatal stop.
FEN_FUNC(WlSegmentDescribe) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[6] = r[3];
    r[0] = fen::Ld32(r, r[1]);
    if (r[0] == 0) {
        FEN_CYCLES(8);
        r[7] = fen::Ld32(r, r[4] + kWhFirstLoad);
        r[8] = fen::Ld32(r, r[4] + kWhFirstSize);
        if (r[7] < kWlSegmentFirstRam || r[7] > kWlSegmentKind0End - 1 || r[7] + r[8] > kWlSegmentKind0End)
            FEN_CALL_NTH(SysHaltForever, 1);
        FEN_CYCLES(5);
        fen::St32(r, r[5] + kWgdSize, r[8]);
        fen::St32(r, r[5] + kWgdDest, r[7]);
        fen::St32(r, r[5] + kWgdReceive, r[7]);
        fen::St32(r, r[5] + kWgdFlags, fen::Ld32(r, r[5] + kWgdFlags) & ~kWgdStaged);
    } else if (r[0] == 1) {
        FEN_CYCLES(12);
        r[7] = fen::Ld32(r, r[4] + 0x38);
        r[8] = fen::Ld32(r, r[4] + kWhSecondSize);
        r[0] = r[7] + r[8];
        r[1] = fen::Ld32(r, kWlDescribeLimitAPool);
        r[2] = fen::Ld32(r, kWlDescribeLimitBPool);
        r[3] = r[7] >= kWlSegmentFirstRam && r[7] < r[1];
        if (r[3] && r[0] <= kWlSegmentKind1End) {
            r[3] = 0; // in place
        } else if ((r[3] && r[0] > kWlSegmentKind1End && r[0] < r[1] && r[8] <= kWlStageLimit) ||
                   (r[7] >= r[2] && r[7] < r[2] + kWlSecondRamBytes && r[0] <= r[2] + kWlSecondRamBytes)) {
            r[3] = 1; // staged
        } else {
            FEN_CALL_NTH(SysHaltForever, 2);
            r[3] = 1;
        }
        FEN_CYCLES(8);
        fen::St32(r, r[5] + kWgdSize, r[8]);
        fen::St32(r, r[5] + kWgdDest, r[7]);
        if (r[3] == 0) {
            fen::St32(r, r[5] + kWgdReceive, r[7]);
        } else {
            r[0] = fen::Ld32(r, r[6]);
            fen::St32(r, r[5] + kWgdReceive, r[0]);
            fen::St32(r, r[6], r[0] + r[8]);
        }
        fen::St32(r, r[5] + kWgdFlags, fen::Ld32(r, r[5] + kWgdFlags) | kWgdStaged);
    } else if (r[0] == 2) {
        FEN_CYCLES(7);
        r[0] = fen::Ld32(r, kWlDescribeHeaderAddressPool);
        fen::St32(r, r[5] + kWgdDest, r[0]);
        fen::St32(r, r[5] + kWgdReceive, r[0]);
        fen::St32(r, r[5] + kWgdSize, kWiHeaderBytes);
        fen::St32(r, r[5] + kWgdFlags, fen::Ld32(r, r[5] + kWgdFlags) & ~kWgdStaged);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Segment bases and first blocks (blocks of the payload size); 0 when a
// segment's destination is outside its allowed range.
FEN_FUNC(WlSlotSegments) {
    FEN_CYCLES(4);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1] + kWsSegments;
    r[1] = 0;
    for (r[0] = 0; r[0] < kWlSegmentCount; r[0]++) {
        FEN_CYCLES(5);
        fen::St32(r, r[4] + 4 * r[0], r[1]);
        r[1] += fen::Ld32(r, r[5] + kWgdBytes * r[0] + kWgdSize);
    }
    fen::St16(r, r[4] + (kWsFirstBlock - kWsSegmentBase), 0);
    for (r[6] = 0; r[6] < kWlSegmentCount; r[6]++) {
        FEN_CYCLES(10);
        r[7] = fen::Ld32(r, r[5] + kWgdBytes * r[6] + kWgdSize);
        r[1] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kWlGlobalsPool) + kWgWork) + kWwPayloadSize);
        r[0] = r[7] + r[1] - 1;
        FEN_CALL(HookDivU32);
        FEN_CYCLES(6);
        r[8] = (fen::Ld16(r, r[4] + (kWsFirstBlock - kWsSegmentBase) + 2 * r[6]) + r[0]) & 0xFFFF;
        r[0] = r[6];
        r[1] = fen::Ld32(r, r[5] + kWgdBytes * r[6] + kWgdDest);
        r[2] = r[7];
        FEN_CALL(WlSegmentRangeOk);
        FEN_CYCLES(3);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        // The next segment's first block, after the last the total.
        fen::St16(r, r[4] + (kWsFirstBlock - kWsSegmentBase) + 2 * (r[6] + 1), r[8]);
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Whether segment k's destination range suits its kind.
FEN_FUNC(WlSegmentRangeOk) {
    FEN_CYCLES(6);
    r[3] = fen::Ld32(r, fen::Ld32(r, kWlRangeKindTablePool) + 4 * r[0]);
    if (r[3] == 0 || r[3] == 2) FEN_TAIL(WlSegmentRangeOk9);
    if (r[3] != 1) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(12);
    r[3] = fen::Ld32(r, kWlRangeLimitAPool);
    r[12] = fen::Ld32(r, kWlRangeLimitBPool);
    r[0] = r[1] + r[2];
    if (r[1] >= kWlSegmentFirstRam && r[1] < r[3] && r[1] < kWlSegmentKind1End && r[0] <= kWlSegmentKind1End)
        r[0] = 1;
    else if (r[1] >= kWlSegmentKind1End && r[1] < r[3] && r[0] < r[3] && r[2] <= kWlStageLimit)
        r[0] = 1;
    else if (r[1] >= r[12] && r[1] < r[12] + kWlSecondRamBytes && r[0] <= r[12] + kWlSecondRamBytes)
        r[0] = 1;
    else
        r[0] = 0;
    FEN_RETURN_LR();
}

// The range check of the main memory kinds and the header.
FEN_FUNC(WlSegmentRangeOk9) {
    FEN_CYCLES(8);
    r[3] = fen::Ld32(r, fen::Ld32(r, kWlRange9KindTablePool) + 4 * r[0]);
    r[0] = r[1] + r[2];
    switch (r[3]) {
    case 0: r[0] = r[1] >= kWlSegmentFirstRam && r[0] <= kWlSegmentKind0End ? 1 : 0; break;
    case 1: r[0] = r[1] >= kWlSegmentFirstRam && r[0] <= kWlSegmentKind1End ? 1 : 0; break;
    case 2:
        r[12] = fen::Ld32(r, kWlRange9HeaderAddressPool);
        r[0] = r[1] >= r[12] && r[0] <= r[12] + kWiHeaderBytes ? 1 : 0;
        break;
    default: r[0] = 0; break;
    }
    FEN_RETURN_LR();
}

// Characters before the first 0 of a UTF-16 text.
FEN_FUNC(WlStrLen16) {
    FEN_CYCLES(3);
    for (r[1] = 0; fen::Ld16(r, r[0] + 2 * r[1]) != 0; r[1]++) FEN_CYCLES(4);
    r[0] = r[1];
    FEN_RETURN_LR();
}

// Appends an announce area at the end of the announce list.
FEN_FUNC(WlSlotListAppend) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kWlAnnounceListPool);
    r[2] = fen::Ld32(r, r[1] + kWlListHead);
    if (r[2] == 0) {
        fen::St32(r, r[1] + kWlListHead, r[0]);
    } else {
        while (fen::Ld32(r, r[2] + kWaListLink) != 0) {
            FEN_CYCLES(4);
            r[2] = fen::Ld32(r, r[2] + kWaListLink);
        }
        fen::St32(r, r[2] + kWaListLink, r[0]);
    }
    FEN_CYCLES(2);
    fen::St32(r, r[0] + kWaListLink, 0);
    FEN_RETURN_LR();
}

namespace {
constexpr u32 kFsStartOffset = 36, kFsEndOffset = 40, kFsRecordBytes = 72;
} // namespace

// Loads the announce file of exactly its size (512 bytes at +32, or 32 at +0); 0 when it is not so.
FEN_FUNC(WlSlotFileLoad) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kFsRecordBytes;
    r[4] = r[0];
    r[5] = r[2] != 0 ? r[1] + kWaBigFile : r[1];
    r[6] = r[2] != 0 ? kWaBigFileBytes : kWaSmallFileBytes;
    if (r[4] == 0) {
        r[0] = 0;
        r[fen::SP] += kFsRecordBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[fen::SP];
    FEN_CALL(FsFileInit);
    r[0] = r[fen::SP];
    r[1] = r[4];
    FEN_CALL(FsFileOpen);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[fen::SP] += kFsRecordBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(5);
    r[4] = 0;
    if (fen::Ld32(r, r[fen::SP] + kFsEndOffset) - fen::Ld32(r, r[fen::SP] + kFsStartOffset) == r[6]) {
        r[0] = r[fen::SP];
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(FsFileRead);
        r[4] = 1;
    }
    FEN_CYCLES(3);
    r[0] = r[fen::SP];
    FEN_CALL(FsFileClose);
    r[0] = r[4];
    r[fen::SP] += kFsRecordBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Builds a slot's announce area: the two files (both or neither), the host's
// name, the member limit, the text (48 characters at most), the 192 bytes
// and the session identifier.
FEN_FUNC(WlSlotAnnounce) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = 0;
    r[1] = r[4];
    r[2] = kWlAnnounceBytes;
    FEN_CALL(SysCpuFill16);
    fen::St8(r, r[4] + kWaFileMissing, 0);
    r[0] = fen::Ld32(r, r[5] + kWrdBigPath);
    r[1] = r[4];
    r[2] = 1;
    FEN_CALL_NTH(WlSlotFileLoad, 1);
    r[7] = r[0];
    r[0] = fen::Ld32(r, r[5] + kWrdSmallPath);
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL_NTH(WlSlotFileLoad, 2);
    FEN_CYCLES(3);
    if (r[7] == 0 || r[0] == 0) {
        fen::St8(r, r[4] + kWaFileMissing, 1);
        r[0] = 0;
        r[1] = r[4];
        r[2] = kWaFilesBytes;
        FEN_CALL(SysCpuFillFast32);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kWaSession, fen::Ld32(r, r[5] + kWrdSession));
    if (r[6] != 0) {
        r[0] = r[6];
        r[1] = r[4] + kWaName;
        r[2] = kWlStartNameBytes;
        FEN_CALL_NTH(SysCpuCopy16, 1);
    }
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kWaLimit, fen::Ld8(r, r[5] + kWrdLimit));
    r[0] = fen::Ld32(r, r[5] + kWrdText);
    FEN_CALL(WlStrLen16);
    FEN_CYCLES(4);
    // The field holds 48 characters; a longer text is cut there.
    if (r[0] > kWaTextChars) r[0] = kWaTextChars;
    r[2] = 2 * r[0];
    r[0] = fen::Ld32(r, r[5] + kWrdText);
    r[1] = r[4] + kWaText;
    FEN_CALL_NTH(SysCpuCopy16, 2);
    r[0] = fen::Ld32(r, r[5] + kWrdBlock);
    r[1] = r[4] + kWaBlock;
    r[2] = kWaBlockBytes;
    FEN_CALL_NTH(SysCpuCopy16, 3);
    FEN_CYCLES(5);
    fen::St8(r, r[4] + kWaByte856, 1);
    fen::St16(r, r[4] + kWaHalf858, 1);
    fen::St16(r, r[4] + kWaHalf1200, 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Registers a loaded image in a free slot while the manager runs; 0 for a
// manager not running, no free slot, a descriptor already a slot's key or a
// segment out of its range.
FEN_FUNC(WlSessionSetup) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SysIrqDisable);
    r[10] = r[0];
    r[9] = 0; // result
    FEN_CALL(WlIsRunning);
    FEN_CYCLES(5);
    r[8] = fen::Ld32(r, fen::Ld32(r, kWlGlobalsPool) + kWgWork);
    // Every refusal restores interrupts: the driver's events must keep coming.
    if (r[0] != 0 && fen::Ld8(r, r[8] + kWwSlotCount) < kWlSlotCount) {
        r[6] = 0xFFFFFFFF;
        for (r[7] = 0; r[7] < kWlSlotCount; r[7]++) {
            FEN_CYCLES(6);
            r[1] = r[8] + kWwSlots + fen::Ld32(r, kWlSlotStridePoolSetup) * r[7];
            if (fen::Ld32(r, r[1] + kWsKey) == r[4]) break;
            if (fen::Ld8(r, r[1] + kWsInUse) == 0) {
                r[6] = r[7];
                break;
            }
        }
        if (r[6] != 0xFFFFFFFF) {
            FEN_CYCLES(6);
            r[7] = r[8] + kWwSlots + fen::Ld32(r, kWlSlotStridePoolSetup) * r[6];
            fen::St32(r, r[7] + kWsKey, r[4]);
            r[0] = r[7];
            r[1] = r[5];
            FEN_CALL(WlSlotFillInfo);
            r[0] = r[4] + kWrdUserBytes;
            r[1] = r[7] + kWsUserBytes;
            r[2] = 32;
            FEN_CALL(SysByteCopy);
            r[0] = r[7] + kWsSegmentBase;
            r[1] = r[7];
            FEN_CALL(WlSlotSegments);
            FEN_CYCLES(3);
            if (r[0] != 0) {
                r[0] = r[7] + kWsAnnounce;
                r[1] = r[4];
                r[2] = r[8] + kWwStartName;
                FEN_CALL(WlSlotAnnounce);
                fen::St8(r, r[7] + kWsIndex, r[6]);
                r[0] = r[7] + kWsAnnounce;
                FEN_CALL(WlSlotListAppend);
                FEN_CYCLES(12);
                r[1] = fen::Ld32(r, kWlSlotCounterPool);
                r[2] = fen::Ld8(r, r[1]);
                fen::St8(r, r[7] + kWsSequence, r[2]);
                fen::St16(r, r[7] + kWsJoinedMask, 1);
                fen::St32(r, r[7] + kWsImage, r[5]);
                fen::St32(r, r[7] + kWsLoadDesc, r[5] + kWiDesc);
                fen::St32(r, r[7] + kWsLocation, r[5] + kWiLoc);
                fen::St8(r, r[1], r[2] + 1);
                if (fen::Ld32(r, r[5] + kWiDesc + kWdLoadingWork) != 0) {
                    FEN_CALL(WlWorkerExists);
                    if (r[0] == 0) {
                        r[0] = r[8] + kWwLoaderJob;
                        FEN_CALL(WlClear32);
                        r[0] = r[8] + kWwWorkerArea;
                        r[1] = kWlWorkerAreaBytes;
                        FEN_CALL(WlWorkerStart);
                    }
                }
                FEN_CYCLES(5);
                fen::St8(r, r[7] + kWsInUse, 1);
                fen::St8(r, r[8] + kWwSlotCount, fen::Ld8(r, r[8] + kWwSlotCount) + 1);
                r[9] = 1;
            }
        }
    }
    FEN_CYCLES(3);
    r[0] = r[10];
    FEN_CALL(SysIrqRestore);
    r[0] = r[9];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
