// The new-member screen's per-frame update: the handling of the current
// state, which waits for the text box, a menu, overlay 11's chooser, a
// dialog or a frame count, and then sets the next state (Ov24SetState).
#include "game/overlays/ov24/layout.h"

using namespace ov24;

namespace {
constexpr u32 kUpdatePool = 0x0238A60C;
constexpr u32 kDriverEnded = 1, kDriverFailed = 0xFFFFFFFF;
constexpr u32 kChooserChose = 3, kChooserLeft = 4;
constexpr u32 kDialogHasText = 3;
constexpr u32 kEntryKept = 0, kEntryAgain = 1;
constexpr u32 kNameBytes = 16;

// What a state's handling does; `a` and `b` are the states it goes on to.
enum class On : u8 {
    Wait,        // the message wait: state +8 once the task is idle and the text read
    PromptWait,  // 0, 1: the text read, the main menu
    End,         // 4
    SecondMenu,  // 14, 29: a on 4, b on 1 or 5
    Chooser,     // 20: a with the chosen record, b when left
    CloseBox,    // 23: a once the box is closed
    Driver,      // 24: a once the driver ends
    CloseWait,   // 25
    MainMenu,    // 26
    ListClose,   // 30
    NameDialog,  // 32, 33: a once the name is given
    TextEntry,   // 34: a after the entry
    EntryClose,  // 35
    DialogClose, // 36: a
    Countdown,   // 38: a after the count
};
struct Handler {
    On on;
    u32 a, b;
};
constexpr Handler kHandlers[] = {
    {On::PromptWait, 26, 0},  // 0
    {On::PromptWait, 26, 0},  // 1
    {On::Wait, 0, 0},         // 2
    {On::Wait, 0, 0},         // 3
    {On::End, 0, 0},          // 4
    {On::Wait, 0, 0},         // 5
    {On::Wait, 0, 0},         // 6
    {On::Wait, 0, 0},         // 7
    {On::Wait, 0, 0},         // 8
    {On::Wait, 0, 0},         // 9
    {On::Wait, 0, 0},         // 10
    {On::Wait, 0, 0},         // 11
    {On::Wait, 0, 0},         // 12
    {On::Wait, 0, 0},         // 13
    {On::SecondMenu, 19, 17}, // 14
    {On::Wait, 0, 0},         // 15
    {On::Wait, 0, 0},         // 16
    {On::Wait, 0, 0},         // 17
    {On::Wait, 0, 0},         // 18
    {On::Wait, 0, 0},         // 19
    {On::Chooser, 38, 17},    // 20
    {On::Wait, 0, 0},         // 21
    {On::Wait, 0, 0},         // 22
    {On::CloseBox, 24, 0},    // 23
    {On::Driver, 4, 0},       // 24
    {On::CloseWait, 0, 0},    // 25
    {On::MainMenu, 0, 0},     // 26
    {On::Wait, 0, 0},         // 27
    {On::Wait, 0, 0},         // 28
    {On::SecondMenu, 19, 17}, // 29
    {On::ListClose, 0, 0},    // 30
    {On::Wait, 0, 0},         // 31
    {On::NameDialog, 36, 0},  // 32
    {On::NameDialog, 36, 0},  // 33
    {On::TextEntry, 35, 0},   // 34
    {On::EntryClose, 0, 0},   // 35
    {On::DialogClose, 34, 0}, // 36
    {On::Wait, 0, 0},         // 37
    {On::Countdown, 31, 0},   // 38
};
constexpr u32 kHandlerCount = sizeof kHandlers / sizeof kHandlers[0];
constexpr Handler kAboveTable{On::Wait, 0, 0};
// The main menu's "new member" choice by GameHalf5032Get: 0 leads to 9, 1 to
// 7, 2 to 6, anything else to 5.
constexpr u32 kByCount[] = {9, 7, 6};
} // namespace

