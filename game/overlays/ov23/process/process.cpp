// The storage screen as a process of the process sequencer: its start and
// exit, and the per-frame update whose phase 1 runs the handler of the
// dialogue's state. A handler waits for the text box, a menu, a window or a
// frame count and then enters the next state (Ov23EnterState).
#include "game/main/state/layout.h"
#include "game/overlays/ov23/layout.h"

using namespace ov23;

namespace {
constexpr u32 kStartPool = 0x0238C444, kModeWordPool = 0x0238C440, kExitPool = 0x0238C470;
constexpr u32 kUpdatePool = 0x0238D090, kGameStatePool = 0x0238D094;
constexpr u32 kPressed = 0; // the newly pressed buttons, in the slot of the pushed r3
constexpr u32 kDescriptionButton = 0x0008;
constexpr u32 kDescriptionWait = 5, kMarkedStoreWait = 6, kConfirmWait = 5;
constexpr u32 kSettleDismiss = 1, kSettleEnter = 3;
constexpr u32 kMenuChoices = 6; // main-menu values above this do nothing

// What a state's handler does; `a` and `b` are the states it goes on to.
enum class On : u8 {
    TextThenMenu, // 0, 1: the text read, the main menu
    Text,         // the text read, state +12
    Leave,        // 4: the screen closes
    HeldList,     // 14, 15: the list of held records
    HeldAction,   // 16 (one record), 17 (marked): a: the store confirmation
    Description,  // 18, 29: a: back to the list or the view
    ConfirmStore, // 19, 39 (one record), 20, 40 (marked)
    EnterNext,    // 25
    StoredView,   // 26, 43
    StoredAction, // 27 (one entry), 28 (marked): a: the take confirmation
    ConfirmTake,  // 30, 37 (one entry), 31, 38 (marked)
    CloseMessage, // 34
    MainMenu,     // 35
    Settle,       // 41 (the view dismissed too), 42
    Wait,         // 44
    BackToList,   // 45
};
struct Handler {
    On on;
    bool second; // the second form: marked records, or the view dismissed as it settles
    u32 a, b;
};
constexpr Handler kHandlers[] = {
    {On::TextThenMenu, false, kStateMainMenu, 0},  // 0
    {On::TextThenMenu, false, kStateMainMenu, 0},  // 1
    {On::Text, false, 0, 0},                       // 2
    {On::Text, false, 0, 0},                       // 3
    {On::Leave, false, 0, 0},                      // 4
    {On::Text, false, 0, 0},                       // 5
    {On::Text, false, 0, 0},                       // 6
    {On::Text, false, 0, 0},                       // 7
    {On::Text, false, 0, 0},                       // 8
    {On::Text, false, 0, 0},                       // 9
    {On::Text, false, 0, 0},                       // 10
    {On::Text, false, 0, 0},                       // 11
    {On::Text, false, 0, 0},                       // 12
    {On::Text, false, 0, 0},                       // 13
    {On::HeldList, false, 16, 17},                 // 14: one record, marked records
    {On::HeldList, false, 16, 17},                 // 15
    {On::HeldAction, false, 19, 9},                // 16: the id refused: 9
    {On::HeldAction, true, 20, 20},                // 17
    {On::Description, false, kStateHeldList, 0},   // 18
    {On::ConfirmStore, false, 21, 0},              // 19
    {On::ConfirmStore, true, 22, 0},               // 20
    {On::Text, false, 0, 0},                       // 21
    {On::Text, false, 0, 0},                       // 22
    {On::Text, false, 0, 0},                       // 23
    {On::Text, false, 0, 0},                       // 24
    {On::EnterNext, false, 0, 0},                  // 25
    {On::StoredView, false, 27, 28},               // 26: one entry, marked entries
    {On::StoredAction, false, 30, 6},              // 27: the held records full: 6
    {On::StoredAction, true, 31, 6},               // 28
    {On::Description, false, kStateStoredView, 0}, // 29
    {On::ConfirmTake, false, 32, 25},              // 30: taken: 32, declined: 25
    {On::ConfirmTake, true, 33, kStateStoredView}, // 31
    {On::Text, false, 0, 0},                       // 32
    {On::Text, false, 0, 0},                       // 33
    {On::CloseMessage, false, kStateClosed, 0},    // 34
    {On::MainMenu, false, 0, 0},                   // 35
    {On::Text, false, 0, 0},                       // 36
    {On::ConfirmTake, false, 32, 25},              // 37
    {On::ConfirmTake, true, 33, kStateStoredView}, // 38
    {On::ConfirmStore, false, 21, 0},              // 39
    {On::ConfirmStore, true, 22, 0},               // 40
    {On::Settle, true, 0, 0},                      // 41
    {On::Settle, false, 0, 0},                     // 42
    {On::StoredView, false, 27, 28},               // 43
    {On::Wait, false, 0, 0},                       // 44
    {On::BackToList, false, kStateHeldList, 0},    // 45
};
constexpr u32 kHandlerCount = sizeof kHandlers / sizeof kHandlers[0];
constexpr Handler kDefaultHandler{On::Text, false, 0, 0};
} // namespace

