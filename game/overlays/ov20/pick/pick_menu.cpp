// The routines the pick list hands to its kind-D menu and kind-H windows:
// each line's text and mark, the buttons (a mark toggled, the description
// asked for), a cancel that clears the marks first, the page heading and
// cursor row after a page is drawn, and the count and hint windows' drawing.
#include "game/main/sound/interface_sounds.h"
#include "game/overlays/ov20/layout.h"

using namespace ov20;

namespace {
constexpr u32 kHeadingRecsPool = 0x0238CE94, kHeadingStorePool = 0x0238CE98;
constexpr u32 kCountTextPool = 0x0238CF1C, kHintTextPool = 0x0238CF78;
constexpr u32 kMarkKey = 0x400, kDescribeKey = 0x100;
using sounds::kSoundConfirm, sounds::kSoundRefused, sounds::kSoundMark;
constexpr u32 kHeadingText = 28; // the cursor record's halfword: the menu's heading text id
// ItemText's frame: the GameRec of a stored entry.
constexpr u32 kItemRecord = 0, kItemFrame = 8;
// The windows' draw frames: one outgoing word, the parameter block, the text buffer.
constexpr u32 kDrawParams = 4, kDrawBuffer = kDrawParams + kParamBlockSize,
              kDrawFrame = kDrawBuffer + kTextBufferBytes;
constexpr u32 kTextX = 2, kTextY = 2;

u32 Entries(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, BlockVia(r, pool) + kPbList) + kListEntries); }

// Window r4's content cleared and text r2 drawn in it, formatted with the
// frame's parameter block as the caller filled it.
fen::Flow ClearAndInit(fen::Frame& f, u32* r) {
    r[0] = r[4];
    FEN_CALL(WindowClearContent);
    r[0] = r[fen::SP] + kDrawParams;
    FEN_CALL(ParamBlockInit);
    return fen::Flow::Next;
}
fen::Flow DrawAndRewind(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    r[0] = r[fen::SP] + kDrawBuffer;
    r[1] = kTextBufferBytes;
    r[3] = kFormatFlags;
    fen::OutArg(r, 0, r[fen::SP] + kDrawParams);
    FEN_CALL(TextFormatById);
    r[0] = r[4];
    r[1] = kTextX;
    r[2] = kTextY;
    r[3] = r[fen::SP] + kDrawBuffer;
    FEN_CALL(TextDrawString);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    return fen::Flow::Next;
}
} // namespace

// Item routine: the text of line r1 into buffer r0 and its mark into the
// word at r2; r0 = the buffer, or 0 for a filler line.
FEN_FUNC(Ov20PickItemText) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kItemFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[1] = Entries(r, kPickPoolItemText) + kIdEntryBytes * r[5];
    r[0] = fen::LdS16(r, r[1] + kIdIndex);
    r[2] = fen::Ld32(r, r[1] + kIdKind);
    if (r[2] == kIdKindRec) {
        FEN_CALL(GameRecAt);
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = r[4];
        r[2] = 0;
        FEN_CALL_NTH(GameRecFormatNameA, 1);
    } else if (r[2] == kIdKindStore) {
        FEN_CALL(GameStoreGetId);
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = r[fen::SP] + kItemRecord;
        r[2] = 0;
        FEN_CALL(GameStateVeneerB);
        r[0] = r[4];
        r[1] = r[fen::SP] + kItemRecord;
        r[2] = 0;
        FEN_CALL_NTH(GameRecFormatNameA, 2);
    } else {
        r[0] = 0;
        r[fen::SP] += kItemFrame;
        FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CYCLES(5);
    r[1] = Entries(r, kPickPoolItemText) + kIdEntryBytes * r[5];
    fen::St32(r, r[6], fen::Ld8(r, r[1] + kIdMark) != 0 ? 1 : 0);
    r[0] = r[4];
    r[fen::SP] += kItemFrame;
    FEN_POP_RETURN(kR4ToR6);
}

