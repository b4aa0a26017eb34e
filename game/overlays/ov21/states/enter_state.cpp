// The conversation screen's state change: the new state stored and its entry
// action run from a table: each state's steps in order (its message and
// portrait, its menu or window, overlay 11's list menu, the paid operation,
// the hand-over to the script through the update's phases).
#include "game/overlays/ov21/layout.h"

using namespace ov21;

namespace {
// A word of the table that names a literal: the value is read from that pool word.
constexpr u32 kLiteral = 0x80000000;
constexpr u32 Lit(u32 pool) { return pool | kLiteral; }
constexpr u32 kF1 = Lit(0x0238B094), kF2 = Lit(0x0238B0CC);

enum class Op : u8 {
    End,
    Trace,         // a: the pool word of the trace's format
    Panels,        // the choice menu and the panel closed
    Next,          // a: the next state
    SetState,      // a: the state word written again
    Word,          // work word a := b
    Portrait,      // the portrait drawn with the current expression
    Portrait0,     // the expression cleared, then the portrait drawn
    Message,       // a: print flags, b: text id
    CloseMessage,  // the text box's last text done with, the portrait emptied
    StepA,         // the text box stepped
    PortraitOff,   // the portrait emptied
    Menu,          // a: template, b: flags, c: items, d: lines
    PanelH,        // the main menu's panel opened
    InfoWindow,    // a: the work offset of the pair described
    TextBoxOpen,   // the text box created
    PortraitOpen,  // the portrait window created, a: its picture id
    WorkFlagSet,   // overlay 11's work flag
    RecMenuReset,  // overlay 11's list menu reset
    RecMenuShow,   // and shown again
    RecMenuOpen,   // a: mode, b: its id (kIdZero, kIdMemberKind, kIdRequired)
    MemberList,    // the member list opened
    MemberSummary, // dialog B over the chosen member
    SlotsStore,    // menu C over the chosen member's slots
    Rec68List,     // the list window over the copied table
    CodesOpen,     // dialog D over the chosen member
    MemberParam,   // the text block's word +0 names the chosen member
    PriceMessage,  // state 16's parameters and message
    Paid,          // state 17's operation
    AddedParams,   // the added entry's id and value for the texts
    ClassMessage,  // a, b: the messages of an entry not of class 3 and of class 3
    RaiseMessage,  // state 24's value word and message
    NextByAdded,   // 25 when the entry went to the stored list, else 1
};
constexpr u32 kIdZero = 0, kIdMemberKind = 1, kIdRequired = 2;
struct Step {
    Op op;
    u32 a, b, c, d;
};
constexpr u32 kMaxSteps = 8;
using Row = Step[kMaxSteps];

constexpr Step E{Op::End, 0, 0, 0, 0};
constexpr Step Tr(u32 pool) { return {Op::Trace, pool, 0, 0, 0}; }
constexpr Step P{Op::Panels, 0, 0, 0, 0};
constexpr Step N(u32 state) { return {Op::Next, state, 0, 0, 0}; }
constexpr Step S(u32 state) { return {Op::SetState, state, 0, 0, 0}; }
constexpr Step W(u32 offset, u32 value) { return {Op::Word, offset, value, 0, 0}; }
constexpr Step Pt{Op::Portrait, 0, 0, 0, 0};
constexpr Step P0{Op::Portrait0, 0, 0, 0, 0};
constexpr Step M(u32 flags, u32 text) { return {Op::Message, flags, text, 0, 0}; }
constexpr Step Cm{Op::CloseMessage, 0, 0, 0, 0};
constexpr Step Mn(u32 templ, u32 flags, u32 items, u32 lines) { return {Op::Menu, templ, flags, items, lines}; }
constexpr Step Op0(Op op, u32 a = 0, u32 b = 0) { return {op, a, b, 0, 0}; }

constexpr u32 kMainMenuTemplate = Lit(0x0238B0B4), kMenuFlags = Lit(0x0238B0AC), kMainItems = Lit(0x0238B0B0);
constexpr u32 kYesNoTemplate = Lit(0x0238B0C0), kPriceItems = Lit(0x0238B14C);
constexpr u32 kChoiceTemplate = Lit(0x0238B118);

constexpr Row kEntries[kEntryActions] = {
    /* 0 */ {Tr(0x0238B090), W(kWkParamB0, kPaidPrice), Op0(Op::TextBoxOpen), M(kF1, Lit(0x0238B098)),
             Op0(Op::PortraitOpen, Lit(0x0238B09C)), Pt, E},
    /* 1 */ {Tr(0x0238B0B8), P, P0, M(kF1, Lit(0x0238B0BC)), E},
    /* 2 */ {P, N(33), P0, M(kF1, 976), E},
    /* 3 */ {Tr(0x0238B0D8), P, N(4), Pt, M(kF2, 968), E},
    /* 4 */ {Tr(0x0238B0F8), Op0(Op::WorkFlagSet), E},
    /* 5 */ {Tr(0x0238B0E0), P, N(1), P0, M(kF2, Lit(0x0238B0E4)), E},
    /* 6 */ {Tr(0x0238B0E8), P, N(1), P0, M(kF2, 948), E},
    /* 7 */ {Tr(0x0238B0EC), P, W(kWkParamB0, kPaidPrice), N(1), P0, M(kF2, Lit(0x0238B0F0)), E},
    /* 8 */ {Tr(0x0238B0F4), P, N(13), P0, M(kF2, 964), E},
    /* 9 */ {Tr(0x0238B0FC), P, N(11), S(26), P0, M(kF2, 952), E},
    /* 10 */ {Tr(0x0238B100), N(13), S(26), P0, M(kF1, Lit(0x0238B104)), E},
    /* 11 */ {Tr(0x0238B108), Cm, E},
    /* 12 */ {Tr(0x0238B10C), Op0(Op::RecMenuReset), Op0(Op::RecMenuOpen, 0, kIdZero), E},
    /* 13 */ {Tr(0x0238B110), Cm, Op0(Op::RecMenuShow), E},
    /* 14 */ {Tr(0x0238B114), Mn(kChoiceTemplate, Lit(0x0238B11C), Lit(0x0238B120), 3), E},
    /* 15 */ {Tr(0x0238B124), Op0(Op::InfoWindow, kWkPair), E},
    /* 16 */ {Tr(0x0238B13C), W(kWkParamB0, kPaidPrice), P0, S(28), N(30), Op0(Op::PriceMessage), E},
    /* 17 */ {Tr(0x0238B16C), Op0(Op::Paid), N(18), Op0(Op::AddedParams), Pt, M(kF2, Lit(0x0238B7C0)), E},
    /* 18 */ {Tr(0x0238B150), W(kWkPhase, 6), N(21), Op0(Op::StepA), Op0(Op::PortraitOff), E},
    /* 19 */ {Tr(0x0238B154), W(kWkPhase, 7), N(22), Op0(Op::StepA), Op0(Op::PortraitOff), E},
    /* 20 */ {Tr(0x0238B158), W(kWkPhase, 8), N(23), Op0(Op::StepA), Op0(Op::PortraitOff), E},
    /* 21 */
    {Tr(0x0238B164), N(19), W(kWkParamWord0, 495), W(kWkParamB0, Lit(0x0238B168)), M(8, 959), Op0(Op::PortraitOff),
     E},
    /* 22 */ {N(20), M(kF2, Lit(0x0238B160)), P0, E},
    /* 23 */ {N(24), Op0(Op::ClassMessage, 960, Lit(0x0238B104)), P0, E},
    /* 24 */ {Op0(Op::RaiseMessage), Op0(Op::PortraitOff), Op0(Op::NextByAdded), E},
    /* 25 */ {N(1), M(kF2, 964), P0, E},
    /* 26 */ {E},
    /* 27 */ {Tr(0x0238B0A0), Op0(Op::PanelH), Mn(kMainMenuTemplate, kMenuFlags, kMainItems, 4), E},
    /* 28 */ {E},
    /* 29 */ {E},
    /* 30 */
    {Tr(0x0238B148), W(kWkParamB0, kPaidPrice), Op0(Op::PanelH), Mn(kYesNoTemplate, kMenuFlags, kPriceItems, 2), E},
    /* 31 */ {E},
    /* 32 */ {Tr(0x0238B0C8), N(2), M(kF2, 966), E},
    /* 33 */ {Mn(kYesNoTemplate, kMenuFlags, Lit(0x0238B0C4), 3), E},
    /* 34 */ {Tr(0x0238B0C8), P, N(32), P0, M(kF2, Lit(0x0238B0D0)), E},
    /* 35 */ {Tr(0x0238B0C8), P, N(2), P0, M(kF2, Lit(0x0238B0D4)), E},
    /* 36 */ {N(37), M(kF2, Lit(0x0238B7C4)), E},
    /* 37 */ {Cm, Op0(Op::MemberList), E},
    /* 38 */ {Mn(Lit(0x0238B7C8), 19, Lit(0x0238B7CC), 5), E},
    /* 39 */ {E},
    /* 40 */ {Op0(Op::MemberSummary), E},
    /* 41 */ {E},
    /* 42 */ {Op0(Op::SlotsStore), E},
    /* 43 */ {E},
    /* 44 */ {Op0(Op::Rec68List), E},
    /* 45 */ {E},
    /* 46 */ {Op0(Op::CodesOpen), E},
    /* 47 */ {E},
    /* 48 */ {N(49), Op0(Op::MemberParam), P0, M(kF2, Lit(0x0238B7D0)), Op0(Op::RecMenuReset), E},
    /* 49 */ {Cm, Op0(Op::RecMenuOpen, 2, kIdMemberKind), E},
    /* 50 */ {E},
    /* 51 */ {Mn(kChoiceTemplate, 19, Lit(0x0238B7D4), 2), E},
    /* 52 */ {Op0(Op::InfoWindow, kWkPair), E},
    /* 53 */ {P, N(54), P0, M(kF2, Lit(0x0238B7D8)), E},
    /* 54 */ {P, N(55), P0, M(kF1, 972), E},
    /* 55 */ {Mn(kYesNoTemplate, kMenuFlags, kPriceItems, 2), E},
    /* 56 */ {P, N(1), P0, M(kF2, Lit(0x0238B0DC)), E},
    /* 57 */ {N(58), Op0(Op::MemberParam), P0, M(kF2, Lit(0x0238B7DC)), E},
    /* 58 */ {Cm, Op0(Op::RecMenuReset), Op0(Op::RecMenuOpen, 3, kIdRequired), E},
    /* 59 */ {Op0(Op::RecMenuShow), E},
    /* 60 */ {E},
    /* 61 */ {E},
    /* 62 */ {Mn(kChoiceTemplate, 19, Lit(0x0238B7D4), 2), E},
    /* 63 */ {Op0(Op::InfoWindow, kWkPairB), E},
    /* 64 */ {P, N(1), P0, M(kF2, Lit(0x0238B7D8)), E},
    /* 65 */ {E},
    /* 66 */ {E},
};

constexpr u32 kPanelTemplatePool = 0x0238B0A4, kPanelValuePool = 0x0238B0A8;
constexpr u32 kInfoFormatPool = 0x0238B128, kInfoFlagsPool = 0x0238B12C, kInfoWordPoolA = 0x0238B130,
              kInfoWordPoolB = 0x0238B134, kInfoWordPoolD = 0x0238B138;
constexpr u32 kPriceTextMarkedPool = 0x0238B140, kPriceTextPairPool = 0x0238B144, kPriceTextThree = 956;
constexpr u32 kRaiseTextPool = 0x0238B15C, kRaiseTextThree = 963, kRaiseFlags = 24, kRaiseValue = 4,
              kRaiseValueThree = 9;
constexpr u32 kPortraitScreen = 0, kPortraitObjectWord = 3, kPortraitFlag = 1;
constexpr u32 kMemberListKind = 12, kSlotsMenuKind = 9, kSummaryMode = 3, kListWindowCount = 4;
constexpr u32 kIngredientsTwo = 2, kIngredientsThree = 3;

// The frame: three outgoing words, the information window's text block,
// the member summary, the scratch GameRec and pair of the paid operation.
constexpr u32 kFrameParams = 12, kFrameSummary = kFrameParams + kParamBlockSize, kFrameSummaryBytes = 128,
              kFrameRecord = kFrameSummary + kFrameSummaryBytes, kFramePair = kFrameRecord + 8,
              kFrameBytes = kFramePair + 12;

u32 Work(u32* r) { return WorkVia(r, kWorkPoolEnter); }
u32 Value(u32* r, u32 word) { return word & kLiteral ? fen::Ld32(r, word & ~kLiteral) : word; }

fen::Flow Message(fen::Frame& f, u32* r, u32 flags, u32 text, u32 nth) {
    FEN_CYCLES(4);
    r[4] = Work(r);
    r[0] = fen::LdS8(r, r[4] + kWkTextBox);
    r[1] = Value(r, flags);
    r[2] = Value(r, text);
    r[3] = r[4] + kWkParams;
    FEN_CALL_NTH(TextBoxPrintId, nth);
    return fen::Flow::Next;
}
fen::Flow Portrait(fen::Frame& f, u32* r, u32 nthRec16SetByte2, u32 nthWinKindGUpdate) {
    FEN_CYCLES(3);
    r[0] = Work(r) + kWkPortraitDesc;
    r[1] = fen::Sext8(fen::Ld32(r, Work(r) + kWkExpression));
    FEN_CALL_NTH(Rec16SetByte2, nthRec16SetByte2);
    r[0] = fen::LdS8(r, Work(r) + kWkPortrait);
    r[1] = Work(r) + kWkPortraitDesc;
    FEN_CALL_NTH(WinKindGUpdate, nthWinKindGUpdate);
    return fen::Flow::Next;
}
fen::Flow PortraitOff(fen::Frame& f, u32* r, u32 nth) {
    r[0] = fen::LdS8(r, Work(r) + kWkPortrait);
    FEN_CALL_NTH(WinKindGSet, nth);
    return fen::Flow::Next;
}
fen::Flow StepA(fen::Frame& f, u32* r, u32 nth) {
    r[0] = fen::LdS8(r, Work(r) + kWkTextBox);
    FEN_CALL_NTH(TextBoxStepA, nth);
    return fen::Flow::Next;
}
// The member's 68-byte record: r0.
fen::Flow MemberRecord(fen::Frame& f, u32* r, u32 nth) {
    r[0] = fen::LdS16(r, Work(r) + kWkMember);
    FEN_CALL_NTH(StateBlockEntryAt, nth);
    return fen::Flow::Next;
}
fen::Flow OpenRecMenu(fen::Frame& f, u32* r, u32 mode, u32 id, u32 nth) {
    FEN_CYCLES(3);
    if (id == kIdMemberKind) {
        FEN_DO(MemberRecord(f, r, nth));
        r[1] = fen::LdS16(r, r[0] + kMemberKind);
    } else {
        r[1] = id == kIdRequired ? fen::Ld16(r, Work(r) + kWkRequired) : 0;
    }
    r[0] = mode;
    FEN_CALL_OVERLAY(CatalogOpen);
    return fen::Flow::Next;
}

// The information window over the pair at work offset `pair`: its text
// formatted from the pair's id and value, its description by the id.
fen::Flow InfoWindow(fen::Frame& f, u32* r, u32 pair) {
    FEN_CYCLES(8);
    r[4] = Work(r);
    r[5] = fen::LdS16(r, r[4] + pair + kPairId);
    fen::St32(r, r[4] + kWkParamA0, r[5]);
    fen::St32(r, r[4] + kWkParamB0, fen::Ld16(r, r[4] + pair + kPairValue));
    r[0] = r[4] + kWkInfoText;
    r[1] = kInfoTextBytes;
    r[2] = fen::Ld32(r, kInfoFormatPool);
    r[3] = fen::Ld32(r, kInfoFlagsPool);
    fen::OutArg(r, 0, r[4] + kWkParams);
    FEN_CALL(TextTagFormat);
    r[0] = r[fen::SP] + kFrameParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(10);
    r[4] = Work(r);
    fen::St32(r, r[fen::SP] + kFrameParams + kParamStrings, r[4] + kWkInfoText);
    fen::OutArg(r, 0, r[fen::SP] + kFrameParams);
    fen::OutArg(r, 1, (r[5] + kDescriptionBase) & 0xFFFF);
    fen::OutArg(r, 2, r[4] + kWkParams);
    r[0] = fen::Ld32(r, kInfoWordPoolA);
    r[1] = fen::Ld32(r, kInfoWordPoolB);
    r[2] = 0;
    r[3] = fen::Ld32(r, kInfoWordPoolD);
    FEN_CALL(WinKindECreate);
    fen::St8(r, Work(r) + kWkSecondary, r[0]);
    return fen::Flow::Next;
}

// State 16: the three text ids of the chosen entry and the marked count for
// the texts, and the price message by how the entry is paid for.
fen::Flow PriceMessage(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, Work(r) + kWkPair + kPairId);
    FEN_CALL(Ov21IdTextBase);
    FEN_CYCLES(8);
    r[4] = Work(r);
    fen::St32(r, r[4] + kWkParamA1, r[0]);
    fen::St32(r, r[4] + kWkParamA2, r[0] + 1);
    fen::St32(r, r[4] + kWkParamA3, r[0] + 2);
    fen::St32(r, r[4] + kWkParamB1, fen::Ld16(r, r[4] + kWkRequired));
    if (fen::Ld16(r, r[4] + kWkRequired) != 0) return Message(f, r, kF1, Lit(kPriceTextMarkedPool), nth);
    r[0] = fen::LdS16(r, r[4] + kWkPair + kPairId);
    FEN_CALL_OVERLAY(CatalogIdClass);
    return Message(f, r, kF1, r[0] == kClassThree ? kPriceTextThree : Lit(kPriceTextPairPool), nth + 1);
}

