// The record list sub-screen: the records of a kind in a paged kind-B menu
// with the info panel beside it, an action menu on a record, the record's
// description in a kind-E window; its block, its per-frame step as a table
// of states, the outcome and the chosen entry handed back, and the release.
#include "game/main/sound/interface_sounds.h"
#include "game/overlays/ov20/layout.h"

using namespace ov20;

namespace {
constexpr u32 kTitlePoolMode1 = 0x0238BD84, kTitlePoolMode2 = 0x0238BD88, kTitlePoolOther = 0x0238BD8C;
constexpr u32 kMenuTemplatePool = 0x0238C1D4, kMenuFlagsPool = 0x0238C1D8;
constexpr u32 kActionTemplatePool = 0x0238C1DC, kActionItemsPool = 0x0238C1E0;
constexpr u32 kDescWordPoolA = 0x0238C1E4, kDescWordPoolB = 0x0238C1E8, kDescWordPoolD = 0x0238C1EC;
constexpr u32 kMenuLines = 8, kActionFlags = 19, kActionLines = 3;
constexpr u32 kDescribeKey = 0x100;
constexpr u32 kCancelled = 0xFFFFFFFF;
constexpr u32 kActionDescribe = 1, kActionBack = 2;
constexpr u32 kOutcomeCancelled = 2, kOutcomeNotCovered = 3;
constexpr u32 kStateCount = 12;
using sounds::kSoundConfirm;

// ListOpen's frame: the GameRec buffer of one record.
constexpr u32 kOpenRecord = 0, kOpenFrame = 8;
// ListStep's frame: three outgoing words, the parameter block.
constexpr u32 kStepParams = 12, kStepFrame = kStepParams + kParamBlockSize;

// The step's states.
enum class Act : u8 {
    CreateMenu,
    Browse,
    Nothing,
    ActionMenu,
    ActionAnswer,
    Describe,
    AwaitDescription,
    Finish,
    Done
};
struct StateRow {
    Act act;
    u8 next;
};
constexpr StateRow kStates[kStateCount] = {
    {Act::CreateMenu, 1},       // 0: the list menu created
    {Act::Browse, 3},           // 1: the menu runs; the panel follows the cursor
    {Act::Nothing, 0},          // 2
    {Act::ActionMenu, 4},       // 3
    {Act::ActionAnswer, 5},     // 4
    {Act::Describe, 6},         // 5
    {Act::AwaitDescription, 0}, // 6
    {Act::Nothing, 0},          // 7
    {Act::Finish, 10},          // 8: cancelled
    {Act::Finish, 10},          // 9: an action chosen
    {Act::Done, 0},             // 10: waits for the panel to go idle
    {Act::Done, 0},             // 11
};

u32 Entries(u32* r, u32 block) { return fen::Ld32(r, fen::Ld32(r, block + kLbList) + kListEntries); }
} // namespace

