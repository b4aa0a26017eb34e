// Window kind E: formatted text pages with links. Up to four top pages (the
// pages of the window's list), each split into body pages; links on a body
// page are selected with X and Y or by touch and followed with A, three
// levels deep, and B goes back a level or closes the window.
#include "game/main/windows/menu_frame.h"

using namespace windows;

namespace {
constexpr u32 kObjSizePool = 0x0202E508, kDefaultTemplatePool = 0x0202E50C, kRoutinePool = 0x0202E510,
              kFlagsPool = 0x0202E514;
constexpr u32 kPagesObjSizePool = 0x0202E6A0, kPagesRoutinePool = 0x0202E6A8, kPagesFlagsPool = 0x0202E6AC;
constexpr u32 kTitleTextPool = 0x0202EE80, kTouchMaskPool = 0x0202EE84, kBodyFlagsPool = 0x0202F0A8,
              kLinkFlagsPool = 0x0202F0AC;
// WinKindEObject.
constexpr u32 kTopCount = 408, kTopPage = 412, kTitleIds = 416, kTitleBlocks = 424, kBodyIds = 744, kBodyBlocks = 752,
              kHistDepth = 1072, kHistory = 1076, kState = 5220, kClosedByB = 5224, kWorkBlock = 5228, kBodyId = 5280,
              kPageCount = 5308, kBodyPage = 5312, kPageWords = 5316, kPageStarts = 5348, kLinkCount = 5380,
              kLinks = 5384, kLinkOk = 5480, kTitleBuf = 5484, kBodyBuf = 6508;
// WinKindEHistoryEntry (1036 bytes) and WinKindELink (24 bytes).
constexpr u32 kHistSize = 1036, kHistId = 0, kHistPage = 4, kHistLink = 8, kHistTitle = 12;
constexpr u32 kLinkSize = 24, kLinkTarget = 2, kLinkLeft = 4, kLinkTop = 8, kLinkRight = 12, kLinkBottom = 16,
              kLinkText = 20;
constexpr u32 kStateWaiting = 0, kStatePrepare = 1, kStateFollowed = 2, kStateBack = 3, kStateDraw = 4,
              kStateInput = 5, kStateLeaving = 6, kStateHide = 7, kStateClosed = 8;
constexpr u32 kMaxTopPages = 4, kMaxDepth = 3, kMaxBodyPages = 8, kMaxLinks = 4;
// The printer's link routine may report more links than the object keeps:
// it fills this scratch table and the first four are kept.
constexpr u32 kLinkScratch = 16;
constexpr u32 kTextSize = 1024, kFormatFlags = 0x404, kBlockSize = 80, kPrinterSize = 304;
constexpr u32 kTitleHeight = 16, kTitleStringArg = kObjParams + kParTitleParams + 56;
constexpr u32 kColourLink = 76, kColourVisited = 87, kColourSelected = 46;
constexpr u32 kNoLink = 0xFFFFFFFF;

constexpr u32 kPlainKeys = 0x13; // flags for the plain key bits: A, B and the arrows
constexpr u32 kBodyX = 4;

inline u32 Entry(u32* r, u32 object) { return object + kHistory + fen::Ld32(r, object + kHistDepth) * kHistSize; }
inline u32 Wrap(u32 page, u32 count, bool back) {
    if (back) return page == 0 ? count - 1 : page - 1;
    return page == count - 1 ? 0 : page + 1;
}
} // namespace

// The two creators' shared steps: allocation, template, routine and flags
// words, the parameter copy. r4 the object, r5 the flags, r6 the params,
// r10 the template or 0; the template copy at SP + kTemplate.
#define WINDOWS_KIND_E_BEGIN(sizePool, routinePool, flagsPool)                                              \
    r[0] = fen::Ld32(r, sizePool);                                                                          \
    r[1] = 8;                                                                                               \
    FEN_CALL(MemAlloc);                                                                                     \
    FEN_CYCLES(12);                                                                                         \
    r[4] = r[0];                                                                                            \
    r[1] = r[10] != 0 ? r[10] : fen::Ld32(r, kDefaultTemplatePool);                                         \
    for (u32 i = 0; i < kTplSize; i += 4) fen::St32(r, r[fen::SP] + kTemplate + i, fen::Ld32(r, r[1] + i)); \
    if (r[10] != 0) fen::St32(r, r[fen::SP] + kTemplate + kTplRoutine, fen::Ld32(r, routinePool));          \
    fen::St32(r, r[fen::SP] + kTemplate + kTplObject, r[4]);                                                \
    fen::St32(r, r[4] + kObjRoutine, fen::Ld32(r, routinePool));                                            \
    fen::St32(r, r[4] + kObjFlags, (fen::Ld32(r, flagsPool) | r[5]) & ~kFlagConfirm);                       \
    if (r[6] != 0)                                                                                          \
        for (u32 i = 0; i < kParamsSize; i += 4) fen::St32(r, r[4] + kObjParams + i, fen::Ld32(r, r[6] + i));

