// Overlay 15's menu machine, its per-frame step: most states wait for the
// text box to finish and then enter the state they named; the menu state
// acts on the player's choice, the two entry states on the number entry's
// answer, moving the accepted amount between the slot word and the stored
// word. Entering a state (its entry actions) is the enter-state routine's.
#include "game/overlays/ov15/layout.h"

using namespace ov15;

namespace {
constexpr u32 kStatePointerPool = 0x0238A4DC, kTransferSoundPool = 0x0238A4E0, kLeaveSlotEntryFormatPool = 0x0238A4E4;

// What a state's step does, by menu state; states above 12 wait for the box.
enum class MenuStep : u8 { WaitForBox, Choose, Finished, EntryTowardsStored, EntryTowardsSlot };
constexpr MenuStep kMenuSteps[] = {
    MenuStep::WaitForBox,         MenuStep::WaitForBox, MenuStep::Choose,     MenuStep::WaitForBox,
    MenuStep::WaitForBox,         MenuStep::WaitForBox, MenuStep::Finished,   MenuStep::WaitForBox,
    MenuStep::EntryTowardsStored, MenuStep::WaitForBox, MenuStep::WaitForBox, MenuStep::EntryTowardsSlot,
    MenuStep::WaitForBox,
};
constexpr u32 kMenuStepCount = sizeof(kMenuSteps) / sizeof(kMenuSteps[0]);

// The menu's items by their action value, and the state each leads to.
struct Choice {
    u32 item, state;
};
constexpr Choice kChoices[] = {{1, kMenuLeave}, {2, kMenuToStoredAsk}, {3, kMenuToSlotAsk}, {4, kMenuBack}};

// The two entries: the direction flag, the state after an accepted amount,
// and whether leaving the entry writes a diagnostic first.
struct EntryDirection {
    u32 flag;
    bool towardsStored, diagnosticOnLeave;
    u32 doneState;
};
constexpr EntryDirection kTowardsStored{1, true, false, kMenuToStoredDone};
constexpr EntryDirection kTowardsSlot{0, false, true, kMenuToSlotDone};

inline u32 State(u32* r) { return fen::Ld32(r, fen::Ld32(r, kStatePointerPool)); }

// Once the text box is idle, enters the state the current one named. r0 = 0.
fen::Flow WaitThenEnter(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, State(r) + kStTextBox);
    FEN_CALL_NTH(TextBoxBusy, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, State(r) + kStFollowOn);
        FEN_CALL_NTH(Ov15EnterState, 1);
    }
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// The menu's choice, acted on only while the text box is idle: the chosen
// item's state becomes the follow-on and state 13 lets the amounts window
// start closing meanwhile. r0 = 0.
fen::Flow Choose(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, State(r) + kStMenu);
    FEN_CALL(MenuBSelectedItem);
    FEN_CYCLES(4);
    r[4] = r[0];
    r[0] = fen::LdS8(r, State(r) + kStTextBox);
    FEN_CALL_NTH(TextBoxBusy, 2);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        for (const Choice& choice : kChoices) {
            FEN_CYCLES(2);
            if (r[4] != choice.item) continue;
            FEN_CYCLES(3);
            fen::St32(r, State(r) + kStFollowOn, choice.state);
            r[0] = kMenuChosen;
            FEN_CALL_NTH(Ov15EnterState, 2);
            break;
        }
    }
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// One step of the number entry: a changed value redraws its window, leaving
// it goes to state 5, an accepted amount moves between the two words with
// the transfer sound and goes to the direction's confirmation. r0 = 0.
fen::Flow EntryStep(fen::Frame& f, u32* r, const EntryDirection& d, u32 nthNumEntryUpdate, u32 nthWinKindISet450,
                    u32 nthDebugFormat256, u32 nthTextBoxStepC, u32 nthOv15EnterState, u32 nthGameWord5024Add,
                    u32 nthGameSlotWordCall, u32 nthSndVeneer17c80) {
    FEN_CYCLES(3);
    r[0] = State(r) + kStEntry;
    FEN_CALL_NTH(NumEntryUpdate, nthNumEntryUpdate);
    FEN_CYCLES(2);
    if (r[0] == kEntryChanged) {
        FEN_CYCLES(4);
        r[1] = State(r);
        fen::St8(r, r[1] + kStDirection, d.flag);
        r[0] = fen::LdS8(r, r[1] + kStEntryWindow);
        FEN_CALL_NTH(WinKindISet450, nthWinKindISet450);
    } else if (r[0] == kEntryLeft) {
        if (d.diagnosticOnLeave) {
            FEN_CYCLES(2);
            r[0] = fen::Ld32(r, kLeaveSlotEntryFormatPool);
            FEN_CALL_NTH(DebugFormat256, nthDebugFormat256);
        }
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, State(r) + kStTextBox);
        FEN_CALL_NTH(TextBoxStepC, nthTextBoxStepC);
        FEN_CYCLES(1);
        r[0] = kMenuEntryCancelled;
        FEN_CALL_NTH(Ov15EnterState, nthOv15EnterState);
    } else if (r[0] == kEntryAccepted) {
        FEN_CYCLES(5);
        r[1] = State(r);
        r[0] = fen::Ld32(r, r[1] + kStEntry + kEntryValue);
        fen::St32(r, r[1] + kStAmount, r[0]);
        if (!d.towardsStored) r[0] = 0u - r[0];
        FEN_CALL_NTH(GameWord5024Add, nthGameWord5024Add);
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, State(r) + kStAmount);
        if (d.towardsStored) r[0] = 0u - r[0];
        FEN_CALL_NTH(GameSlotWordCall, nthGameSlotWordCall);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kTransferSoundPool);
        FEN_CALL_NTH(SndVeneer17c80, nthSndVeneer17c80);
        FEN_CYCLES(1);
        r[0] = d.doneState;
        FEN_CALL_NTH(Ov15EnterState, nthOv15EnterState + 1);
    }
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}
} // namespace

// The menu machine's step, once a frame: r0 = 3 in the finished state, else 0.
FEN_FUNC(Ov15MenuUpdate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, State(r) + kStMenuState);
    switch (r[0] < kMenuStepCount ? kMenuSteps[r[0]] : MenuStep::WaitForBox) {
    case MenuStep::WaitForBox: return WaitThenEnter(f, r);
    case MenuStep::Choose: return Choose(f, r);
    case MenuStep::Finished:
        FEN_CYCLES(1);
        r[0] = kMenuUpdateDone;
        FEN_POP_RETURN(kR4);
    case MenuStep::EntryTowardsStored: return EntryStep(f, r, kTowardsStored, 1, 1, 1, 1, 3, 1, 1, 1);
    case MenuStep::EntryTowardsSlot: return EntryStep(f, r, kTowardsSlot, 2, 2, 2, 2, 5, 2, 2, 2);
    }
    __builtin_unreachable(); // the table holds steps only, and each leaves
}
