// The storage dialogue's entry actions: entering a state prints its message,
// opens its list, view, menu or window, or moves records and chains on. The
// machine is there twice with the same body and each copy's own pool, the
// second's words 0x10F0 after the first's: Ov23EnterState stores the state
// first, Ov23RunState runs the state already stored; a chained state runs
// through Ov23RunState.
//
// The states' diagnostic lines (DebugFormat256 over format words of their
// own) are not printed: they change nothing, and their words are not known.
#include "game/overlays/ov23/layout.h"

using namespace ov23;

namespace {
constexpr u32 kEnterPool = 0x0238B0DC; // the work-block pointer word, then the pool
constexpr u32 kRunShift = 0x10F0;      // Ov23RunState's pool against Ov23EnterState's

// Words of Ov23EnterState's pool.
constexpr u32 kFlagsPrompt = 0x0238B0E0, kFlagsMessage = 0x0238B104, kNameFlags = 0x0238B130;
constexpr u32 kMainTemplateA = 0x0238B0E8, kMainItemsA = 0x0238B0EC, kMainTemplateB = 0x0238B0F0,
              kMenuFlags = 0x0238B0F4, kMainItemsB = 0x0238B0F8;
constexpr u32 kActionTemplate = 0x0238B150, kHeldItems = 0x0238B154, kMarkedAttributes = 0x0238B15C;
constexpr u32 kDescFormat = 0x0238B168, kDescFlags = 0x0238B16C, kDescArgA = 0x0238B170, kDescArgB = 0x0238B174,
              kDescArgD = 0x0238B178;
constexpr u32 kConfirmTemplate = 0x0238B18C, kConfirmItems = 0x0238B190;
constexpr u32 kStoredItems = 0x0238B1B0, kStoredMarkedAttributes = 0x0238B1B4;
constexpr u32 kTextLeave = 0x0238B10C, kTextHeldFull = 0x0238B118, kTextStoreFull = 0x0238B124,
              kTextStoreMarked = 0x0238B184, kTextTakeOne = 0x0238B1C0;

constexpr u32 kAttributeMenuFlags = 0x213, kPlainMenuFlags = 0x13;
constexpr u32 kMenuParamAttributes = 96; // word of the menu's parameter record
constexpr u32 kDescriptionTexts = 0x29D1;
constexpr u32 kValueTextBase = 188;

// The frame: three outgoing words, then the menu's parameter record or the
// window's text parameters.
constexpr u32 kLocal = 0x0C, kFrame = 0xA4;

// What a state's entry does.
enum class Do : u8 {
    Nothing,
    Open,                // 0: text box, panel, the opening text
    Prompt,              // 1: the marks cleared, the prompt
    Message,             // text, next state, panel variant
    NamedRefusal,        // 9
    MoreToMove,          // 13
    HeldList,            // 14, 15
    HeldActions,         // 16
    MarkedActions,       // 17
    HeldDescription,     // 18
    ConfirmStoreOne,     // 19
    ConfirmStoreMarked,  // 20
    Stored,              // 21 (one record), 22 (marked)
    ToView,              // 25
    BoxAndView,          // 26
    View,                // 43
    StoredActions,       // 27
    MarkedStoredActions, // 28
    StoredDescription,   // 29
    ConfirmTakeOne,      // 30
    ConfirmTakeMarked,   // 31
    Taken,               // 32 (one entry), 33 (marked)
    MainMenu,            // 35
    Confirm,             // 37..40
};
// A position cleared before the message: the held list's or the view's.
enum class Before : u8 { None, ListPosition, ViewPosition };
struct Entry {
    Do what;
    u32 text;     // text id, or 0 when `textWord` names it
    u32 textWord; // pool word of the text
    u32 next;     // the state +12 names, or (confirmations) the question's menu state
    u32 variant;  // the panel's variant
    Before before;
    u32 chained; // confirmations: the state that mode 1 runs at once
};
constexpr Entry kEntries[] = {
    {Do::Open, 792, 0, 0, 0, Before::None, 0},                              // 0
    {Do::Prompt, 793, 0, 0, 0, Before::None, 0},                            // 1
    {Do::Message, 811, 0, 1, 0, Before::None, 0},                           // 2
    {Do::Message, 0, kTextLeave, 4, 1, Before::None, 0},                    // 3
    {Do::Nothing, 0, 0, 0, 0, Before::None, 0},                             // 4
    {Do::Message, 805, 0, 1, 0, Before::None, 0},                           // 5
    {Do::Message, 0, kTextHeldFull, 1, 0, Before::None, 0},                 // 6
    {Do::Message, 807, 0, 1, 0, Before::None, 0},                           // 7
    {Do::Message, 0, kTextStoreFull, 1, 0, Before::None, 0},                // 8
    {Do::NamedRefusal, 808, 0, 15, 0, Before::None, 0},                     // 9
    {Do::Message, 809, 0, 15, 0, Before::None, 0},                          // 10
    {Do::Message, 812, 0, 1, 0, Before::None, 0},                           // 11
    {Do::Message, 795, 0, 14, 0, Before::ListPosition, 0},                  // 12
    {Do::MoreToMove, 796, 0, 15, 0, Before::None, 0},                       // 13
    {Do::HeldList, 0, 0, 0, 0, Before::None, 0},                            // 14
    {Do::HeldList, 0, 0, 0, 0, Before::None, 0},                            // 15
    {Do::HeldActions, 0, 0, 0, 0, Before::None, 0},                         // 16
    {Do::MarkedActions, 0, 0, 0, 0, Before::None, 0},                       // 17
    {Do::HeldDescription, 0, 0, 0, 0, Before::None, 0},                     // 18
    {Do::ConfirmStoreOne, 797, 0, 39, 0, Before::None, 21},                 // 19
    {Do::ConfirmStoreMarked, 0, kTextStoreMarked, 40, 0, Before::None, 22}, // 20
    {Do::Stored, 799, 0, 13, 1, Before::None, 0},                           // 21
    {Do::Stored, 799, 0, 1, 1, Before::None, 0},                            // 22
    {Do::Message, 800, 0, 25, 0, Before::ViewPosition, 0},                  // 23
    {Do::Message, 801, 0, 25, 0, Before::None, 0},                          // 24
    {Do::ToView, 0, 0, 43, 0, Before::None, 0},                             // 25
    {Do::BoxAndView, 0, 0, 0, 0, Before::None, 0},                          // 26
    {Do::StoredActions, 0, 0, 0, 0, Before::None, 0},                       // 27
    {Do::MarkedStoredActions, 0, 0, 0, 0, Before::None, 0},                 // 28
    {Do::StoredDescription, 0, 0, 0, 0, Before::None, 0},                   // 29
    {Do::ConfirmTakeOne, 0, kTextTakeOne, 37, 0, Before::None, 32},         // 30
    {Do::ConfirmTakeMarked, 803, 0, 38, 0, Before::None, 33},               // 31
    {Do::Taken, 804, 0, 24, 1, Before::None, 0},                            // 32
    {Do::Taken, 804, 0, 1, 1, Before::None, 0},                             // 33
    {Do::Nothing, 0, 0, 0, 0, Before::None, 0},                             // 34
    {Do::MainMenu, 0, 0, 0, 0, Before::None, 0},                            // 35
    {Do::Nothing, 0, 0, 0, 0, Before::None, 0},                             // 36
    {Do::Confirm, 0, 0, 0, 0, Before::None, 0},                             // 37
    {Do::Confirm, 0, 0, 0, 0, Before::None, 0},                             // 38
    {Do::Confirm, 0, 0, 0, 0, Before::None, 0},                             // 39
    {Do::Confirm, 0, 0, 0, 0, Before::None, 0},                             // 40
    {Do::Nothing, 0, 0, 0, 0, Before::None, 0},                             // 41
    {Do::Nothing, 0, 0, 0, 0, Before::None, 0},                             // 42
    {Do::View, 0, 0, 0, 0, Before::None, 0},                                // 43
};
constexpr u32 kEntryCount = sizeof kEntries / sizeof kEntries[0];

// The entry action of the state in +8, over the pool `shift` bytes after
// Ov23EnterState's.
fen::Flow RunEntry(fen::Frame& f, u32* r, u32 shift) {
    const auto lit = [&](u32 word) { return fen::Ld32(r, word + shift); };
    const auto work = [&] { return Work(r, kEnterPool + shift); };
    FEN_CYCLES(6);
    r[fen::SP] -= kFrame;
    r[4] = work();
    const u32 state = fen::Ld32(r, r[4] + kWState);
    if (state >= kEntryCount) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR3 | kR4);
    }
    const Entry& e = kEntries[state];
    const u32 text = e.textWord != 0 ? lit(e.textWord) : e.text;
    u32 flags = lit(kFlagsMessage);
    bool thenQuiet = false;      // the confirmation's question first, then the state it waits in
    Do afterReset = Do::Nothing; // what follows the box reset
    switch (e.what) {
    case Do::Nothing: goto done;
    case Do::Open:
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kWPanelVariant, 1);
        r[0] = 0;
        r[1] = 1;
        FEN_CALL(TextBoxCreate);
        FEN_CYCLES(6);
        r[4] = work();
        fen::St8(r, r[4] + kWBox, r[0]);
        fen::St32(r, r[4] + kPWord0, kSpeakerPanel);
        r[0] = 0;
        r[1] = 3;
        r[2] = 1;
        FEN_CALL(WinKindGCreate);
        FEN_CYCLES(4);
        r[4] = work();
        fen::St8(r, r[4] + kWPanel, r[0]);
        r[0] = r[4] + kWPanelDesc;
        r[1] = kSpeakerPanel;
        FEN_CALL(Rec16InitId);
        r[0] = work() + kWPanelDesc;
        r[1] = 0;
        FEN_CALL(Rec16SetEntry);
        flags = lit(kFlagsPrompt);
        goto show;
    case Do::Prompt:
        FEN_CALL(G01RecListMarkClear);
        FEN_CALL(G01MarksClear);
        FEN_CALL(Ov23MenuBDismiss);
        fen::St8(r, work() + kWPanelVariant, 0);
        flags = lit(kFlagsPrompt);
        goto message;
    case Do::Message:
        if (e.before == Before::ListPosition) FEN_CALL(G01RecListPositionClear);
        if (e.before == Before::ViewPosition) FEN_CALL(HalfPairClear);
        FEN_CALL(Ov23MenuBDismiss);
        FEN_CYCLES(4);
        r[4] = work();
        fen::St32(r, r[4] + kWNext, e.next);
        fen::St8(r, r[4] + kWPanelVariant, e.variant);
        goto message;
    case Do::NamedRefusal:
        FEN_CALL(Ov23MenuBDismiss);
        fen::St32(r, work() + kWNext, e.next);
        goto name;
    case Do::MoreToMove:
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kWNext, e.next);
        fen::St8(r, r[4] + kWPanelVariant, 0);
        goto message;
    case Do::HeldList:
    case Do::BoxAndView: afterReset = e.what; goto reset_box;
    case Do::HeldActions:
        FEN_CYCLES(6);
        fen::St32(r, r[fen::SP] + kLocal + kMenuParamAttributes, r[4] + kWAttributes);
        r[0] = 0;
        if (fen::Ld32(r, r[4] + kWMode) == 1) {
            r[0] = fen::LdS16(r, r[4] + kWRecId);
            FEN_CALL(IdNotIn178_183_187);
            r[0] = r[0] != 0 ? 0 : kRefused;
        }
        FEN_CYCLES(4);
        r[4] = work();
        fen::St8(r, r[4] + kWAttributes, r[0]);
        fen::St8(r, r[4] + kWAttributes + 1, 0);
        fen::St8(r, r[4] + kWAttributes + 2, 0);
        r[0] = lit(kActionTemplate);
        r[1] = kAttributeMenuFlags;
        r[2] = r[fen::SP] + kLocal;
        r[3] = lit(kHeldItems);
        goto menu3;
    case Do::MarkedActions:
        FEN_CYCLES(4);
        fen::St32(r, r[fen::SP] + kLocal + kMenuParamAttributes, lit(kMarkedAttributes));
        r[0] = lit(kActionTemplate);
        r[1] = kAttributeMenuFlags;
        r[2] = r[fen::SP] + kLocal;
        r[3] = lit(kHeldItems);
        goto menu3;
    case Do::HeldDescription:
        FEN_CYCLES(8);
        r[1] = fen::Ld16(r, r[4] + kWRecValue);
        fen::St32(r, r[4] + kPWord0, r[1]);
        fen::St32(r, r[4] + kPRef0, fen::LdS16(r, r[4] + kWRecId));
        fen::St32(r, r[4] + kPValue0, r[1]);
        fen::St32(r, r[4] + kPRef2, r[1] + kValueTextBase);
        fen::St32(r, r[4] + kPValue2, 0);
        goto description;
    case Do::StoredDescription:
        FEN_CYCLES(6);
        r[1] = fen::Ld16(r, r[4] + kWRecValue);
        fen::St32(r, r[4] + kPWord0, r[1]);
        fen::St32(r, r[4] + kPRef0, fen::LdS16(r, r[4] + kWRecId));
        fen::St32(r, r[4] + kPValue0, r[1]);
        goto description;
    case Do::ConfirmStoreOne:
    case Do::ConfirmStoreMarked:
    case Do::ConfirmTakeOne:
    case Do::ConfirmTakeMarked:
        if (fen::Ld32(r, r[4] + kWMode) == 1) {
            // No question: the records move at once.
            if (e.what == Do::ConfirmStoreOne) FEN_CALL(Ov23StoreOneRec);
            if (e.what == Do::ConfirmStoreMarked) FEN_CALL(Ov23StoreMarkedRecs);
            if (e.what == Do::ConfirmTakeOne) FEN_CALL(Ov23TakeOneStored);
            if (e.what == Do::ConfirmTakeMarked) FEN_CALL(Ov23TakeMarkedStored);
            fen::St32(r, work() + kWState, e.chained);
            FEN_CALL(Ov23RunState);
            goto done;
        }
        flags = lit(kFlagsPrompt);
        if (e.what == Do::ConfirmTakeOne) {
            thenQuiet = true;
            goto name;
        }
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kWState, kStateQuiet);
        fen::St32(r, r[4] + kWNext, e.next);
        goto name;
    case Do::Stored:
    case Do::Taken:
        FEN_CALL_OVERLAY(Ov11WorkFlagSet);
        if (e.what == Do::Stored) {
            // Back to the list while records remain and the stored list has room.
            FEN_CALL(GameRecCountUsed);
            if (r[0] != 0) {
                r[0] = 0;
                FEN_CALL(G01ModeApplyB);
                r[0] = r[0] == 0 && fen::Ld32(r, work() + kWState) == 21 ? e.next : 1;
            } else {
                r[0] = 1;
            }
        } else {
            // Back to the view while something is stored and a held record is free.
            r[0] = 1;
            FEN_CALL(G01ModeApply);
            if (r[0] == 0) FEN_CALL(GameRecsFull);
            r[0] = r[0] != 0 || fen::Ld32(r, work() + kWState) != 32 ? 1 : e.next;
        }
        fen::St32(r, work() + kWNext, r[0]);
        FEN_CALL(G01RecListMarkClear);
        FEN_CALL(G01MarksClear);
        fen::St8(r, work() + kWPanelVariant, e.variant);
        goto message;
    case Do::ToView: fen::St32(r, r[4] + kWNext, e.next); goto reset_box;
    case Do::View: goto view;
    case Do::StoredActions:
        r[0] = lit(kActionTemplate);
        r[1] = kPlainMenuFlags;
        r[3] = lit(kStoredItems);
        goto menu3;
    case Do::MarkedStoredActions:
        FEN_CYCLES(4);
        fen::St32(r, r[fen::SP] + kLocal + kMenuParamAttributes, lit(kStoredMarkedAttributes));
        r[0] = lit(kActionTemplate);
        r[1] = kAttributeMenuFlags;
        r[2] = r[fen::SP] + kLocal;
        r[3] = lit(kStoredItems);
        goto menu3;
    case Do::MainMenu:
        FEN_CYCLES(4);
        fen::St32(r, r[fen::SP] + kLocal + kMenuParamAttributes, r[4] + kWAttributes);
        if (fen::Ld32(r, r[4] + kWMode) != 1) {
            FEN_CYCLES(5);
            fen::OutArg(r, 0, 4);
            r[0] = lit(kMainTemplateB);
            r[1] = lit(kMenuFlags);
            r[2] = 0;
            r[3] = lit(kMainItemsB);
            goto menu;
        }
        FEN_CYCLES(6);
        for (u32 i = 0; i < 3; i++) fen::St8(r, r[4] + kWAttributes + i, 0);
        // Storing is refused with nothing held or the stored list full;
        // taking with nothing stored or the held records full.
        FEN_CALL(GameRecCountUsed);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_CALL(G01ModeApplyB);
        } else {
            r[0] = 1;
        }
        if (r[0] != 0) fen::St8(r, work() + kWAttributes, kRefused);
        r[0] = 1;
        FEN_CALL(G01ModeApply);
        if (r[0] == 0) FEN_CALL(GameRecsFull);
        if (r[0] != 0) fen::St8(r, work() + kWAttributes + 1, kRefused);
        r[0] = lit(kMainTemplateA);
        r[1] = kAttributeMenuFlags;
        r[2] = r[fen::SP] + kLocal;
        r[3] = lit(kMainItemsA);
        goto menu3;
    case Do::Confirm:
        FEN_CYCLES(5);
        fen::OutArg(r, 0, 2);
        r[0] = lit(kConfirmTemplate);
        r[1] = lit(kMenuFlags);
        r[2] = 0;
        r[3] = lit(kConfirmItems);
        goto menu;
    }