// Takes the work block, the two mark arrays and the process parameters, and
// enters the dialogue's first state; r0 = 1.
FEN_FUNC(Ov23Start) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(G01SubAlloc1000);
    FEN_CALL(Counter9Init);
    FEN_CALL(G01RecListMarksAlloc);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, fen::Ld32(r, kModeWordPool));
    r[0] = kWorkBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(12);
    fen::St32(r, fen::Ld32(r, kStartPool), r[0]);
    r[1] = r[0];
    fen::St32(r, r[1] + kWLastChoice, 0);
    fen::St32(r, r[1] + kW44, 0);
    fen::St32(r, r[1] + kW48, 0);
    fen::St32(r, r[1] + kWPhase, 0);
    r[0] = r[1] + kWParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(8);
    r[1] = Work(r, kStartPool);
    fen::St32(r, r[1] + kPSpeaker, kSpeakerPanel);
    fen::St32(r, r[1] + kPWord0, kSpeakerPanel);
    fen::St32(r, r[1] + kWMode, r[4]);
    fen::St32(r, r[1] + kWSettle, 0);
    fen::St32(r, r[1] + kWEntered, 0);
    if (r[4] == 2) {
        FEN_CYCLES(4);
        fen::St32(r, r[1] + kWMode, 1);
        r[0] = r[1] + kWParamBlock;
        FEN_CALL(ProcParamGet);
        FEN_CYCLES(4);
        r[1] = Work(r, kStartPool);
        fen::St32(r, r[1] + kWParamFlags, r[0]);
        fen::St32(r, r[1] + kWEntered, 255);
    }
    for (r[0] = 0; r[0] < kAttributeCount; r[0]++) {
        FEN_CYCLES(3);
        fen::St8(r, r[1] + kWAttributes + r[0], 0);
    }
    FEN_CYCLES(5);
    fen::St8(r, r[1] + kWList, kNoWindow);
    fen::St8(r, r[1] + kWView, kNoWindow);
    fen::St8(r, r[1] + kWPanelVariant, 0);
    r[0] = kStateOpen;
    FEN_CALL(Ov23EnterState);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Frees the work block when there is one.
FEN_FUNC(Ov23Exit) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, kExitPool);
    r[0] = fen::Ld32(r, r[1]);
    if (r[0] == 0) FEN_POP_RETURN(kR3);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kExitPool), 0);
    FEN_POP_RETURN(kR3);
}

