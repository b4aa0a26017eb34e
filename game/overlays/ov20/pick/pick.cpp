// The pick sub-screen: the held entries (stored list and GameRecs) in a
// paged kind-D menu in which exactly as many are marked as the record
// needs, with a count and a hint window, an action menu and a description
// window; its block, its per-frame step as a table of states, the marks
// counted and cleared, kept in a game byte array from one opening to the
// next, and the release.
#include <initializer_list>

#include "game/overlays/ov20/layout.h"

using namespace ov20;

namespace {
constexpr u32 kMarksPoolOpen = 0x0238C4DC, kMarksLengthPoolOpen = 0x0238C4E0, kTitlePool = 0x0238C4E4;
constexpr u32 kMarksPoolClose = 0x0238CAD8, kMarksLengthPoolClose = 0x0238CADC;
constexpr u32 kButtonRoutinePool = 0x0238C9CC, kMenuTemplatePool = 0x0238C9D0, kMenuFlagsPool = 0x0238C9D4,
              kItemRoutinePool = 0x0238C9D8, kPageRoutinePool = 0x0238C9DC, kCancelRoutinePool = 0x0238C9E0;
constexpr u32 kSideWindowWords[2][2] = {{0x0238C9E4, 0x0238C9E8}, {0x0238C9EC, 0x0238C9F0}};
constexpr u32 kActionTemplatePool = 0x0238C9F4, kActionItemsPool = 0x0238C9F8, kNoValuePool = 0x0238C9FC;
constexpr u32 kDescWordPoolA = 0x0238CA00, kDescWordPoolB = 0x0238CA04, kDescWordPoolD = 0x0238CA08;
constexpr u32 kForwardTargetPool = 0x0238CA38;
constexpr u32 kMenuGroupLines = 8, kActionFlags = 19, kActionLines = 3;
constexpr u32 kValueTextBase = 188;
constexpr u32 kCancelled = 0xFFFFFFFF;
constexpr u32 kActionDescribe = 1;
constexpr u32 kOutcomeConfirmed = 0, kOutcomeCancelled = 2;
constexpr u32 kStateCount = 13;

// PickStep's frame: three outgoing words, the parameter block.
constexpr u32 kStepParams = 12, kStepFrame = kStepParams + kParamBlockSize;

enum class Act : u8 {
    Create,
    Browse,
    Nothing,
    Confirm,
    ActionMenu,
    ActionAnswer,
    Describe,
    AwaitDescription,
    Leave,
    Exit,
    Finished
};
struct StateRow {
    Act act;
    u8 next;
};
constexpr StateRow kStates[kStateCount] = {
    {Act::Create, 1},           // 0: the menu and the two windows created
    {Act::Browse, 3},           // 1: the menu runs
    {Act::Nothing, 0},          // 2
    {Act::Confirm, 10},         // 3: chosen with the marks complete
    {Act::ActionMenu, 5},       // 4
    {Act::ActionAnswer, 6},     // 5
    {Act::Describe, 7},         // 6
    {Act::AwaitDescription, 0}, // 7
    {Act::Nothing, 0},          // 8
    {Act::Leave, 10},           // 9: cancelled
    {Act::Exit, 11},            // 10
    {Act::Finished, 0},         // 11
    {Act::Finished, 0},         // 12
};

u32 Entries(u32* r, u32 block) { return fen::Ld32(r, fen::Ld32(r, block + kPbList) + kListEntries); }
u32 Count(u32* r, u32 block) { return fen::Ld32(r, fen::Ld32(r, block + kPbList) + kListCount); }

// Runs hook `word` of the block when it is set, with r0 = `argument`.
fen::Flow Hook(fen::Frame& f, u32* r, u32 word, u32 argument, u32 nth) {
    FEN_CYCLES(3);
    const u32 hook = fen::Ld32(r, r[4] + word);
    if (hook == 0) return fen::Flow::Next;
    r[0] = argument;
    if (word == kPbOpenHook)
        FEN_CALL_ADDRESS_NTH(hook, nth);
    else if (word == kPbMoveHook)
        FEN_CALL_ADDRESS_NTH(hook, nth + 1);
    else
        FEN_CALL_ADDRESS_NTH(hook, nth + 2);
    return fen::Flow::Next;
}
} // namespace