// Copies a text block, or initialises the object's block when none is given.
#define WINDOWS_KIND_E_BLOCK(source, target, nth)                                                       \
    if ((source) != 0) {                                                                                \
        for (u32 i = 0; i < kBlockSize; i += 4) fen::St32(r, (target) + i, fen::Ld32(r, (source) + i)); \
    } else {                                                                                            \
        r[0] = (target);                                                                                \
        FEN_CALL_NTH(ParamBlockInit, nth);                                                              \
    }

// History, state and the window; no window gives the object back.
#define WINDOWS_KIND_E_END                      \
    FEN_CYCLES(6);                              \
    fen::St32(r, r[4] + kHistDepth, 0);         \
    fen::St32(r, r[4] + kState, kStateWaiting); \
    fen::St8(r, r[4] + kClosedByB, 0);          \
    r[0] = r[fen::SP] + kTemplate;              \
    r[1] = kMenuDepth;                          \
    FEN_CALL(WindowCreate);                     \
    if (r[0] == kNoFreeSlot) {                  \
        r[5] = r[0];                            \
        r[0] = r[4];                            \
        FEN_CALL(MemFree);                      \
        r[0] = r[5];                            \
    }

// A window with one top page: title and body text ids with their blocks.
FEN_FUNC(WinKindECreate) {
    constexpr u32 kTemplate = 0, kFrame = 16;
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= kFrame;
    r[10] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    WINDOWS_KIND_E_BEGIN(kObjSizePool, kRoutinePool, kFlagsPool)
    FEN_CYCLES(10);
    fen::St16(r, r[4] + kTitleIds, r[7]);
    r[8] = fen::InArg(r, f, 0);
    WINDOWS_KIND_E_BLOCK(r[8], r[4] + kTitleBlocks, 1)
    fen::St32(r, r[4] + kTopCount, 1);
    fen::St32(r, r[4] + kTopPage, 0);
    fen::St16(r, r[4] + kBodyIds, fen::InArg(r, f, 1));
    r[8] = fen::InArg(r, f, 2);
    WINDOWS_KIND_E_BLOCK(r[8], r[4] + kBodyBlocks, 2)
    WINDOWS_KIND_E_END
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR10);
}

// A window with several top pages from arrays of ids and blocks (a block
// array of 0 initialises every page's blocks).
FEN_FUNC(WinKindECreatePages) {
    constexpr u32 kTemplate = 0, kFrame = 16;
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrame;
    r[10] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    WINDOWS_KIND_E_BEGIN(kPagesObjSizePool, kPagesRoutinePool, kPagesFlagsPool)
    // The object holds four top pages; a larger count would overwrite the
    // object's other tables.
    if (static_cast<s32>(r[7]) > static_cast<s32>(kMaxTopPages)) r[7] = kMaxTopPages;
    fen::St32(r, r[4] + kTopCount, r[7]);
    fen::St32(r, r[4] + kTopPage, 0);
    for (r[11] = 0; static_cast<s32>(r[11]) < static_cast<s32>(r[7]); r[11]++) {
        FEN_CYCLES(10);
        fen::St16(r, r[4] + kTitleIds + r[11] * 2, fen::Ld16(r, fen::InArg(r, f, 0) + r[11] * 2));
        r[8] = fen::InArg(r, f, 1);
        WINDOWS_KIND_E_BLOCK(r[8] != 0 ? r[8] + r[11] * kBlockSize : 0, r[4] + kTitleBlocks + r[11] * kBlockSize, 1)
        fen::St16(r, r[4] + kBodyIds + r[11] * 2, fen::Ld16(r, fen::InArg(r, f, 2) + r[11] * 2));
        r[8] = fen::InArg(r, f, 3);
        WINDOWS_KIND_E_BLOCK(r[8] != 0 ? r[8] + r[11] * kBlockSize : 0, r[4] + kBodyBlocks + r[11] * kBlockSize, 2)
    }
    WINDOWS_KIND_E_END
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR11);
}