// One frame of the screen: r0 = 1, or 4 once it has closed and handed its
// end to the script mode or to the caller's routine.
FEN_FUNC(Ov23Update) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = Work(r, kUpdatePool);
    r[0] = fen::Ld32(r, r[4] + kWPhase);
    if (r[0] == kPhaseFirst) {
        fen::St32(r, r[4] + kWPhase, kPhaseRun);
        r[0] = 1;
        FEN_POP_RETURN(kR3 | kR4 | kR5);
    }
    if (r[0] == kPhaseClose) {
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kWPhase, kPhaseEnd);
        FEN_CALL(G01SubFree);
        FEN_CALL(G01RecListMarksFree);
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxClose);
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWPanel);
        FEN_CALL(WinKindGClose);
        r[0] = 1;
        FEN_POP_RETURN(kR3 | kR4 | kR5);
    }
    if (r[0] == kPhaseEnd) {
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[4] + kWEntered) == 0) {
            FEN_CALL_OVERLAY(ScriptObjDeliverZero);
        } else if (fen::Ld32(r, r[4] + kWParamFlags) & kCallsEndRoutine) {
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, r[4] + kWEndArgument);
            r[1] = 0;
            FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kWEndRoutine));
        }
        r[0] = 4;
        FEN_POP_RETURN(kR3 | kR4 | kR5);
    }
    if (r[0] != kPhaseRun) {
        r[0] = 1;
        FEN_POP_RETURN(kR3 | kR4 | kR5);
    }

    // Phase 1: the state's handler; its code is 0, or 3 to close the screen.
    FEN_CYCLES(4);
    u32 code = 0;
    const u32 state = fen::Ld32(r, r[4] + kWState);
    const Handler& h = state < kHandlerCount ? kHandlers[state] : kDefaultHandler;
    switch (h.on) {
    case On::TextThenMenu:
        r[0] = fen::LdS8(r, r[4] + kWBox);
        FEN_CALL(TextBoxBusy);
        if (r[0] != 0) break;
        r[0] = h.a;
        FEN_CALL(Ov23EnterState);
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxStepC);
        break;
    case On::Text:
        r[0] = fen::LdS8(r, r[4] + kWBox);
        FEN_CALL(TextBoxBusy);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxStepC);
        r[0] = fen::Ld32(r, Work(r, kUpdatePool) + kWNext);
        FEN_CALL(Ov23EnterState);
        break;
    case On::Leave:
        FEN_CALL_OVERLAY(Ov11WorkFlagSet);
        code = kLeaveCode;
        break;
    case On::HeldList:
        FEN_CALL(G01RecListPoll);
        FEN_CYCLES(3);
        if (r[0] == 2) {
            FEN_CALL(G01RecListDestroy);
            FEN_CYCLES(4);
            r[4] = Work(r, kUpdatePool);
            fen::St8(r, r[4] + kWList, kNoWindow);
            fen::St32(r, r[4] + kWState, kStateSettle);
            fen::St32(r, r[4] + kWNext, kStatePrompt);
        } else if (r[0] == 3) {
            FEN_CALL(G01RecListMarkCount);
            FEN_CYCLES(2);
            if (static_cast<s32>(r[0]) > 1) {
                r[0] = h.b;
                FEN_CALL(Ov23EnterState);
                break;
            }
            if (r[0] == 1) {
                r[0] = 0; // the search's start: the lowest marked record
                FEN_CALL(G01RecListMarkNext);
            } else {
                FEN_CALL(G01RecListForwardB);
            }
            FEN_CYCLES(4);
            r[4] = Work(r, kUpdatePool);
            fen::St32(r, r[4] + kWHeldIndex, r[0]);
            r[0] = fen::LdS16(r, r[4] + kWHeldIndex);
            r[1] = r[4] + kWRec;
            FEN_CALL(GameRecCopyOut);
            r[0] = h.a;
            FEN_CALL(Ov23EnterState);
        } else {
            FEN_CALL(G01RecListMenuStateIs3);
            if (r[0] == 0) break;
            FEN_CYCLES(4);
            fen::St16(r, r[fen::SP] + kPressed, 0);
            r[0] = 0;
            r[1] = r[fen::SP] + kPressed;
            FEN_CALL(MaskRecordStep);
            if ((fen::Ld16(r, r[fen::SP] + kPressed) & kDescriptionButton) == 0) break;
            r[0] = 0;
            FEN_CALL(SndPlayFromIdTable);
            FEN_CALL(G01RecListForwardB);
            FEN_CYCLES(4);
            r[4] = Work(r, kUpdatePool);
            fen::St32(r, r[4] + kWHeldIndex, r[0]);
            r[0] = fen::LdS16(r, r[4] + kWHeldIndex);
            r[1] = r[4] + kWRec;
            FEN_CALL(GameRecCopyOut);
            FEN_CALL(G01RecListDestroy);
            fen::St8(r, Work(r, kUpdatePool) + kWList, kNoWindow);
            FEN_CALL(Ov23MenuBDismiss);
            FEN_CYCLES(4);
            r[4] = Work(r, kUpdatePool);
            fen::St32(r, r[4] + kWWait, kDescriptionWait);
            fen::St32(r, r[4] + kWNext, 18);
            r[0] = kStateWait;
            FEN_CALL(Ov23EnterState);
        }
        break;
    case On::HeldAction:
        r[0] = fen::LdS8(r, r[4] + kWMenu);
        FEN_CALL(MenuBSelectedItem);
        FEN_CYCLES(3);
        if (r[0] == 1) {
            FEN_CALL(Ov23MenuBDismiss);
            FEN_CALL(G01RecListForwardA);
            fen::St32(r, Work(r, kUpdatePool) + kWState, kStateHeldList);
            break;
        }
        if (r[0] != 2 && r[0] != 6) break;
        r[5] = r[0];
        if (r[5] == 2) {
            if (h.second) {
                fen::St32(r, r[4] + kWNext, h.a);
            } else {
                r[0] = fen::LdS16(r, r[4] + kWRecId);
                FEN_CALL(IdNotIn178_183_187);
                fen::St32(r, Work(r, kUpdatePool) + kWNext, r[0] != 0 ? h.a : h.b);
            }
        }
        FEN_CALL(Ov23MenuBDismiss);
        FEN_CALL(G01RecListDestroy);
        fen::St8(r, Work(r, kUpdatePool) + kWList, kNoWindow);
        FEN_CALL(Ov23MenuBDismiss);
        FEN_CYCLES(3);
        r[4] = Work(r, kUpdatePool);
        if (r[5] == 6) fen::St32(r, r[4] + kWNext, 18);
        fen::St32(r, r[4] + kWState, kStateSettle);
        break;
    case On::Description:
        r[0] = fen::LdS8(r, r[4] + kWDesc);
        FEN_CALL(WinKindEIsOpen);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWDesc);
        FEN_CALL(WinKindEClose);
        fen::St8(r, Work(r, kUpdatePool) + kWDesc, kNoWindow);
        r[0] = h.a;
        FEN_CALL(Ov23EnterState);
        break;
    case On::ConfirmStore:
    case On::ConfirmTake: {
        const bool take = h.on == On::ConfirmTake;
        if (take && h.second) {
            r[0] = fen::LdS8(r, r[4] + kWBox);
            FEN_CALL(TextBoxBusy);
            if (r[0] != 0) break;
        }
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWMenu);
        FEN_CALL(MenuBSelectedItem);
        FEN_CYCLES(3);
        if (r[0] == 1 || r[0] == 5) {
            FEN_CALL(Ov23MenuBDismiss);
            r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
            FEN_CALL(TextBoxStepA);
            FEN_CYCLES(4);
            r[4] = Work(r, kUpdatePool);
            fen::St32(r, r[4] + kWWait, kConfirmWait);
            fen::St32(r, r[4] + kWNext, take ? h.b : kStateHeldList);
            fen::St32(r, r[4] + kWState, kStateWait);
            break;
        }
        if (r[0] != 4) break;
        if (!take && !h.second) {
            FEN_CALL(Ov23StoreOneRec);
            FEN_CALL(Ov23MenuBDismiss);
            r[0] = h.a;
            FEN_CALL(Ov23EnterState);
            break;
        }
        if (!take) {
            FEN_CALL(Ov23StoreMarkedRecs);
            FEN_CALL(Ov23MenuBDismiss);
            FEN_CALL(G01RecListMarkClear);
        } else if (!h.second) {
            FEN_CALL(Ov23TakeOneStored);
            FEN_CALL(Ov23MenuBDismiss);
        } else {
            FEN_CALL(Ov23TakeMarkedStored);
            FEN_CALL(Ov23MenuBDismiss);
            FEN_CALL(G01MarksClear);
        }
        FEN_CYCLES(4);
        r[4] = Work(r, kUpdatePool);
        fen::St32(r, r[4] + kWWait, take ? kConfirmWait : kMarkedStoreWait);
        fen::St32(r, r[4] + kWNext, h.a);
        if (take) {
            fen::St32(r, r[4] + kWState, kStateWait);
        } else {
            r[0] = kStateWait;
            FEN_CALL(Ov23EnterState);
        }
        break;
    }
    case On::EnterNext:
        r[0] = fen::Ld32(r, r[4] + kWNext);
        FEN_CALL(Ov23EnterState);
        break;
    case On::StoredView:
        FEN_CALL(G01MenuDSelection);
        r[5] = r[0]; // the stored entry under the cursor, -1 when cancelled
        FEN_CALL(G01MenuDIsOpen);
        FEN_CYCLES(3);
        if (r[0] == 0) {
            if (r[5] == 0xFFFFFFFF) {
                FEN_CALL(G01WorkDestroy);
                FEN_CALL(Ov23MenuBDismiss);
                FEN_CYCLES(4);
                r[4] = Work(r, kUpdatePool);
                fen::St8(r, r[4] + kWView, kNoWindow);
                fen::St32(r, r[4] + kWNext, kStatePrompt);
                fen::St32(r, r[4] + kWState, kStateSettleView);
                break;
            }
            FEN_CALL(G01MarkCount);
            r[4] = r[0];
            r[0] = r[5];
            FEN_CALL(G01PositionSetBySlot);
            FEN_CYCLES(2);
            if (static_cast<s32>(r[4]) > 1) {
                r[0] = h.b;
                FEN_CALL(Ov23EnterState);
                break;
            }
            if (r[4] == 1) {
                FEN_CALL(G01MarkFirst);
                r[5] = r[0];
            }
            FEN_CYCLES(4);
            r[4] = Work(r, kUpdatePool);
            fen::St16(r, r[4] + kWStoredIndex, r[5]);
            r[0] = fen::LdS16(r, r[4] + kWStoredIndex);
            r[1] = r[4] + kWRec;
            FEN_CALL(GameStoreGetRec);
            r[0] = h.a;
            FEN_CALL(Ov23EnterState);
            break;
        }
        FEN_CALL(G01WindowOpB);
        if (r[0] == 0) break;
        FEN_CYCLES(4);
        fen::St16(r, r[fen::SP] + kPressed, 0);
        r[0] = 0;
        r[1] = r[fen::SP] + kPressed;
        FEN_CALL(MaskRecordStep);
        if ((fen::Ld16(r, r[fen::SP] + kPressed) & kDescriptionButton) == 0) break;
        r[0] = 0;
        FEN_CALL(SndPlayFromIdTable);
        r[0] = r[5];
        FEN_CALL(G01PositionSetBySlot);
        FEN_CYCLES(12);
        r[4] = Work(r, kUpdatePool);
        r[1] = fen::Ld32(r, fen::Ld32(r, kGameStatePool));
        fen::St16(r, r[4] + kWStoredIndex, r[5]);
        fen::St16(r, r[4] + kWRecId, fen::LdS16(r, r[1] + gamestate::kStoreIds + fen::Lsl(r[5], 1)));
        fen::St16(r, r[4] + kWRecValue, fen::Ld16(r, r[1] + gamestate::kStoreValues + fen::Lsl(r[5], 1)));
        fen::St8(r, r[4] + kWRecFlags, 0);
        FEN_CALL(G01WorkDestroy);
        FEN_CALL(Ov23MenuBDismiss);
        FEN_CYCLES(4);
        r[4] = Work(r, kUpdatePool);
        fen::St8(r, r[4] + kWView, kNoWindow);
        fen::St32(r, r[4] + kWNext, 29);
        r[0] = kStateSettleView;
        FEN_CALL(Ov23EnterState);
        break;
    case On::StoredAction:
        r[0] = fen::LdS8(r, r[4] + kWMenu);
        FEN_CALL(MenuBSelectedItem);
        FEN_CYCLES(3);
        if (r[0] == 1) {
            fen::St32(r, Work(r, kUpdatePool) + kWState, kStateStoredView);
            FEN_CALL(Ov23MenuBDismiss);
            FEN_CALL(G01ForwardWindowId);
            break;
        }
        if (r[0] == 3) {
            FEN_CALL(GameRecsFull);
            r[5] = r[0] != 0 ? h.b : h.a;
            FEN_CALL(Ov23MenuBDismiss);
        } else if (r[0] == 6) {
            r[5] = 29;
        } else {
            break;
        }
        FEN_CALL(G01WorkDestroy);
        FEN_CALL(Ov23MenuBDismiss);
        FEN_CYCLES(4);
        r[4] = Work(r, kUpdatePool);
        fen::St8(r, r[4] + kWView, kNoWindow);
        fen::St32(r, r[4] + kWNext, r[5]);
        fen::St32(r, r[4] + kWState, kStateSettleView);
        break;
    case On::CloseMessage:
        r[0] = fen::LdS8(r, r[4] + kWBox);
        FEN_CALL(TextBoxBusy);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxStepC);
        FEN_CYCLES(3);
        r[4] = Work(r, kUpdatePool);
        fen::St32(r, r[4] + kWState, h.a);
        r[0] = fen::LdS8(r, r[4] + kWBox);
        FEN_CALL(TextBoxStepA);
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWPanel);
        FEN_CALL(WinKindGSet);
        break;
    case On::MainMenu:
        r[0] = fen::LdS8(r, r[4] + kWMenu);
        FEN_CALL(MenuBSelectedItem);
        FEN_CYCLES(4);
        r[4] = Work(r, kUpdatePool);
        if (r[0] != 1) fen::St32(r, r[4] + kWLastChoice, r[0]);
        if (r[0] > kMenuChoices) break;
        switch (r[0]) {
        case 1:
            FEN_CALL(Ov23MenuBDismiss);
            r[0] = 3;
            FEN_CALL(Ov23EnterState);
            break;
        case 2:
            FEN_CALL(Ov23MenuBDismiss);
            FEN_CALL(GameRecCountUsed);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                r[0] = 5;
            } else {
                FEN_CALL(GameRecHasIdNotIn178Set);
                FEN_CYCLES(3);
                if (r[0] == 0 && fen::Ld32(r, Work(r, kUpdatePool) + kWMode) != 1) {
                    r[0] = 11;
                } else {
                    r[0] = 0;
                    FEN_CALL(G01ModeApplyB);
                    r[0] = r[0] == 0 ? 12 : 8;
                }
            }
            FEN_CALL(Ov23EnterState);
            break;
        case 3:
            FEN_CALL(Ov23MenuBDismiss);
            r[0] = 1;
            FEN_CALL(G01ModeApply);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = 7;
            } else {
                FEN_CALL(GameRecsFull);
                r[0] = r[0] != 0 ? 6 : 23;
            }
            FEN_CALL(Ov23EnterState);
            break;
        case 6:
            FEN_CALL(Ov23MenuBDismiss);
            r[0] = 2;
            FEN_CALL(Ov23EnterState);
            break;
        default: break; // 0, 4, 5
        }
        break;
    case On::Settle:
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kWSettle) + 1;
        fen::St32(r, r[4] + kWSettle, r[0]);
        if (r[0] == kSettleDismiss) {
            FEN_CALL(Ov23MenuBDismiss);
            if (h.second) fen::St8(r, Work(r, kUpdatePool) + kWView, kNoWindow);
        } else if (r[0] == kSettleEnter) {
            r[0] = fen::Ld32(r, r[4] + kWNext);
            FEN_CALL(Ov23EnterState);
            fen::St32(r, Work(r, kUpdatePool) + kWSettle, 0);
        }
        break;
    case On::Wait:
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kWWait);
        fen::St32(r, r[4] + kWWait, r[0] - 1);
        if (r[0] != 0) break;
        r[0] = fen::Ld32(r, r[4] + kWNext);
        FEN_CALL(Ov23EnterState);
        break;
    case On::BackToList: fen::St32(r, r[4] + kWState, h.a); break;
    }

    FEN_CYCLES(3);
    if (code == kLeaveCode) {
        FEN_CYCLES(3);
        r[4] = Work(r, kUpdatePool);
        fen::St32(r, r[4] + kWPhase, kPhaseClose);
        r[0] = fen::LdS8(r, r[4] + kWBox);
        FEN_CALL(TextBoxStepA);
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWPanel);
        FEN_CALL(WinKindGSet);
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(WindowEraseCells);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}
