// Window cursors: the request a window's owner writes into its slot (by hand
// or following its list, with the page-arrow marks), the state the window
// manager takes it into once a frame, the blink and the drawing with the two
// shared cursor objects, and their set-up.
#include "game/main/windows/layout.h"

using namespace windows;

namespace {
constexpr u32 kVeneerSlotsPool = 0x020288F4, kVeneerRoutinePool = 0x020288F8;
constexpr u32 kSetSlotsPool = 0x02028944, kFromListSlotsPool = 0x0202897C, kFromListBSlotsPool = 0x020289B4,
              kSetPosSlotsPool = 0x02028A04, kSetPos4SlotsPool = 0x02028A60;
constexpr u32 kSelectMainObjPool = 0x02029504, kSelectSubObjPool = 0x02029508;
constexpr u32 kInitBlockPool = 0x02029654, kInitResTablePool = 0x02029658, kInitMainFilePool = 0x0202965C,
              kInitResRecordPool = 0x02029660, kInitSubFilePool = 0x02029664, kInitMainObjPool = 0x02029668,
              kInitSubObjPool = 0x0202966C;
constexpr u32 kDrawMainObjPool = 0x02029EB8, kDrawSubObjPool = 0x02029EBC, kDrawParamPool = 0x02029EC0;

constexpr u32 kInitBlockSize = 21;
// Set-up values of the two cursor objects (main engine, sub engine).
constexpr u32 kMainSetupA = 1016, kMainSetupB = 15, kSubSetupA = 124, kSubSetupB = 14;
constexpr u32 kSetupC = 4, kSetupD = 1;
// Cursor modes.
constexpr u32 kModeList = 1, kModeSteady = 2, kModeLast = 7, kBlinkOff = 0x10;
constexpr u32 kSequenceArrow = 0, kSequenceMark = 1, kNoSequence = 0xFFFFFFFF;

inline u32 ActiveFlag(u32* r, u32 slot) { return fen::Ld32(r, slot + kSlotStatus) == kStatusChoosing ? 1 : 0; }
} // namespace

// Hands the window's cursor request to the routine behind the pool word.
FEN_FUNC(WindowCursorRequestVeneer) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, kVeneerSlotsPool);
    r[1] = r[2] + r[0] * kSlotSize;
    r[0] = r[1] + kSlotCursor;
    FEN_JUMP(fen::Ld32(r, kVeneerRoutinePool));
}

// A cursor of a mode at a point of the window.
FEN_FUNC(WindowCursorSet) {
    FEN_CYCLES(10);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::OutArg(r, 0, r[2]);
    fen::OutArg(r, 1, r[3]);
    r[12] = fen::Ld32(r, kSetSlotsPool) + r[0] * kSlotSize;
    r[2] = r[1];
    r[3] = ActiveFlag(r, r[12]);
    r[0] = r[12] + kSlotCursor;
    r[1] = 0;
    FEN_CALL(WindowCursorRequestSet);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// The cursor follows the window's list.
FEN_FUNC(WindowCursorFromList) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, kFromListSlotsPool) + r[0] * kSlotSize;
    r[2] = ActiveFlag(r, r[12]);
    r[0] = r[12] + kSlotCursor;
    FEN_TAIL(WindowCursorReqFromList);
}

FEN_FUNC(WindowCursorFromListB) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, kFromListBSlotsPool) + r[0] * kSlotSize;
    r[2] = ActiveFlag(r, r[12]);
    r[0] = r[12] + kSlotCursor;
    FEN_TAIL(WindowCursorReqFromListB);
}

