// The conversation screen's update, once per frame: the phases that hand
// requests to the script mode and end the screen, around the states'
// per-frame handling as a table (which handler each state has, with the
// states it goes on to).
#include "game/main/base/input/keys.h"
#include "game/main/sound/interface_sounds.h"
#include "game/overlays/ov21/layout.h"

using namespace ov21;

namespace {
using namespace keys;
constexpr u32 kKeySoundPool = 0x0238C8D4, kPaySoundPool = 0x0238C8D8, kDeclineFlagsPool = 0x0238C8DC,
              kDeclineTextPool = 0x0238C8E0, kMainTracePool = 0x0238C8E4;
constexpr u32 kResultGoOn = 1, kResultEnd = 4;
constexpr u32 kResEnd = 3;
constexpr u32 kPhaseCount = 9;
constexpr u32 kNoMember = 0xFFFFFFFF;
constexpr u32 kListLeft = 2, kListChosen = 3;
using sounds::kSoundConfirm;
constexpr u32 kKeySoundArg = 0x100;
// The frame: the two counts of the price test, the newly pressed buttons.
constexpr u32 kFramePairA = 2, kFramePairB = 4, kFrameKeys = 8, kFrameBytes = 12;

// The phases of the update.
enum class Phase : u8 { Signal, States, CloseWindows, End, AwaitScript, Idle, Request };
constexpr Phase kPhases[kPhaseCount] = {Phase::Signal,  Phase::States,      Phase::CloseWindows,
                                        Phase::End,     Phase::AwaitScript, Phase::Idle,
                                        Phase::Request, Phase::Request,     Phase::Request};

// The states' per-frame handlers.
enum class H : u8 {
    MessageWait, // the text read: the next state
    FirstText,   // states 0 and 1: the main menu once the text box is free
    End,         // state 4
    TaskToList,  // state 11
    List,        // a: the list menu's mode
    Choice,      // a: state back to the list, b, c: go on the information window; d: 1 with the price test
    InfoWait,    // a: the state entered once the information window has closed
    Price,       // states 16 and 30
    Resume,      // states 18 to 20
    TextToIdle,  // state 26
    MainMenu,    // state 27
    ListEnd,     // state 31
    SubMenu,     // state 33
    MemberList,  // state 37
    MemberMenu,  // state 38
    Summary,     // state 40
    Slots,       // state 42
    ListWindow,  // state 44
    Codes,       // state 46
    Menu55,      // state 55
    Start,       // state 65
    AwaitTask,   // state 66
    Delay,       // a: the first frame's action
};
struct HRow {
    H h;
    u8 a, b, c, d;
};
// First-frame actions of the delay states.
constexpr u8 kDlyIdList = 0, kDlySummary = 1, kDlySlots = 2, kDlyListWindow = 3, kDlyCodes = 4, kDlyMenuClose = 5,
             kDlyMenuHide = 6;
constexpr HRow MW{H::MessageWait, 0, 0, 0, 0};
constexpr HRow Dl(u8 action) { return {H::Delay, action, 0, 0, 0}; }
constexpr HRow Hr(H h, u8 a = 0, u8 b = 0, u8 c = 0, u8 d = 0) { return {h, a, b, c, d}; }
constexpr u32 kHandlerStates = 68; // the table covers 0..67; 68 and above wait for the text
constexpr HRow kHandlers[kHandlerStates] = {
    Hr(H::FirstText),             // 0
    Hr(H::FirstText),             // 1
    MW,                           // 2
    MW,                           // 3
    Hr(H::End),                   // 4
    MW,                           // 5
    MW,                           // 6
    MW,                           // 7
    MW,                           // 8
    MW,                           // 9
    MW,                           // 10
    Hr(H::TaskToList),            // 11
    Hr(H::List, 0),               // 12
    Hr(H::List, 0),               // 13
    Hr(H::Choice, 13, 67, 15, 1), // 14
    Hr(H::InfoWait, 13),          // 15
    Hr(H::Price),                 // 16
    MW,                           // 17
    Hr(H::Resume),                // 18
    Hr(H::Resume),                // 19
    Hr(H::Resume),                // 20
    MW,                           // 21
    MW,                           // 22
    MW,                           // 23
    MW,                           // 24
    MW,                           // 25
    Hr(H::TextToIdle),            // 26
    Hr(H::MainMenu),              // 27
    MW,                           // 28
    MW,                           // 29
    Hr(H::Price),                 // 30
    Hr(H::ListEnd),               // 31
    MW,                           // 32
    Hr(H::SubMenu),               // 33
    MW,                           // 34
    MW,                           // 35
    MW,                           // 36
    Hr(H::MemberList),            // 37
    Hr(H::MemberMenu),            // 38
    Dl(kDlyIdList),               // 39
    Hr(H::Summary),               // 40
    Dl(kDlySummary),              // 41
    Hr(H::Slots),                 // 42
    Dl(kDlySlots),                // 43
    Hr(H::ListWindow),            // 44
    Dl(kDlyListWindow),           // 45
    Hr(H::Codes),                 // 46
    Dl(kDlyCodes),                // 47
    MW,                           // 48
    Hr(H::List, 2),               // 49
    Dl(kDlyMenuClose),            // 50
    Hr(H::Choice, 49, 50, 52, 0), // 51
    Hr(H::InfoWait, 49),          // 52
    MW,                           // 53
    MW,                           // 54
    Hr(H::Menu55),                // 55
    MW,                           // 56
    MW,                           // 57
    Hr(H::List, 3),               // 58
    Hr(H::List, 3),               // 59
    Dl(kDlyMenuClose),            // 60
    Dl(kDlyMenuHide),             // 61
    Hr(H::Choice, 58, 61, 63, 0), // 62
    Hr(H::InfoWait, 59),          // 63
    MW,                           // 64
    Hr(H::Start),                 // 65
    Hr(H::AwaitTask),             // 66
    Dl(kDlyMenuHide),             // 67
};

// Where each list mode goes: left (state, next), chosen, the key's (state, next), the pair it takes.
struct ListRow {
    u8 leftState, leftNext, chosen, keyState, keyNext;
    u32 keyPair;
};
constexpr ListRow kListModes[4] = {
    {31, 1, 14, 67, 15, kWkPair}, {0, 0, 0, 0, 0, 0}, {50, 53, 51, 50, 52, kWkPair}, {60, 64, 0, 61, 63, kWkPairB}};

u32 Work(u32* r) { return WorkVia(r, kWorkPoolUpdate); }
void Go(u32* r, u32 state, u32 next) {
    fen::St32(r, Work(r) + kWkState, state);
    fen::St32(r, Work(r) + kWkNext, next);
}
void SetCounter(u32* r, u32 value) { fen::St32(r, Work(r) + kWkCounter, value); }

fen::Flow Enter(fen::Frame& f, u32* r, u32 state, u32 nth) {
    r[0] = state;
    FEN_CALL_NTH(Ov21EnterState, nth);
    return fen::Flow::Next;
}
fen::Flow Panels(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_NTH(Ov21ClosePanels, nth);
    return fen::Flow::Next;
}
// r0 = the answer of the current choice menu.
fen::Flow Answer(fen::Frame& f, u32* r, u32 nth) {
    r[0] = fen::LdS8(r, Work(r) + kWkMenu);
    FEN_CALL_NTH(MenuBSelectedItem, nth);
    return fen::Flow::Next;
}
fen::Flow TextBusy(fen::Frame& f, u32* r, u32 nth) {
    r[0] = fen::LdS8(r, Work(r) + kWkTextBox);
    FEN_CALL_NTH(TextBoxBusy, nth);
    return fen::Flow::Next;
}
fen::Flow TextDone(fen::Frame& f, u32* r, u32 nth) {
    r[0] = fen::LdS8(r, Work(r) + kWkTextBox);
    FEN_CALL_NTH(TextBoxStepC, nth);
    return fen::Flow::Next;
}
fen::Flow TaskIdle(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_OVERLAY_NTH(TaskObjPoll, nth);
    r[0] = r[0] == 0 ? 1 : 0;
    return fen::Flow::Next;
}
// r0 = 1 when the start key was newly pressed.
fen::Flow StartKey(fen::Frame& f, u32* r, u32 nth) {
    r[0] = 0;
    r[1] = r[fen::SP] + kFrameKeys;
    FEN_CALL_NTH(MaskRecordStep, nth);
    r[0] = fen::Ld16(r, r[fen::SP] + kFrameKeys) & kKeyStart ? 1 : 0;
    return fen::Flow::Next;
}

// The list menu of overlay 11 in mode `mode`.
fen::Flow ListMenu(fen::Frame& f, u32* r, u32 mode, u32 nthOv21EnterState, u32 nthMaskRecordStep,
                   u32 nthOv21ClosePanels) {
    const ListRow& row = kListModes[mode];
    FEN_CALL_OVERLAY(Ov11RecMenuPoll);
    FEN_CYCLES(3);
    if (r[0] == kListLeft) {
        if (mode == 0) SetCounter(r, 0);
        Go(r, row.leftState, row.leftNext);
        return fen::Flow::Next;
    }
    if (r[0] == kListChosen) {
        if (mode != 3) {
            r[0] = Work(r) + kWkPair;
            FEN_CALL_OVERLAY_NTH(Ov11RecMenuTake, 1);
            return Enter(f, r, row.chosen, nthOv21EnterState);
        }
        FEN_CALL_OVERLAY(CatalogMarkedCount);
        FEN_CYCLES(3);
        const s32 marked = static_cast<s32>(r[0]);
        const s32 required = static_cast<s32>(fen::Ld16(r, Work(r) + kWkRequired));
        if (marked > required) return fen::Flow::Next;
        r[0] = kSoundConfirm;
        FEN_CALL_NTH(SndPlayFromIdTable, 1);
        if (marked < required) {
            r[0] = Work(r) + kWkPairB;
            FEN_CALL_OVERLAY_NTH(Ov11RecMenuTake, 2);
            return Enter(f, r, 62, nthOv21EnterState + 1);
        }
        // The routine saves no register but LR: the work block's address
        // stays out of r4-r11.
        const u32 work = Work(r);
        r[0] = work + kWkRecCount;
        r[1] = work + kWkRecIndices;
        r[2] = work + kWkStoreCount;
        r[3] = work + kWkStoreIndices;
        FEN_CALL_OVERLAY(Ov11RecMenuMarkedLists);
        Go(r, 60, 16);
        return fen::Flow::Next;
    }
    FEN_CALL_OVERLAY(Ov11RecMenuIdle);
    if (r[0] == 0) return fen::Flow::Next;
    FEN_DO(StartKey(f, r, nthMaskRecordStep));
    if (r[0] == 0) return fen::Flow::Next;
    r[0] = fen::Ld32(r, kKeySoundPool);
    r[1] = kKeySoundArg;
    FEN_CALL(SndVeneer17c74);
    r[0] = Work(r) + row.keyPair;
    FEN_CALL_OVERLAY_NTH(Ov11RecMenuTake, 3);
    FEN_DO(Panels(f, r, nthOv21ClosePanels));
    Go(r, row.keyState, row.keyNext);
    return fen::Flow::Next;
}

// State 14's answer 7: the balance and the entries needed tested.
fen::Flow PriceTest(fen::Frame& f, u32* r) {
    FEN_CALL_NTH(GameSlotWordGet, 1);
    SetCounter(r, 0);
    if (r[0] == 0) {
        Go(r, 31, 6);
        return fen::Flow::Next;
    }
    FEN_CALL_NTH(GameSlotWordGet, 2);
    if (static_cast<s32>(r[0]) < static_cast<s32>(kPaidPrice)) {
        Go(r, 31, 7);
        return fen::Flow::Next;
    }
    FEN_CALL_OVERLAY(CatalogCursorKind);
    if (r[0] == 0) {
        fen::St16(r, Work(r) + kWkRequired, 0);
        Go(r, 31, 16);
        return fen::Flow::Next;
    }
    r[0] = r[fen::SP] + kFramePairB;
    r[1] = r[fen::SP] + kFramePairA;
    FEN_CALL_OVERLAY(PanelTaskPair);
    FEN_CALL_OVERLAY_NTH(CatalogCursorTableValue, 1);
    FEN_CYCLES(4);
    const s32 held = static_cast<s32>(fen::Ld16(r, r[fen::SP] + kFramePairA)) +
                     static_cast<s32>(fen::Ld16(r, r[fen::SP] + kFramePairB));
    if (held < static_cast<s32>(r[0])) {
        Go(r, 31, 5);
        return fen::Flow::Next;
    }
    FEN_CALL_OVERLAY_NTH(CatalogCursorTableValue, 2);
    fen::St16(r, Work(r) + kWkRequired, r[0]);
    Go(r, 31, 57);
    return fen::Flow::Next;
}

// The first-frame action of a delay state.
fen::Flow DelayAction(fen::Frame& f, u32* r, u8 action) {
    switch (action) {
    case kDlyIdList: FEN_CALL(IdListMenuClose); return fen::Flow::Next;
    case kDlySummary:
        FEN_CALL(DlgB252Close);
        fen::St8(r, Work(r) + kWkSecondary, kNoWindow);
        return fen::Flow::Next;
    case kDlySlots:
        r[0] = fen::Ld32(r, Work(r) + kWkMember);
        FEN_CALL(Rec68SlotsLoad);
        FEN_CALL(MenuC3F8Close);
        r[0] = fen::LdS8(r, Work(r) + kWkListWindow);
        FEN_CALL(WinKindIClose);
        fen::St8(r, Work(r) + kWkListWindow, kNoWindow);
        return fen::Flow::Next;
    case kDlyListWindow:
        FEN_CALL(ForwardWorkPtr);
        r[0] = fen::LdS8(r, Work(r) + kWkSecondary);
        FEN_CALL_NTH(WinKindEClose, 2);
        fen::St8(r, Work(r) + kWkSecondary, kNoWindow);
        return fen::Flow::Next;
    case kDlyCodes:
        FEN_CALL(DlgD840Close);
        FEN_CALL(ForwardTeamIndex);
        return fen::Flow::Next;
    case kDlyMenuClose: FEN_CALL_OVERLAY_NTH(Ov11RecMenuClose, 2); return fen::Flow::Next;
    case kDlyMenuHide: FEN_CALL_OVERLAY(Ov11RecMenuHide); return fen::Flow::Next;
    default: return fen::Flow::Next;
    }
}

// One state's handling; `res` becomes 3 when the screen ends.
fen::Flow RunState(fen::Frame& f, u32* r, u32& res, u32 nthTextBoxBusy, u32 nthTextBoxStepC, u32 nthOv21EnterState,
                   u32 nthTaskObjPoll, u32 nthMaskRecordStep, u32 nthOv21ClosePanels, u32 nthMenuBSelectedItem) {
    FEN_CYCLES(4);
    const u32 state = fen::Ld32(r, Work(r) + kWkState);
    const HRow row = state < kHandlerStates ? kHandlers[state] : MW;
    switch (row.h) {
    case H::MessageWait:
        FEN_DO(TextBusy(f, r, nthTextBoxBusy));
        if (r[0] != 0) return fen::Flow::Next;
        FEN_DO(TextDone(f, r, nthTextBoxStepC));
        return Enter(f, r, fen::Ld32(r, Work(r) + kWkNext), nthOv21EnterState);
    case H::FirstText:
        FEN_DO(TextBusy(f, r, nthTextBoxBusy + 1));
        if (r[0] != 0) return fen::Flow::Next;
        FEN_DO(Enter(f, r, 27, nthOv21EnterState + 1));
        return TextDone(f, r, nthTextBoxStepC + 1);
    case H::End: res = kResEnd; return fen::Flow::Next;
    case H::TaskToList:
        FEN_DO(TaskIdle(f, r, nthTaskObjPoll));
        if (r[0] == 0) return fen::Flow::Next;
        FEN_CALL_OVERLAY(Ov11TaskFn10c2c);
        return Enter(f, r, 12, nthOv21EnterState + 2);
    case H::List: return ListMenu(f, r, row.a, nthOv21EnterState + 3, nthMaskRecordStep, nthOv21ClosePanels);
    case H::Choice:
        FEN_DO(Answer(f, r, nthMenuBSelectedItem));
        if (r[0] == 1) {
            FEN_DO(Panels(f, r, nthOv21ClosePanels + 1));
            FEN_CALL_OVERLAY(Ov11RecMenuReactivate);
            fen::St32(r, Work(r) + kWkState, row.a);
        } else if (r[0] == 6) {
            FEN_DO(Panels(f, r, nthOv21ClosePanels + 2));
            Go(r, row.b, row.c);
        } else if (r[0] == 7 && row.d != 0) {
            return PriceTest(f, r);
        }
        return fen::Flow::Next;
    case H::InfoWait:
        r[0] = fen::LdS8(r, Work(r) + kWkSecondary);
        FEN_CALL(WinKindEIsOpen);
        if (r[0] != 0) return fen::Flow::Next;
        r[0] = fen::LdS8(r, Work(r) + kWkSecondary);
        FEN_CALL_NTH(WinKindEClose, 1);
        fen::St8(r, Work(r) + kWkSecondary, kNoWindow);
        return Enter(f, r, row.a, nthOv21EnterState + 5);
    case H::Price:
        FEN_DO(Answer(f, r, nthMenuBSelectedItem + 1));
        if (r[0] == 1 || r[0] == 5) {
            FEN_DO(Panels(f, r, nthOv21ClosePanels + 3));
            Go(r, 26, 11);
            r[0] = fen::LdS8(r, Work(r) + kWkPortrait);
            r[1] = Work(r) + kWkPortraitDesc;
            FEN_CALL(WinKindGUpdate);
            const u32 work = Work(r);
            r[0] = fen::LdS8(r, work + kWkTextBox);
            r[1] = fen::Ld32(r, kDeclineFlagsPool);
            r[2] = fen::Ld32(r, kDeclineTextPool);
            r[3] = work + kWkParams;
            FEN_CALL(TextBoxPrintId);
        } else if (r[0] == 4) {
            FEN_DO(Panels(f, r, nthOv21ClosePanels + 4));
            FEN_DO(Enter(f, r, 17, nthOv21EnterState + 6));
            r[0] = fen::Ld32(r, kPaySoundPool);
            FEN_CALL(SndVeneer17c80);
        }
        return fen::Flow::Next;
    case H::Resume: return Enter(f, r, fen::Ld32(r, Work(r) + kWkNext), nthOv21EnterState + 7);
    case H::TextToIdle:
        FEN_DO(TextBusy(f, r, nthTextBoxBusy + 2));
        if (r[0] != 0) return fen::Flow::Next;
        FEN_DO(TextDone(f, r, nthTextBoxStepC + 2));
        fen::St32(r, Work(r) + kWkState, kStateMessageWait);
        r[0] = fen::LdS8(r, Work(r) + kWkTextBox);
        FEN_CALL(TextBoxStepA);
        r[0] = fen::LdS8(r, Work(r) + kWkPortrait);
        FEN_CALL(WinKindGSet);
        return fen::Flow::Next;
    case H::MainMenu:
        FEN_DO(Answer(f, r, nthMenuBSelectedItem + 2));
        if (r[0] != 1) fen::St32(r, Work(r) + kWkMainAnswer, r[0]);
        switch (r[0]) {
        case 1: FEN_DO(Panels(f, r, nthOv21ClosePanels + 5)); return Enter(f, r, 3, nthOv21EnterState + 8);
        case 6: FEN_DO(Panels(f, r, nthOv21ClosePanels + 6)); return Enter(f, r, 2, nthOv21EnterState + 9);
        case 7:
            r[0] = fen::Ld32(r, kMainTracePool);
            FEN_CALL(DebugFormat256);
            FEN_DO(Panels(f, r, nthOv21ClosePanels + 7));
            FEN_CALL_OVERLAY(Ov11RecMenuAnyEntry);
            return Enter(f, r, r[0] == 0 ? 56 : 9, nthOv21EnterState + 10);
        case 8: FEN_DO(Panels(f, r, nthOv21ClosePanels + 8)); return Enter(f, r, 36, nthOv21EnterState + 11);
        default: return fen::Flow::Next;
        }
    case H::ListEnd:
        // Overlay 11's task idle twice: before the list menu closes, and before going on.
        if (fen::Ld32(r, Work(r) + kWkCounter) == 0) {
            FEN_DO(TaskIdle(f, r, nthTaskObjPoll + 1));
            if (r[0] != 0) {
                SetCounter(r, 1);
                FEN_CALL_OVERLAY_NTH(SceneTaskStart1, 1);
                FEN_DO(Panels(f, r, nthOv21ClosePanels + 9));
                FEN_CALL_OVERLAY_NTH(Ov11RecMenuClose, 1);
            }
        }
        if (fen::Ld32(r, Work(r) + kWkCounter) == 1) {
            FEN_DO(TaskIdle(f, r, nthTaskObjPoll + 2));
            if (r[0] != 0) {
                FEN_DO(Enter(f, r, fen::Ld32(r, Work(r) + kWkNext), nthOv21EnterState + 12));
                SetCounter(r, 0);
            }
        }
        return fen::Flow::Next;
    case H::SubMenu:
        FEN_DO(Answer(f, r, nthMenuBSelectedItem + 3));
        if (r[0] == 12 || r[0] == 13) {
            const u32 next = r[0] == 12 ? 34 : 35;
            FEN_DO(Panels(f, r, nthOv21ClosePanels + 10));
            return Enter(f, r, next, nthOv21EnterState + 13);
        }
        if (r[0] == 1 || r[0] == 5) {
            FEN_DO(Panels(f, r, nthOv21ClosePanels + 11));
            return Enter(f, r, 1, nthOv21EnterState + 14);
        }
        return fen::Flow::Next;
    case H::MemberList:
        FEN_CALL(IdListMenuSaveIds);
        if (r[0] == 0) {
            FEN_CALL(IdListMenuCursor);
            if (r[0] == kNoMember) {
                Go(r, 39, 1);
                return fen::Flow::Next;
            }
            fen::St32(r, Work(r) + kWkMember, r[0]);
            return Enter(f, r, 38, nthOv21EnterState + 15);
        }
        FEN_CALL(IdListMenuIsInteractive);
        if (r[0] == 0) return fen::Flow::Next;
        FEN_DO(StartKey(f, r, nthMaskRecordStep + 1));
        if (r[0] == 0) return fen::Flow::Next;
        r[0] = kSoundConfirm;
        FEN_CALL_NTH(SndPlayFromIdTable, 2);
        FEN_CALL(IdListMenuSelectedId);
        fen::St32(r, Work(r) + kWkMember, r[0]);
        FEN_CALL(IdListMenuFinish);
        Go(r, 39, 40);
        return fen::Flow::Next;
    case H::MemberMenu:
        FEN_DO(Answer(f, r, nthMenuBSelectedItem + 4));
        if (r[0] == 1) {
            FEN_DO(Panels(f, r, nthOv21ClosePanels + 12));
            fen::St32(r, Work(r) + kWkState, 37);
            FEN_CALL(IdListMenuResumeIfOpen);
            return fen::Flow::Next;
        }
        if (r[0] >= 8 && r[0] <= 11) {
            static constexpr u8 kNext[] = {48, 40, 42, 46};
            const u32 next = kNext[r[0] - 8];
            FEN_DO(Panels(f, r, nthOv21ClosePanels + 13));
            Go(r, 39, next);
        }
        return fen::Flow::Next;
    case H::Summary:
        FEN_CALL(DlgB252Update);
        if (r[0] == 1) Go(r, 41, 37);
        return fen::Flow::Next;
    case H::Slots:
        FEN_CALL(MenuC3F8Update);
        if (r[0] == 1) {
            Go(r, 43, 37);
        } else if (r[0] == 2 || r[0] == 7) {
            FEN_CALL(Rec68TableAddr);
            r[1] = r[0];
            r[0] = Work(r) + kWkRec68Copy;
            r[2] = kRec68CopyBytes;
            FEN_CALL(MemCopy8);
            FEN_CALL(Rec68CountGet);
            fen::St16(r, Work(r) + kWkRec68Count, r[0]);
            Go(r, 43, 44);
        }
        return fen::Flow::Next;
    case H::ListWindow:
        FEN_CALL(Rec68ListDone);
        if (r[0] == 1) Go(r, 45, 42);
        return fen::Flow::Next;
    case H::Codes:
        FEN_CALL(DlgD840Update);
        if (r[0] == 1) Go(r, 47, 37);
        return fen::Flow::Next;
    case H::Menu55:
        FEN_DO(Answer(f, r, nthMenuBSelectedItem + 5));
        if (r[0] == 1 || r[0] == 5) {
            FEN_DO(Panels(f, r, nthOv21ClosePanels + 14));
            return Enter(f, r, 1, nthOv21EnterState + 16);
        }
        if (r[0] == 4) {
            FEN_DO(Panels(f, r, nthOv21ClosePanels + 15));
            return Enter(f, r, 36, nthOv21EnterState + 17);
        }
        return fen::Flow::Next;
    case H::Start:
        FEN_DO(TaskIdle(f, r, nthTaskObjPoll + 3));
        if (r[0] == 0) return fen::Flow::Next;
        SetCounter(r, fen::Ld32(r, Work(r) + kWkCounter) + 1);
        if (fen::Ld32(r, Work(r) + kWkCounter) != 1) return fen::Flow::Next;
        FEN_DO(Enter(f, r, 66, nthOv21EnterState + 18));
        r[0] = 0xFFFFFFFF;
        r[1] = 0;
        FEN_CALL_OVERLAY(SubjectRefSet);
        FEN_CALL_OVERLAY_NTH(SceneTaskStart1, 2);
        fen::St32(r, Work(r) + kWkNext, 0);
        SetCounter(r, 0);
        return fen::Flow::Next;
    case H::AwaitTask:
        FEN_DO(TaskIdle(f, r, nthTaskObjPoll + 4));
        if (r[0] == 0) return fen::Flow::Next;
        return Enter(f, r, fen::Ld32(r, Work(r) + kWkNext), nthOv21EnterState + 19);
    case H::Delay:
        SetCounter(r, fen::Ld32(r, Work(r) + kWkCounter) + 1);
        if (fen::Ld32(r, Work(r) + kWkCounter) == 1) return DelayAction(f, r, row.a);
        if (fen::Ld32(r, Work(r) + kWkCounter) == 3) {
            FEN_DO(Enter(f, r, fen::Ld32(r, Work(r) + kWkNext), nthOv21EnterState + 20));
            SetCounter(r, 0);
        }
        return fen::Flow::Next;
    }
    return fen::Flow::Next;
}

fen::Flow ScriptTook(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_OVERLAY_NTH(ScriptObjHelperB, nth);
    return fen::Flow::Next;
}
} // namespace

