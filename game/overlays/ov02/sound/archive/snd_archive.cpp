// The sound archive kept in memory: its header copy, the file table whose
// offsets become addresses at set-up, the info tables looked up by id, and
// chunked reads of an inner file through the archive's file object.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// The current archive, through the word that holds the pointer's address.
FEN_INLINE u32 Current(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
// The file table's entry of an id.
FEN_INLINE u32 FileEntry(u32* r, u32 arc, u32 id) {
    return fen::Ld32(r, arc + kSndArcFiles) + kSndFilesEntries + kSndFileEntryBytes * id;
}
// An address in the archive image for a header offset, 0 for an absent block.
FEN_INLINE u32 BlockAt(u32* r, u32 arc, u32 data, u32 field) {
    const u32 offset = fen::Ld32(r, arc + field);
    return offset != 0 ? data + offset : 0;
}
} // namespace

// Every inner file's offset becomes its address in the loaded image; the
// archive becomes current.
FEN_FUNC(Ov2SndArcInitMem) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    r[1] = r[4];
    r[2] = kSndArcHeaderBytes;
    FEN_CALL(SysCpuCopy32);
    FEN_CYCLES(12);
    fen::St32(r, r[4] + kSndArcInfo, BlockAt(r, r[4], r[5], kSndArcHdrInfo));
    fen::St32(r, r[4] + kSndArcFiles, BlockAt(r, r[4], r[5], kSndArcHdrFiles));
    fen::St32(r, r[4] + kSndArcBlock16, BlockAt(r, r[4], r[5], kSndArcHdrUnknownBlock));
    fen::St32(r, r[4] + kSndArcChunk, 0);
    for (r[2] = 0; r[2] < fen::Ld32(r, fen::Ld32(r, r[4] + kSndArcFiles) + kSndFilesCount); r[2] += 1) {
        FEN_CYCLES(9);
        r[1] = FileEntry(r, r[4], r[2]);
        r[0] = fen::Ld32(r, r[1] + kSndFileOffset);
        fen::St32(r, r[1] + kSndFileAddress, r[0] != 0 ? r[5] + r[0] : 0);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kSndArcWord48, 0);
    fen::St32(r, fen::Ld32(r, kSndArcCurInitMem), r[4]);
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(Ov2SndArcSwapCurrent) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, kSndArcCurSwap);
    r[1] = fen::Ld32(r, r[2]);
    fen::St32(r, r[2], r[0]);
    r[0] = r[1];
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2SndArcCurrent) {
    FEN_CYCLES(4);
    r[0] = Current(r, kSndArcCurGet);
    FEN_RETURN_LR();
}

namespace {
// The four info lookups: the entry of an id in the info table at `table`,
// 0 for an absent table, an id out of range or an empty slot.
FEN_INLINE fen::Flow InfoLookup(fen::Frame& f, u32* r, u32 table, u32 pool) {
    FEN_CYCLES(8);
    r[3] = fen::Ld32(r, Current(r, pool) + kSndArcInfo);
    r[1] = fen::Ld32(r, r[3] + table);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    r[2] = r[3] + r[1];
    if (static_cast<s32>(r[0]) < 0 || r[0] >= fen::Ld32(r, r[2] + kSndTableCount)) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[2] + kSndTableEntries + 4 * r[0]);
    r[0] = r[1] != 0 ? r[3] + r[1] : 0;
    FEN_RETURN_LR();
}
} // namespace

FEN_FUNC(Ov2SndArcSeqArcInfo) { return InfoLookup(f, r, kSndInfoSeqArcs, kSndArcCurSeqArc); }
FEN_FUNC(Ov2SndArcBankInfo) { return InfoLookup(f, r, kSndInfoBanks, kSndArcCurBank); }
FEN_FUNC(Ov2SndArcWaveArcInfo) { return InfoLookup(f, r, kSndInfoWaveArcs, kSndArcCurWaveArc); }
FEN_FUNC(Ov2SndArcGroupInfo) { return InfoLookup(f, r, kSndInfoGroups, kSndArcCurGroup); }

namespace {
// One word of a file's entry, 0 for an id out of range.
FEN_INLINE fen::Flow FileWord(fen::Frame& f, u32* r, u32 field, u32 pool) {
    FEN_CYCLES(7);
    r[2] = Current(r, pool);
    r[1] = fen::Ld32(r, r[2] + kSndArcFiles);
    if (r[0] >= fen::Ld32(r, r[1] + kSndFilesCount)) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, FileEntry(r, r[2], r[0]) + field);
    FEN_RETURN_LR();
}
} // namespace

FEN_FUNC(Ov2SndArcFileSize) { return FileWord(f, r, kSndFileSize, kSndArcCurFileSize); }
FEN_FUNC(Ov2SndArcFileAddress) { return FileWord(f, r, kSndFileAddress, kSndArcCurFileAddress); }

FEN_FUNC(Ov2SndArcSetFileAddress) {
    FEN_CYCLES(6);
    r[2] = Current(r, kSndArcCurSetAddress);
    fen::St32(r, FileEntry(r, r[2], r[0]) + kSndFileAddress, r[1]);
    FEN_RETURN_LR();
}

// Reads in chunks of the archive's chunk size (all at once for 0), never past
// the file's end; gives the bytes read, -1 for an unknown file or a failed
// seek, or the read's own negative result.
FEN_FUNC(Ov2SndArcReadFile) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[10] = Current(r, kSndArcCurRead);
    r[9] = r[1];
    r[8] = r[2];
    r[7] = r[3];
    if (r[0] >= fen::Ld32(r, fen::Ld32(r, r[10] + kSndArcFiles) + kSndFilesCount)) {
        r[0] = 0xFFFFFFFF;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, r[10] + kSndArcChunk);
    if (r[6] == 0) r[6] = r[8];
    r[5] = FileEntry(r, r[10], r[0]);
    r[4] = 0;
    if (static_cast<s32>(r[8]) <= 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    for (;;) {
        FEN_CYCLES(9);
        r[11] = r[8] - r[4];
        if (static_cast<s32>(r[11]) > static_cast<s32>(r[6])) r[11] = r[6];
        r[1] = fen::Ld32(r, r[5] + kSndFileSize) - r[7];
        if (r[1] < r[11]) r[11] = r[1];
        if (r[11] == 0) break;
        FEN_CYCLES(4);
        r[0] = r[10] + kSndArcFile;
        r[1] = fen::Ld32(r, r[5] + kSndFileOffset) + r[7];
        r[2] = 0;
        FEN_CALL(FsFileSeek);
        if (r[0] == 0) {
            r[0] = 0xFFFFFFFF;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        FEN_CYCLES(4);
        r[0] = r[10] + kSndArcFile;
        r[1] = r[9];
        r[2] = r[11];
        FEN_CALL(FsFileRead);
        if (static_cast<s32>(r[0]) < 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        // A read that brings nothing (the file object ends before the entry says)
        // would repeat for ever: the short count is the answer.
        if (r[0] == 0) break;
        FEN_CYCLES(5);
        r[4] += r[0];
        r[7] += r[0];
        r[9] += r[0];
        if (static_cast<s32>(r[4]) >= static_cast<s32>(r[8])) break;
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