#undef WINDOWS_KIND_E_BEGIN
#undef WINDOWS_KIND_E_BLOCK
#undef WINDOWS_KIND_E_END

// Closes the window from outside: it hides on its next frame.
FEN_FUNC(WinKindEEnd) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    fen::St32(r, r[0] + kState, kStateHide);
    FEN_POP_RETURN(0);
}

FEN_FUNC(WinKindEClose){WINDOWS_MENU_CLOSE_OBJECT}

FEN_FUNC(WinKindEIsOpen) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    r[0] = fen::Ld32(r, r[0] + kState) == kStateClosed ? 0 : 1;
    FEN_POP_RETURN(0);
}

// The window routine: preparing a page (title, body text split into body
// pages, the list), drawing, input with links and the history, closing.
FEN_FUNC(WinKindEUpdate) {
    constexpr u32 kBits = 8, kSnapshot = 12, kRect = 48, kIndex = 64, kFrame = 72;
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSlotObject);
    r[6] = r[5] + kObjList;
    r[7] = fen::LdS8(r, r[4] + kSlotId);
    r[0] = fen::Ld32(r, r[5] + kState);
    switch (r[0] > kStateClosed ? kStateClosed : r[0]) {
    case kStateWaiting:
        r[0] = r[7];
        FEN_CALL(WindowOpenVeneer);
        if (r[0] == 0) break;
        fen::St32(r, r[5] + kState, kStatePrepare);
        goto prepare;
    case kStateFollowed:
    case kStateBack:
        r[0] = r[6];
        FEN_CALL_NTH(MenuListHighlightStep, 1);
        if (r[0] == 1) break;
        [[fallthrough]];
    case kStatePrepare:
    prepare:
        FEN_CYCLES(10);
        r[8] = Entry(r, r[5]);
        if (fen::Ld32(r, r[5] + kHistDepth) == 0) {
            r[9] = fen::Ld32(r, r[5] + kTopPage);
            r[2] = fen::Ld16(r, r[5] + kTitleIds + r[9] * 2);
            if (r[2] != 0) {
                fen::OutArg(r, 0, r[5] + kTitleBlocks + r[9] * kBlockSize);
                r[0] = r[5] + kTitleBuf;
                r[1] = kTextSize;
                r[3] = kFormatFlags;
                FEN_CALL_NTH(TextFormatById, 1);
            } else {
                fen::St8(r, r[5] + kTitleBuf, 0);
            }
            FEN_CYCLES(24);
            for (u32 i = 0; i < kBlockSize; i += 4)
                fen::St32(r, r[5] + kWorkBlock + i, fen::Ld32(r, r[5] + kBodyBlocks + r[9] * kBlockSize + i));
            fen::St16(r, r[8] + kHistId, fen::Ld16(r, r[5] + kBodyIds + r[9] * 2));
            if (fen::Ld32(r, r[5] + kState) == kStatePrepare) {
                fen::St32(r, r[8] + kHistPage, 0);
                fen::St32(r, r[8] + kHistLink, kNoLink);
            }
        } else {
            r[0] = r[5] + kTitleBuf;
            r[1] = r[8] + kHistTitle;
            FEN_CALL(StrCopy);
        }
        FEN_CYCLES(10);
        fen::St32(r, r[5] + kObjFlags, fen::Ld32(r, r[5] + kObjFlags) | kFlagTitle);
        fen::St32(r, r[5] + kObjTitleId, fen::Ld32(r, kTitleTextPool));
        fen::St32(r, r[5] + kObjTitleHeight, kTitleHeight);
        fen::St32(r, r[5] + kTitleStringArg, r[5] + kTitleBuf);
        fen::St32(r, r[5] + kBodyId, fen::Ld16(r, r[8] + kHistId));
        fen::OutArg(r, 0, r[5] + kWorkBlock);
        r[0] = r[5] + kBodyBuf;
        r[1] = kTextSize;
        r[2] = fen::Ld16(r, r[8] + kHistId);
        r[3] = kFormatFlags;
        FEN_CALL_NTH(TextFormatById, 2);
        // Body pages; the object keeps eight of them.
        r[9] = 0;
        for (r[10] = r[5] + kBodyBuf; r[10] != 0 && r[9] < kMaxBodyPages; r[9]++) {
            FEN_CYCLES(8);
            fen::St32(r, r[5] + kPageStarts + r[9] * 4, r[10]);
            r[0] = r[10];
            r[1] = r[5] + kPageWords + r[9] * 4;
            FEN_CALL(TextNextPage);
            r[10] = r[0];
        }
        FEN_CYCLES(12);
        fen::St32(r, r[5] + kPageCount, r[9]);
        fen::St32(r, r[5] + kBodyPage,
                  fen::Ld32(r, r[5] + kState) == kStateBack ? fen::Ld32(r, r[8] + kHistPage) : 0);
        r[0] = fen::Ld32(r, r[5] + kObjFlags) | kFlagArrows;
        if (static_cast<s32>(r[9]) <= 1) r[0] &= ~kFlagArrows;
        fen::St32(r, r[5] + kObjFlags, r[0]);
        r[0] = r[7];
        r[1] = r[fen::SP] + kRect;
        FEN_CALL(WindowGetPixelRect);
        FEN_CYCLES(8);
        fen::OutArg(r, 0, fen::Ld32(r, r[5] + kHistDepth) != 0 ? 1 : fen::Ld32(r, r[5] + kTopCount));
        fen::OutArg(r, 1, 1);
        r[0] = r[6];
        r[1] = fen::Ld32(r, r[5] + kObjFlags);
        r[2] = r[5] + kObjParams;
        r[3] = r[fen::SP] + kRect;
        FEN_CALL(MenuListInit);
        if (fen::Ld32(r, r[5] + kHistDepth) == 0) {
            r[0] = r[6];
            r[1] = fen::Ld32(r, r[5] + kTopPage);
            FEN_CALL(MenuListSetIndex);
        }
        fen::St32(r, r[5] + kState, kStateDraw);
        [[fallthrough]];
    case kStateDraw:
        r[0] = r[4];
        FEN_CALL_NTH(WinKindEDraw, 1);
        FEN_CYCLES(6);
        fen::St32(r, r[5] + kState, kStateInput);
        fen::St8(r, r[5] + kClosedByB, 0);
        fen::St32(r, r[4] + kSlotStatus, kStatusChoosing);
        break;
    case kStateInput: {
        // r8 redraw, r9 the list page, r10 the body page, r11 the plain keys.
        FEN_CYCLES(8);
        r[0] = r[6];
        r[1] = r[fen::SP] + kBits;
        r[2] = r[fen::SP] + kSnapshot;
        r[3] = 1;
        FEN_CALL(MenuListInput);
        r[8] = r[0];
        r[0] = r[6];
        FEN_CALL_NTH(MenuListPageGet, 1);
        r[9] = r[0];
        r[10] = fen::Ld32(r, r[5] + kBodyPage);
        r[0] = 0;
        r[1] = kPlainKeys;
        FEN_CALL(ListInputSample);
        r[11] = r[0];
        FEN_CYCLES(8);
        if (static_cast<s32>(fen::Ld32(r, r[5] + kPageCount)) > 1 && (r[11] & (kInUp | kInDown))) {
            r[10] = Wrap(r[10], fen::Ld32(r, r[5] + kPageCount), (r[11] & kInUp) != 0);
            r[0] = r[6];
            r[1] = kSoundPage;
            FEN_CALL_NTH(MenuListSound, 1);
        }
        // A changed list page restarts at its start; a changed body page
        // clears the link; X and Y cycle the links through "none".
#define WINDOWS_KIND_E_PAGES(nth, cycleLinks)                                            \
    FEN_CYCLES(8);                                                                       \
    if (fen::Ld32(r, r[5] + kHistDepth) == 0 && fen::Ld32(r, r[5] + kTopPage) != r[9]) { \
        fen::St32(r, r[5] + kTopPage, r[9]);                                             \
        fen::St32(r, r[5] + kState, kStatePrepare);                                      \
    } else if (r[10] != fen::Ld32(r, r[5] + kBodyPage)) {                                \
        fen::St32(r, r[5] + kBodyPage, r[10]);                                           \
        fen::St32(r, Entry(r, r[5]) + kHistPage, r[10]);                                 \
        fen::St32(r, Entry(r, r[5]) + kHistLink, kNoLink);                               \
        r[8] = 1;                                                                        \
    } else if ((cycleLinks) && static_cast<s32>(fen::Ld32(r, r[5] + kLinkCount)) > 0 &&  \
               (fen::Ld32(r, r[fen::SP] + kBits) & (kInX | kInY))) {                     \
        r[0] = fen::Ld32(r, Entry(r, r[5]) + kHistLink);                                 \
        r[1] = fen::Ld32(r, r[5] + kLinkCount) - 1;                                      \
        if (fen::Ld32(r, r[fen::SP] + kBits) & kInX)                                     \
            r[0] = r[0] == kNoLink ? r[1] : r[0] == 0 ? kNoLink : r[0] - 1;              \
        else                                                                             \
            r[0] = r[0] == kNoLink ? 0 : r[0] == r[1] ? kNoLink : r[0] + 1;              \
        fen::St32(r, Entry(r, r[5]) + kHistLink, r[0]);                                  \
        r[0] = r[6];                                                                     \
        r[1] = kSoundCursor;                                                             \
        FEN_CALL_NTH(MenuListSound, nth);                                                \
        r[8] = 1;                                                                        \
    }
        WINDOWS_KIND_E_PAGES(2, true)
        if (fen::Ld32(r, r[fen::SP] + kBits) == 0) {
            // Touched links, in the window's coordinates.
            for (fen::St32(r, r[fen::SP] + kIndex, 0); static_cast<s32>(fen::Ld32(r, r[fen::SP] + kIndex)) <
                                                       static_cast<s32>(fen::Ld32(r, r[5] + kLinkCount));
                 fen::St32(r, r[fen::SP] + kIndex, fen::Ld32(r, r[fen::SP] + kIndex) + 1)) {
                FEN_CYCLES(12);
                r[3] = r[5] + kLinks + fen::Ld32(r, r[fen::SP] + kIndex) * kLinkSize;
                fen::St32(r, r[fen::SP] + kRect + 0, fen::Ld32(r, r[3] + kLinkTop) + fen::Ld32(r, r[6] + kListTop));
                fen::St32(r, r[fen::SP] + kRect + 4,
                          fen::Ld32(r, r[3] + kLinkBottom) + fen::Ld32(r, r[6] + kListTop));
                fen::St32(r, r[fen::SP] + kRect + 8, fen::Ld32(r, r[3] + kLinkLeft) + fen::Ld32(r, r[6] + kListLeft));
                fen::St32(r, r[fen::SP] + kRect + 12,
                          fen::Ld32(r, r[3] + kLinkRight) + fen::Ld32(r, r[6] + kListLeft));
                r[0] = r[fen::SP] + kSnapshot;
                r[1] = fen::Ld32(r, kTouchMaskPool);
                r[2] = r[fen::SP] + kRect;
                FEN_CALL(TouchInRect);
                if (r[0] == 0) continue;
                fen::St32(r, Entry(r, r[5]) + kHistLink, fen::Ld32(r, r[fen::SP] + kIndex));
                r[0] = r[6];
                r[1] = 0;
                FEN_CALL(ListCoreMarkRect);
                r[8] = 1;
                r[11] |= kInA;
                goto touched;
            }
            r[0] = r[6];
            r[1] = r[fen::SP] + kBits;
            r[2] = r[fen::SP] + kSnapshot;
            FEN_CALL(MenuListTouchFooter);
            r[8] |= r[0];
            FEN_CYCLES(8);
            r[0] = fen::Ld32(r, r[fen::SP] + kBits);
            if (static_cast<s32>(fen::Ld32(r, r[5] + kPageCount)) > 1 && (r[0] & (kInFirstArrow | kInSecondArrow)))
                r[10] = Wrap(r[10], fen::Ld32(r, r[5] + kPageCount), (r[0] & kInFirstArrow) != 0);
            r[0] = r[6];
            FEN_CALL_NTH(MenuListPageGet, 2);
            r[9] = r[0];
            WINDOWS_KIND_E_PAGES(3, false)
        }
    touched:
#undef WINDOWS_KIND_E_PAGES
        if (r[8] != 0) {
            r[0] = r[4];
            FEN_CALL_NTH(WinKindEDraw, 2);
        }
        FEN_CYCLES(8);
        r[8] = Entry(r, r[5]);
        r[9] = fen::Ld32(r, r[8] + kHistLink);
        if (fen::Ld32(r, r[5] + kState) == kStateInput && static_cast<s32>(r[9]) >= 0 && (r[11] & kInA)) {
            r[10] = r[5] + kLinks + r[9] * kLinkSize;
            if (static_cast<s32>(fen::Ld32(r, r[5] + kHistDepth)) < static_cast<s32>(kMaxDepth) &&
                fen::Ld16(r, r[10] + kLinkTarget) != 0 && fen::Ld8(r, r[5] + kLinkOk + r[9]) == 1) {
                r[0] = r[6];
                r[1] = kSoundConfirm;
                FEN_CALL_NTH(MenuListSound, 4);
                FEN_CYCLES(8);
                fen::St32(r, r[5] + kHistDepth, fen::Ld32(r, r[5] + kHistDepth) + 1);
                r[8] = Entry(r, r[5]);
                fen::St16(r, r[8] + kHistId, fen::Ld16(r, r[10] + kLinkTarget));
                fen::St32(r, r[8] + kHistPage, 0);
                fen::St32(r, r[8] + kHistLink, kNoLink);
                r[0] = r[8] + kHistTitle;
                r[1] = r[10];
                FEN_CALL(TextRegionCopy);
                fen::St32(r, r[5] + kState, kStateFollowed);
            } else {
                r[0] = r[6];
                r[1] = kSoundRefused;
                FEN_CALL_NTH(MenuListSound, 5);
            }
        } else if (fen::Ld32(r, r[fen::SP] + kBits) & kInB) {
            r[0] = r[6];
            r[1] = kSoundCancel;
            FEN_CALL_NTH(MenuListSound, 6);
            FEN_CYCLES(6);
            if (fen::Ld32(r, r[5] + kHistDepth) == 0) {
                fen::St8(r, r[5] + kClosedByB, 1);
                fen::St32(r, r[4] + kSlotStatus, kStatusCancelled);
                fen::St32(r, r[5] + kState, kStateLeaving);
            } else {
                fen::St32(r, r[5] + kHistDepth, fen::Ld32(r, r[5] + kHistDepth) - 1);
                fen::St32(r, r[5] + kState, kStateBack);
            }
        }
        r[0] = r[7];
        r[1] = r[6];
        FEN_CALL(WindowCursorFromList);
        break;
    }
    case kStateLeaving:
        r[0] = r[6];
        FEN_CALL_NTH(MenuListHighlightStep, 2);
        if (r[0] != 0) break;
        fen::St32(r, r[5] + kState, kStateHide);
        [[fallthrough]];
    case kStateHide:
        r[0] = r[7];
        FEN_CALL(WindowHide);
        if (r[0] == 0) break;
        fen::St32(r, r[4] + kSlotStatus, kStatusCancelled);
        fen::St32(r, r[5] + kState, kStateClosed);
        break;
    case kStateClosed: break;
    default: FEN_BAD_JUMP(r[0]);
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR11);
}

