// The exchange screen's per-frame update: the handling of the current state,
// which waits for the text box, a menu, overlay 11's list menu of the held
// records, the detail window or a frame count, and then sets the next state
// (Ov25SetState) or writes it.
#include "game/overlays/ov25/layout.h"

using namespace ov25;

namespace {
constexpr u32 kUpdatePool = 0x0238A67C, kStartSoundPool = 0x0238A680, kExchangeSoundPool = 0x0238A684,
              kDoneFlagsPool = 0x0238A688, kDoneTextPool = 0x0238A68C, kAfterFlagsPool = 0x0238A690;
constexpr u32 kAfterText = 0x3E3;
constexpr u32 kListLeft = 2, kListChose = 3;
constexpr u32 kDetailButton = 0x0008;
constexpr u32 kPressed = 0; // the newly pressed buttons, in the slot of the pushed r3
constexpr u32 kSoundFlags = 0x100;

enum class On : u8 {
    Wait,       // the message wait
    PromptWait, // 0, 1
    End,        // 4
    List,       // 12, 13: overlay 11's list menu
    Confirm,    // 14
    Detail,     // 15
    Exchange,   // 16, 29
    Done,       // 19
    After,      // 20
    CloseWait,  // 25
    MainMenu,   // 26
    Settle,     // 30 (the kind-H window closed too), 31
};
struct Handler {
    On on;
    bool second;
};
constexpr Handler kHandlers[] = {
    {On::PromptWait, false}, {On::PromptWait, false}, {On::Wait, false},     {On::Wait, false},   // 0..3
    {On::End, false},        {On::Wait, false},       {On::Wait, false},     {On::Wait, false},   // 4..7
    {On::Wait, false},       {On::Wait, false},       {On::Wait, false},     {On::Wait, false},   // 8..11
    {On::List, false},       {On::List, false},       {On::Confirm, false},  {On::Detail, false}, // 12..15
    {On::Exchange, false},   {On::Wait, false},       {On::Wait, false},     {On::Done, false},   // 16..19
    {On::After, false},      {On::Wait, false},       {On::Wait, false},     {On::Wait, false},   // 20..23
    {On::Wait, false},       {On::CloseWait, false},  {On::MainMenu, false}, {On::Wait, false},   // 24..27
    {On::Wait, false},       {On::Exchange, false},   {On::Settle, true},    {On::Settle, false}, // 28..31
};
constexpr u32 kHandlerCount = sizeof kHandlers / sizeof kHandlers[0];
constexpr Handler kAboveTable{On::Wait, false};
} // namespace