// Opens the list of mode r0 (r1, r2 handed to the list builder): the block,
// one menu item per record with its display text, the info panel on entry 0; r0 = 1.
FEN_FUNC(Ov20ListOpen) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kOpenFrame;
    r[4] = r[0];
    FEN_CALL(ReqListBuildOrPicked);
    FEN_CYCLES(3);
    r[8] = r[0];
    r[0] = kListBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL_NTH(MemAlloc, 1);
    FEN_CYCLES(16);
    r[5] = r[0];
    fen::St32(r, fen::Ld32(r, kListPoolOpen), r[5]);
    fen::St8(r, r[5] + kLbMenu, kNoWindow);
    fen::St8(r, r[5] + kLbAction, kNoWindow);
    fen::St8(r, r[5] + kLbDesc, kNoWindow);
    fen::St32(r, r[5] + kLbShown, 0xFFFFFFFF);
    fen::St32(r, r[5] + kLbIndex, 0);
    fen::St32(r, r[5] + kLbUnread16, 0);
    fen::St32(r, r[5] + kLbUnread20, fen::Ld32(r, r[5] + kLbUnread16));
    fen::St32(r, r[5] + kLbState, 0);
    fen::St8(r, r[5] + kLbMenuOpen, 0);
    fen::St32(r, r[5] + kLbList, r[8]);
    fen::St32(r, r[5] + kLbEntry, fen::Ld32(r, r[8] + kListEntries));
    const u32 titlePool = r[4] == 1 ? kTitlePoolMode1 : r[4] == 2 ? kTitlePoolMode2 : kTitlePoolOther;
    fen::St16(r, r[5] + kLbParams + kMpTitle, fen::Ld32(r, titlePool));
    fen::St32(r, r[5] + kLbParams + kMpTitleHeight, kMenuTitleHeight);
    fen::St32(r, r[5] + kLbParams + kMpRowHeight, kMenuRowHeight);
    fen::St32(r, r[5] + kLbParams + kMpLast, 0);
    r[6] = fen::Ld32(r, r[8] + kListCount);
    r[0] = (r[6] + 1) * kItemBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL_NTH(MemAlloc, 2);
    FEN_CYCLES(3);
    r[7] = r[0];
    fen::St32(r, r[5] + kLbItems, r[7]);
    for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(r[6]); r[9]++) {
        FEN_CYCLES(10);
        r[10] = r[7] + kItemBytes * r[9];
        r[0] = r[fen::SP] + kOpenRecord;
        r[1] =
            fen::LdS16(r, fen::Ld32(r, fen::Ld32(r, r[8] + kListEntries) + kEntryBytes * r[9] + kEntryReq) + kReqId);
        r[2] = 0;
        FEN_CALL(GameStateVeneerB);
        r[0] = r[10];
        r[1] = r[fen::SP] + kOpenRecord;
        r[2] = 0;
        FEN_CALL(GameRecFormatNameA);
        fen::St32(r, r[10] + kItemValue, r[9]);
    }
    FEN_CYCLES(8);
    r[10] = r[7] + kItemBytes * r[6];
    fen::St8(r, r[10], 0);
    fen::St32(r, r[10] + kItemValue, 0xFFFFFFFF);
    r[0] = r[5] + kLbCursor;
    r[1] = r[6];
    r[2] = kMenuRowsPerPage;
    FEN_CALL(ListCoreResetCount);
    FEN_CYCLES(6);
    fen::St32(r, r[5] + kLbParams + kMpInitial, 0);
    fen::St32(r, r[5] + kLbCursor + kMcRowsOnPage, fen::Ld32(r, r[5] + kLbCursor + kMcRowsPerPage));
    fen::St32(r, r[5] + kLbResult, 0xFFFFFFFF);
    r[0] = fen::Ld32(r, r[8] + kListEntries);
    FEN_CALL(Ov20InfoOpen);
    r[0] = 1;
    r[fen::SP] += kOpenFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// One frame of the list: r0 = 1 once it has finished and the info panel is idle.