// Opens the pick list for record r0 with r1 entries to mark; r2 non-zero
// restores the marks of the last opening, else they are cleared; r0 = 1.
FEN_FUNC(Ov20PickOpen) {
    FEN_CYCLES(7);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[1];
    r[5] = r[2];
    FEN_CALL(IdIn169To172);
    FEN_CALL(HoldListBuild);
    FEN_CYCLES(3);
    r[6] = r[0];
    r[0] = kPickBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL_NTH(MemAlloc, 1);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kPickPoolOpen), r[0]);
    fen::St32(r, r[0] + kPbNeeded, r[4]);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[6] + kListCount);
    r[1] = kWorkHeapKind;
    FEN_CALL_NTH(MemAlloc, 2);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kPbAttrs, r[0]);
    const u32 count = fen::Ld32(r, r[6] + kListCount);
    const u32 entries = fen::Ld32(r, r[6] + kListEntries);
    for (u32 i = 0; static_cast<s32>(i) < static_cast<s32>(count); i++) {
        FEN_CYCLES(6);
        const u32 locked = fen::Ld8(r, entries + kIdEntryBytes * i + kIdLock) != 0;
        fen::St8(r, fen::Ld32(r, r[4] + kPbAttrs) + i, locked ? kLockedLine : 0);
    }
    const u32 marks = fen::Ld32(r, kMarksPoolOpen);
    const u32 length = fen::Ld32(r, kMarksLengthPoolOpen);
    if (r[5] != 0) {
        // Every entry takes its array byte, past the length word too.
        for (u32 i = 0; static_cast<s32>(i) < static_cast<s32>(count); i++) {
            FEN_CYCLES(5);
            fen::St8(r, entries + kIdEntryBytes * i + kIdMark, fen::Ld8(r, marks + i));
        }
    } else {
        u32 i = 0;
        do {
            FEN_CYCLES(3);
            fen::St8(r, marks + i, 0);
            i++;
        } while (static_cast<s32>(i) < static_cast<s32>(length));
    }
    FEN_CYCLES(20);
    for (u32 b : {kPbMenu, kPbAction, kPbDesc, kPbCountWin, kPbHintWin}) fen::St8(r, r[4] + b, kNoWindow);
    fen::St8(r, r[4] + kPbDescRequest, 0);
    fen::St32(r, r[4] + kPbLastIndex, 0xFFFFFFFF);
    fen::St32(r, r[4] + kPbIndex, 0);
    fen::St32(r, r[4] + kPbUnread20, 0);
    fen::St32(r, r[4] + kPbUnread24, fen::Ld32(r, r[4] + kPbUnread20));
    fen::St32(r, r[4] + kPbState, 0);
    fen::St16(r, r[4] + kPbParams + kMpTitle, fen::Ld32(r, kTitlePool));
    fen::St32(r, r[4] + kPbParams + kMpTitleHeight, kMenuTitleHeight);
    fen::St32(r, r[4] + kPbParams + kMpRowHeight, kMenuRowHeight);
    fen::St32(r, r[4] + kPbParams + kMpLast, 0);
    fen::St32(r, r[4] + kPbParams + kMpAttributes, fen::Ld32(r, r[4] + kPbAttrs));
    r[0] = 0;
    r[1] = 0;
    r[2] = 0;
    FEN_CALL(Ov20PickSetHooks);
    r[0] = r[4] + kPbCursor;
    r[1] = fen::Ld32(r, r[6] + kListCount);
    r[2] = kMenuRowsPerPage;
    FEN_CALL(ListCoreResetCount);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kPbParams + kMpInitial, 0);
    fen::St32(r, r[4] + kPbCursor + kMcRowsOnPage, fen::Ld32(r, r[4] + kPbCursor + kMcRowsPerPage));
    fen::St32(r, r[4] + kPbResult, 0xFFFFFFFF);
    fen::St32(r, r[4] + kPbList, r[6]);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR6);
}

// Sets the open, move and exit hooks (r0, r1, r2).
FEN_FUNC(Ov20PickSetHooks) {
    FEN_CYCLES(5);
    r[3] = BlockVia(r, kPickPoolHooks);
    fen::St32(r, r[3] + kPbOpenHook, r[0]);
    fen::St32(r, r[3] + kPbMoveHook, r[1]);
    fen::St32(r, r[3] + kPbExitHook, r[2]);
    FEN_RETURN_LR();
}