// A cursor at a point relative to the list's rectangle.
FEN_FUNC(WindowCursorSetPos) {
    FEN_CYCLES(10);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::OutArg(r, 0, r[3]);
    fen::OutArg(r, 1, fen::InArg(r, f, 0));
    r[12] = fen::Ld32(r, kSetPosSlotsPool) + r[0] * kSlotSize;
    r[3] = r[2];
    r[2] = ActiveFlag(r, r[12]);
    r[0] = r[12] + kSlotCursor;
    FEN_CALL(WindowCursorReqAtPos);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// A cursor with two points relative to the list's rectangle.
FEN_FUNC(WindowCursorSetPos4) {
    FEN_CYCLES(14);
    fen::Push(r, kLr);
    r[fen::SP] -= 20;
    fen::OutArg(r, 0, r[3]);
    fen::OutArg(r, 1, fen::InArg(r, f, 0));
    fen::OutArg(r, 2, fen::InArg(r, f, 1));
    fen::OutArg(r, 3, fen::InArg(r, f, 2));
    r[12] = fen::Ld32(r, kSetPos4SlotsPool) + r[0] * kSlotSize;
    r[3] = r[2];
    r[2] = ActiveFlag(r, r[12]);
    r[0] = r[12] + kSlotCursor;
    FEN_CALL(WindowCursorReqAtPos4);
    r[fen::SP] += 20;
    FEN_POP_RETURN(0);
}

// Rewrites a request when something differs or when forced; a list cursor of
// an inactive window is drawn steady.
FEN_FUNC(WindowCursorRequestSet) {
    FEN_CYCLES(10);
    if (r[2] == kModeList && r[3] == 0) r[2] = kModeSteady;
    const u32 a = fen::InArg(r, f, 0), b = fen::InArg(r, f, 1);
    if (r[1] == 0 && fen::Ld32(r, r[0] + kReqMode) == r[2] && fen::Ld32(r, r[0] + kReqX) == a &&
        fen::Ld32(r, r[0] + kReqY) == b)
        FEN_RETURN_LR();
    FEN_CYCLES(7);
    fen::St32(r, r[0] + kReqMode, r[2]);
    fen::St8(r, r[0] + kReqChanged, 1);
    fen::St32(r, r[0] + kReqX, a);
    fen::St32(r, r[0] + kReqY, b);
    fen::St32(r, r[0] + kReqX2, 0);
    fen::St32(r, r[0] + kReqY2, 0);
    FEN_RETURN_LR();
}

// The same with two points; the mode is stored as given.
FEN_FUNC(WindowCursorRequestSet4) {
    FEN_CYCLES(12);
    const u32 a = fen::InArg(r, f, 0), b = fen::InArg(r, f, 1), c = fen::InArg(r, f, 2), d = fen::InArg(r, f, 3);
    if (r[1] == 0 && fen::Ld32(r, r[0] + kReqMode) == r[2] && fen::Ld32(r, r[0] + kReqX) == a &&
        fen::Ld32(r, r[0] + kReqY) == b && fen::Ld32(r, r[0] + kReqX2) == c && fen::Ld32(r, r[0] + kReqY2) == d)
        FEN_RETURN_LR();
    FEN_CYCLES(7);
    fen::St32(r, r[0] + kReqMode, r[2]);
    fen::St8(r, r[0] + kReqChanged, 1);
    fen::St32(r, r[0] + kReqX, a);
    fen::St32(r, r[0] + kReqY, b);
    fen::St32(r, r[0] + kReqX2, c);
    fen::St32(r, r[0] + kReqY2, d);
    FEN_RETURN_LR();
}

// The page-arrow marks and their place at the list's top right.
#define WINDOWS_ARROW_MARKS(pageOn, pageBack)                                 \
    FEN_CYCLES(4);                                                            \
    r[0] = r[5];                                                              \
    FEN_CALL(pageOn);                                                         \
    fen::St8(r, r[4] + kReqArrowOn, r[0]);                                    \
    r[6] = r[0];                                                              \
    r[0] = r[5];                                                              \
    FEN_CALL(pageBack);                                                       \
    FEN_CYCLES(6);                                                            \
    fen::St8(r, r[4] + kReqArrowBack, r[0]);                                  \
    if (r[6] != 0 || r[0] != 0) {                                             \
        fen::St32(r, r[4] + kReqArrowX, fen::Ld32(r, r[5] + kListRight) - 2); \
        fen::St32(r, r[4] + kReqArrowY, fen::Ld32(r, r[5] + kListTop) - 2);   \
    }

// The list cursor on the list's cursor row, unless the list shows none.
#define WINDOWS_REQ_FROM_LIST(rowY, pageOn, pageBack)                                          \
    FEN_CYCLES(8);                                                                             \
    fen::Push(r, kR4ToR7 | kLr);                                                               \
    r[fen::SP] -= 8;                                                                           \
    r[4] = r[0];                                                                               \
    r[5] = r[1];                                                                               \
    r[7] = r[2];                                                                               \
    if (static_cast<s32>(fen::Ld32(r, r[5] + kListRowsOnPage)) <= 0) {                         \
        fen::St32(r, r[4] + kReqMode, 0);                                                      \
        fen::St8(r, r[4] + kReqChanged, 0);                                                    \
        fen::St8(r, r[4] + kReqArrowBack, 0);                                                  \
        fen::St8(r, r[4] + kReqArrowOn, 0);                                                    \
        r[fen::SP] += 8;                                                                       \
        FEN_POP_RETURN(kR4ToR7);                                                               \
    }                                                                                          \
    if (!(fen::Ld32(r, r[5] + kListFlags) & kFlagNoCursor)) {                                  \
        FEN_CYCLES(6);                                                                         \
        r[0] = r[5];                                                                           \
        r[1] = fen::Ld32(r, r[5] + kListCursor);                                               \
        FEN_CALL(rowY);                                                                        \
        FEN_CYCLES(10);                                                                        \
        fen::OutArg(r, 1, fen::Ld32(r, r[5] + kListTop) + r[0]);                               \
        fen::OutArg(r, 0, fen::Ld32(r, r[5] + kListLeft) + fen::Ld32(r, r[5] + kListCursorX)); \
        r[0] = r[4];                                                                           \
        r[1] = fen::Ld8(r, r[5] + kListCursorMoved);                                           \
        r[2] = kModeList;                                                                      \
        r[3] = r[7];                                                                           \
        FEN_CALL(WindowCursorRequestSet);                                                      \
        fen::St8(r, r[5] + kListCursorMoved, 0);                                               \
    }                                                                                          \
    WINDOWS_ARROW_MARKS(pageOn, pageBack)                                                      \
    r[fen::SP] += 8;                                                                           \
    FEN_POP_RETURN(kR4ToR7);

FEN_FUNC(WindowCursorReqFromList){
    WINDOWS_REQ_FROM_LIST(MenuListRowY, MenuListCanPageBack_at_0203293C, MenuListCanPageBack)}

FEN_FUNC(WindowCursorReqFromListB) {
    WINDOWS_REQ_FROM_LIST(MenuListRowY_at_02033350, MenuListCanPageBack_at_020333B4, MenuListCanPageBack_at_02033390)
}

#undef WINDOWS_REQ_FROM_LIST

// A cursor of a mode at a point relative to the list's rectangle.
FEN_FUNC(WindowCursorReqAtPos) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    if (!(fen::Ld32(r, r[5] + kListFlags) & kFlagNoCursor)) {
        FEN_CYCLES(10);
        fen::OutArg(r, 0, fen::Ld32(r, r[5] + kListLeft) + fen::InArg(r, f, 0));
        fen::OutArg(r, 1, fen::Ld32(r, r[5] + kListTop) + fen::InArg(r, f, 1));
        r[12] = r[2];
        r[2] = r[3];
        r[3] = r[12];
        r[1] = fen::Ld8(r, r[5] + kListCursorMoved);
        FEN_CALL(WindowCursorRequestSet);
        fen::St8(r, r[5] + kListCursorMoved, 0);
    }
    WINDOWS_ARROW_MARKS(MenuListCanPageBack_at_0203293C, MenuListCanPageBack)
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR7);
}

