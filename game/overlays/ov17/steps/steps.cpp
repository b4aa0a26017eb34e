// Overlay 17's step routines, the entries of the step table that the
// screen's untranslated update calls once a frame: each waits for its menu,
// dialog or sound, acts on the roster or the chosen member's record and
// chooses the next step, either alone or through the step finish.
#include "game/overlays/ov17/layout.h"

using namespace ov17;

namespace {
// The step finish's first instruction (ldr r1, [pc, #0x14], one of the
// overlay's signature words) reads the state pointer word's address here.
constexpr u32 kStatePointerPool = 0x0238B044;

constexpr u32 kSoundAdd = 5, kSoundRemove = 7, kSoundClear = 3;
constexpr u32 kMemberParamNumber = 0x1403;
constexpr u32 kKeepTextAndPicture = kKeepTextBox | kKeepPicture;
constexpr u32 kModeSpecialA = 4, kModeSpecialB = 5;
constexpr u32 kDialogFinished = 1;
constexpr u32 kStartKey = 1u << 3;
constexpr u32 kNoMember = 0xFFFFFFFF;

inline u32 State(u32* r) { return fen::Ld32(r, fen::Ld32(r, kStatePointerPool)); }
inline u32 Member(u32* r) { return fen::LdS16(r, State(r) + kStMember); }

// A menu's outcome: the step a chosen item finishes with.
struct ItemStep {
    u32 item, step;
};
constexpr ItemStep kSlot4Steps[] = {{5, 16}, {6, 19}, {7, 21}, {8, 24}, {9, 30}, {10, 32}};
constexpr u32 kSlot4KeepNothing = 11, kSlot4KeepNothingStep = 34, kSlot4OtherStep = 12;
// The entry menu's results, and the step each finishes with.
constexpr ItemStep kEntrySteps[] = {{1, 12}, {2, 36}, {7, 38}};

// Text box and picture stay, and the message names the member; r1 = the state.
void KeepTextNamingMember(u32* r) {
    r[1] = State(r);
    fen::St16(r, r[1] + kStKeepMask, kKeepTextAndPicture);
    fen::St32(r, r[1] + kStParamMember, fen::LdS16(r, r[1] + kStMember) | kMemberTag);
}

// When the member holds a slot (r4 = its index, else kNoMember), its held
// record goes back to the team and it leaves the slot; with handOn the team
// index is handed on after.
fen::Flow LeaveSlot(fen::Frame& f, u32* r, bool handOn) {
    r[0] = Member(r);
    FEN_CALL(RosterSlotIndex);
    FEN_CYCLES(2);
    r[4] = r[0];
    if (r[4] == kNoMember) return fen::Flow::Next;
    FEN_CALL(RosterTeamHeldReturn);
    r[0] = Member(r);
    FEN_CALL(RosterSlotRemove);
    if (handOn) FEN_CALL(ForwardTeamIndexC);
    return fen::Flow::Next;
}
} // namespace

// Ends the current step: sub-state 3 with r0 as the next step.
#define OV17_FINISH(next, nth)             \
    do {                                   \
        r[0] = (next);                     \
        FEN_CALL_NTH(Ov17StepFinish, nth); \
        FEN_POP_RETURN(kR3);               \
    } while (0)
// Chooses the next step without finishing the current one.
#define OV17_THEN(next)                               \
    do {                                              \
        FEN_CYCLES(3);                                \
        fen::St32(r, State(r) + kStNextStep, (next)); \
        FEN_POP_RETURN(kR3);                          \
    } while (0)
// Returns at once while the kind-B menu of `slot` is open; else r0 = the
// value of the item chosen in it.
#define OV17_CHOSEN_ITEM(slot)                  \
    do {                                        \
        FEN_CYCLES(3);                          \
        r[0] = fen::LdS8(r, State(r) + (slot)); \
        FEN_CALL(MenuBIsOpen);                  \
        FEN_CYCLES(2);                          \
        if (r[0] != 0) FEN_POP_RETURN(kR3);     \
        r[0] = fen::LdS8(r, State(r) + (slot)); \
        FEN_CALL(MenuBSelectedItem);            \
        FEN_CYCLES(2);                          \
    } while (0)