// One frame of the pick list: r0 = 1 once it has finished.
FEN_FUNC(Ov20PickStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kStepFrame;
    r[4] = BlockVia(r, kPickPoolStep);
    r[0] = fen::Ld32(r, r[4] + kPbState);
    u32 result = 0;
    if (r[0] < kStateCount) {
        const StateRow& row = kStates[r[0]];
        switch (row.act) {
        case Act::Nothing: break;
        case Act::Create:
            if (fen::Ld8(r, r[4] + kPbMenu) == kNoWindow) {
                FEN_CYCLES(10);
                fen::St32(r, r[4] + kPbParams + kMpInitial, fen::Ld32(r, r[4] + kPbIndex));
                fen::OutArg(r, 0, fen::Ld32(r, kButtonRoutinePool));
                fen::OutArg(r, 1, fen::Ld32(r, r[4] + kPbCursor + kMcCount));
                fen::OutArg(r, 2, kMenuGroupLines);
                r[0] = fen::Ld32(r, kMenuTemplatePool);
                r[1] = fen::Ld32(r, kMenuFlagsPool);
                r[2] = r[4] + kPbParams;
                r[3] = fen::Ld32(r, kItemRoutinePool);
                FEN_CALL(MenuDCreate);
                fen::St8(r, r[4] + kPbMenu, r[0]);
                r[0] = fen::LdS8(r, r[4] + kPbMenu);
                r[1] = 1;
                FEN_CALL(MenuDSetStopAtEmpty);
                r[0] = fen::LdS8(r, r[4] + kPbMenu);
                r[1] = fen::Ld32(r, kPageRoutinePool);
                FEN_CALL(MenuDSetFurnitureRoutine);
                r[0] = fen::LdS8(r, r[4] + kPbMenu);
                r[1] = fen::Ld32(r, kCancelRoutinePool);
                FEN_CALL(MenuDSetCancelRoutine);
            }
            for (u32 i = 0; i < 2; i++) {
                FEN_CYCLES(4);
                if (fen::Ld8(r, r[4] + kPbCountWin + i) != kNoWindow) continue;
                r[0] = fen::Ld32(r, kSideWindowWords[i][0]);
                r[1] = fen::Ld32(r, kSideWindowWords[i][1]);
                r[2] = r[4];
                FEN_CALL(WinKindHOpenEx);
                fen::St8(r, r[4] + kPbCountWin + i, r[0]);
            }
            fen::St32(r, r[4] + kPbLastIndex, fen::Ld32(r, r[4] + kPbIndex));
            FEN_DO(Hook(f, r, kPbOpenHook, 0, 1));
            fen::St32(r, r[4] + kPbState, row.next);
            break;
        case Act::Browse:
            r[0] = fen::LdS8(r, r[4] + kPbMenu);
            FEN_CALL(MenuDIsOpen);
            FEN_CYCLES(3);
            if (r[0] == 0) {
                r[0] = fen::LdS8(r, r[4] + kPbMenu);
                FEN_CALL(MenuDSelectedItem);
                FEN_CYCLES(3);
                r[5] = r[0];
                if (r[5] == kCancelled) {
                    r[0] = r[4];
                    FEN_CALL(Ov20PickClearMarks);
                    if (r[0] == 0) fen::St32(r, r[4] + kPbResult, kOutcomeCancelled);
                    fen::St32(r, r[4] + kPbState, 9);
                    break;
                }
                r[0] = r[4];
                FEN_CALL(Ov20PickCountMarks);
                FEN_CYCLES(4);
                if (r[0] == fen::Ld32(r, r[4] + kPbNeeded)) {
                    fen::St32(r, r[4] + kPbIndex, r[5]);
                    fen::St32(r, r[4] + kPbState, row.next);
                } else if (fen::Ld8(r, Entries(r, r[4]) + kIdEntryBytes * r[5] + kIdLock) == 0) {
                    fen::St32(r, r[4] + kPbIndex, r[5]);
                    fen::St32(r, r[4] + kPbState, 4);
                } else {
                    r[0] = fen::LdS8(r, r[4] + kPbMenu);
                    FEN_CALL_NTH(MenuDReset, 1);
                }
                break;
            }
            r[0] = fen::LdS8(r, r[4] + kPbMenu);
            FEN_CALL(MenuDSelectedIndex);
            FEN_CYCLES(4);
            fen::St32(r, r[4] + kPbIndex, r[0]);
            if (fen::Ld32(r, r[4] + kPbLastIndex) != r[0]) {
                fen::St32(r, r[4] + kPbLastIndex, r[0]);
                FEN_DO(Hook(f, r, kPbMoveHook, 0, 4));
            }
            FEN_CYCLES(2);
            if (fen::Ld8(r, r[4] + kPbDescRequest) != 0) {
                r[0] = r[4];
                FEN_CALL_NTH(Ov20PickCloseMenu, 1);
                fen::St32(r, r[4] + kPbState, 6);
            }
            break;
        case Act::Confirm:
            fen::St32(r, r[4] + kPbResult, kOutcomeConfirmed);
            fen::St32(r, r[4] + kPbState, row.next);
            break;
        case Act::ActionMenu:
            // r2 is what the caller left there: the menu's parameter record.
            FEN_CYCLES(5);
            r[0] = fen::Ld32(r, kActionTemplatePool);
            r[1] = kActionFlags;
            r[3] = fen::Ld32(r, kActionItemsPool);
            fen::OutArg(r, 0, kActionLines);
            FEN_CALL(MenuBCreate);
            fen::St8(r, r[4] + kPbAction, r[0]);
            fen::St32(r, r[4] + kPbState, row.next);
            break;
        case Act::ActionAnswer:
            r[0] = fen::LdS8(r, r[4] + kPbAction);
            FEN_CALL(MenuBIsOpen);
            if (r[0] != 0) break;
            r[0] = fen::LdS8(r, r[4] + kPbAction);
            FEN_CALL(MenuBSelectedItem);
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kPbResult, r[0]);
            r[0] = r[4];
            FEN_CALL_NTH(Ov20PickCloseSub, 1);
            FEN_CYCLES(3);
            if (fen::Ld32(r, r[4] + kPbResult) == kActionDescribe) {
                r[0] = r[4];
                FEN_CALL_NTH(Ov20PickCloseMenu, 2);
                fen::St32(r, r[4] + kPbState, row.next);
            } else {
                r[0] = fen::LdS8(r, r[4] + kPbMenu);
                FEN_CALL_NTH(MenuDReset, 2);
                fen::St32(r, r[4] + kPbState, 1);
            }
            break;
        case Act::Describe:
            r[5] = Entries(r, r[4]) + kIdEntryBytes * fen::Ld32(r, r[4] + kPbIndex);
            r[0] = r[5];
            FEN_CALL(HoldEntryId);
            fen::St32(r, r[fen::SP] + 4, r[0]); // kept in the outgoing words until they are set
            r[0] = r[5];
            FEN_CALL(HoldEntryValue);
            fen::St32(r, r[fen::SP] + 8, r[0]);
            r[0] = r[4];
            FEN_CALL_NTH(Ov20PickCloseSub, 2);
            r[0] = r[4];
            FEN_CALL_NTH(Ov20PickCloseMenu, 3);
            r[0] = r[fen::SP] + kStepParams;
            FEN_CALL(ParamBlockInit);
            FEN_CYCLES(16);
            r[5] = fen::Ld32(r, r[fen::SP] + 4);
            r[1] = fen::Ld32(r, r[fen::SP] + 8);
            fen::St32(r, r[fen::SP] + kStepParams + kParamRefCodes, r[5]);
            fen::St32(r, r[fen::SP] + kStepParams + kParamRefCodes + 8,
                      r[1] == fen::Ld32(r, kNoValuePool) ? 0 : r[1] + kValueTextBase);
            fen::St32(r, r[fen::SP] + kStepParams + kParamValues, 0);
            fen::St32(r, r[fen::SP] + kStepParams + kParamValues + 8, 0);
            fen::OutArg(r, 0, r[fen::SP] + kStepParams);
            fen::OutArg(r, 1, (r[5] + kDescriptionBase) & 0xFFFF);
            fen::OutArg(r, 2, r[fen::SP] + kStepParams);
            r[0] = fen::Ld32(r, kDescWordPoolA);
            r[1] = fen::Ld32(r, kDescWordPoolB);
            r[2] = 0;
            r[3] = fen::Ld32(r, kDescWordPoolD);
            FEN_CALL(WinKindECreate);
            fen::St8(r, r[4] + kPbDesc, r[0]);
            fen::St32(r, r[4] + kPbState, row.next);
            break;
        case Act::AwaitDescription:
            r[0] = fen::LdS8(r, r[4] + kPbDesc);
            FEN_CALL(WinKindEIsOpen);
            if (r[0] != 0) break;
            r[0] = fen::LdS8(r, r[4] + kPbDesc);
            FEN_CALL(WinKindEClose);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kPbDesc, kNoWindow);
            fen::St32(r, r[4] + kPbState, row.next);
            break;
        case Act::Leave:
        case Act::Exit:
            FEN_DO(Hook(f, r, kPbExitHook, fen::Ld32(r, r[4] + kPbExitHook), 7));
            r[0] = r[4];
            FEN_CALL_NTH(Ov20PickCloseSub, 3);
            r[0] = r[4];
            FEN_CALL_NTH(Ov20PickCloseMenu, 4);
            fen::St32(r, r[4] + kPbState, 11);
            break;
        case Act::Finished: result = 1; break;
        }
    }
    r[0] = result;
    r[fen::SP] += kStepFrame;
    FEN_POP_RETURN(kR4 | kR5);
}