FEN_FUNC(Ov20ListStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kStepFrame;
    r[4] = BlockVia(r, kListPoolStep);
    r[0] = fen::Ld32(r, r[4] + kLbState);
    if (r[0] < kStateCount) {
        const StateRow& row = kStates[r[0]];
        switch (row.act) {
        case Act::Nothing: break;
        case Act::CreateMenu:
            if (fen::Ld8(r, r[4] + kLbMenu) == kNoWindow) {
                FEN_CYCLES(8);
                fen::St32(r, r[4] + kLbParams + kMpInitial, fen::Ld32(r, r[4] + kLbIndex));
                r[0] = fen::Ld32(r, kMenuTemplatePool);
                r[1] = fen::Ld32(r, kMenuFlagsPool);
                r[2] = r[4] + kLbParams;
                r[3] = fen::Ld32(r, r[4] + kLbItems);
                fen::OutArg(r, 0, kMenuLines);
                FEN_CALL(MenuBCreateEx);
                fen::St8(r, r[4] + kLbMenu, r[0]);
            }
            FEN_CYCLES(6);
            fen::St32(r, r[4] + kLbShown, fen::Ld32(r, r[4] + kLbIndex));
            fen::St32(r, r[4] + kLbEntry, Entries(r, r[4]) + kEntryBytes * fen::Ld32(r, r[4] + kLbIndex));
            r[0] = fen::Ld32(r, r[4] + kLbEntry);
            r[1] = 1;
            FEN_CALL_NTH(Ov20InfoSetEntry, 1);
            fen::St32(r, r[4] + kLbState, row.next);
            break;
        case Act::Browse:
            r[0] = fen::LdS8(r, r[4] + kLbMenu);
            FEN_CALL_NTH(MenuBIsOpen, 1);
            FEN_CYCLES(3);
            if (r[0] == 0) {
                r[0] = fen::LdS8(r, r[4] + kLbMenu);
                FEN_CALL_NTH(MenuBSelectedItem, 1);
                FEN_CYCLES(3);
                if (r[0] == kCancelled) {
                    fen::St32(r, r[4] + kLbResult, kOutcomeCancelled);
                    fen::St32(r, r[4] + kLbState, 8);
                } else {
                    fen::St32(r, r[4] + kLbIndex, r[0]);
                    fen::St32(r, r[4] + kLbState, row.next);
                }
                break;
            }
            r[0] = fen::LdS8(r, r[4] + kLbMenu);
            FEN_CALL(MenuBRowsPerPage);
            r[5] = r[0];
            r[0] = fen::LdS8(r, r[4] + kLbMenu);
            FEN_CALL(MenuBPage);
            r[5] *= r[0];
            r[0] = fen::LdS8(r, r[4] + kLbMenu);
            FEN_CALL(MenuBCursor);
            FEN_CYCLES(5);
            r[0] += r[5];
            fen::St32(r, r[4] + kLbIndex, r[0]);
            if (fen::Ld32(r, r[4] + kLbShown) != r[0]) {
                fen::St32(r, r[4] + kLbShown, r[0]);
                fen::St32(r, r[4] + kLbEntry, Entries(r, r[4]) + kEntryBytes * r[0]);
                r[0] = fen::Ld32(r, r[4] + kLbEntry);
                r[1] = 1;
                FEN_CALL_NTH(Ov20InfoSetEntry, 2);
            }
            r[0] = fen::LdS8(r, r[4] + kLbMenu);
            FEN_CALL(MenuBLastKeys);
            FEN_CYCLES(2);
            if (r[0] & kDescribeKey) {
                r[0] = kSoundConfirm;
                FEN_CALL(SndPlayFromIdTable);
                r[0] = r[4];
                FEN_CALL_NTH(Ov20ListCloseMenu, 1);
                fen::St32(r, r[4] + kLbState, 5);
            }
            break;
        case Act::ActionMenu:
            // r2 is what the caller left there: the menu's parameter record.
            FEN_CYCLES(5);
            r[0] = fen::Ld32(r, kActionTemplatePool);
            r[1] = kActionFlags;
            r[3] = fen::Ld32(r, kActionItemsPool);
            fen::OutArg(r, 0, kActionLines);
            FEN_CALL(MenuBCreate);
            fen::St8(r, r[4] + kLbAction, r[0]);
            fen::St32(r, r[4] + kLbState, row.next);
            break;
        case Act::ActionAnswer:
            r[0] = fen::LdS8(r, r[4] + kLbAction);
            FEN_CALL_NTH(MenuBIsOpen, 2);
            if (r[0] != 0) break;
            r[0] = fen::LdS8(r, r[4] + kLbAction);
            FEN_CALL_NTH(MenuBSelectedItem, 2);
            FEN_CYCLES(4);
            fen::St32(r, r[4] + kLbResult, r[0]);
            if (r[0] == kCancelled || r[0] == kActionBack) {
                r[0] = fen::LdS8(r, r[4] + kLbMenu);
                FEN_CALL(MenuBReset);
                r[0] = r[4];
                FEN_CALL_NTH(Ov20ListCloseSub, 1);
                fen::St32(r, r[4] + kLbState, 1);
            } else if (r[0] == kActionDescribe) {
                r[0] = r[4];
                FEN_CALL_NTH(Ov20ListCloseSub, 2);
                r[0] = r[4];
                FEN_CALL_NTH(Ov20ListCloseMenu, 2);
                fen::St32(r, r[4] + kLbState, row.next);
            } else {
                fen::St32(r, r[4] + kLbState, 9);
            }
            break;
        case Act::Describe:
            r[0] = r[4];
            FEN_CALL_NTH(Ov20ListCloseSub, 3);
            r[0] = r[4];
            FEN_CALL_NTH(Ov20ListCloseMenu, 3);
            r[0] = r[fen::SP] + kStepParams;
            FEN_CALL(ParamBlockInit);
            FEN_CYCLES(14);
            r[5] = fen::LdS16(r, fen::Ld32(r, fen::Ld32(r, r[4] + kLbEntry) + kEntryReq) + kReqId);
            fen::St32(r, r[fen::SP] + kStepParams + kParamRefCodes, r[5]);
            fen::St32(r, r[fen::SP] + kStepParams + kParamRefCodes + 8, 0);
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
            fen::St8(r, r[4] + kLbDesc, r[0]);
            fen::St32(r, r[4] + kLbState, row.next);
            break;
        case Act::AwaitDescription:
            r[0] = fen::LdS8(r, r[4] + kLbDesc);
            FEN_CALL(WinKindEIsOpen);
            if (r[0] != 0) break;
            r[0] = fen::LdS8(r, r[4] + kLbDesc);
            FEN_CALL(WinKindEClose);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kLbDesc, kNoWindow);
            fen::St32(r, r[4] + kLbState, row.next);
            break;
        case Act::Finish:
            FEN_CYCLES(3);
            if (fen::Ld32(r, r[4] + kLbResult) == 0) {
                r[0] = fen::Ld32(r, r[4] + kLbEntry);
                FEN_CALL(ReqPickSatisfied);
                if (r[0] == 0) fen::St32(r, r[4] + kLbResult, kOutcomeNotCovered);
            }
            r[0] = 0;
            r[1] = 0;
            FEN_CALL_NTH(Ov20InfoSetEntry, 3);
            r[0] = r[4];
            FEN_CALL_NTH(Ov20ListCloseSub, 4);
            r[0] = r[4];
            FEN_CALL_NTH(Ov20ListCloseMenu, 4);
            fen::St32(r, r[4] + kLbState, row.next);
            break;
        case Act::Done:
            FEN_CALL(Ov20InfoIsIdle);
            if (r[0] == 1) {
                r[fen::SP] += kStepFrame;
                FEN_POP_RETURN(kR4 | kR5);
            }
            break;
        }
    }
    FEN_CALL(Ov20InfoStep);
    r[0] = 0;
    r[fen::SP] += kStepFrame;
    FEN_POP_RETURN(kR4 | kR5);
}