// Returns at once while sound `id` plays.
#define OV17_WAIT_FOR_SOUND(id)             \
    do {                                    \
        FEN_CYCLES(2);                      \
        r[0] = (id);                        \
        FEN_CALL(SndIsActiveIdC);           \
        FEN_CYCLES(2);                      \
        if (r[0] != 0) FEN_POP_RETURN(kR3); \
    } while (0)

// Sub-state 3 and the next step r0.
FEN_FUNC(Ov17StepFinish) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, kStatePointerPool);
    r[2] = fen::Ld32(r, r[1]);
    fen::St32(r, r[2] + kStSub, kSubFinished);
    r[1] = fen::Ld32(r, r[1]);
    fen::St32(r, r[1] + kStNextStep, r[0]);
    FEN_RETURN_LR();
}

// Skips the window of keep bit `bit` in slot byte `slot` when it stays or is gone.
#define OV17_WINDOW(bit, slot) \
    FEN_CYCLES(4);             \
    if ((fen::Ld16(r, State(r) + kStKeepMask) & (bit)) == 0 && fen::LdS8(r, State(r) + (slot)) != kNoWindowWord)
// Returns 0 while the busy call (r0 = the window's id) answers non-zero.
#define OV17_BUSY(call, nth)                 \
    r[0] = fen::LdS8(r, State(r) + kSlotOf); \
    FEN_CALL_NTH(call, nth);                 \
    FEN_CYCLES(2);                           \
    if (r[0] != 0) {                         \
        r[0] = 0;                            \
        FEN_POP_RETURN(kR3);                 \
    }
// Closes the window with `call` and marks its slot free.
#define OV17_CLOSE(call, nth)                \
    r[0] = fen::LdS8(r, State(r) + kSlotOf); \
    FEN_CALL_NTH(call, nth);                 \
    FEN_CYCLES(3);                           \
    fen::St8(r, State(r) + kSlotOf, kNoWindow)

// Closes the windows the keep mask does not keep, in its walk order; r0 = 0
// at the first one still busy (the ones before it stay closed), 1 once all
// are gone. The summary dialog's window is closed by its own step only.
FEN_FUNC(Ov17WindowsClosed) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    {
        constexpr u32 kSlotOf = kStTextBox;
        OV17_WINDOW(kKeepTextBox, kSlotOf) {
            OV17_BUSY(TextBoxBusy, 1);
            OV17_CLOSE(TextBoxClose, 1);
        }
    }
    {
        constexpr u32 kSlotOf = kStPicture;
        OV17_WINDOW(kKeepPicture, kSlotOf) {
            OV17_BUSY(WinKindGIsBusy, 1);
            OV17_CLOSE(WinKindGClose, 1);
        }
    }
    {
        constexpr u32 kSlotOf = kStSlot2Menu;
        OV17_WINDOW(kKeepSlot2, kSlotOf) {
            OV17_BUSY(MenuBIsOpen, 1);
            OV17_CLOSE(MenuBClose, 1);
        }
    }
    {
        constexpr u32 kSlotOf = kStSlot3Menu;
        OV17_WINDOW(kKeepSlot3, kSlotOf) {
            OV17_BUSY(MenuBIsOpen, 2);
            OV17_CLOSE(MenuBClose, 2);
        }
    }
    FEN_CYCLES(3);
    if ((fen::Ld16(r, State(r) + kStKeepMask) & kKeepMemberList) == 0) {
        FEN_CALL(IdListMenuIsActive);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR3);
        }
        FEN_CALL(IdListMenuClose);
    }
    {
        constexpr u32 kSlotOf = kStSlot4Menu;
        OV17_WINDOW(kKeepSlot4, kSlotOf) {
            OV17_BUSY(MenuBIsOpen, 3);
            OV17_CLOSE(MenuBClose, 3);
        }
    }
    OV17_WINDOW(kKeepSummary, kStSummary) {
        r[0] = 0;
        FEN_POP_RETURN(kR3);
    }
    {
        constexpr u32 kSlotOf = kStEntryMenu;
        OV17_WINDOW(kKeepEntryMenu, kSlotOf) {
            OV17_BUSY(WinKindIIsOpen, 1);
            OV17_CLOSE(WinKindIClose, 1);
            FEN_CALL(MenuC3F8Close);
        }
    }
    {
        constexpr u32 kSlotOf = kStKindE;
        OV17_WINDOW(kKeepKindE, kSlotOf) {
            OV17_BUSY(WinKindEIsOpen, 1);
            OV17_CLOSE(WinKindEClose, 1);
            FEN_CALL(ForwardWorkPtr);
        }
    }
    {
        constexpr u32 kSlotOf = kStSlot8Menu;
        OV17_WINDOW(kKeepSlot8, kSlotOf) {
            OV17_BUSY(MenuBIsOpen, 4);
            OV17_CLOSE(MenuBClose, 4);
        }
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

#undef OV17_WINDOW
#undef OV17_BUSY
#undef OV17_CLOSE

// The slot 2 menu: item 2 goes to 12, item 3 to 9 in the global modes 4
// and 5 and to 6 otherwise, any other item to 4.
FEN_FUNC(Ov17StepSlot2Menu) {
    FEN_CYCLES(1);
    fen::Push(r, kR3 | kLr);
    OV17_CHOSEN_ITEM(kStSlot2Menu);
    if (r[0] == 2) OV17_FINISH(12, 1);
    if (r[0] != 3) OV17_FINISH(4, 2);
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(3);
    if (r[0] == kModeSpecialA || r[0] == kModeSpecialB) OV17_FINISH(9, 3);
    OV17_FINISH(6, 4);
}

// Leaving the screen: no window is kept, every one starts closing, and the
// main state leaves.
FEN_FUNC(Ov17StepQuit) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    fen::St16(r, State(r) + kStKeepMask, 0);
    FEN_CALL(Ov17Head);
    FEN_CYCLES(3);
    fen::St32(r, State(r) + kStMain, kMainLeaving);
    FEN_POP_RETURN(kR3);
}