// The update routine: r0 = 1 while the screen runs, 4 once it has ended.
FEN_FUNC(Ov21Update) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[fen::SP] -= kFrameBytes;
    u32 result = kResultGoOn;
    const u32 phase = fen::Ld32(r, Work(r) + kWkPhase);
    if (phase < kPhaseCount) {
        switch (kPhases[phase]) {
        case Phase::Signal:
            fen::St32(r, Work(r) + kWkPhase, 4);
            FEN_CALL_OVERLAY(ScriptObjDeliverZero);
            break;
        case Phase::States: {
            u32 res = 0;
            FEN_DO(RunState(f, r, res, 1, 1, 1, 1, 1, 1, 1));
            if (res == kResEnd) {
                fen::St32(r, Work(r) + kWkPhase, 2);
                r[0] = fen::LdS8(r, Work(r) + kWkTextBox);
                FEN_CALL(TextBoxStepA);
                r[0] = fen::LdS8(r, Work(r) + kWkPortrait);
                FEN_CALL(WinKindGSet);
                r[0] = fen::LdS8(r, Work(r) + kWkTextBox);
                FEN_CALL(WindowEraseCells);
            }
            break;
        }
        case Phase::CloseWindows:
            fen::St32(r, Work(r) + kWkPhase, 3);
            r[0] = fen::LdS8(r, Work(r) + kWkTextBox);
            FEN_CALL(TextBoxClose);
            r[0] = fen::LdS8(r, Work(r) + kWkPortrait);
            FEN_CALL(WinKindGClose);
            break;
        case Phase::End:
            r[0] = 0xFFFFFFFF;
            FEN_CALL_OVERLAY_NTH(ScriptObjHelperA, 1);
            result = kResultEnd;
            break;
        case Phase::AwaitScript:
            FEN_DO(ScriptTook(f, r, 1));
            if (r[0] != 0) fen::St32(r, Work(r) + kWkPhase, 1);
            break;
        case Phase::Idle: break;
        case Phase::Request:
            FEN_DO(ScriptTook(f, r, 2));
            if (r[0] == 0) break;
            r[0] = phase - 5; // phases 6, 7 and 8 post 1, 2 and 3
            FEN_CALL_OVERLAY_NTH(ScriptObjHelperA, 2);
            fen::St32(r, Work(r) + kWkPhase, 4);
            break;
        }
    }
    r[0] = result;
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(0);
}
