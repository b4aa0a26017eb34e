// Scene B's list window callbacks: the text of one entry (a peer's name, a
// separator and its number in three groups, or one of two fixed texts), the
// entry under the cursor drawn into the entry window, and the key that marks
// entries for removal.
#include "game/overlays/ov07/layout.h"

using namespace ov07;

namespace {
constexpr u32 kTextBytes256 = 256, kNameBytes = 10, kNameBufferClear = 22;
constexpr u32 kMarkKey = 0x400, kMarkSound = 6;
constexpr u32 kTextHeapKind = 15, kDrawX = 4, kDrawY = 2;
constexpr u32 kItemFormatPool = 0x0233DAA0, kItemSeparatorPool = 0x0233DAA4, kDrawFormatPool = 0x0233DC40,
              kDrawSeparatorPool = 0x0233DC44, kFlaggedTextPool = 0x0233DD44, kUnflaggedTextPool = 0x0233DD48,
              kGroupPool = 0x0233DD4C, kGroupsPool = 0x0233DD50, kNumberFormatPool = 0x0233DD54;
using text::kParamStrings, text::kParamValues;
// Frames: one outgoing stack word and a TextParamBlock (and the item text's name buffer).
constexpr u32 kFrameParams = 8, kFrameName = kFrameParams + 80, kItemFrame = kFrameName + kTextBytes256,
              kNumberFrame = kFrameName + 4, kDrawFrame = kFrameName;

u32 EntryAddress(u32* r, u32 block, u32 index) { return block + kSbEntries + fen::Lsl(index, 2); }

// Entry text of entry id r6 into r4, with r5 as the name buffer and the
// parameter block on the frame.
fen::Flow EntryText(fen::Frame& f, u32* r, u32 formatPool, u32 separatorPool) {
    r[0] = r[fen::SP] + kFrameParams;
    FEN_CALL(ParamBlockInit);
    r[0] = r[5];
    r[1] = kNameBufferClear;
    FEN_CALL(MemZero8);
    r[0] = r[6];
    FEN_CALL_OVERLAY(Ovl0PeerName);
    r[1] = r[0];
    r[0] = r[5];
    r[2] = kNameBytes;
    FEN_CALL(TextCopyBounded);
    fen::St32(r, r[fen::SP] + kFrameParams + kParamStrings, r[5]);
    fen::OutArg(r, 0, r[fen::SP] + kFrameParams);
    r[0] = r[4];
    r[1] = kTextBytes256;
    r[2] = fen::Ld32(r, formatPool);
    r[3] = 0;
    FEN_CALL(TextFormatById);
    r[0] = r[4];
    r[1] = fen::Ld32(r, separatorPool);
    FEN_CALL_NTH(StrConcat, 1);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(Ov7EntryNumberText);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL_NTH(StrConcat, 2);
    return fen::Flow::Next;
}
} // namespace

// (dst, entry index, address of the mark word) -> dst.
FEN_FUNC(Ov7ListEntryText) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kItemFrame;
    r[4] = r[0];
    r[7] = r[1];
    r[8] = r[2];
    r[6] = fen::Ld16(r, EntryAddress(r, fen::Ld32(r, fen::Ld32(r, kListEntryTextPool)), r[7]));
    r[0] = r[6];
    FEN_CALL_OVERLAY(Ovl0PeerCode);
    FEN_CYCLES(2);
    r[5] = r[fen::SP] + kFrameName;
    FEN_DO(EntryText(f, r, kItemFormatPool, kItemSeparatorPool));
    FEN_CYCLES(6);
    r[0] = fen::Ld8(r, EntryAddress(r, fen::Ld32(r, fen::Ld32(r, kListEntryTextPool)), r[7]) + kSbEntryMark);
    fen::St32(r, r[8], r[0] != 0 ? 1 : 0);
    r[0] = r[4];
    r[fen::SP] += kItemFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (key bits) -> 1 when the mark key toggled the entry under the cursor.