// The slot 4 menu of actions on the chosen member.
FEN_FUNC(Ov17StepSlot4Menu) {
    FEN_CYCLES(1);
    fen::Push(r, kR3 | kLr);
    OV17_CHOSEN_ITEM(kStSlot4Menu);
    for (const ItemStep& outcome : kSlot4Steps) {
        FEN_CYCLES(2);
        if (r[0] == outcome.item) OV17_FINISH(outcome.step, 1);
    }
    if (r[0] == kSlot4KeepNothing) {
        FEN_CYCLES(3);
        fen::St16(r, State(r) + kStKeepMask, 0);
        OV17_THEN(kSlot4KeepNothingStep);
    }
    FEN_CALL(IdListMenuResumeIfOpen);
    OV17_FINISH(kSlot4OtherStep, 2);
}

// Starts the sound of a member put into a slot.
FEN_FUNC(Ov17StepSound5) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    r[0] = kSoundAdd;
    FEN_CALL(SndVeneer17c50);
    OV17_THEN(18);
}

// Puts the member into a slot; the message names it.
FEN_FUNC(Ov17StepSlotAdd) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    KeepTextNamingMember(r);
    fen::St32(r, r[1] + kStParamNumber, kMemberParamNumber);
    r[0] = Member(r);
    FEN_CALL(RosterSlotAdd);
    FEN_CALL(ForwardTeamIndexC);
    OV17_THEN(20);
}

// Tells overlay 11 that the roster changed.
FEN_FUNC(Ov17StepHostSignal) {
    FEN_CYCLES(1);
    fen::Push(r, kR3 | kLr);
    FEN_CALL_OVERLAY(Ov11WorkFlagSet);
    OV17_THEN(0);
}

// Starts the sound of a member taken out of its slot.
FEN_FUNC(Ov17StepSound7) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    r[0] = kSoundRemove;
    FEN_CALL(SndVeneer17c50);
    OV17_THEN(23);
}

// Once that sound has ended: back to step 0, and overlay 11 told.
FEN_FUNC(Ov17StepSound7Wait) {
    FEN_CYCLES(1);
    fen::Push(r, kR3 | kLr);
    OV17_WAIT_FOR_SOUND(kSoundRemove);
    fen::St32(r, State(r) + kStNextStep, 0);
    FEN_CALL_OVERLAY(Ov11WorkFlagSet);
    FEN_POP_RETURN(kR3);
}