// State 17: 150 taken from the balance, the ingredients (or the marked
// entries) removed, the chosen entry added.
fen::Flow Paid(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = 0u - kPaidPrice;
    FEN_CALL(GameSlotWordCall);
    r[4] = Work(r);
    if (fen::Ld16(r, r[4] + kWkRequired) == 0) {
        r[0] = fen::LdS16(r, r[4] + kWkPair + kPairId);
        FEN_CALL_OVERLAY_NTH(CatalogIdClass, 2);
        r[7] = r[0] == kClassThree ? kIngredientsThree : kIngredientsTwo;
        for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(r[7]); r[6]++) {
            FEN_CYCLES(8);
            r[0] = fen::LdS16(r, Work(r) + kWkPair + kPairId);
            FEN_CALL_NTH(Ov21IdTextBase, 2);
            r[1] = r[fen::SP] + kFrameRecord;
            fen::St8(r, r[1] + kGameRecFlags, 1);
            fen::St16(r, r[1] + kGameRecValue, 0);
            fen::St16(r, r[1] + kGameRecId, r[0] + r[6]);
            r[0] = r[fen::SP] + kFramePair;
            FEN_CALL(GameRecToPair);
            r[0] = r[fen::SP] + kFramePair;
            FEN_CALL(GameRecRemovePair);
            if (r[0] != 0) continue;
            r[0] = r[fen::SP] + kFramePair;
            FEN_CALL(GameStoreRemovePair);
        }
    } else {
        for (r[6] = 0; r[6] < fen::Ld16(r, Work(r) + kWkRecCount); r[6]++) {
            FEN_CYCLES(5);
            r[0] = fen::LdS16(r, Work(r) + kWkRecIndices + 2 * r[6]);
            FEN_CALL(GameRecRemoveNoPack);
        }
        for (r[6] = 0; r[6] < fen::Ld16(r, Work(r) + kWkStoreCount); r[6]++) {
            FEN_CYCLES(5);
            r[0] = fen::LdS16(r, Work(r) + kWkStoreIndices + 2 * r[6]);
            FEN_CALL(GameStoreRemoveAtNoPack);
        }
        FEN_CALL(GameRecsCall);
        FEN_CALL(GameStoreCompact);
        r[0] = fen::LdS16(r, Work(r) + kWkPair + kPairId);
        FEN_CALL(RollListRemove);
    }
    FEN_CALL(GameRecsFull);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[0] = Work(r) + kWkPair;
    if (r[5] == 0)
        FEN_CALL(GameRecAddPair);
    else
        FEN_CALL(GameStoreAddPair);
    fen::St8(r, Work(r) + kWkAddedTo, r[5] == 0 ? 0 : 1);
    return fen::Flow::Next;
}