FEN_FUNC(Ov7ListMarkKey) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[6] = fen::Ld32(r, kListMarkKeyPool);
    r[0] = fen::LdS8(r, fen::Ld32(r, r[6]) + kSbMenuId);
    FEN_CALL(MenuDSelectedIndex);
    FEN_CYCLES(3);
    r[4] = r[0];
    if ((r[5] & kMarkKey) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = kMarkSound;
    FEN_CALL(SndPlayFromIdTable);
    FEN_CYCLES(5);
    r[1] = EntryAddress(r, fen::Ld32(r, r[6]), r[4]) + kSbEntryMark;
    if (fen::Ld8(r, r[1]) != 0) {
        fen::St8(r, r[1], 0);
        bool any = false;
        for (u32 i = 0; i < kSbEntryCapacity && !any; i++) {
            FEN_CYCLES(5);
            any = fen::Ld8(r, EntryAddress(r, fen::Ld32(r, r[6]), i) + kSbEntryMark) != 0;
        }
        if (!any) {
            // The last mark went: the removal control is off.
            r[0] = fen::LdS8(r, fen::Ld32(r, r[6]) + kSbMenuId);
            r[1] = 0;
            FEN_CALL_NTH(MenuDAControlEnable, 1);
        }
    } else {
        FEN_CYCLES(5);
        fen::St8(r, r[1], 1);
        r[0] = fen::LdS8(r, fen::Ld32(r, r[6]) + kSbMenuId);
        r[1] = 1;
        FEN_CALL_NTH(MenuDAControlEnable, 2);
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (window): the entry under the cursor, formatted in two heap buffers.
FEN_FUNC(Ov7ListEntryDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kDrawFrame;
    r[7] = r[0];
    r[0] = fen::Ld32(r, fen::Ld32(r, kListEntryDrawPool));
    r[6] = fen::Ld16(r, EntryAddress(r, r[0], fen::Ld32(r, r[0] + kSbSelected)));
    r[0] = r[6];
    FEN_CALL_OVERLAY(Ovl0PeerCode);
    FEN_CYCLES(3);
    r[0] = kTextBytes256;
    r[1] = kTextHeapKind;
    FEN_CALL_NTH(MemAlloc, 1);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[0] = kTextBytes256;
    r[1] = kTextHeapKind;
    FEN_CALL_NTH(MemAlloc, 2);
    FEN_CYCLES(2);
    r[4] = r[0];
    FEN_DO(EntryText(f, r, kDrawFormatPool, kDrawSeparatorPool));
    FEN_CYCLES(5);
    r[0] = r[7];
    r[1] = kDrawX;
    r[2] = kDrawY;
    r[3] = r[4];
    FEN_CALL(TextDrawString);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL_NTH(MemFree, 1);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(MemFree, 2);
    FEN_CYCLES(2);
    r[0] = r[7];
    FEN_CALL(WindowRewind);
    FEN_CYCLES(3);
    r[fen::SP] += kDrawFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (dst, entry id): the entry's number in three groups, a fixed text for a
// flagged entry, nothing for a number of 0.
FEN_FUNC(Ov7EntryNumberText) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kNumberFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL_OVERLAY(Ovl0PeerCode);
    FEN_CYCLES(3);
    r[6] = r[0];
    r[7] = r[1];
    r[0] = r[fen::SP] + kFrameParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL_OVERLAY(Ovl0PeerQuery);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = r[5];
        FEN_CALL_AT_NTH(kOvl0PeerFlagGet, 1);
        FEN_CYCLES(4);
        r[1] = fen::Ld32(r, r[0] != 0 ? kFlaggedTextPool : kUnflaggedTextPool);
        r[0] = r[4];
        FEN_CALL(TextCopyByIdVeneer);
    } else if (r[6] == 0 && r[7] == 0) {
        FEN_CYCLES(2);
        fen::St8(r, r[4], 0);
    } else {
        FEN_CYCLES(4);
        r[0] = r[6];
        r[1] = r[7];
        r[2] = fen::Ld32(r, kGroupPool);
        r[3] = 0;
        FEN_CALL_NTH(HookModU64, 1);
        FEN_CYCLES(5);
        fen::St32(r, r[fen::SP] + kFrameParams + kParamValues + 8, r[0]);
        r[0] = r[6];
        r[1] = r[7];
        r[2] = fen::Ld32(r, kGroupPool);
        r[3] = 0;
        FEN_CALL_NTH(HookDivU64, 1);
        FEN_CYCLES(3);
        r[2] = fen::Ld32(r, kGroupPool);
        r[3] = 0;
        FEN_CALL_NTH(HookModU64, 2);
        FEN_CYCLES(5);
        fen::St32(r, r[fen::SP] + kFrameParams + kParamValues + 4, r[0]);
        r[0] = r[6];
        r[1] = r[7];
        r[2] = fen::Ld32(r, kGroupsPool);
        r[3] = 0;
        FEN_CALL_NTH(HookDivU64, 2);
        FEN_CYCLES(3);
        r[2] = fen::Ld32(r, kGroupPool);
        r[3] = 0;
        FEN_CALL_NTH(HookModU64, 3);
        FEN_CYCLES(7);
        fen::St32(r, r[fen::SP] + kFrameParams + kParamValues, r[0]);
        fen::OutArg(r, 0, r[fen::SP] + kFrameParams);
        r[0] = r[4];
        r[1] = kTextBytes256;
        r[2] = fen::Ld32(r, kNumberFormatPool);
        r[3] = 0;
        FEN_CALL(TextFormatById);
    }
    FEN_CYCLES(3);
    r[fen::SP] += kNumberFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