// The slot 3 menu, a confirmation: item 0 goes on to 27 with the member in
// the message, item 1 back to 0; any other item waits.
FEN_FUNC(Ov17StepSlot3Confirm) {
    FEN_CYCLES(1);
    fen::Push(r, kR3 | kLr);
    OV17_CHOSEN_ITEM(kStSlot3Menu);
    if (r[0] == 0) {
        FEN_CYCLES(5);
        r[1] = State(r);
        fen::St32(r, r[1] + kStParamMember, fen::LdS16(r, r[1] + kStMember) | kMemberTag);
        OV17_FINISH(27, 1);
    }
    if (r[0] == 1) OV17_FINISH(0, 2);
    FEN_POP_RETURN(kR3);
}

// Once the sound of a cleared record has ended: back to step 0.
FEN_FUNC(Ov17StepSound3Wait) {
    FEN_CYCLES(1);
    fen::Push(r, kR3 | kLr);
    OV17_WAIT_FOR_SOUND(kSoundClear);
    OV17_THEN(0);
}

// Runs the summary dialog; once it has finished, closes it and goes to 12.
FEN_FUNC(Ov17StepSummary) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(DlgB252Update);
    FEN_CYCLES(2);
    if (r[0] != kDialogFinished) FEN_POP_RETURN(kR3);
    FEN_CALL(DlgB252Close);
    FEN_CYCLES(3);
    fen::St8(r, State(r) + kStSummary, kNoWindow);
    OV17_FINISH(12, 1);
}

// Runs the record's entry menu: any result reloads the member's record
// slots; results 1, 2 and 7 finish the step.
FEN_FUNC(Ov17StepEntries) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(MenuC3F8Update);
    FEN_CYCLES(2);
    r[4] = r[0];
    if (r[4] != 0) {
        FEN_CYCLES(3);
        r[0] = Member(r);
        FEN_CALL(Rec68SlotsLoad);
    }
    for (const ItemStep& outcome : kEntrySteps) {
        FEN_CYCLES(2);
        if (r[4] != outcome.item) continue;
        r[0] = outcome.step;
        FEN_CALL(Ov17StepFinish);
        FEN_POP_RETURN(kR4);
    }
    FEN_POP_RETURN(kR4);
}

// Runs dialog D on the member's record; once it has finished, closes it,
// hands the current team index on and goes to 12.
FEN_FUNC(Ov17StepDialogD) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(DlgD840Update);
    FEN_CYCLES(2);
    if (r[0] != kDialogFinished) FEN_POP_RETURN(kR3);
    FEN_CALL(DlgD840Close);
    FEN_CALL(ForwardTeamIndex);
    OV17_FINISH(12, 1);
}

// The slot 8 menu: item 3 goes to 38; any other item reopens the entry
// menu's window, when there is one, and goes to 32.
FEN_FUNC(Ov17StepSlot8Menu) {
    FEN_CYCLES(1);
    fen::Push(r, kR3 | kLr);
    OV17_CHOSEN_ITEM(kStSlot8Menu);
    if (r[0] == 3) OV17_FINISH(38, 1);
    r[0] = fen::LdS8(r, State(r) + kStEntryMenu);
    if (r[0] != kNoWindowWord) FEN_CALL(WinKindISet444);
    OV17_FINISH(32, 2);
}

// Waits until dialog D's window has gone, then goes to 32.
FEN_FUNC(Ov17StepDialogDDone) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Rec68ListDone);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR3);
    OV17_FINISH(32, 1);
}

// When the panel flag is set, opens the panel block on the first special
// member of the mode; then step 2.
FEN_FUNC(Ov17StepPanelOpen) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    if (fen::Ld8(r, State(r) + kStPanelFlag) != 0) {
        FEN_CALL(RosterModeAdjustA);
        FEN_CALL(CursorIdRecOpen);
    }
    OV17_THEN(2);
}

// When the panel flag is set, waits for the panel block to report done and
// clears the flag; then only the text box, the picture and the slot 2 menu
// stay, and step 3.
FEN_FUNC(Ov17StepPanelWait) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    if (fen::Ld8(r, State(r) + kStPanelFlag) != 0) {
        FEN_CALL(CursorIdRecState4);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_POP_RETURN(kR3);
        fen::St8(r, State(r) + kStPanelFlag, 0);
    }
    FEN_CYCLES(3);
    fen::St16(r, State(r) + kStKeepMask, kKeepTextAndPicture | kKeepSlot2);
    OV17_THEN(3);
}

