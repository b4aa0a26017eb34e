// Scene D, the topic reader: a menu of topics (kind C) whose cursor overlay
// 1 remembers in slot 10, and for the chosen topic a page window (kind I)
// whose current page shows a title and a body text found from the page
// index; closing the window goes back to the menu on the last page shown.
#include "game/overlays/ov03/layout.h"

using namespace ov03;

namespace {
// Ov3SceneDUpdate's literal words.
constexpr u32 kMenuTextPool = 0x02344938;
constexpr u32 kMenuArgAPool = 0x0234493C, kMenuArgBPool = 0x02344940, kMenuArgDPool = 0x02344944;
constexpr u32 kPageArgAPool = 0x02344948, kPageArgBPool = 0x0234494C, kPageArgDPool = 0x02344950;

// The texts of page i: the title 0x3C50 + i, the body 0x3C5A + i.
constexpr u32 kTitleTextBase = 0x3C50, kBodyTextBase = 0x3C5A;
constexpr u32 kBodyX = 4, kBodyY = 16;

// Both windows list ten entries; the menu's last argument is 8, the page window's 1.
constexpr u32 kEntryCount = 10, kMenuLastArg = 8, kPageLastArg = 1;

// The frame: two outgoing stack words, then the window parameter record
// {+0 initial entry, +4 not written, +8 u16 text id, +12 16}.
constexpr u32 kFrameBytes = 24, kRecord = 8;
constexpr u32 kRecInitial = 0, kRecTextId = 8, kRecLayout = 12, kRecLayoutValue = 16;

inline u32 Work(u32* r) { return fen::Ld32(r, fen::Ld32(r, kSceneDUpdatePool)); }
} // namespace

// Scene D's block, with no window open and the menu's cursor as last time.
FEN_FUNC(Ov3SceneDCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = kSceneDBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kSceneDCreatePool);
    fen::St32(r, r[4], r[0]);
    r[1] = kSceneDBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kSdState, 0);
    fen::St8(r, r[0] + kSdMenu, kNoWindow);
    fen::St8(r, r[0] + kSdList, kNoWindow);
    r[0] = kSdCursorSlot;
    FEN_CALL_OVERLAY(Ov1SavedIndexGet);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, r[4]) + kSdTopic, r[0]);
    FEN_POP_RETURN(kR4);
}

// Gives the block back, once; the windows are the update's to close.
FEN_FUNC(Ov3SceneDFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSceneDFreePool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// One frame of scene D: r0 = 1 once the topic menu was cancelled, else 0.
FEN_FUNC(Ov3SceneDUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kFrameBytes;
    const u32 record = r[fen::SP] + kRecord;
    r[4] = fen::Ld32(r, Work(r) + kSdState);
    switch (r[4] <= 3 ? r[4] : 4) {
    case 0: // open the topic menu on the topic last shown
        FEN_CYCLES(10);
        fen::St32(r, record + kRecInitial, fen::Ld32(r, Work(r) + kSdTopic));
        fen::St16(r, record + kRecTextId, fen::Ld32(r, kMenuTextPool));
        fen::St32(r, record + kRecLayout, kRecLayoutValue);
        FEN_CALL(ForwardPromptA);
        FEN_CYCLES(9);
        fen::OutArg(r, 0, kEntryCount);
        fen::OutArg(r, 1, kMenuLastArg);
        r[0] = fen::Ld32(r, kMenuArgAPool);
        r[1] = fen::Ld32(r, kMenuArgBPool);
        r[2] = record;
        r[3] = fen::Ld32(r, kMenuArgDPool);
        FEN_CALL(MenuCCreate);
        FEN_CYCLES(4);
        fen::St8(r, Work(r) + kSdMenu, r[0]);
        fen::St32(r, Work(r) + kSdState, 1);
        break;
    case 1: // the topic menu: its cursor kept every frame
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, Work(r) + kSdMenu);
        FEN_CALL(MenuCSelectedIndex);
        FEN_CYCLES(3);
        r[1] = fen::Sext8(r[0]);
        r[0] = kSdCursorSlot;
        FEN_CALL_OVERLAY(Ov1SavedIndexSet);
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, Work(r) + kSdMenu);
        FEN_CALL(MenuCIsOpen);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, Work(r) + kSdMenu);
        FEN_CALL(MenuCSelectedItem);
        FEN_CYCLES(3);
        r[4] = r[0];
        r[0] = fen::LdS8(r, Work(r) + kSdMenu);
        FEN_CALL(WindowEraseCells);
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, Work(r) + kSdMenu);
        FEN_CALL(MenuCClose);
        FEN_CYCLES(4);
        fen::St8(r, Work(r) + kSdMenu, kNoWindow);
        if (static_cast<s32>(r[4]) < 0) {
            r[0] = 1;
            r[fen::SP] += kFrameBytes;
            FEN_POP_RETURN(kR4);
        }
        FEN_CYCLES(3);
        fen::St32(r, Work(r) + kSdTopic, r[4]);
        fen::St32(r, Work(r) + kSdState, 2);
        break;
    case 2: // open the page window on the topic's page
        FEN_CYCLES(12);
        r[0] = fen::Ld32(r, Work(r) + kSdTopic);
        fen::St32(r, record + kRecInitial, r[0]);
        fen::St16(r, record + kRecTextId, r[0] + kTitleTextBase);
        fen::St32(r, record + kRecLayout, kRecLayoutValue);
        fen::OutArg(r, 0, kEntryCount);
        fen::OutArg(r, 1, kPageLastArg);
        r[0] = fen::Ld32(r, kPageArgAPool);
        r[1] = fen::Ld32(r, kPageArgBPool);
        r[2] = record;
        r[3] = fen::Ld32(r, kPageArgDPool);
        FEN_CALL(WinKindIFn305b4);
        FEN_CYCLES(4);
        fen::St8(r, Work(r) + kSdList, r[0]);
        fen::St32(r, Work(r) + kSdState, 3);
        break;
    case 3: // the page window, until it closes; the menu reopens on its page
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, Work(r) + kSdList);
        FEN_CALL(WinKindIIsOpen);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, Work(r) + kSdList);
        FEN_CALL(WinKindIPageFirstIndex);
        FEN_CYCLES(4);
        fen::St32(r, Work(r) + kSdTopic, r[0]);
        r[0] = fen::LdS8(r, Work(r) + kSdList);
        FEN_CALL(WinKindIClose);
        FEN_CYCLES(4);
        fen::St8(r, Work(r) + kSdList, kNoWindow);
        fen::St32(r, Work(r) + kSdState, 0);
        break;
    default: break; // a state above 3: nothing
    }
    FEN_CYCLES(3);
    r[0] = 0;
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4);
}

// The page window's callback: the title id of its current page into the
// window, and the page's body text drawn into its content.
FEN_FUNC(Ov3SceneDPageDraw) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(WinKindIPageFirstIndex);
    FEN_CYCLES(5);
    r[5] = r[0];
    r[1] = (r[5] + kTitleTextBase) & 0xFFFF;
    r[0] = r[4];
    FEN_CALL(WinKindISet32);
    FEN_CYCLES(3);
    r[0] = (r[5] + kBodyTextBase) & 0xFFFF;
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(4);
    r[3] = r[0];
    r[0] = r[4];
    r[1] = kBodyX;
    r[2] = kBodyY;
    FEN_CALL(TextDrawString);
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}