// A cursor with two points relative to the list's rectangle.
FEN_FUNC(WindowCursorReqAtPos4) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    if (!(fen::Ld32(r, r[5] + kListFlags) & kFlagNoCursor)) {
        FEN_CYCLES(14);
        fen::OutArg(r, 0, fen::Ld32(r, r[5] + kListLeft) + fen::InArg(r, f, 0));
        fen::OutArg(r, 1, fen::Ld32(r, r[5] + kListTop) + fen::InArg(r, f, 1));
        fen::OutArg(r, 2, fen::Ld32(r, r[5] + kListLeft) + fen::InArg(r, f, 2));
        fen::OutArg(r, 3, fen::Ld32(r, r[5] + kListTop) + fen::InArg(r, f, 3));
        r[12] = r[2];
        r[2] = r[3];
        r[3] = r[12];
        r[1] = fen::Ld8(r, r[5] + kListCursorMoved);
        FEN_CALL(WindowCursorRequestSet4);
        fen::St8(r, r[5] + kListCursorMoved, 0);
    }
    WINDOWS_ARROW_MARKS(MenuListCanPageBack_at_0203293C, MenuListCanPageBack)
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4ToR7);
}

#undef WINDOWS_ARROW_MARKS

// Takes the request into the state; a changed request restarts the blink.
FEN_FUNC(WindowCursorStateSync) {
    FEN_CYCLES(8);
    r[2] = fen::Ld32(r, r[1] + kReqMode);
    bool copy = true;
    if (fen::Ld32(r, r[0] + kCurMode) == r[2]) {
        if (r[2] == 0 || fen::Ld8(r, r[1] + kReqChanged) == 0) copy = false;
    } else {
        fen::St32(r, r[0] + kCurMode, r[2]);
    }
    if (copy) {
        FEN_CYCLES(10);
        fen::St8(r, r[1] + kReqChanged, 0);
        fen::St32(r, r[0] + kCurCounter, 0);
        for (u32 i = kReqX; i <= kReqY2; i += 4) fen::St32(r, r[0] + i, fen::Ld32(r, r[1] + i));
    }
    FEN_CYCLES(6);
    fen::St8(r, r[0] + kCurArrowOn, fen::Ld8(r, r[1] + kReqArrowOn));
    fen::St8(r, r[0] + kCurArrowBack, fen::Ld8(r, r[1] + kReqArrowBack));
    fen::St32(r, r[0] + kCurArrowX, fen::Ld32(r, r[1] + kReqArrowX));
    fen::St32(r, r[0] + kCurArrowY, fen::Ld32(r, r[1] + kReqArrowY));
    FEN_RETURN_LR();
}

