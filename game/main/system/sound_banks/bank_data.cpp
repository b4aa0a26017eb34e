// Instrument banks and wave archives that the ARM7 program reads from main
// RAM: links between them, wave entries, a walk over a bank's instruments, and
// the level-to-volume conversion. Changes are cleaned from the data cache.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

// SysBankData
constexpr u32 kBankLinks = 24, kLinkSize = 8, kLinkArchive = 0, kLinkNext = 4, kBankCount = 56, kBankEntries = 60;
// SysWaveArchive
constexpr u32 kArchiveFirstLink = 24, kArchiveCount = 56, kArchiveEntries = 60;
constexpr u32 kHeaderBytes = 60;
constexpr u32 kLinks = 4, kOffsetLimit = 0x1FFFFFF;
// SysBankIterator
constexpr u32 kIterInstrument = 0, kIterSub = 4;
constexpr u32 kTypeKeyRange = 16, kTypeSplit = 17, kSubRecord = 12;

// Takes a bank link out of its archive's list; gives what must be cleaned
// (the archive's header or the predecessor link), or a size of 0 when the
// link is not on the list (then nothing changes).
void UnlinkFromArchive(u32* r, u32 link, u32 archive, u32& cleanAt, u32& cleanSize) {
    cleanSize = 0;
    if (fen::Ld32(r, archive + kArchiveFirstLink) == link) {
        FEN_CYCLES(4);
        fen::St32(r, archive + kArchiveFirstLink, fen::Ld32(r, link + kLinkNext));
        cleanAt = archive, cleanSize = kHeaderBytes;
        return;
    }
    for (u32 at = fen::Ld32(r, archive + kArchiveFirstLink); at != 0; at = fen::Ld32(r, at + kLinkNext)) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, at + kLinkNext) == link) {
            fen::St32(r, at + kLinkNext, fen::Ld32(r, link + kLinkNext));
            cleanAt = at, cleanSize = kLinkSize;
            return;
        }
    }
}
} // namespace

// Volume byte and range code for a level (0 loudest, negative quieter).
FEN_FUNC(SysVolumeFromLevel) {
    FEN_CYCLES(12);
    r[1] = fen::Ld32(r, 0x0207D5A8);
    fen::Subs(r, r[0], r[1]);
    if (fen::LT(r)) r[0] = r[1];
    fen::Subs(r, r[0], 0);
    if (fen::GT(r)) r[0] = 0;
    r[2] = fen::Ld8(r, fen::Ld32(r, 0x0207D5AC) + r[0] + 723);
    const fen::s32 x = static_cast<fen::s32>(r[0]);
    r[3] = x < -240 ? 3 : x < -120 ? 2 : x < -60 ? 1 : 0;
    r[0] = (fen::Lsl(r[3], 8) | r[2]) & 0xFFFF;
    FEN_RETURN_LR();
}

// Points a bank's link slot at a wave archive, moving it between the lists.
FEN_FUNC(SysBankAssignWaveArchive) {
    FEN_CYCLES(8);
    fen::Push(r, 0xF0u | 1u << 14);
    r[4] = r[0];
    r[5] = r[0] + kBankLinks + r[1] * kLinkSize; // link
    r[6] = r[2];
    FEN_CALL(SysArm7CmdLock);
    r[7] = fen::Ld32(r, r[5] + kLinkArchive);
    if (r[7] == r[6]) {
        FEN_CALL_NTH(SysArm7CmdUnlock, 1);
        FEN_POP_RETURN(0xF0u);
    }
    if (r[7] != 0) {
        u32 at = 0, size = 0;
        UnlinkFromArchive(r, r[5], r[7], at, size);
        if (size) {
            r[0] = at, r[1] = size;
            FEN_CALL_NTH(SysDCacheCleanRange, 1);
        }
    }
    FEN_CYCLES(8);
    fen::St32(r, r[5] + kLinkNext, fen::Ld32(r, r[6] + kArchiveFirstLink));
    fen::St32(r, r[6] + kArchiveFirstLink, r[5]);
    fen::St32(r, r[5] + kLinkArchive, r[6]);
    FEN_CALL_NTH(SysArm7CmdUnlock, 2);
    r[0] = r[4], r[1] = kHeaderBytes;
    FEN_CALL_NTH(SysDCacheCleanRange, 2);
    r[0] = r[6], r[1] = kHeaderBytes;
    FEN_CALL_NTH(SysDCacheCleanRange, 3);
    FEN_POP_RETURN(0xF0u);
}

// Takes all four of a bank's links out of their archives' lists (the slots
// keep their words).
FEN_FUNC(SysBankUnlinkWaveArchives) {
    FEN_CYCLES(6);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0];
    FEN_CALL(SysArm7CmdLock);
    for (r[5] = 0; r[5] < kLinks; r[5]++) {
        FEN_CYCLES(6);
        r[6] = r[4] + kBankLinks + r[5] * kLinkSize;
        r[1] = fen::Ld32(r, r[6] + kLinkArchive);
        if (r[1] == 0) continue;
        u32 at = 0, size = 0;
        UnlinkFromArchive(r, r[6], r[1], at, size);
        if (size) {
            r[0] = at, r[1] = size;
            FEN_CALL(SysDCacheCleanRange);
        }
    }
    FEN_CALL(SysArm7CmdUnlock);
    FEN_POP_RETURN(0x70u);
}

