// The slot list window: one slot entry, or a chain of linked entries, shown as
// the pages of an information window with each entry's name and values.
#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::slotlist;

namespace {
constexpr u32 kCreateCell = 0x020417A4, kBuildCell = 0x0204185C, kOneCell = 0x020418A0, kTitleText = 0x020419F0,
              kShowCell = 0x020419F4, kTemplate = 0x020419F8, kSecondWord = 0x020419FC, kForwardArg = 0x02041A10,
              kForwardTarget = 0x02041A14, kDoneCell = 0x02041A3C;
constexpr u32 kNameTextBase = 10146, kBlockId = kParamRefCodes, kBlockByte21 = kParamRefCodes + 4,
              kBlockByteAt2 = kParamRefCodes + 8;
using slots::kEntryBytes;
using slots::kEntryFlags;
using slots::kEntryId;
using slots::kLinked;
using slots::kPresent;

u32 List(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
void CopyEntry(u32* r, u32 to, u32 from) {
    for (u32 i = 0; i < kEntryBytes; i++) fen::St8(r, to + i, fen::Ld8(r, from + i));
}
} // namespace

// A new list object for the caller's value.
FEN_FUNC(Rec68ListCreate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = kBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kCreateCell), r[0]);
    fen::St32(r, r[0] + kValue, r[4]);
    fen::St8(r, r[0] + kWindow, kNoWindow);
    FEN_POP_RETURN(kR4);
}

// Lists entry `start` and the entries linked to it (absent ones skipped); -2 without a present start.
FEN_FUNC(Rec68ListBuild) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (S(r[6]) >= S(r[5]) || (fen::Ld8(r, r[4] + kEntryBytes * r[6] + kEntryFlags) & kPresent) == 0) {
        r[0] = kNone - 1;
        FEN_POP_RETURN(kR4ToR7);
    }
    r[0] = r[3];
    FEN_CALL(Rec68ListCreate);
    FEN_CYCLES(4);
    r[7] = List(r, kBuildCell);
    CopyEntry(r, r[7] + kEntries, r[4] + kEntryBytes * r[6]);
    r[1] = 1; // n
    for (r[2] = r[6] + 1; S(r[2]) < S(r[5]); r[2]++) {
        FEN_CYCLES(5);
        const u32 flags = fen::Ld8(r, r[4] + kEntryBytes * r[2] + kEntryFlags);
        if ((flags & kPresent) == 0) continue;
        if ((flags & kLinked) == 0) break;
        CopyEntry(r, r[7] + kEntries + kEntryBytes * r[1], r[4] + kEntryBytes * r[2]);
        r[1]++;
    }
    fen::St16(r, r[7] + kCount, r[1]);
    FEN_CALL(Rec68ListShow);
    FEN_POP_RETURN(kR4ToR7);
}

// Lists one entry.
FEN_FUNC(Rec68ListBuildOne) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    FEN_CALL(Rec68ListCreate);
    FEN_CYCLES(4);
    r[1] = List(r, kOneCell);
    CopyEntry(r, r[1] + kEntries, r[4]);
    fen::St16(r, r[1] + kCount, 1);
    FEN_CALL(Rec68ListShow);
    FEN_POP_RETURN(kR4);
}

// Fills each listed entry's texts and parameters and opens the window; its id.
FEN_FUNC(Rec68ListShow) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= 16;
    r[4] = List(r, kShowCell);
    for (r[5] = 0; S(r[5]) < S(fen::LdS16(r, r[4] + kCount)); r[5]++) {
        FEN_CYCLES(10);
        r[6] = fen::Ld16(r, r[4] + kEntries + kEntryBytes * r[5] + kEntryId);
        fen::St16(r, r[4] + kTitles + 2 * r[5], fen::Ld32(r, kTitleText));
        fen::St32(r, r[4] + kFirstParams + kParamBlockSize * r[5] + kBlockId, r[6]);
        fen::St16(r, r[4] + kNames + 2 * r[5], r[6] + kNameTextBase);
        fen::St32(r, r[4] + kSecondParams + kParamBlockSize * r[5] + kBlockId, r[6]);
        r[0] = r[4] + kEntries + kEntryBytes * r[5];
        FEN_CALL(DefInstByte21);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kSecondParams + kParamBlockSize * r[5] + kBlockByte21, r[0]);
        r[0] = r[4] + kEntries + kEntryBytes * r[5];
        FEN_CALL(DefByteAt2);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kSecondParams + kParamBlockSize * r[5] + kBlockByteAt2, r[0]);
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kTemplate);
    r[1] = fen::Ld32(r, kSecondWord);
    r[2] = 0;
    if (S(fen::LdS16(r, r[4] + kCount)) <= 1) {
        r[3] = fen::Ld16(r, r[4] + kTitles);
        fen::OutArg(r, 0, r[4] + kFirstParams);
        fen::OutArg(r, 1, fen::Ld16(r, r[4] + kNames));
        fen::OutArg(r, 2, r[4] + kSecondParams);
        FEN_CALL(WinKindECreate);
    } else {
        r[3] = fen::LdS16(r, r[4] + kCount);
        fen::OutArg(r, 0, r[4] + kTitles);
        fen::OutArg(r, 1, r[4] + kFirstParams);
        fen::OutArg(r, 2, r[4] + kNames);
        fen::OutArg(r, 3, r[4] + kSecondParams);
        FEN_CALL(WinKindECreatePages);
    }
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kWindow, r[0]);
    r[0] = fen::LdS8(r, r[4] + kWindow);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4ToR6);
}

// Hands the module's global word on to the screens' continuation.
FEN_FUNC(ForwardWorkPtr) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kForwardArg));
    FEN_JUMP(fen::Ld32(r, kForwardTarget));
}

// 1 once the player has closed the window.
FEN_FUNC(Rec68ListDone) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::LdS8(r, List(r, kDoneCell) + kWindow);
    FEN_CALL(WinKindEIsOpen);
    FEN_CYCLES(2);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}