// One frame of a cursor: the blink counter, then the cursor object of the
// state's screen drawn by its mode.
FEN_FUNC(WindowCursorStateDraw) {
    constexpr u32 kParams = 0, kFrame = 24;
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[6] = fen::Ld32(r, r[4] + kCurMode);
    if (r[6] == 0) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR6);
    }
    if (r[6] != kModeSteady) fen::St32(r, r[4] + kCurCounter, fen::Ld32(r, r[4] + kCurCounter) + 1);
    if ((fen::Ld32(r, r[4] + kCurCounter) & kBlinkOff) || r[6] > kModeLast) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CYCLES(4);
    r[5] = fen::Ld32(r, fen::Ld8(r, r[4] + kCurLayer) == 0 ? kDrawMainObjPool : kDrawSubObjPool);
    switch (r[6]) {
    case 1:
    case 2:
    case 3:
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kSequenceArrow;
        FEN_CALL_NTH(WindowCursorObjSelect, 1);
        FEN_CYCLES(4);
        fen::St16(r, r[5] + kObjRecX, fen::Ld32(r, r[4] + kCurX));
        fen::St16(r, r[5] + kObjRecY, fen::Ld32(r, r[4] + kCurY));
        r[0] = r[5];
        FEN_CALL_NTH(ObjRecTick, 1);
        break;
    case 4:
    case 6:
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kSequenceMark;
        FEN_CALL_NTH(WindowCursorObjSelect, 2);
        FEN_CYCLES(4);
        fen::St16(r, r[5] + kObjRecX, fen::Ld32(r, r[4] + kCurX) - 4);
        fen::St16(r, r[5] + kObjRecY, fen::Ld32(r, r[4] + kCurY) - 4);
        r[0] = r[5];
        FEN_CALL_NTH(ObjRecTick, 2);
        break;
    case 5:
    case 7:
        FEN_CYCLES(8);
        r[1] = fen::Ld32(r, kDrawParamPool) & 0xFFFF;
        fen::OutArg(r, 0, 0);
        fen::OutArg(r, 1, 0x2000);
        fen::OutArg(r, 2, 0);
        r[0] = r[fen::SP] + 12 + kParams;
        r[2] = r[1];
        r[3] = r[1];
        FEN_CALL(GfxAttrMaskSet);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kSequenceMark;
        FEN_CALL_NTH(WindowCursorObjSelect, 3);
        if (r[6] == kModeLast) {
            FEN_CYCLES(4);
            fen::St16(r, r[5] + kObjRecX, fen::Ld32(r, r[4] + kCurX) - 4);
            fen::St16(r, r[5] + kObjRecY, fen::Ld32(r, r[4] + kCurY2) - 4);
            r[0] = r[5];
            FEN_CALL_NTH(ObjRecTick, 3);
        }
        FEN_CYCLES(4);
        fen::St16(r, r[5] + kObjRecFlags, fen::Ld16(r, r[5] + kObjRecFlags) | kObjRecParams6);
        r[0] = r[5];
        r[1] = r[fen::SP] + 12 + kParams;
        FEN_CALL(ObjRecSetParams6);
        FEN_CYCLES(4);
        fen::St16(r, r[5] + kObjRecX, fen::Ld32(r, r[4] + kCurX) - 4);
        fen::St16(r, r[5] + kObjRecY, fen::Ld32(r, r[4] + kCurY) - 16);
        r[0] = r[5];
        FEN_CALL_NTH(ObjRecTick, 4);
        FEN_CYCLES(3);
        fen::St16(r, r[5] + kObjRecFlags, fen::Ld16(r, r[5] + kObjRecFlags) & ~kObjRecParams6);
        break;
    default: FEN_BAD_JUMP(r[6]);
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR6);
}

