// Overlay groups: groups 1 to 36 each stand for one overlay and form a tree of
// three levels; a three-word record remembers the group loaded on each level.
// The loader sits at the address of the runtime's overlay-load hook, which runs
// it and then brings the new code to the current enhancement settings.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::u32;
using namespace fen::regs;
// OverlayGroupSlots: the loaded group of each level.
constexpr u32 kLevel3 = 0, kLevel2 = 4, kLevel1 = 8;
constexpr u32 kLastGroup = 36;
constexpr u32 kArm9 = 0;
constexpr u32 kFileSystemError = 1;
constexpr u32 kOverlayRecordSize = 32;

constexpr u32 kTestSlotsPool = 0x020040A0, kTestLocationPool = 0x020040A4, kTestMessagePool = 0x020040A8;
constexpr u32 kLoadSlotsPool = 0x020047CC, kLoadLocationPool = 0x020047D0, kLoadMessagePool = 0x020047D4,
              kLoadOverlays = 0x020047D8;
constexpr u32 kUnloadSlotsPool = 0x02004ED8, kUnloadLocationPool = 0x02004EDC, kUnloadMessagePool = 0x02004EE0,
              kUnloadOverlays = 0x02004EE4;
// Where each routine's location pair stands in its location record.
constexpr u32 kTestLocation = 16, kLoadLocation = 24, kUnloadLocation = 32;

// The level a group is recorded on.
constexpr u32 SlotOf(u32 id) {
    if (id >= 1 && id <= 3) return kLevel1;
    if (id == 4 || id == 5 || (id >= 13 && id <= 15)) return kLevel2;
    return kLevel3;
}
} // namespace

// Whether a group counts as loaded: its slot holds it and its parent's slot holds the parent.
FEN_FUNC(IdDispatch37A) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    if (r[0] > kLastGroup) {
        FEN_CYCLES(10);
        r[1] = fen::Ld32(r, kTestLocationPool);
        fen::St32(r, r[fen::SP], fen::Ld32(r, r[1] + kTestLocation));
        fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[1] + kTestLocation + 4));
        r[0] = r[fen::SP];
        r[1] = fen::Ld32(r, kTestMessagePool);
        FEN_CALL(DiagnosticFormat);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, kTestSlotsPool);
    const u32 id = r[0];
    const auto parentThen = [&](u32 parentSlot, u32 parent, u32 slot) {
        return fen::Ld32(r, r[1] + parentSlot) == parent && fen::Ld32(r, r[1] + slot) == id ? 1u : 0u;
    };
    if (id == 0)
        r[0] = 1;
    else if (id <= 3)
        r[0] = fen::Ld32(r, r[1] + kLevel1) == id ? 1 : 0;
    else if (id <= 5)
        r[0] = parentThen(kLevel1, 1, kLevel2);
    else if (id <= 12)
        r[0] = parentThen(kLevel2, 4, kLevel3);
    else if (id <= 15)
        r[0] = parentThen(kLevel1, 2, kLevel2);
    else if (id <= 32)
        r[0] = parentThen(kLevel2, 13, kLevel3);
    else
        r[0] = parentThen(kLevel2, 14, kLevel3);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Records a group on its level, then loads and starts its overlay under the
// file-access lock. Reached through the overlay-load hook.
FEN_FUNC_UNREGISTERED(OverlayGroupLoad) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kOverlayRecordSize + 8;
    r[4] = r[0];
    if (r[4] > kLastGroup) {
        FEN_CYCLES(10);
        r[1] = fen::Ld32(r, kLoadLocationPool);
        fen::St32(r, r[fen::SP], fen::Ld32(r, r[1] + kLoadLocation));
        fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[1] + kLoadLocation + 4));
        r[0] = r[fen::SP];
        r[1] = fen::Ld32(r, kLoadMessagePool);
        FEN_CALL(DiagnosticFormat);
        r[fen::SP] += kOverlayRecordSize + 8;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(2);
    if (r[4] == 0) {
        r[fen::SP] += kOverlayRecordSize + 8;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, kLoadSlotsPool) + SlotOf(r[4]), r[4]);
    FEN_CALL(FileAccessBegin);
    FEN_CALL(SysICacheInvalidateAll);
    FEN_CALL(SysDCacheFlushAll);
    FEN_CYCLES(6);
    r[5] = r[fen::SP] + 8; // the overlay record
    r[0] = r[5];
    r[1] = kArm9;
    r[2] = fen::Ld32(r, kLoadOverlays + 4 * (r[4] - 1));
    FEN_CALL(FsOverlayInfoGet);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        // Without a record there is nothing to load or start.
        r[0] = kFileSystemError;
        FEN_CALL_NTH(FatalErrorCheck, 1);
    } else {
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(FsOverlayLoadImage);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            // An image that did not load is not started: its initialisers are not in memory.
            r[0] = kFileSystemError;
            FEN_CALL_NTH(FatalErrorCheck, 2);
        } else {
            FEN_CYCLES(2);
            r[0] = r[5];
            FEN_CALL(FsOverlayStart);
        }
    }
    FEN_CYCLES(1);
    FEN_CALL(FileAccessEnd);
    FEN_CYCLES(2);
    r[fen::SP] += kOverlayRecordSize + 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// Clears a group's level and unloads its overlay under the file-access lock.
FEN_FUNC(IdDispatch37B) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    if (r[4] > kLastGroup) {
        FEN_CYCLES(10);
        r[1] = fen::Ld32(r, kUnloadLocationPool);
        fen::St32(r, r[fen::SP], fen::Ld32(r, r[1] + kUnloadLocation));
        fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[1] + kUnloadLocation + 4));
        r[0] = r[fen::SP];
        r[1] = fen::Ld32(r, kUnloadMessagePool);
        FEN_CALL(DiagnosticFormat);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    if (r[4] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, kUnloadSlotsPool) + SlotOf(r[4]), 0);
    FEN_CALL(FileAccessBegin);
    FEN_CYCLES(4);
    r[0] = kArm9;
    r[1] = fen::Ld32(r, kUnloadOverlays + 4 * (r[4] - 1));
    FEN_CALL(FsOverlayUnloadById);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = kFileSystemError;
        FEN_CALL(FatalErrorCheck);
    }
    FEN_CYCLES(1);
    FEN_CALL(FileAccessEnd);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}
