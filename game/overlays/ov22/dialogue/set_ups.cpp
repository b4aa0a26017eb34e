// The trading dialogue's set-ups: what a sub-state does once when it is
// entered (its text with the mode's text id, a question or yes/no menu, the
// pick list or the record list, the detail window) and the sub-state that
// follows its text. `Ov22SubStateEnter` stores the sub-state first;
// `Ov22SubStateSetUp` runs the set-up of the one already stored. The two are
// the same code over two literal pools 0x13A4 bytes apart.
//
// Each set-up's trace line (a debug text the game formats and drops) is not
// formatted where the routine's word for it is not known; nothing reads it.
#include "game/main/state/layout.h"
#include "game/overlays/ov22/layout.h"

using namespace ov22;

namespace {
// Ov22SubStateEnter's literal words; Ov22SubStateSetUp's lie kSetUpShift further.
constexpr u32 kSetUpShift = 0x13A4;
constexpr u32 kWorkPool = 0x0238BD60;
constexpr u32 kMenuTextFlagsPool = 0x0238BD68, kTextFlagsPool = 0x0238BD90, kIdValuePool = 0x0238BD74;
constexpr u32 kMainTemplatePool = 0x0238BD80, kMenuFlagsPool = 0x0238BD84, kMainItemsPool = 0x0238BD88;
constexpr u32 kYesNoTemplatePool = 0x0238BE74, kYesNoItemsPool = 0x0238BE78;
constexpr u32 kStoredItemsPool = 0x0238BE10, kQuestionTemplateAPool = 0x0238BE14, kQuestionTemplateBPool = 0x0238BE18,
              kRecordItemsPool = 0x0238BE64;
constexpr u32 kNameOptionsPool = 0x0238BE20;
constexpr u32 kDetailSourcePool = 0x0238BE2C, kDetailFlagsPool = 0x0238BE30, kDetailWordAPool = 0x0238BE34,
              kDetailWordBPool = 0x0238BE38, kDetailWordCPool = 0x0238BE3C;
constexpr u32 kBalanceLimitPool = 0x0238BE88;
constexpr u32 kYesNoTracePool = 0x0238C174; // the trace of sub-states 26, 38 and 41
constexpr u32 kTakeMarkedTextPool = 0x0238BE9C;
constexpr u32 kTextRowBytes = 48; // one row of text ids per mode
constexpr u32 kQuestionFlags = 0x13, kQuestionLines = 3, kYesNoLines = 2, kMainLines = 5;
constexpr u32 kRecordListMode = 4, kRecordListLines = 8, kRecordListKeys = 1;
constexpr u32 kDetailTextBase = 0x29D1, kDetailCountBase = 188;
constexpr u32 kLastSubState = 48;
constexpr u32 kNotSet = 0xFF;

// Sub-states the set-ups name.
enum : u32 {
    kSubOpening = 0,
    kSubReturn = 1,
    kSubLeaving = 4,
    kSubRefusedBalance = 6,
    kSubStoreEmpty = 12,
    kSubRefusedLow = 13,
    kSubList = 17,
    kSubYesNoMarked = 26,
    kSubText = 46,
    kSubMenuAfterText = 47,
    kSubCloseLists = 48
};

// How a sub-state is set up.
enum class Kind : u8 {
    Text,         // a text of the mode's row, the rows below
    Leaving,      // the pick list's empty routine only
    PickFirst,    // the pick list built and shown
    PickAgain,    // the pick list shown over its lines
    RecordsFirst, // the record list, its choice cleared
    RecordsAgain, // the record list again
    StoredAsk,    // the question over a stored entry
    RecordAsk,    // the question over a held record
    YesNo,        // the yes/no menu
    MainMenu,     // the main menu
    Detail,       // the detail window of the item record
    TakeMarked,   // the marked entries against the balance
    CloseLists,   // the frame counter of sub-state 48
    None,
};
// What a text set-up does besides its text.
enum class Extra : u8 {
    None,
    Opening,     // the take flag, the record list's marks cleared, the records counted
    Return,      // marks cleared, the menu closed, the id value, the records counted
    CannotSell,  // the record's id and count for the text
    StoredLeft,  // next by the stored entries left (the pick list's empty routine when none)
    TakePrice,   // the item's name, id, count and worth; +0x10 and +0x14 after the text
    TakenMarked, // text box read; next by the stored entries left
    AfterSale,   // next by the records left and the balance
    SellPrice,   // the item's name and worth
    SumMarked,   // the marked records counted and summed; the sum for the text
    SoldMarked,  // text box read; the record list's marks cleared after the text
    SellAll,     // the sum for the text
};
struct Row {
    Kind kind;
    Extra extra = Extra::None;
    bool closeMenu = false;
    u8 next = kNotSet, handOver = 0, mark = 0;
    bool menuText = false; // printed with the flags of a text a menu follows
    u32 textPool = 0;
};
constexpr Row Text(u8 next, u8 mark, u32 textPool, bool close = true) {
    return {Kind::Text, Extra::None, close, next, 0, mark, false, textPool};
}
constexpr Row Lead(u8 next, u8 handOver, u32 textPool, bool close) {
    return {Kind::Text, Extra::None, close, next, handOver, 0, false, textPool};
}
constexpr Row kRows[kLastSubState + 1] = {
    /* 0 */ {Kind::Text, Extra::Opening, false, kNotSet, 0, 0, true, 0x0238BD6C},
    /* 1 */ {Kind::Text, Extra::Return, false, kNotSet, 0, 0, true, 0x0238BD78},
    /* 2 */ Text(1, 0, 0x0238BD94),
    /* 3 */ Text(4, 0, 0x0238BD9C),
    /* 4 */ {Kind::Leaving},
    /* 5 */ Text(1, 0, 0x0238BDA4),
    /* 6 */ Text(17, 1, 0x0238BDAC),
    /* 7 */ Text(1, 1, 0x0238BDB4),
    /* 8 */ Text(1, 1, 0x0238BDBC),
    /* 9 */ Text(1, 1, 0x0238BDC4),
    /* 10 */ Text(1, 1, 0x0238BDCC),
    /* 11 */ Text(1, 1, 0x0238BDD4),
    /* 12 */ Text(1, 0, 0x0238BDDC),
    /* 13 */ Text(17, 1, 0x0238BDE4),
    /* 14 */ {Kind::Text, Extra::CannotSell, true, 29, 0, 1, false, 0x0238BDEC},
    /* 15 */ Text(29, 1, 0x0238BDBC),
    /* 16 */ Lead(19, kSubText, 0x0238BDF8, true),
    /* 17 */ Lead(20, kSubText, 0x0238BE00, false),
    /* 18 */ {Kind::Text, Extra::StoredLeft, false, kNotSet, 0, 0, false, 0x0238BE44},
    /* 19 */ {Kind::PickFirst},
    /* 20 */ {Kind::PickAgain},
    /* 21 */ {Kind::StoredAsk},
    /* 22 */ {Kind::Detail},
    /* 23 */ {Kind::Text, Extra::TakePrice, false, 24, kSubMenuAfterText, 0, true, 0x0238BE24},
    /* 24 */ {Kind::YesNo},
    /* 25 */ {Kind::TakeMarked},
    /* 26 */ {Kind::YesNo},
    /* 27 */ {Kind::Text, Extra::TakenMarked, false, kNotSet, 0, 0, false, 0x0238BE44},
    /* 28 */ Lead(31, kSubText, 0x0238BE4C, true),
    /* 29 */ Lead(32, kSubText, 0x0238BE54, false),
    /* 30 */ {Kind::Text, Extra::AfterSale, false, kNotSet, 0, 0, false, 0x0238BE8C},
    /* 31 */ {Kind::RecordsFirst},
    /* 32 */ {Kind::RecordsAgain},
    /* 33 */ {Kind::RecordAsk},
    /* 34 */ {Kind::Detail},
    /* 35 */ {Kind::Text, Extra::SellPrice, false, 36, kSubMenuAfterText, 0, true, 0x0238BE6C},
    /* 36 */ {Kind::YesNo},
    /* 37 */ {Kind::Text, Extra::SumMarked, true, 38, kSubMenuAfterText, 0, true, 0x0238BE94},
    /* 38 */ {Kind::YesNo},
    /* 39 */ {Kind::Text, Extra::SoldMarked, false, 1, 0, 0, false, 0x0238BE8C},
    /* 40 */ {Kind::Text, Extra::SellAll, true, 41, kSubMenuAfterText, 0, true, 0x0238BE94},
    /* 41 */ {Kind::YesNo},
    /* 42 */ Text(1, 0, 0x0238BE8C, false),
    /* 43 */ {Kind::None},
    /* 44 */ {Kind::MainMenu},
    /* 45 */ {Kind::None},
    /* 46 */ {Kind::None},
    /* 47 */ {Kind::None},
    /* 48 */ {Kind::CloseLists},
};
static_assert(kRows[25].kind == Kind::TakeMarked && kRows[48].kind == Kind::CloseLists);

// The frame: the detail window's parameter block above the outgoing stack words.
constexpr u32 kFrameOut = 0, kFrameParams = 12, kFrameBytes = 12 + text::kParamBlockSize;

#define SETUP_LEAVE()              \
    do {                           \
        r[fen::SP] += kFrameBytes; \
        FEN_POP_RETURN(kR4ToR9);   \
    } while (0)

template <u32 kShift>
u32 Word(u32* r, u32 pool) {
    return fen::Ld32(r, pool + kShift);
}
template <u32 kShift>
u32 WorkOf(u32* r) {
    return fen::Ld32(r, Word<kShift>(r, kWorkPool));
}

template <u32 kShift>
fen::Flow SetUp(fen::Frame& f, u32* r, bool store) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = WorkOf<kShift>(r);
    if (store) fen::St32(r, r[4] + kWkSubState, r[0]);
    r[5] = fen::Ld32(r, r[4] + kWkSubState);
    if (r[5] > kLastSubState) SETUP_LEAVE();
    const Row& row = kRows[r[5]];
    const bool copyA = fen::Ld8(r, r[4] + kWkCopyA) != 0;
    switch (row.kind) {
    case Kind::Text: {
        FEN_CYCLES(4);
        if (row.closeMenu) FEN_CALL_NTH(Ov22MenuBClose, 1);
        r[6] = row.next; // the sub-state after the text
        switch (row.extra) {
        case Extra::None: break;
        case Extra::Opening:
            FEN_CYCLES(3);
            fen::St8(r, r[4] + kWkTakeFlag, 1);
            FEN_CALL_NTH(G01RecListMarkClear, 1);
            FEN_CALL_NTH(Ov22CountRecords, 1);
            break;
        case Extra::Return:
            FEN_CALL_NTH(G01RecListMarkClear, 2);
            FEN_CALL_NTH(Ov22MenuBClose, 2);
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kWkParamWord, Word<kShift>(r, kIdValuePool));
            FEN_CALL_NTH(Ov22CountRecords, 2);
            break;
        case Extra::CannotSell:
            FEN_CYCLES(4);
            fen::St32(r, r[4] + kWkParamRef1, fen::LdS16(r, r[4] + kWkItemId));
            fen::St32(r, r[4] + kWkParamValue1, fen::Ld16(r, r[4] + kWkItemCount));
            break;
        case Extra::StoredLeft:
            FEN_CALL_NTH(Ov22StoredCount, 1);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                if (copyA)
                    FEN_CALL_NTH(Ov22PickNopA, 1);
                else
                    FEN_CALL_NTH(Ov22PickNopB, 1);
                r[6] = kSubStoreEmpty;
            } else {
                r[6] = kSubList;
            }
            break;
        case Extra::TakePrice:
        case Extra::SellPrice:
            FEN_CYCLES(4);
            r[0] = r[4] + kWkItemName, r[1] = r[4] + kWkItem, r[2] = Word<kShift>(r, kNameOptionsPool);
            if (row.extra == Extra::TakePrice)
                FEN_CALL_NTH(GameRecFormatNameA, 1);
            else
                FEN_CALL_NTH(GameRecFormatNameA, 2);
            FEN_CYCLES(6);
            fen::St32(r, r[4] + kWkParamString0, r[4] + kWkItemName);
            if (row.extra == Extra::TakePrice) {
                fen::St32(r, r[4] + kWkParamRef1, fen::LdS16(r, r[4] + kWkItemId));
                fen::St32(r, r[4] + kWkParamValue1, fen::Ld16(r, r[4] + kWkItemCount));
            }
            fen::St32(r, r[4] + kWkParamValue0, fen::Ld32(r, r[4] + kWkWorth));
            break;
        case Extra::TakenMarked:
            r[0] = S8(r, r[4] + kWkTextBox);
            FEN_CALL_NTH(TextBoxStepC, 1);
            FEN_CALL_NTH(Ov22StoredCount, 2);
            FEN_CYCLES(2);
            r[6] = r[0] == 0 ? kSubStoreEmpty : kSubReturn;
            break;
        case Extra::AfterSale:
            FEN_CALL(GameRecCountUsed);
            FEN_CYCLES(2);
            r[6] = kSubReturn;
            if (r[0] != 0) {
                FEN_CALL_NTH(GameSlotWordGet, 1);
                FEN_CYCLES(3);
                if (S(r[0]) < S(Word<kShift>(r, kBalanceLimitPool))) r[6] = 29;
            }
            break;
        case Extra::SumMarked:
            FEN_CYCLES(4);
            fen::St32(r, r[4] + kWkRecordCount, 0);
            fen::St32(r, r[4] + kWkWorthSum, 0);
            for (r[7] = 0; r[7] < kArrayRecords; r[7]++) {
                FEN_CYCLES(8);
                r[8] =
                    fen::Ld32(r, fen::Ld32(r, r[4] + kWkGameState) + gamestate::kCurrentArray) + r[7] * kGameRecBytes;
                if ((fen::Ld8(r, r[8] + kGameRecFlags) & kRecUsed) == 0) continue;
                r[0] = fen::LdS16(r, r[8] + kGameRecId);
                FEN_CALL(IdHasBothValues);
                FEN_CYCLES(2);
                if (r[0] == 0) continue;
                r[0] = r[7];
                FEN_CALL(G01RecListMarkGet);
                FEN_CYCLES(2);
                if (r[0] == 0) continue;
                r[0] = r[8];
                FEN_CALL(GameRecValueUsableB);
                FEN_CYCLES(8);
                fen::St32(r, r[4] + kWkWorthSum, fen::Ld32(r, r[4] + kWkWorthSum) + r[0]);
                fen::St32(r, r[4] + kWkRecordCount, fen::Ld32(r, r[4] + kWkRecordCount) + 1);
            }
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kWkParamValue0, fen::Ld32(r, r[4] + kWkWorthSum));
            break;
        case Extra::SoldMarked:
            r[0] = S8(r, r[4] + kWkTextBox);
            FEN_CALL_NTH(TextBoxStepC, 2);
            break;
        case Extra::SellAll:
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kWkParamValue0, fen::Ld32(r, r[4] + kWkWorthSum));
            break;
        }
        // The sub-state that follows; a hand-over sub-state waits for the text
        // first. Sums and totals are written after the mark, the price
        // question's after the text.
        const bool afterMark = row.extra == Extra::SumMarked || row.extra == Extra::SellAll;
        const bool afterText = row.extra == Extra::TakePrice;
        if (!afterMark && !afterText) {
            FEN_CYCLES(3);
            if (r[6] != kNotSet) fen::St32(r, r[4] + kWkNext, r[6]);
            if (row.handOver != 0) fen::St32(r, r[4] + kWkSubState, row.handOver);
        }
        r[0] = row.mark;
        FEN_CALL_NTH(Ov22PanelGSetMark, 1);
        FEN_CYCLES(3);
        if (afterMark) {
            fen::St32(r, r[4] + kWkNext, r[6]);
            fen::St32(r, r[4] + kWkSubState, row.handOver);
        }
        FEN_CYCLES(8);
        r[0] = S8(r, r[4] + kWkTextBox);
        r[1] = Word<kShift>(r, row.menuText ? kMenuTextFlagsPool : kTextFlagsPool);
        r[2] = fen::Ld16(r, Word<kShift>(r, row.textPool) + fen::Ld32(r, r[4] + kWkMode) * kTextRowBytes);
        r[3] = r[4] + kWkParams;
        FEN_CALL_NTH(TextBoxPrintId, 1);
        FEN_CYCLES(3);
        if (afterText) {
            fen::St32(r, r[4] + kWkSubState, row.handOver);
            fen::St32(r, r[4] + kWkNext, r[6]);
        }
        if (row.extra == Extra::SoldMarked) FEN_CALL_NTH(G01RecListMarkClear, 3);
        break;
    }
    case Kind::Leaving:
        if (copyA)
            FEN_CALL_NTH(Ov22PickNopA, 2);
        else
            FEN_CALL_NTH(Ov22PickNopB, 2);
        break;
    case Kind::PickFirst:
    case Kind::PickAgain:
    case Kind::RecordsFirst:
    case Kind::RecordsAgain: {
        const bool pick = row.kind == Kind::PickFirst || row.kind == Kind::PickAgain;
        const bool again = row.kind == Kind::PickAgain || row.kind == Kind::RecordsAgain;
        FEN_CYCLES(4);
        if (again) fen::St32(r, r[4] + kWkParamSpeaker, Word<kShift>(r, kIdValuePool));
        r[0] = S8(r, r[4] + kWkTextBox);
        FEN_CALL_NTH(TextBoxStepC, 3);
        FEN_CYCLES(2);
        r[0] = S8(r, r[4] + kWkTextBox);
        FEN_CALL(TextBoxStepA);
        FEN_CYCLES(2);
        r[0] = S8(r, r[4] + kWkPanelG);
        FEN_CALL(WinKindGSet);
        FEN_CYCLES(2);
        if (pick) {
            if (row.kind == Kind::PickFirst) {
                if (copyA)
                    FEN_CALL(Ov22PickOpenA);
                else
                    FEN_CALL(Ov22PickOpenB);
            } else {
                if (copyA)
                    FEN_CALL(Ov22PickMenuCreateA);
                else
                    FEN_CALL(Ov22PickMenuCreateB);
            }
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kWkPickMenu, r[0]);
            r[0] = 0;
            FEN_CALL(G01PanelInfoOpen);
            FEN_CYCLES(2);
            r[0] = 0;
            FEN_CALL(G01PanelExtraOpen);
        } else {
            if (row.kind == Kind::RecordsFirst) FEN_CALL(G01RecListPositionClear);
            FEN_CYCLES(4);
            r[0] = kRecordListMode, r[1] = 0, r[2] = kRecordListLines, r[3] = kRecordListKeys;
            FEN_CALL(G01RecListCreate);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kWkRecordMenu, r[0]);
        }
        break;
    }
    case Kind::StoredAsk:
    case Kind::RecordAsk:
    case Kind::YesNo:
    case Kind::MainMenu: {
        FEN_CYCLES(8);
        if (r[5] == kSubYesNoMarked || r[5] == 38 || r[5] == 41) {
            r[0] = Word<kShift>(r, kYesNoTracePool);
            FEN_CALL(DebugFormat256);
            FEN_CYCLES(2);
        }
        r[2] = 0;
        switch (row.kind) {
        case Kind::StoredAsk:
            r[0] = Word<kShift>(r, copyA ? kQuestionTemplateAPool : kQuestionTemplateBPool);
            r[1] = kQuestionFlags, r[3] = Word<kShift>(r, kStoredItemsPool);
            fen::OutArg(r, 0, kQuestionLines);
            break;
        case Kind::RecordAsk:
            r[0] = Word<kShift>(r, kQuestionTemplateAPool);
            r[1] = kQuestionFlags, r[3] = Word<kShift>(r, kRecordItemsPool);
            fen::OutArg(r, 0, kQuestionLines);
            break;
        case Kind::YesNo:
            r[0] = Word<kShift>(r, kYesNoTemplatePool);
            r[1] = Word<kShift>(r, kMenuFlagsPool), r[3] = Word<kShift>(r, kYesNoItemsPool);
            fen::OutArg(r, 0, kYesNoLines);
            break;
        default:
            r[0] = Word<kShift>(r, kMainTemplatePool);
            r[1] = Word<kShift>(r, kMenuFlagsPool), r[3] = Word<kShift>(r, kMainItemsPool);
            fen::OutArg(r, 0, kMainLines);
            break;
        }
        FEN_CALL(MenuBCreate);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kWkQuestion, r[0]);
        break;
    }
    case Kind::Detail: {
        const bool record = r[5] == 34;
        FEN_CYCLES(3);
        r[0] = r[4] + kWkParams;
        FEN_CALL_NTH(ParamBlockInit, 1);
        FEN_CYCLES(10);
        r[6] = fen::Ld16(r, r[4] + kWkItemCount);
        fen::St32(r, r[4] + kWkParamWord, r[6]);
        fen::St32(r, r[4] + kWkParamRef0, fen::LdS16(r, r[4] + kWkItemId));
        fen::St32(r, r[4] + kWkParamValue0, r[6]);
        if (record) {
            fen::St32(r, r[4] + kWkParamRef2, fen::LdS16(r, r[4] + kWkItemCount) + kDetailCountBase);
            fen::St32(r, r[4] + kWkParamValue2, 0);
        }
        fen::OutArg(r, 0, r[4] + kWkParams);
        r[0] = r[4] + kWkDetailText, r[1] = kDetailTextBytes;
        r[2] = Word<kShift>(r, kDetailSourcePool), r[3] = Word<kShift>(r, kDetailFlagsPool);
        FEN_CALL(TextTagFormat);
        FEN_CYCLES(2);
        r[0] = r[fen::SP] + kFrameParams;
        FEN_CALL_NTH(ParamBlockInit, 2);
        FEN_CYCLES(12);
        fen::St32(r, r[fen::SP] + kFrameParams + text::kParamStrings, r[4] + kWkDetailText);
        fen::OutArg(r, 0, r[fen::SP] + kFrameParams);
        fen::OutArg(r, 1, (fen::LdS16(r, r[4] + kWkItemId) + kDetailTextBase) & 0xFFFF);
        fen::OutArg(r, 2, r[4] + kWkParams);
        r[0] = Word<kShift>(r, kDetailWordAPool), r[1] = Word<kShift>(r, kDetailWordBPool), r[2] = 0;
        r[3] = Word<kShift>(r, kDetailWordCPool);
        FEN_CALL(WinKindECreate);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kWkDetail, r[0]);
        break;
    }
    case Kind::TakeMarked:
        FEN_CALL_NTH(Ov22MenuBClose, 3);
        FEN_CYCLES(2);
        if (copyA) {
            FEN_CALL(Ov22PickCountMarkedA);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kWkMarkedCount, r[0]);
            FEN_CALL(Ov22PickSumMarkedA);
        } else {
            FEN_CALL(Ov22PickCountMarkedB);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kWkMarkedCount, r[0]);
            FEN_CALL(Ov22PickSumMarkedB);
        }
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kWkWorthSum, r[0]);
        FEN_CALL_NTH(GameSlotWordGet, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kWkNext, kSubRefusedBalance);
            fen::St32(r, r[4] + kWkSubState, kSubCloseLists);
            FEN_CALL_NTH(Ov22SubStateSetUp, 1);
            break;
        }
        FEN_CALL_NTH(GameSlotWordGet, 3);
        FEN_CYCLES(3);
        if (S(fen::Ld32(r, r[4] + kWkWorthSum)) > S(r[0])) {
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kWkNext, kSubRefusedLow);
            fen::St32(r, r[4] + kWkSubState, kSubCloseLists);
            FEN_CALL_NTH(Ov22SubStateSetUp, 2);
            break;
        }
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kWkParamValue0, fen::Ld32(r, r[4] + kWkWorthSum));
        r[0] = 0;
        FEN_CALL_NTH(Ov22PanelGSetMark, 2);
        FEN_CYCLES(10);
        fen::St32(r, r[4] + kWkSubState, kSubMenuAfterText);
        fen::St32(r, r[4] + kWkNext, kSubYesNoMarked);
        r[0] = S8(r, r[4] + kWkTextBox);
        r[1] = Word<kShift>(r, kMenuTextFlagsPool);
        r[2] = fen::Ld16(r, Word<kShift>(r, kTakeMarkedTextPool) + fen::Ld32(r, r[4] + kWkMode) * kTextRowBytes);
        r[3] = r[4] + kWkParams;
        FEN_CALL_NTH(TextBoxPrintId, 2);
        break;
    case Kind::CloseLists:
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kWkFrames, 0);
        break;
    case Kind::None: break;
    }
    SETUP_LEAVE();
}
#undef SETUP_LEAVE
} // namespace

// Stores sub-state r0 and sets it up.
FEN_FUNC(Ov22SubStateEnter) { return SetUp<0>(f, r, true); }
// Sets up the sub-state already stored.
FEN_FUNC(Ov22SubStateSetUp) { return SetUp<kSetUpShift>(f, r, false); }