// Cancel routine of menu r0: with marks set, clears them and keeps the menu
// open (r0 = 1); else r0 = 0 and the menu ends as cancelled.
FEN_FUNC(Ov20PickCancel) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = BlockVia(r, kPickPoolCancel);
    FEN_CALL(Ov20PickCountMarks);
    FEN_CYCLES(2);
    if (static_cast<s32>(r[0]) <= 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = BlockVia(r, kPickPoolCancel);
    FEN_CALL(Ov20PickClearMarks);
    r[0] = fen::LdS8(r, BlockVia(r, kPickPoolCancel) + kPbCountWin);
    FEN_CALL_NTH(WinKindHSetB, 1);
    r[0] = fen::LdS8(r, BlockVia(r, kPickPoolCancel) + kPbHintWin);
    FEN_CALL_NTH(WinKindHSetB, 2);
    r[0] = r[4];
    FEN_CALL(MenuDRedraw);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Button routine (r0 = the pressed buttons): 0x400 toggles the mark under the
// cursor while the count allows it, 0x100 asks for the description; the
// menu's confirm is enabled once the marks are complete. r0 = 1 when a mark changed.
FEN_FUNC(Ov20PickButtons) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = 0;
    fen::St8(r, BlockVia(r, kPickPoolButtons) + kPbDescRequest, 0);
    if (r[4] & kMarkKey) {
        r[0] = fen::LdS8(r, BlockVia(r, kPickPoolButtons) + kPbMenu);
        FEN_CALL(MenuDCursorIndexGet);
        FEN_CYCLES(4);
        r[4] = Entries(r, kPickPoolButtons) + kIdEntryBytes * r[0];
        if (fen::Ld8(r, r[4] + kIdLock) == 0) {
            bool allowed = fen::Ld8(r, r[4] + kIdMark) != 0;
            if (!allowed) {
                r[0] = BlockVia(r, kPickPoolButtons);
                FEN_CALL_NTH(Ov20PickCountMarks, 1);
                FEN_CYCLES(2);
                allowed = static_cast<s32>(r[0]) <
                          static_cast<s32>(fen::Ld32(r, BlockVia(r, kPickPoolButtons) + kPbNeeded));
            }
            if (allowed) {
                FEN_CYCLES(4);
                fen::St8(r, r[4] + kIdMark, fen::Ld8(r, r[4] + kIdMark) == 0 ? 1 : 0);
                r[0] = fen::LdS8(r, BlockVia(r, kPickPoolButtons) + kPbCountWin);
                FEN_CALL(WinKindHSetB);
                r[0] = kSoundMark;
                FEN_CALL_NTH(SndPlayFromIdTable, 1);
                r[5] = 1;
            } else {
                r[0] = kSoundRefused;
                FEN_CALL_NTH(SndPlayFromIdTable, 2);
            }
        }
    } else if (r[4] & kDescribeKey) {
        r[0] = kSoundConfirm;
        FEN_CALL_NTH(SndPlayFromIdTable, 3);
        fen::St8(r, BlockVia(r, kPickPoolButtons) + kPbDescRequest, 1);
    }
    r[0] = BlockVia(r, kPickPoolButtons);
    FEN_CALL_NTH(Ov20PickCountMarks, 2);
    FEN_CYCLES(4);
    r[1] = r[0] == fen::Ld32(r, BlockVia(r, kPickPoolButtons) + kPbNeeded) ? 1 : 0;
    r[0] = fen::LdS8(r, BlockVia(r, kPickPoolButtons) + kPbMenu);
    FEN_CALL(MenuDConfirmEnable);
    r[0] = r[5];
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Page routine (r0 = window, r1 = cursor record, r2 = first line drawn,
// r3 = lines drawn): the heading of the page's first entry's kind, the
// cursor kept on a drawn line, the heading and cursor frame drawn again.
FEN_FUNC(Ov20PickPageDrawn) {
    FEN_CYCLES(10);
    fen::Push(r, kR3 | kLr);
    r[12] = Entries(r, kPickPoolPageDrawn) + kIdEntryBytes * r[2];
    const u32 pool = fen::Ld32(r, r[12] + kIdKind) == kIdKindRec ? kHeadingRecsPool : kHeadingStorePool;
    fen::St16(r, r[1] + kHeadingText, fen::Ld32(r, pool));
    if (static_cast<s32>(r[3]) > 0 && static_cast<s32>(fen::Ld32(r, r[1] + kMcCursor)) >= static_cast<s32>(r[3]))
        fen::St32(r, r[1] + kMcCursor, r[3] - 1);
    r[12] = r[0];
    r[0] = r[1];
    r[1] = r[12];
    FEN_CALL(MenuListDrawFurniture);
    FEN_POP_RETURN(kR3);
}

// Draw routine of the count window r0 (r1 = the pick block): marked against needed.
FEN_FUNC(Ov20PickCountDraw) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kDrawFrame;
    r[4] = r[0];
    r[0] = r[1];
    FEN_CALL(Ov20PickCountMarks);
    r[5] = r[0];
    FEN_DO(ClearAndInit(f, r));
    FEN_CYCLES(5);
    fen::St32(r, r[fen::SP] + kDrawParams + kParamValues + 4, r[5]);
    fen::St32(r, r[fen::SP] + kDrawParams + kParamValues + 8,
              fen::Ld32(r, BlockVia(r, kPickPoolCountDraw) + kPbNeeded));
    r[2] = fen::Ld32(r, kCountTextPool);
    FEN_DO(DrawAndRewind(f, r));
    r[fen::SP] += kDrawFrame;
    FEN_POP_RETURN(kR4 | kR5);
}

// Draw routine of the hint window r0.
FEN_FUNC(Ov20PickHintDraw) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kLr);
    r[fen::SP] -= kDrawFrame;
    r[4] = r[0];
    FEN_DO(ClearAndInit(f, r));
    r[2] = fen::Ld32(r, kHintTextPool);
    FEN_DO(DrawAndRewind(f, r));
    r[fen::SP] += kDrawFrame;
    FEN_POP_RETURN(kR3 | kR4);
}