// r0 = the pick list's outcome.
FEN_FUNC(Ov20PickResultGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, BlockVia(r, kPickPoolResult) + kPbResult);
    FEN_RETURN_LR();
}

// Hands the pick list's id list to the routine of its pool word.
FEN_FUNC(Ov20PickListForward) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, BlockVia(r, kPickPoolForward) + kPbList);
    FEN_JUMP(fen::Ld32(r, kForwardTargetPool));
}

// Keeps the marks in the game's byte array (the rest of it cleared) and
// frees the pick list.
FEN_FUNC(Ov20PickClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[3] = BlockVia(r, kPickPoolClose);
    if (r[3] == 0) FEN_POP_RETURN(kR3);
    const u32 marks = fen::Ld32(r, kMarksPoolClose);
    const s32 length = static_cast<s32>(fen::Ld32(r, kMarksLengthPoolClose));
    const s32 count = static_cast<s32>(Count(r, r[3]));
    const u32 entries = Entries(r, r[3]);
    // A list longer than the array keeps only the marks the array holds.
    s32 i = 0;
    for (; i < count && i < length; i++) {
        FEN_CYCLES(5);
        fen::St8(r, marks + static_cast<u32>(i),
                 fen::Ld8(r, entries + kIdEntryBytes * static_cast<u32>(i) + kIdMark));
    }
    for (; i < length; i++) {
        FEN_CYCLES(3);
        fen::St8(r, marks + static_cast<u32>(i), 0);
    }
    FEN_CYCLES(3);
    r[0] = BlockVia(r, kPickPoolClose) + kPbList;
    FEN_CALL(ListBlockFreeA_at_020125CC);
    r[0] = fen::Ld32(r, BlockVia(r, kPickPoolClose) + kPbAttrs);
    FEN_CALL_NTH(MemFree, 1);
    r[0] = BlockVia(r, kPickPoolClose);
    FEN_CALL_NTH(MemFree, 2);
    fen::St32(r, fen::Ld32(r, kPickPoolClose), 0);
    FEN_POP_RETURN(kR3);
}