// One frame of the screen: r0 = 0, or 3 once it has ended.
FEN_FUNC(Ov24Update) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    const u32 state = fen::Ld32(r, Work(r, kUpdatePool) + kWState);
    const Handler& h = state < kHandlerCount ? kHandlers[state] : kAboveTable;
    switch (h.on) {
    case On::Wait:
        FEN_CALL_OVERLAY(TaskObjPoll);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxBusy);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxStepC);
        r[0] = fen::Ld32(r, Work(r, kUpdatePool) + kWNext);
        FEN_CALL(Ov24SetState);
        break;
    case On::PromptWait:
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxBusy);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = h.a;
        FEN_CALL(Ov24SetState);
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxStepC);
        break;
    case On::End:
        FEN_CALL_OVERLAY(Ov11WorkFlagSet);
        r[0] = kEndCode;
        FEN_POP_RETURN(kR3);
    case On::SecondMenu:
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWMenu);
        FEN_CALL(MenuBSelectedItem);
        FEN_CYCLES(3);
        if (r[0] == 4) {
            FEN_CALL(Ov24MenuClose);
            r[0] = h.a;
            FEN_CALL(Ov24SetState);
        } else if (r[0] == 1 || r[0] == 5) {
            FEN_CALL(Ov24MenuClose);
            r[0] = h.b;
            FEN_CALL(Ov24SetState);
        }
        break;
    case On::Chooser:
        FEN_CALL_OVERLAY(MemberOfferDlgUpdate);
        FEN_CYCLES(2);
        if (r[0] == kChooserChose) {
            FEN_CALL_OVERLAY(MemberOfferDlgRelease);
            fen::St32(r, Work(r, kUpdatePool) + kWMember, r[0]);
            r[0] = h.a;
            FEN_CALL(Ov24SetState);
        } else if (r[0] == kChooserLeft) {
            FEN_CALL_OVERLAY(MemberOfferDlgRelease);
            r[0] = h.b;
            FEN_CALL(Ov24SetState);
        }
        break;
    case On::CloseBox:
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxBusy);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxClose);
        fen::St8(r, Work(r, kUpdatePool) + kWBox, kNoWindow);
        r[0] = h.a;
        FEN_CALL(Ov24SetState);
        break;
    case On::Driver:
        FEN_CALL(StateDispatch77);
        FEN_CYCLES(2);
        if (r[0] != kDriverFailed && r[0] != kDriverEnded) break;
        FEN_CALL(StateDispatch77Close);
        r[0] = h.a;
        FEN_CALL(Ov24SetState);
        break;
    case On::CloseWait:
        FEN_CALL_OVERLAY(TaskObjPoll);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxBusy);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxStepC);
        FEN_CYCLES(3);
        fen::St32(r, Work(r, kUpdatePool) + kWState, kStateClosing);
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxStepA);
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWPanel);
        FEN_CALL(WinKindGSet);
        break;
    case On::MainMenu:
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWMenu);
        FEN_CALL(MenuBSelectedItem);
        FEN_CYCLES(4);
        if (r[0] != 1) fen::St32(r, Work(r, kUpdatePool) + kWLastChoice, r[0]);
        if (r[0] == 1 || r[0] == 6) {
            const u32 next = r[0] == 1 ? 3 : 2;
            FEN_CALL(Ov24MenuClose);
            r[0] = next;
            FEN_CALL(Ov24SetState);
        } else if (r[0] == 7) {
            FEN_CALL(Ov24MenuClose);
            FEN_CALL(GameHalf5032Get);
            FEN_CYCLES(3);
            r[0] = r[0] < 3 ? kByCount[r[0]] : 5;
            FEN_CALL(Ov24SetState);
        }
        break;
    case On::ListClose:
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, Work(r, kUpdatePool) + kWCount) + 1;
        fen::St32(r, Work(r, kUpdatePool) + kWCount, r[0]);
        if (r[0] == 1) {
            r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWListMenu);
            FEN_CALL(WindowEraseCells);
            r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWListMenu);
            FEN_CALL(MenuDClose);
        } else if (r[0] == 3) {
            r[0] = fen::Ld32(r, Work(r, kUpdatePool) + kWNext);
            FEN_CALL(Ov24SetState);
            fen::St32(r, Work(r, kUpdatePool) + kWCount, 0);
        }
        break;
    case On::NameDialog:
        FEN_CALL(DlgA488Update);
        FEN_CYCLES(2);
        if (r[0] != kDialogHasText) break;
        FEN_CALL(DlgA488Result);
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = Work(r, kUpdatePool) + kWName;
        FEN_CALL(TextCopy);
        FEN_CYCLES(4);
        r[0] = Work(r, kUpdatePool) + kWEntryText;
        r[1] = Work(r, kUpdatePool) + kWName;
        r[2] = kNameBytes;
        FEN_CALL(TextCopyBounded);
        r[0] = h.a;
        FEN_CALL(Ov24SetState);
        break;
    case On::TextEntry:
        FEN_CALL(TextEntryUpdate);
        FEN_CYCLES(3);
        if (r[0] == kEntryKept || r[0] == kEntryAgain) {
            fen::St32(r, Work(r, kUpdatePool) + kWAfterEntry, r[0] == kEntryKept ? 16 : 33);
            r[0] = h.a;
            FEN_CALL(Ov24SetState);
        }
        break;
    case On::EntryClose:
        FEN_CALL(TextEntryClose);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        r[0] = fen::Ld32(r, Work(r, kUpdatePool) + kWAfterEntry);
        FEN_CALL(Ov24SetState);
        break;
    case On::DialogClose:
        FEN_CALL(DlgA488Close);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        r[0] = h.a;
        FEN_CALL(Ov24SetState);
        break;
    case On::Countdown:
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, Work(r, kUpdatePool) + kWCount);
        fen::St32(r, Work(r, kUpdatePool) + kWCount, r[0] - 1);
        if (r[0] != 0) break;
        r[0] = h.a;
        FEN_CALL(Ov24SetState);
        break;
    }
    r[0] = 0;
    FEN_POP_RETURN(kR3);
}