fen::Flow RunStep(fen::Frame& f, u32* r, const Step& s, u32 nthRec16SetByte2, u32 nthWinKindGUpdate,
                  u32 nthTextBoxPrintId, u32 nthTextBoxStepA, u32 nthWinKindGSet, u32 nthStateBlockEntryAt) {
    FEN_CYCLES(2);
    switch (s.op) {
    case Op::End: return fen::Flow::Next;
    case Op::Trace:
        r[0] = fen::Ld32(r, s.a);
        FEN_CALL(DebugFormat256);
        return fen::Flow::Next;
    case Op::Panels: FEN_CALL(Ov21ClosePanels); return fen::Flow::Next;
    case Op::Next: fen::St32(r, Work(r) + kWkNext, s.a); return fen::Flow::Next;
    case Op::SetState: fen::St32(r, Work(r) + kWkState, s.a); return fen::Flow::Next;
    case Op::Word: fen::St32(r, Work(r) + s.a, Value(r, s.b)); return fen::Flow::Next;
    case Op::Portrait0:
        fen::St32(r, Work(r) + kWkExpression, 0);
        return Portrait(f, r, nthRec16SetByte2, nthWinKindGUpdate);
    case Op::Portrait: return Portrait(f, r, nthRec16SetByte2 + 1, nthWinKindGUpdate + 1);
    case Op::Message: return Message(f, r, s.a, s.b, nthTextBoxPrintId);
    case Op::CloseMessage:
        r[0] = fen::LdS8(r, Work(r) + kWkTextBox);
        FEN_CALL(TextBoxStepC);
        FEN_DO(StepA(f, r, nthTextBoxStepA));
        return PortraitOff(f, r, nthWinKindGSet);
    case Op::StepA: return StepA(f, r, nthTextBoxStepA + 1);
    case Op::PortraitOff: return PortraitOff(f, r, nthWinKindGSet + 1);
    case Op::Menu:
        FEN_CYCLES(4);
        r[0] = Value(r, s.a);
        r[1] = Value(r, s.b);
        r[2] = 0;
        r[3] = Value(r, s.c);
        fen::OutArg(r, 0, s.d);
        FEN_CALL(MenuBCreate);
        fen::St8(r, Work(r) + kWkMenu, r[0]);
        return fen::Flow::Next;
    case Op::PanelH:
        r[0] = fen::Ld32(r, kPanelTemplatePool);
        r[1] = fen::Ld32(r, kPanelValuePool);
        FEN_CALL(WinKindHOpen);
        fen::St8(r, Work(r) + kWkPanel, r[0]);
        return fen::Flow::Next;
    case Op::InfoWindow: return InfoWindow(f, r, s.a);
    case Op::TextBoxOpen:
        r[0] = 0;
        FEN_CALL(TextBoxCreate);
        fen::St8(r, Work(r) + kWkTextBox, r[0]);
        return fen::Flow::Next;
    case Op::PortraitOpen:
        r[0] = kPortraitScreen;
        r[1] = kPortraitObjectWord;
        r[2] = kPortraitFlag;
        FEN_CALL(WinKindGCreate);
        fen::St8(r, Work(r) + kWkPortrait, r[0]);
        r[0] = Work(r) + kWkPortraitDesc;
        r[1] = Value(r, s.a);
        FEN_CALL(Rec16InitId);
        r[0] = Work(r) + kWkPortraitDesc;
        r[1] = 0;
        FEN_CALL(Rec16SetEntry);
        return fen::Flow::Next;
    case Op::WorkFlagSet: FEN_CALL_OVERLAY(Ov11WorkFlagSet); return fen::Flow::Next;
    case Op::RecMenuReset: FEN_CALL_OVERLAY(Ov11RecMenuReset); return fen::Flow::Next;
    case Op::RecMenuShow: FEN_CALL_OVERLAY(Ov11RecMenuShow); return fen::Flow::Next;
    case Op::RecMenuOpen: return OpenRecMenu(f, r, s.a, s.b, nthStateBlockEntryAt);
    case Op::MemberList:
        r[0] = kMemberListKind;
        r[1] = 0;
        FEN_CALL(ForwardR2ZeroA);
        return fen::Flow::Next;
    case Op::MemberSummary:
        r[0] = r[fen::SP] + kFrameSummary;
        r[1] = fen::LdS16(r, Work(r) + kWkMember);
        FEN_CALL(RosterMemberSummary);
        r[0] = r[fen::SP] + kFrameSummary;
        r[1] = kSummaryMode;
        FEN_CALL(DlgB252Open);
        fen::St8(r, Work(r) + kWkSecondary, r[0]);
        return fen::Flow::Next;
    case Op::SlotsStore:
        r[0] = fen::LdS16(r, Work(r) + kWkMember);
        FEN_CALL(Rec68SlotsStore);
        r[0] = kSlotsMenuKind;
        r[1] = 0;
        r[2] = 0;
        FEN_CALL(ForwardR3ZeroA);
        fen::St8(r, Work(r) + kWkListWindow, r[0]);
        return fen::Flow::Next;
    case Op::Rec68List:
        r[0] = Work(r) + kWkRec68Copy;
        r[1] = kListWindowCount;
        r[2] = fen::LdS16(r, Work(r) + kWkRec68Count);
        r[3] = 1;
        FEN_CALL(Rec68ListBuild);
        fen::St8(r, Work(r) + kWkSecondary, r[0]);
        return fen::Flow::Next;
    case Op::CodesOpen:
        FEN_DO(MemberRecord(f, r, nthStateBlockEntryAt + 1));
        r[1] = r[0] + kMemberDialogText;
        r[2] = fen::LdS16(r, r[0] + kMemberValue);
        r[0] = fen::LdS16(r, r[0] + kMemberKind);
        r[3] = 0;
        FEN_CALL(DlgD840Open);
        return fen::Flow::Next;
    case Op::MemberParam:
        fen::St32(r, Work(r) + kWkParamWord0, fen::Ld32(r, Work(r) + kWkMember) | kMemberReference);
        return fen::Flow::Next;
    case Op::PriceMessage: return PriceMessage(f, r, nthTextBoxPrintId + 1);
    case Op::Paid: return Paid(f, r);
    case Op::AddedParams:
        r[4] = Work(r);
        fen::St32(r, r[4] + kWkParamA1, fen::LdS16(r, r[4] + kWkPair + kPairId));
        fen::St32(r, r[4] + kWkParamB1, fen::Ld16(r, r[4] + kWkPair + kPairValue));
        return fen::Flow::Next;
    case Op::ClassMessage:
        r[0] = fen::LdS16(r, Work(r) + kWkPair + kPairId);
        FEN_CALL_OVERLAY_NTH(CatalogIdClass, 3);
        return Message(f, r, kF2, r[0] != kClassThree ? s.a : s.b, nthTextBoxPrintId + 3);
    case Op::RaiseMessage:
        r[0] = fen::LdS16(r, Work(r) + kWkPair + kPairId);
        FEN_CALL_OVERLAY_NTH(CatalogIdClass, 4);
        if (r[0] != kClassThree) {
            fen::St32(r, Work(r) + kWkParamB1, kRaiseValue);
            return Message(f, r, kRaiseFlags, Lit(kRaiseTextPool), nthTextBoxPrintId + 4);
        }
        fen::St32(r, Work(r) + kWkParamB1, kRaiseValueThree);
        return Message(f, r, kRaiseFlags, kRaiseTextThree, nthTextBoxPrintId + 5);
    case Op::NextByAdded:
        fen::St32(r, Work(r) + kWkNext, fen::Ld8(r, Work(r) + kWkAddedTo) != 0 ? 25 : 1);
        return fen::Flow::Next;
    }
    return fen::Flow::Next;
}
} // namespace

// Stores state r0 and runs its entry action (states 67 and above have none).
FEN_FUNC(Ov21EnterState) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[8] = r[0];
    fen::St32(r, Work(r) + kWkState, r[8]);
    if (r[8] < kEntryActions) {
        for (r[9] = 0; r[9] < kMaxSteps && kEntries[r[8]][r[9]].op != Op::End; r[9]++)
            FEN_DO(RunStep(f, r, kEntries[r[8]][r[9]], 1, 1, 1, 1, 1, 1));
    }
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4ToR10);
}