// One frame of the screen: r0 = 0, or 3 once it has ended.
FEN_FUNC(Ov25Update) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    const u32 state = fen::Ld32(r, Work(r, kUpdatePool) + kWState);
    const Handler& h = state < kHandlerCount ? kHandlers[state] : kAboveTable;
    const auto to = [&](u32 next, u32 nextState) {
        fen::St32(r, Work(r, kUpdatePool) + kWNext, next);
        fen::St32(r, Work(r, kUpdatePool) + kWState, nextState);
    };
    switch (h.on) {
    case On::Wait:
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxBusy);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxStepC);
        r[0] = fen::Ld32(r, Work(r, kUpdatePool) + kWNext);
        FEN_CALL(Ov25SetState);
        break;
    case On::PromptWait:
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxBusy);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = 26;
        FEN_CALL(Ov25SetState);
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxStepC);
        break;
    case On::End: r[0] = kEndCode; FEN_POP_RETURN(kR3);
    case On::List:
        FEN_CALL_OVERLAY(Ov11RecMenuPoll);
        FEN_CYCLES(3);
        if (r[0] == kListLeft) {
            to(1, kStateListGone);
            break;
        }
        if (r[0] == kListChose) {
            r[0] = Work(r, kUpdatePool) + kWChosen;
            FEN_CALL_OVERLAY_NTH(Ov11RecMenuTake, 1);
            r[0] = 14;
            FEN_CALL(Ov25SetState);
        }
        // The detail button while the list waits for input, in the same
        // frame as a choice.
        FEN_CALL_OVERLAY(Ov11RecMenuIdle);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        r[0] = 0;
        r[1] = r[fen::SP] + kPressed;
        FEN_CALL(MaskRecordStep);
        if ((fen::Ld16(r, r[fen::SP] + kPressed) & kDetailButton) == 0) break;
        r[0] = fen::Ld32(r, kStartSoundPool);
        r[1] = kSoundFlags;
        FEN_CALL(SndVeneer17c74);
        r[0] = Work(r, kUpdatePool) + kWChosen;
        FEN_CALL_OVERLAY_NTH(Ov11RecMenuTake, 2);
        FEN_CALL(Ov25MenusClose);
        to(15, kStateListGone);
        break;
    case On::Confirm:
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWMenu);
        FEN_CALL(MenuBSelectedItem);
        FEN_CYCLES(3);
        if (r[0] == 1) {
            FEN_CALL(Ov25MenusClose);
            fen::St32(r, Work(r, kUpdatePool) + kWState, 13);
            FEN_CALL_OVERLAY(Ov11RecMenuReactivate);
        } else if (r[0] == 6) {
            FEN_CALL(Ov25MenusClose);
            to(15, kStateListGone);
        } else if (r[0] == 7) {
            fen::St32(r, Work(r, kUpdatePool) + kWNext, 16);
            FEN_CALL(Ov25MenusClose);
            fen::St32(r, Work(r, kUpdatePool) + kWState, kStateListGone);
        }
        break;
    case On::Detail:
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWDetailWindow);
        FEN_CALL(WinKindEIsOpen);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWDetailWindow);
        FEN_CALL(WinKindEClose);
        fen::St8(r, Work(r, kUpdatePool) + kWDetailWindow, kNoWindow);
        r[0] = 13;
        FEN_CALL(Ov25SetState);
        break;
    case On::Exchange:
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWMenu);
        FEN_CALL(MenuBSelectedItem);
        FEN_CYCLES(3);
        if (r[0] == 1 || r[0] == 5) {
            FEN_CALL(Ov25MenusClose);
            r[0] = 18;
            FEN_CALL(Ov25SetState);
        } else if (r[0] == 4) {
            FEN_CALL(Ov25MenusClose);
            FEN_CALL(GameSlotWordGet);
            FEN_CYCLES(2);
            if (static_cast<s32>(r[0]) >= static_cast<s32>(kPrice)) {
                r[0] = 17;
                FEN_CALL(Ov25SetState);
                r[0] = fen::Ld32(r, kExchangeSoundPool);
                FEN_CALL(SndVeneer17c80);
            } else {
                r[0] = 9;
                FEN_CALL(Ov25SetState);
            }
        }
        break;
    case On::Done:
    case On::After:
        FEN_CYCLES(6);
        if (h.on == On::Done) {
            fen::St32(r, Work(r, kUpdatePool) + kWNext, 20);
            r[1] = fen::Ld32(r, kDoneFlagsPool);
            r[2] = fen::Ld32(r, kDoneTextPool);
        } else {
            fen::St32(r, Work(r, kUpdatePool) + kPValue1, 4);
            fen::St32(r, Work(r, kUpdatePool) + kWNext, 1);
            r[1] = fen::Ld32(r, kAfterFlagsPool);
            r[2] = kAfterText;
        }
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        r[3] = Work(r, kUpdatePool) + kWParams;
        FEN_CALL(TextBoxPrintId);
        fen::St32(r, Work(r, kUpdatePool) + kWState, kStateMessageWait);
        break;
    case On::CloseWait:
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxBusy);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWBox);
        FEN_CALL(TextBoxStepC);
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
            FEN_CALL(Ov25MenusClose);
            r[0] = next;
            FEN_CALL(Ov25SetState);
        } else if (r[0] == 7) {
            FEN_CALL(Ov25MenusClose);
            FEN_CALL(GameRecCountUsed);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                r[0] = 5;
            } else {
                FEN_CALL_OVERLAY(Ov11RecMenuAnyUsable);
                FEN_CYCLES(2);
                r[0] = r[0] == 0 ? 6 : 10;
            }
            FEN_CALL(Ov25SetState);
        }
        break;
    case On::Settle:
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, Work(r, kUpdatePool) + kWCount) + 1;
        fen::St32(r, Work(r, kUpdatePool) + kWCount, r[0]);
        if (r[0] == 1) {
            if (h.second) {
                r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWCloseWindow);
                FEN_CALL(WindowEraseCells);
                r[0] = fen::LdS8(r, Work(r, kUpdatePool) + kWCloseWindow);
                FEN_CALL(WinKindHCloseRedraw);
            }
            FEN_CALL_OVERLAY(Ov11RecMenuClose);
        } else if (r[0] == 3) {
            r[0] = fen::Ld32(r, Work(r, kUpdatePool) + kWNext);
            FEN_CALL(Ov25SetState);
            fen::St32(r, Work(r, kUpdatePool) + kWCount, 0);
        }
        break;
    }
    r[0] = 0;
    FEN_POP_RETURN(kR3);
}