// r0 = the list's outcome.
FEN_FUNC(Ov20ListResultGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, BlockVia(r, kListPoolResult) + kLbResult);
    FEN_RETURN_LR();
}

// Copies the current entry to r0, four words then two.
FEN_FUNC(Ov20ListEntryCopy) {
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, BlockVia(r, kListPoolEntryCopy) + kLbEntry);
    for (u32 i = 0; i < kEntryBytes; i += 4) fen::St32(r, r[0] + i, fen::Ld32(r, r[1] + i));
    FEN_RETURN_LR();
}

// Frees the list with its info panel, its records and its items.
FEN_FUNC(Ov20ListClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    if (BlockVia(r, kListPoolClose) == 0) FEN_POP_RETURN(kR3);
    FEN_CALL(Ov20InfoClose);
    r[0] = BlockVia(r, kListPoolClose) + kLbList;
    FEN_CALL(ListBlockFree);
    r[0] = fen::Ld32(r, BlockVia(r, kListPoolClose) + kLbItems);
    FEN_CALL_NTH(MemFree, 1);
    r[0] = BlockVia(r, kListPoolClose);
    FEN_CALL_NTH(MemFree, 2);
    fen::St32(r, fen::Ld32(r, kListPoolClose), 0);
    FEN_POP_RETURN(kR3);
}

// Closes the list menu of list block r0.
FEN_FUNC(Ov20ListCloseMenu) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::LdS8(r, r[4] + kLbMenu);
    if (r[0] != fen::Sext8(kNoWindow)) {
        FEN_CALL(MenuBClose);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kLbMenu, kNoWindow);
        fen::St8(r, r[4] + kLbMenuOpen, 0);
    }
    FEN_POP_RETURN(kR4);
}

// Closes the action menu of list block r0.
FEN_FUNC(Ov20ListCloseSub) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::LdS8(r, r[4] + kLbAction);
    if (r[0] != fen::Sext8(kNoWindow)) {
        FEN_CALL(MenuBClose);
        FEN_CYCLES(1);
        fen::St8(r, r[4] + kLbAction, kNoWindow);
    }
    FEN_POP_RETURN(kR4);
}