reset_box:
    // The text dropped, the printer and the panel reset.
    r[0] = fen::LdS8(r, work() + kWBox);
    FEN_CALL(TextBoxStepC);
    r[0] = fen::LdS8(r, work() + kWBox);
    FEN_CALL(TextBoxStepA);
    r[0] = fen::LdS8(r, work() + kWPanel);
    FEN_CALL(WinKindGSet);
    if (afterReset == Do::BoxAndView) goto view;
    if (afterReset != Do::HeldList) goto done;
    r[0] = 3;
    r[1] = 0;
    r[2] = 8;
    r[3] = 1;
    FEN_CALL(G01RecListCreate);
    fen::St8(r, work() + kWList, r[0]);
    goto done;

view:
    r[0] = 1;
    r[2] = 8;
    FEN_CALL(G01WorkCreate);
    fen::St8(r, work() + kWView, r[0]);
    goto done;

menu3:
    fen::OutArg(r, 0, 3);
menu:
    FEN_CALL(MenuBCreate);
    fen::St8(r, work() + kWMenu, r[0]);
    goto done;

name:
    // The name of the record in hand into +300, shown by the message.
    FEN_CYCLES(6);
    r[4] = work();
    fen::St8(r, r[4] + kWPanelVariant, 0);
    r[0] = r[4] + kWName;
    r[1] = r[4] + kWRec;
    r[2] = lit(kNameFlags);
    FEN_CALL(GameRecFormatNameA);
    FEN_CYCLES(3);
    r[4] = work();
    fen::St32(r, r[4] + kPString0, r[4] + kWName);
    goto message;