// Sets a display sequence on the state's cursor object.
FEN_FUNC(WindowCursorObjSelect) {
    FEN_CYCLES(8);
    if (r[1] == kNoSequence || r[1] == fen::LdS16(r, r[0] + kCurSequence)) FEN_RETURN_LR();
    fen::Push(r, kLr);
    r[fen::SP] -= 16;
    fen::OutArg(r, 1, kSetupC);
    fen::OutArg(r, 2, kSetupD);
    if (fen::Ld8(r, r[0] + kCurLayer) != 0) {
        fen::OutArg(r, 0, kSubSetupB);
        fen::OutArg(r, 3, 1);
        r[0] = fen::Ld32(r, kSelectSubObjPool);
        r[2] = 0;
        r[3] = kSubSetupA;
        FEN_CALL_NTH(ObjRecSetup, 1);
    } else {
        fen::OutArg(r, 0, kMainSetupB);
        fen::OutArg(r, 3, 0);
        r[0] = fen::Ld32(r, kSelectMainObjPool);
        r[2] = 0;
        r[3] = kMainSetupA;
        FEN_CALL_NTH(ObjRecSetup, 2);
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(0);
}

// Loads the two cursor graphics and sets up the two cursor objects.
FEN_FUNC(WindowCursorObjInit) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= 16;
    r[0] = fen::Ld32(r, kInitBlockPool);
    r[1] = 0;
    r[2] = kInitBlockSize;
    FEN_CALL(MemSet);
    FEN_CYCLES(5);
    r[4] = fen::Ld32(r, kInitResRecordPool);
    r[0] = fen::Ld32(r, fen::Ld32(r, kInitResTablePool));
    r[1] = fen::Ld32(r, kInitMainFilePool);
    r[2] = 0;
    FEN_CALL_NTH(Res56Load, 1);
    FEN_CYCLES(5);
    fen::St16(r, r[4] + 2, r[0]);
    r[0] = fen::Ld32(r, fen::Ld32(r, kInitResTablePool));
    r[1] = fen::Ld32(r, kInitSubFilePool);
    r[2] = 0;
    FEN_CALL_NTH(Res56Load, 2);
    FEN_CYCLES(8);
    fen::St16(r, r[4] + 0, r[0]);
    fen::OutArg(r, 0, 1);
    fen::OutArg(r, 1, 0);
    r[0] = fen::Ld16(r, r[4] + 2);
    r[1] = kMainSetupA;
    r[2] = kMainSetupB;
    r[3] = 1;
    FEN_CALL_NTH(Res56Fn1d9c8, 1);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, 1);
    fen::OutArg(r, 1, 1);
    r[0] = fen::Ld16(r, r[4] + 0);
    r[1] = kSubSetupA;
    r[2] = kSubSetupB;
    r[3] = 1;
    FEN_CALL_NTH(Res56Fn1d9c8, 2);
    // Main engine object, then the sub engine's.
    for (u32 screen = 0; screen < 2; screen++) {
        FEN_CYCLES(4);
        r[5] = fen::Ld32(r, screen == 0 ? kInitMainObjPool : kInitSubObjPool);
        r[0] = r[5];
        if (screen == 0)
            FEN_CALL_NTH(AnimObjActivate, 1);
        else
            FEN_CALL_NTH(AnimObjActivate, 2);
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = fen::Ld16(r, r[4] + (screen == 0 ? 2 : 0));
        if (screen == 0)
            FEN_CALL_NTH(AnimObjSetSequence, 1);
        else
            FEN_CALL_NTH(AnimObjSetSequence, 2);
        FEN_CYCLES(8);
        fen::OutArg(r, 0, screen == 0 ? kMainSetupB : kSubSetupB);
        fen::OutArg(r, 1, kSetupC);
        fen::OutArg(r, 2, kSetupD);
        fen::OutArg(r, 3, screen);
        r[0] = r[5];
        r[1] = 0;
        r[2] = 0;
        r[3] = screen == 0 ? kMainSetupA : kSubSetupA;
        if (screen == 0)
            FEN_CALL_NTH(ObjRecSetup, 1);
        else
            FEN_CALL_NTH(ObjRecSetup, 2);
        FEN_CYCLES(3);
        fen::St16(r, r[5] + kObjRecField56, 0);
        r[0] = r[5];
        if (screen == 0)
            FEN_CALL_NTH(AnimObjSetBit15, 1);
        else
            FEN_CALL_NTH(AnimObjSetBit15, 2);
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4ToR5);
}