// Prints the current body page, learns its links, marks those that lead
// back into the history, prints the links again in their colours with the
// selected one's box, then the list furniture.
FEN_FUNC(WinKindEDraw) {
    constexpr u32 kPrinter = 8, kScratch = kPrinter + kPrinterSize, kFrame = kScratch + kLinkScratch * kLinkSize;
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSlotObject);
    r[6] = r[5] + kObjList;
    r[7] = fen::LdS8(r, r[4] + kSlotId);
    r[0] = r[7];
    FEN_CALL(WindowClearContent);
    r[0] = r[fen::SP] + kPrinter;
    r[1] = r[7];
    FEN_CALL_NTH(TextPrinterInit, 1);
    r[0] = r[6];
    r[1] = 0;
    FEN_CALL(MenuListRowY);
    r[2] = r[0];
    r[0] = r[fen::SP] + kPrinter;
    r[1] = kBodyX;
    FEN_CALL_NTH(TextPrinterSetOriginXY, 1);
    r[0] = r[fen::SP] + kPrinter;
    r[1] = fen::Ld32(r, kBodyFlagsPool);
    r[2] = fen::Ld32(r, r[5] + kPageStarts + fen::Ld32(r, r[5] + kBodyPage) * 4);
    FEN_CALL_NTH(TextPrinterFwd6194, 1);
    r[0] = r[fen::SP] + kPrinter;
    FEN_CALL_NTH(TextPrinterFwd6204, 1);
    r[0] = r[fen::SP] + kPrinter;
    r[1] = r[fen::SP] + kScratch;
    FEN_CALL(TextPrinterFwd61f4);
    FEN_CYCLES(10);
    // The object keeps four links of a page.
    if (static_cast<s32>(r[0]) > static_cast<s32>(kMaxLinks)) r[0] = kMaxLinks;
    fen::St32(r, r[5] + kLinkCount, r[0]);
    for (u32 i = 0; i < kMaxLinks * kLinkSize; i += 4)
        fen::St32(r, r[5] + kLinks + i, fen::Ld32(r, r[fen::SP] + kScratch + i));
    for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(fen::Ld32(r, r[5] + kLinkCount)); r[8]++) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[5] + kHistDepth);
        r[1] = r[0] == kMaxDepth ? 0 : 1;
        for (u32 d = 0; r[1] != 0 && static_cast<s32>(d) < static_cast<s32>(r[0]); d++) {
            if (fen::Ld16(r, r[5] + kHistory + d * kHistSize + kHistId) ==
                fen::Ld16(r, r[5] + kLinks + r[8] * kLinkSize + kLinkTarget))
                r[1] = 0;
        }
        fen::St8(r, r[5] + kLinkOk + r[8], r[1]);
    }
    for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(fen::Ld32(r, r[5] + kLinkCount)); r[8]++) {
        FEN_CYCLES(12);
        r[9] = r[5] + kLinks + r[8] * kLinkSize;
        r[0] = r[fen::SP] + kPrinter;
        r[1] = r[7];
        FEN_CALL_NTH(TextPrinterInit, 2);
        r[0] = r[fen::SP] + kPrinter;
        r[1] = fen::Ld32(r, r[9] + kLinkLeft);
        r[2] = fen::Ld32(r, r[9] + kLinkTop);
        FEN_CALL_NTH(TextPrinterSetOriginXY, 2);
        r[0] = r[fen::SP] + kPrinter;
        r[1] = fen::Ld8(r, r[5] + kLinkOk + r[8]) != 0 ? kColourLink : kColourVisited;
        FEN_CALL(TextPrinterFwd6174);
        r[0] = r[fen::SP] + kPrinter;
        r[1] = fen::Ld32(r, kLinkFlagsPool);
        r[2] = fen::Ld32(r, r[9] + kLinkText);
        FEN_CALL_NTH(TextPrinterFwd6194, 2);
        r[0] = r[fen::SP] + kPrinter;
        FEN_CALL_NTH(TextPrinterFwd6204, 2);
        FEN_CYCLES(8);
        if (fen::Ld32(r, Entry(r, r[5]) + kHistLink) != r[8]) continue;
        if (static_cast<s32>(fen::Ld32(r, r[9] + kLinkRight)) <= static_cast<s32>(fen::Ld32(r, r[9] + kLinkLeft)))
            continue;
        fen::OutArg(r, 0, fen::Ld32(r, r[9] + kLinkBottom) - fen::Ld32(r, r[9] + kLinkTop));
        fen::OutArg(r, 1, kColourSelected);
        r[0] = r[7];
        r[1] = fen::Ld32(r, r[9] + kLinkLeft);
        r[2] = fen::Ld32(r, r[9] + kLinkTop);
        r[3] = fen::Ld32(r, r[9] + kLinkRight) - r[1];
        FEN_CALL(TextFillRectTransparent);
    }
    r[0] = r[6];
    r[1] = r[7];
    FEN_CALL(MenuListDrawFurniture);
    r[0] = r[7];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR9);
}