description:
    // The id's description line, and the window that shows it with the id's text.
    FEN_CYCLES(12);
    r[1] = fen::Ld16(r, r[4] + kWRecValue);
    fen::St32(r, r[4] + kPWord0, r[1]);
    fen::St32(r, r[4] + kPRef0, fen::LdS16(r, r[4] + kWRecId));
    fen::St32(r, r[4] + kPValue0, r[1]);
    fen::OutArg(r, 0, r[4] + kWParams);
    r[0] = r[4] + kWDescLine;
    r[1] = kWDescLineBytes;
    r[2] = lit(kDescFormat);
    r[3] = lit(kDescFlags);
    FEN_CALL(TextTagFormat);
    r[0] = r[fen::SP] + kLocal;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(12);
    r[4] = work();
    fen::St32(r, r[fen::SP] + kLocal + text::kParamStrings, r[4] + kWDescLine);
    fen::OutArg(r, 0, r[fen::SP] + kLocal);
    fen::OutArg(r, 1, (kDescriptionTexts + fen::LdS16(r, r[4] + kWRecId)) & 0xFFFF);
    fen::OutArg(r, 2, r[4] + kWParams);
    r[0] = lit(kDescArgA);
    r[1] = lit(kDescArgB);
    r[2] = 0;
    r[3] = lit(kDescArgD);
    FEN_CALL(WinKindECreate);
    fen::St8(r, work() + kWDesc, r[0]);
    goto done;

message:
    FEN_CYCLES(6);
    fen::St32(r, work() + kPWord0, kSpeakerPanel);
show:
    FEN_CYCLES(5);
    r[4] = work();
    r[0] = fen::LdS8(r, r[4] + kWBox);
    r[1] = flags;
    r[2] = text;
    r[3] = r[4] + kWParams;
    FEN_CALL(Ov23ShowMessage);
    if (thenQuiet) {
        FEN_CYCLES(3);
        r[4] = work();
        fen::St32(r, r[4] + kWState, kStateQuiet);
        fen::St32(r, r[4] + kWNext, e.next);
    }

done:
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR3 | kR4);
}
} // namespace

// Enters state r0: stores it and runs its entry action.
FEN_FUNC(Ov23EnterState) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kR4 | kLr);
    fen::St32(r, Work(r, kEnterPool) + kWState, r[0]);
    return RunEntry(f, r, 0);
}

// Runs the entry action of the state already stored.
FEN_FUNC(Ov23RunState) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kR4 | kLr);
    return RunEntry(f, r, kRunShift);
}