// The id-list member menu: while it runs, Start takes the member under the
// cursor to step 30; once it has ended, a picked member's record slots go
// to the record module and step 14, a cancel closes it and goes to 0.
FEN_FUNC(Ov17StepMemberList) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(IdListMenuSaveIds);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CALL(IdListMenuIsInteractive);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_POP_RETURN(kR3);
        r[0] = 0;
        r[1] = r[fen::SP]; // the keys halfword in r3's slot
        FEN_CALL(MaskRecordStep);
        FEN_CYCLES(3);
        if ((fen::Ld16(r, r[fen::SP]) & kStartKey) == 0) FEN_POP_RETURN(kR3);
        r[0] = 0;
        FEN_CALL(SndPlayFromIdTable);
        FEN_CALL(IdListMenuSelectedId);
        FEN_CYCLES(3);
        fen::St16(r, State(r) + kStMember, r[0]);
        FEN_CALL(IdListMenuFinish);
        OV17_THEN(30);
    }
    FEN_CALL(IdListMenuCursor);
    FEN_CYCLES(2);
    if (r[0] == kNoMember) {
        FEN_CALL(IdListMenuClose);
        OV17_FINISH(0, 1);
    }
    FEN_CYCLES(3);
    fen::St16(r, State(r) + kStMember, r[0]);
    r[0] = Member(r);
    FEN_CALL(Rec68SlotsStore);
    OV17_FINISH(14, 2);
}

// Once the sound of a member put in has ended: the member into a slot,
// made the team's selected slot; the team index handed on, overlay 11 told;
// then step 0.
FEN_FUNC(Ov17StepSlotAddLead) {
    FEN_CYCLES(1);
    fen::Push(r, kR3 | kLr);
    OV17_WAIT_FOR_SOUND(kSoundAdd);
    r[0] = Member(r);
    FEN_CALL(RosterSlotSelect);
    FEN_CALL(ForwardTeamIndexC);
    FEN_CALL_OVERLAY(Ov11WorkFlagSet);
    OV17_THEN(0);
}

// Takes the member out of its slot once its sound has ended (the keep mask
// and the message's member are set on every poll); then step 22.
FEN_FUNC(Ov17StepSlotRemove) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    KeepTextNamingMember(r);
    r[0] = kSoundRemove;
    FEN_CALL(SndIsActiveIdC);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    FEN_DO(LeaveSlot(f, r, true));
    FEN_CYCLES(3);
    fen::St32(r, State(r) + kStNextStep, 22);
    FEN_POP_RETURN(kR4);
}

// Clears the member's record: its slot and held record first when it has
// one, then the record, the panel block's ids, the pair and the roster
// tables' report; then step 29.
FEN_FUNC(Ov17StepMemberClear) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    fen::St16(r, State(r) + kStKeepMask, kKeepTextAndPicture);
    r[0] = kSoundClear;
    FEN_CALL(SndVeneer17c50);
    FEN_DO(LeaveSlot(f, r, false));
    r[0] = Member(r);
    FEN_CALL(RosterMemberClear);
    FEN_CALL(MemberPanelClearIndex);
    FEN_CALL(HalfPairReset);
    FEN_CALL(RosterCompactRemap);
    FEN_CYCLES(3);
    fen::St32(r, State(r) + kStNextStep, 29);
    FEN_POP_RETURN(kR4);
}

// The record table and the record module's current entry for the list of
// all records; only the kind-E window stays; then step 39.
FEN_FUNC(Ov17StepListAll) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Rec68TableAddr);
    FEN_CYCLES(3);
    fen::St32(r, State(r) + kStRecordTable, r[0]);
    FEN_CALL(Rec68CountGet);
    FEN_CYCLES(5);
    fen::St16(r, State(r) + kStRecordIndex, r[0]);
    fen::St16(r, State(r) + kStKeepMask, kKeepKindE);
    OV17_THEN(39);
}

#undef OV17_FINISH
#undef OV17_THEN
#undef OV17_CHOSEN_ITEM
#undef OV17_WAIT_FOR_SOUND