// r0 = the number of marked entries of pick block r0.
FEN_FUNC(Ov20PickCountMarks) {
    FEN_CYCLES(6);
    const s32 count = static_cast<s32>(Count(r, r[0]));
    r[1] = Entries(r, BlockVia(r, kPickPoolCount));
    r[0] = 0;
    for (s32 i = 0; i < count; i++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[1] + kIdEntryBytes * static_cast<u32>(i) + kIdMark) != 0) r[0]++;
    }
    FEN_RETURN_LR();
}

// Clears every mark of pick block r0: r0 = 1 when one was set.
FEN_FUNC(Ov20PickClearMarks) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    const s32 count = static_cast<s32>(Count(r, r[0]));
    r[4] = Entries(r, BlockVia(r, kPickPoolClear));
    r[5] = 0;
    for (s32 i = 0; i < count; i++) {
        FEN_CYCLES(4);
        const u32 mark = r[4] + kIdEntryBytes * static_cast<u32>(i) + kIdMark;
        if (fen::Ld8(r, mark) == 0) continue;
        fen::St8(r, mark, 0);
        r[5] = 1;
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Closes the pick menu of pick block r0 and its two side windows.
FEN_FUNC(Ov20PickCloseMenu) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::LdS8(r, r[4] + kPbMenu);
    if (r[0] != fen::Sext8(kNoWindow)) {
        FEN_CALL(MenuDClose);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kPbMenu, kNoWindow);
        fen::St8(r, r[4] + kPbDescRequest, 0);
    }
    for (u32 b : {kPbCountWin, kPbHintWin}) {
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + b);
        if (r[0] == fen::Sext8(kNoWindow)) continue;
        FEN_CALL(WinKindHClose);
        fen::St8(r, r[4] + b, kNoWindow);
    }
    FEN_POP_RETURN(kR4);
}

// Closes the action menu of pick block r0.
FEN_FUNC(Ov20PickCloseSub) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::LdS8(r, r[4] + kPbAction);
    if (r[0] != fen::Sext8(kNoWindow)) {
        FEN_CALL(MenuBClose);
        FEN_CYCLES(1);
        fen::St8(r, r[4] + kPbAction, kNoWindow);
    }
    FEN_POP_RETURN(kR4);
}