// Clears every bank link that points at a wave archive (the archive keeps its
// first-link word).
FEN_FUNC(SysWaveArchiveUnlinkBanks) {
    FEN_CYCLES(6);
    fen::Push(r, 0x30u | 1u << 14);
    r[4] = r[0];
    FEN_CALL(SysArm7CmdLock);
    for (r[4] = fen::Ld32(r, r[4] + kArchiveFirstLink); r[4] != 0; r[4] = r[5]) {
        FEN_CYCLES(8);
        r[5] = fen::Ld32(r, r[4] + kLinkNext);
        fen::St32(r, r[4] + kLinkArchive, 0);
        fen::St32(r, r[4] + kLinkNext, 0);
        r[0] = r[4], r[1] = kLinkSize;
        FEN_CALL(SysDCacheCleanRange);
    }
    FEN_CALL(SysArm7CmdUnlock);
    FEN_POP_RETURN(0x30u);
}

// Starts a walk over a bank's instruments.
FEN_FUNC(SysBankIteratorInit) {
    FEN_CYCLES(3);
    fen::St32(r, r[0] + kIterInstrument, 0);
    fen::St32(r, r[0] + kIterSub, 0);
    FEN_RETURN_LR();
}

// The next flat 12-byte instrument record of a bank; 0 when the walk is done.
FEN_FUNC(SysBankInstrumentNext) {
    FEN_CYCLES(6);
    fen::Push(r, 0x70u | 1u << 14);
    r[3] = fen::Ld32(r, r[2] + kIterInstrument);
    for (;;) {
        FEN_CYCLES(8);
        if (r[3] >= fen::Ld32(r, r[0] + kBankCount)) break;
        r[4] = fen::Ld32(r, r[0] + kBankEntries + fen::Lsl(r[3], 2));
        r[5] = r[4] & 0xFF; // type
        fen::St8(r, r[1], r[5]);
        r[6] = r[0] + fen::Lsr(r[4], 8); // data
        if (r[5] >= 1 && r[5] <= 5) {
            FEN_CYCLES(10);
            for (u32 k = 0; k < 5; k++) fen::St16(r, r[1] + 2 + 2 * k, fen::Ld16(r, r[6] + 2 * k));
            fen::St32(r, r[2] + kIterInstrument, r[3] + 1);
            r[0] = 1;
            FEN_POP_RETURN(0x70u);
        }
        r[4] = fen::Ld32(r, r[2] + kIterSub);
        u32 sub = 0;
        bool found = false;
        if (r[5] == kTypeKeyRange) {
            const u32 count = fen::Ld8(r, r[6] + 1) - fen::Ld8(r, r[6]) + 1;
            if (r[4] < count) sub = r[6] + 2 + r[4] * kSubRecord, found = true;
        } else if (r[5] == kTypeSplit) {
            if (r[4] <= 7 && fen::Ld8(r, r[6] + r[4]) != 0) sub = r[6] + 8 + r[4] * kSubRecord, found = true;
        }
        if (found) {
            FEN_CYCLES(12);
            for (u32 k = 0; k < 6; k++) fen::St16(r, r[1] + 2 * k, fen::Ld16(r, sub + 2 * k));
            fen::St32(r, r[2] + kIterSub, r[4] + 1);
            r[0] = 1;
            FEN_POP_RETURN(0x70u);
        }
        r[3]++;
        fen::St32(r, r[2] + kIterInstrument, r[3]);
        fen::St32(r, r[2] + kIterSub, 0);
    }
    r[0] = 0;
    FEN_POP_RETURN(0x70u);
}

// Number of waves in an archive.
FEN_FUNC(SysWaveArchiveCount) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kArchiveCount);
    FEN_RETURN_LR();
}

// Stores a wave entry of an archive.
FEN_FUNC(SysWaveArchiveEntrySet) {
    FEN_CYCLES(6);
    fen::Push(r, 0x10u | 1u << 14);
    r[4] = r[0] + kArchiveEntries + fen::Lsl(r[1], 2);
    fen::Push(r, 1u << 2);
    FEN_CALL(SysArm7CmdLock);
    fen::Pop(r, 1u << 2);
    fen::St32(r, r[4], r[2]);
    r[0] = r[4], r[1] = 4;
    FEN_CALL(SysDCacheCleanRange);
    FEN_CALL(SysArm7CmdUnlock);
    FEN_POP_RETURN(0x10u);
}

// Address of an archive's wave (offsets resolved against the archive), or 0.
FEN_FUNC(SysWaveArchiveEntryGet) {
    FEN_CYCLES(6);
    fen::Push(r, 0x30u | 1u << 14);
    r[4] = r[0], r[5] = r[1];
    FEN_CALL(SysArm7CmdLock);
    FEN_CYCLES(6);
    r[5] = fen::Ld32(r, r[4] + kArchiveEntries + fen::Lsl(r[5], 2));
    if (r[5] != 0 && r[5] <= kOffsetLimit) r[5] += r[4];
    FEN_CALL(SysArm7CmdUnlock);
    r[0] = r[5];
    FEN_POP_RETURN(0x30u);
}
