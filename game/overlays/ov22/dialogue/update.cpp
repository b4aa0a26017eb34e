// The trading screen's update, once per frame: the outer states (first
// frame, the dialogue running, the last text, the teardown) and, while the
// dialogue runs, the step of its sub-state: text waits, the main menu, the
// pick list and the record list with their questions and detail windows,
// and the trades themselves (taking stored entries for their worth, selling
// held records for theirs).
#include "game/main/state/layout.h"
#include "game/overlays/ov22/layout.h"

using namespace ov22;

namespace {
constexpr u32 kWorkPool = 0x0238E794, kBalanceLimitPool = 0x0238E798, kDetailSoundPool = 0x0238E79C,
              kTradeSoundPool = 0x0238E7A0, kListsClosedTracePool = 0x0238E7A4;
constexpr u32 kDetailKey = 0x0008; // newly pressed on input channel 0
constexpr u32 kDetailSoundArg = 0x100;
constexpr u32 kRecordListSound = 0;
constexpr u32 kLastSubState = 48, kSubCloseLists = 48;
constexpr u32 kListsFirstFrame = 1, kListsLastFrame = 3;
// Kind-B menu values the steps read (0 while the menu runs).
constexpr u32 kItemLeave = 1, kItemTake = 2, kItemSell = 3, kItemSellAll = 4, kItemYes = 5, kItemNo = 6,
              kItemDetails = 7;
// Pick list and record list results.
constexpr u32 kListRunning = 0, kListIdle = 1, kListCancelled = 2, kListChosen = 3, kListChosenPlain = 4;
// Outer states.
constexpr u32 kOuterFirst = 0, kOuterRunning = 1, kOuterClosing = 2, kOuterTeardown = 3;

// The step a sub-state runs each frame; `to` names where it goes, by step.
enum class Step : u8 {
    TextWait,   // to[0]: unused; the text read, +0x14 is entered
    Opening,    // to[0]: the main menu
    Leave,      // the overlay-11 flag; the update closes
    PickList,   // to: detail, cancelled, several marked, one chosen
    StoredAsk,  // to: the list again, balance 0, balance too low, records full, price question, details
    Detail,     // to[0]: the list again, once the window has closed
    TakeOne,    // to: taken, refused
    TakeMarked, // to: taken, refused
    RecordList, // to: cancelled, several marked, one chosen, detail
    RecordAsk,  // to: the list again, cannot be sold, limit passed, price question, details
    SellOne,    // to: sold, refused
    SellMarked, // to: sold, refused, limit passed
    SellAll,    // to: sold, refused, limit passed
    Back,       // to[0]: the sub-state stored without a set-up
    MainMenu,   // to: leave, nothing stored, stored, no record, none to sell, at the limit, sell list, sell all, text
    ListText,   // to[0]: the sub-state stored once the text is read
    CloseLists, // three frames
};
struct StepRow {
    Step step;
    u8 to[9];
};
constexpr StepRow Wait() { return {Step::TextWait, {}}; }
constexpr StepRow kSteps[kLastSubState + 1] = {
    /* 0 */ {Step::Opening, {44}},
    /* 1 */ {Step::Opening, {44}},
    /* 2 */ Wait(),
    /* 3 */ Wait(),
    /* 4 */ {Step::Leave, {}},
    /* 5 */ Wait(),
    /* 6 */ Wait(),
    /* 7 */ Wait(),
    /* 8 */ Wait(),
    /* 9 */ Wait(),
    /* 10 */ Wait(),
    /* 11 */ Wait(),
    /* 12 */ Wait(),
    /* 13 */ Wait(),
    /* 14 */ Wait(),
    /* 15 */ Wait(),
    /* 16 */ Wait(),
    /* 17 */ Wait(),
    /* 18 */ Wait(),
    /* 19 */ {Step::PickList, {22, 1, 25, 21}},
    /* 20 */ {Step::PickList, {22, 1, 25, 21}},
    /* 21 */ {Step::StoredAsk, {20, 6, 13, 11, 23, 22}},
    /* 22 */ {Step::Detail, {20}},
    /* 23 */ {Step::TakeOne, {18, 17}},
    /* 24 */ {Step::TakeOne, {18, 17}},
    /* 25 */ Wait(),
    /* 26 */ {Step::TakeMarked, {27, 17}},
    /* 27 */ Wait(),
    /* 28 */ Wait(),
    /* 29 */ Wait(),
    /* 30 */ Wait(),
    /* 31 */ {Step::RecordList, {1, 37, 33, 34}},
    /* 32 */ {Step::RecordList, {1, 37, 33, 34}},
    /* 33 */ {Step::RecordAsk, {32, 14, 15, 35, 34}},
    /* 34 */ {Step::Detail, {32}},
    /* 35 */ {Step::SellOne, {30, 29}},
    /* 36 */ {Step::SellOne, {30, 29}},
    /* 37 */ Wait(),
    /* 38 */ {Step::SellMarked, {39, 29, 8}},
    /* 39 */ Wait(),
    /* 40 */ Wait(),
    /* 41 */ {Step::SellAll, {42, 1, 8}},
    /* 42 */ Wait(),
    /* 43 */ {Step::Back, {32}},
    /* 44 */ {Step::MainMenu, {3, 5, 16, 10, 9, 7, 28, 40, 2}},
    /* 45 */ Wait(),
    /* 46 */ {Step::ListText, {16}},
    /* 47 */ Wait(),
    /* 48 */ {Step::CloseLists, {}},
};
// A sub-state beyond the table waits for its text.
constexpr StepRow kBeyondTable = Wait();

// The frame keeps the pressed-buttons halfword in the slot of the pushed r3.
constexpr u32 kFramePressed = 0;
} // namespace

// r0 = 1 while the screen runs, 4 once it has closed its windows and posted 0
// to the script.
FEN_FUNC(Ov22Update) {
    FEN_CYCLES(6);
    fen::Push(r, kR3ToR7 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kWorkPool));
    // The sub-state entered, by the set-up of Ov22SubStateEnter.
#define ENTER(n, nth)                         \
    do {                                      \
        r[0] = (n);                           \
        FEN_CALL_NTH(Ov22SubStateEnter, nth); \
    } while (0)
    // Through sub-state 48, which closes the lists first.
#define VIA_48(n, nth)                     \
    do {                                   \
        fen::St32(r, r[4] + kWkNext, (n)); \
        ENTER(kSubCloseLists, nth);        \
    } while (0)
#define TEXT_BOX() S8(r, r[4] + kWkTextBox)
#define QUESTION() S8(r, r[4] + kWkQuestion)
    switch (fen::Ld32(r, r[4] + kWkState)) {
    case kOuterFirst:
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kWkState, kOuterRunning);
        break;
    case kOuterRunning: {
        r[5] = 0; // what the step yields: 3 ends the dialogue
        r[6] = fen::Ld32(r, r[4] + kWkSubState);
        const StepRow& row = r[6] <= kLastSubState ? kSteps[r[6]] : kBeyondTable;
        const bool copyA = fen::Ld8(r, r[4] + kWkCopyA) != 0;
        switch (row.step) {
        case Step::TextWait:
            r[0] = TEXT_BOX();
            FEN_CALL(TextBoxBusy);
            FEN_CYCLES(2);
            if (r[0] != 0) break;
            r[0] = TEXT_BOX();
            FEN_CALL(TextBoxStepC);
            ENTER(fen::Ld32(r, r[4] + kWkNext), 1);
            break;
        case Step::Opening:
            r[0] = TEXT_BOX();
            FEN_CALL(TextBoxBusy);
            FEN_CYCLES(2);
            if (r[0] != 0) break;
            ENTER(row.to[0], 2);
            r[0] = TEXT_BOX();
            FEN_CALL(TextBoxStepC);
            break;
        case Step::Leave:
            FEN_CALL_OVERLAY(Ov11WorkFlagSet);
            r[5] = 3;
            break;
        case Step::PickList:
            if (copyA)
                FEN_CALL(Ov22PickMenuStepA);
            else
                FEN_CALL(Ov22PickMenuStepB);
            FEN_CYCLES(3);
            switch (r[0]) {
            case kListIdle: break;
            case kListCancelled:
                if (copyA)
                    FEN_CALL(Ov22PickNopA);
                else
                    FEN_CALL(Ov22PickNopB);
                FEN_CALL(Ov22MenuBClose);
                VIA_48(row.to[1], 3);
                break;
            case kListChosen:
            case kListChosenPlain:
                r[7] = r[0];
                if (r[7] == kListChosen) {
                    if (copyA)
                        FEN_CALL(Ov22PickCountMarkedA);
                    else
                        FEN_CALL(Ov22PickCountMarkedB);
                    FEN_CYCLES(2);
                    if (S(r[0]) > 1) {
                        VIA_48(row.to[2], 4);
                        break;
                    }
                    r[6] = r[0];
                } else {
                    r[6] = 0; // a choice without marks
                }
                // One entry: the marked one, else the chosen line.
                if (r[6] == 1) {
                    if (copyA)
                        FEN_CALL(Ov22PickFirstMarkedA);
                    else
                        FEN_CALL(Ov22PickFirstMarkedB);
                } else {
                    if (copyA)
                        FEN_CALL(Ov22PickChoiceA);
                    else
                        FEN_CALL(Ov22PickChoiceB);
                }
                FEN_CYCLES(3);
                fen::St8(r, r[4] + (copyA ? kWkStoredA : kWkStoredB), r[0]);
                r[0] = fen::Ld8(r, r[4] + (copyA ? kWkStoredA : kWkStoredB));
                if (copyA)
                    FEN_CALL_NTH(GamePick8At, 1);
                else
                    FEN_CALL_NTH(GameStateTable4976At, 1);
                FEN_CYCLES(4);
                r[6] = r[0];
                r[0] = r[4] + kWkItem, r[1] = fen::LdS16(r, r[6] + kPairId), r[2] = 0;
                FEN_CALL_NTH(GameStateVeneerB, 1);
                FEN_CYCLES(3);
                fen::St16(r, r[4] + kWkItemCount, fen::Ld16(r, r[6] + kPairValue));
                r[0] = r[4] + kWkItem;
                FEN_CALL(GameRecValueUsableA);
                FEN_CYCLES(2);
                fen::St32(r, r[4] + kWkWorth, r[0]);
                ENTER(r[7] == kListChosen ? row.to[3] : row.to[0], 5);
                break;
            default: // running, and any other value
                r[0] = S8(r, r[4] + kWkPickMenu);
                FEN_CALL(MenuDIsInputState);
                FEN_CYCLES(2);
                if (r[0] == 0) break;
                r[0] = 0, r[1] = r[fen::SP] + kFramePressed;
                FEN_CALL_NTH(MaskRecordStep, 1);
                FEN_CYCLES(3);
                if ((fen::Ld16(r, r[fen::SP] + kFramePressed) & kDetailKey) == 0) break;
                r[0] = fen::Ld32(r, kDetailSoundPool), r[1] = kDetailSoundArg;
                FEN_CALL(SndVeneer17c74);
                FEN_CYCLES(2);
                r[0] = S8(r, r[4] + kWkPickMenu);
                FEN_CALL(MenuDSelectedIndex);
                FEN_CYCLES(3);
                fen::St8(r, r[4] + (copyA ? kWkStoredA : kWkStoredB), r[0]);
                r[0] = fen::Ld8(r, r[4] + (copyA ? kWkStoredA : kWkStoredB));
                if (copyA)
                    FEN_CALL_NTH(GamePick8At, 2);
                else
                    FEN_CALL_NTH(GameStateTable4976At, 2);
                FEN_CYCLES(3);
                r[1] = fen::LdS16(r, r[0] + kPairId), r[0] = r[4] + kWkItem, r[2] = 0;
                FEN_CALL_NTH(GameStateVeneerB, 2);
                VIA_48(row.to[0], 6);
                break;
            }
            break;
        case Step::StoredAsk:
            r[0] = QUESTION();
            FEN_CALL(MenuBSelectedItem);
            FEN_CYCLES(3);
            if (r[0] == kItemLeave) {
                FEN_CALL(Ov22MenuBClose);
                FEN_CYCLES(2);
                fen::St32(r, r[4] + kWkSubState, row.to[0]);
                r[0] = S8(r, r[4] + kWkPickMenu);
                FEN_CALL(MenuDReset);
            } else if (r[0] == kItemTake) {
                FEN_CALL(Ov22MenuBClose);
                FEN_CALL(GameSlotWordGet);
                FEN_CYCLES(2);
                if (r[0] == 0) {
                    r[6] = row.to[1];
                } else {
                    FEN_CALL(GameSlotWordGet);
                    FEN_CYCLES(3);
                    if (S(fen::Ld32(r, r[4] + kWkWorth)) > S(r[0])) {
                        r[6] = row.to[2];
                    } else {
                        FEN_CALL(GameRecsFull);
                        FEN_CYCLES(2);
                        r[6] = r[0] != 0 ? row.to[3] : row.to[4];
                    }
                }
                VIA_48(r[6], 7);
            } else if (r[0] == kItemDetails) {
                FEN_CALL(Ov22MenuBClose);
                VIA_48(row.to[5], 8);
            }
            break;
        case Step::Detail:
            r[0] = S8(r, r[4] + kWkDetail);
            FEN_CALL(WinKindEIsOpen);
            FEN_CYCLES(2);
            if (r[0] != 0) break;
            r[0] = S8(r, r[4] + kWkDetail);
            FEN_CALL(WinKindEClose);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kWkDetail, kNoWindow);
            ENTER(row.to[0], 9);
            break;
        case Step::TakeOne:
        case Step::SellOne:
            r[0] = TEXT_BOX();
            FEN_CALL(TextBoxBusy);
            FEN_CYCLES(2);
            if (r[0] != 0) break;
            [[fallthrough]];
        case Step::TakeMarked:
        case Step::SellMarked:
        case Step::SellAll: {
            r[0] = QUESTION();
            FEN_CALL(MenuBSelectedItem);
            FEN_CYCLES(3);
            if (r[0] == kItemLeave || r[0] == kItemNo) {
                if (row.step == Step::TakeMarked || row.step == Step::SellMarked) {
                    r[0] = TEXT_BOX();
                    FEN_CALL(TextBoxStepC);
                }
                FEN_CALL(Ov22MenuBClose);
                ENTER(row.to[1], 10);
                break;
            }
            if (r[0] != kItemYes) break;
            switch (row.step) {
            case Step::TakeOne:
                FEN_CYCLES(2);
                r[0] = fen::Ld8(r, r[4] + (copyA ? kWkStoredA : kWkStoredB));
                if (copyA)
                    FEN_CALL(Ov22PickTakeOneA);
                else
                    FEN_CALL(Ov22PickTakeOneB);
                break;
            case Step::TakeMarked:
                if (copyA)
                    FEN_CALL(Ov22PickTakeMarkedA);
                else
                    FEN_CALL(Ov22PickTakeMarkedB);
                break;
            case Step::SellOne:
                r[0] = fen::Ld32(r, r[4] + kWkWorth);
                FEN_CALL(GameSlotWordCall);
                FEN_CYCLES(2);
                r[0] = fen::LdS16(r, r[4] + kWkRecordIndex);
                FEN_CALL(GameRecRemoveChecked);
                FEN_CALL(G01RecListMarkClear);
                break;
            default: {
                // Marked or all records: the whole sum is credited first,
                // whatever the loop then keeps.
                const bool marked = row.step == Step::SellMarked;
                FEN_CALL(GameSlotWordGet);
                FEN_CYCLES(4);
                const bool passes = S(fen::Ld32(r, r[4] + kWkWorthSum) + r[0]) > S(fen::Ld32(r, kBalanceLimitPool));
                if (passes) {
                    if (marked) {
                        FEN_CALL(G01RecListMarkClear);
                        FEN_CALL(Ov22MenuBClose);
                    }
                    VIA_48(row.to[2], 11);
                    break;
                }
                r[0] = fen::Ld32(r, kTradeSoundPool);
                FEN_CALL(SndVeneer17c80);
                FEN_CYCLES(2);
                r[0] = fen::Ld32(r, r[4] + kWkWorthSum);
                FEN_CALL(GameSlotWordCall);
                for (r[6] = 0; r[6] < kArrayRecords; r[6]++) {
                    FEN_CYCLES(4);
                    r[0] = fen::Sext16(r[6]);
                    FEN_CALL(GameRecAt);
                    FEN_CYCLES(3);
                    r[7] = r[0];
                    if ((fen::Ld8(r, r[7] + kGameRecFlags) & kRecUsed) == 0) continue;
                    r[0] = fen::LdS16(r, r[7] + kGameRecId);
                    FEN_CALL(IdHasBothValues);
                    FEN_CYCLES(2);
                    if (r[0] == 0) continue;
                    if (marked) {
                        r[0] = r[6];
                        FEN_CALL(G01RecListMarkGet);
                        FEN_CYCLES(2);
                        if (r[0] == 0) continue;
                    }
                    FEN_CYCLES(3);
                    r[0] = fen::Ld8(r, r[7] + kGameRecOwner);
                    if (r[0] != 0) {
                        // A record a member holds goes only when the member lets it go.
                        FEN_CALL(ForwardRosterA);
                        FEN_CYCLES(2);
                        if (r[0] == 0) continue;
                    }
                    r[0] = r[6];
                    FEN_CALL(GameRecRemoveNoPack);
                }
                FEN_CALL(GameRecsCall);
                FEN_CALL(G01RecListMarkClear);
                FEN_CALL(Ov22MenuBClose);
                ENTER(row.to[0], 12);
                break;
            }
            }
            if (row.step == Step::SellMarked || row.step == Step::SellAll) break;
            r[0] = fen::Ld32(r, kTradeSoundPool);
            FEN_CALL(SndVeneer17c80);
            FEN_CALL(Ov22MenuBClose);
            ENTER(row.to[0], 13);
            break;
        }
        case Step::RecordList:
            FEN_CALL(G01RecListPoll);
            FEN_CYCLES(3);
            if (r[0] == kListIdle) break;
            if (r[0] == kListCancelled || r[0] == kListChosen) {
                r[7] = r[0];
                if (r[7] == kListChosen) {
                    FEN_CALL(G01RecListMarkCount);
                    FEN_CYCLES(2);
                    r[6] = r[0];
                    if (S(r[6]) <= 1) {
                        if (r[6] == 1) {
                            FEN_CALL(G01RecListMarkNext);
                        } else {
                            FEN_CALL_NTH(G01RecListForwardB, 1);
                        }
                        FEN_CYCLES(10);
                        fen::St32(r, r[4] + kWkRecordIndex, r[0]);
                        r[1] = fen::Ld32(r, fen::Ld32(r, r[4] + kWkGameState) + gamestate::kCurrentArray) +
                               r[0] * kGameRecBytes;
                        fen::St16(r, r[4] + kWkItem, fen::Ld16(r, r[1] + kGameRecFlags));
                        fen::St16(r, r[4] + kWkItemCount, fen::Ld16(r, r[1] + kGameRecValue));
                        fen::St16(r, r[4] + kWkItemId, fen::Ld16(r, r[1] + kGameRecId));
                        r[0] = r[4] + kWkItem;
                        FEN_CALL(GameRecValueUsableB);
                        FEN_CYCLES(2);
                        fen::St32(r, r[4] + kWkWorth, r[0]);
                        ENTER(row.to[2], 14);
                        break;
                    }
                }
                r[6] = r[7] == kListCancelled ? row.to[0] : row.to[1];
                FEN_CALL(Ov22MenuBClose);
                FEN_CALL(G01RecListDestroy);
                FEN_CYCLES(2);
                fen::St8(r, r[4] + kWkRecordMenu, kNoWindow);
                ENTER(kSubCloseLists, 15);
                FEN_CYCLES(2);
                fen::St32(r, r[4] + kWkNext, r[6]);
                break;
            }
            // Open (and any other value): the detail key over the record under the cursor.
            FEN_CALL(G01RecListMenuStateIs3);
            FEN_CYCLES(2);
            if (r[0] == 0) break;
            r[0] = 0, r[1] = r[fen::SP] + kFramePressed;
            FEN_CALL_NTH(MaskRecordStep, 2);
            FEN_CYCLES(3);
            if ((fen::Ld16(r, r[fen::SP] + kFramePressed) & kDetailKey) == 0) break;
            r[0] = kRecordListSound;
            FEN_CALL(SndPlayFromIdTable);
            FEN_CALL_NTH(G01RecListForwardB, 2);
            FEN_CYCLES(10);
            fen::St32(r, r[4] + kWkRecordIndex, r[0]);
            r[1] = fen::Ld32(r, fen::Ld32(r, r[4] + kWkGameState) + gamestate::kCurrentArray) + r[0] * kGameRecBytes;
            fen::St16(r, r[4] + kWkItem, fen::Ld16(r, r[1] + kGameRecFlags));
            fen::St16(r, r[4] + kWkItemCount, fen::Ld16(r, r[1] + kGameRecValue));
            fen::St16(r, r[4] + kWkItemId, fen::Ld16(r, r[1] + kGameRecId));
            FEN_CALL(G01RecListDestroy);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kWkRecordMenu, kNoWindow);
            VIA_48(row.to[3], 16);
            break;
        case Step::RecordAsk:
            r[0] = QUESTION();
            FEN_CALL(MenuBSelectedItem);
            FEN_CYCLES(3);
            if (r[0] == kItemLeave) {
                FEN_CALL(Ov22MenuBClose);
                FEN_CALL(G01RecListForwardA);
                FEN_CYCLES(2);
                fen::St32(r, r[4] + kWkSubState, row.to[0]);
                break;
            }
            if (r[0] != kItemSell && r[0] != kItemDetails) break;
            r[6] = row.to[4];
            if (r[0] == kItemSell) {
                r[0] = fen::LdS16(r, r[4] + kWkItemId);
                FEN_CALL(IdHasBothValues);
                FEN_CYCLES(2);
                if (r[0] == 0) {
                    r[6] = row.to[1];
                } else {
                    FEN_CALL(GameSlotWordGet);
                    FEN_CYCLES(4);
                    r[0] += fen::Ld32(r, r[4] + kWkWorth);
                    r[6] = S(r[0]) > S(fen::Ld32(r, kBalanceLimitPool)) ? row.to[2] : row.to[3];
                }
            }
            fen::St32(r, r[4] + kWkNext, r[6]);
            FEN_CALL(Ov22MenuBClose);
            FEN_CALL(G01RecListDestroy);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kWkRecordMenu, kNoWindow);
            ENTER(kSubCloseLists, 17);
            break;
        case Step::Back:
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kWkSubState, row.to[0]);
            break;
        case Step::MainMenu:
            r[0] = QUESTION();
            FEN_CALL(MenuBSelectedItem);
            FEN_CYCLES(3);
            r[6] = r[0];
            if (r[6] != kItemLeave) fen::St32(r, r[4] + kWkLastItem, r[6]);
            switch (r[6]) {
            case kItemLeave:
                r[0] = QUESTION();
                FEN_CALL(WindowEraseCells);
                ENTER(row.to[0], 18);
                break;
            case kItemTake:
                FEN_CYCLES(2);
                fen::St8(r, r[4] + kWkTakeFlag, 1);
                FEN_CALL(Ov22StoredCount);
                FEN_CYCLES(2);
                ENTER(r[0] == 0 ? row.to[1] : row.to[2], 19);
                break;
            case kItemSell:
            case kItemSellAll: {
                FEN_CYCLES(2);
                fen::St8(r, r[4] + kWkTakeFlag, 0);
                FEN_CALL(GameRecCountUsed);
                FEN_CYCLES(2);
                if (r[0] == 0) {
                    r[7] = row.to[3];
                } else if (fen::Ld32(r, r[4] + kWkRecordCount) == 0) {
                    r[7] = row.to[4];
                } else {
                    FEN_CALL(GameSlotWordGet);
                    FEN_CYCLES(4);
                    // Selling a list stops at the limit; selling all only above it.
                    const s32 balance = S(r[0]), limit = S(fen::Ld32(r, kBalanceLimitPool));
                    const bool atLimit = r[6] == kItemSell ? balance >= limit : balance > limit;
                    r[7] = atLimit ? row.to[5] : r[6] == kItemSell ? row.to[6] : row.to[7];
                }
                ENTER(r[7], 20);
                break;
            }
            case kItemDetails: ENTER(row.to[8], 21); break;
            default: break;
            }
            break;
        case Step::ListText:
            r[0] = TEXT_BOX();
            FEN_CALL(TextBoxBusy);
            FEN_CYCLES(2);
            if (r[0] != 0) break;
            r[0] = TEXT_BOX();
            FEN_CALL(TextBoxStepC);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kWkSubState, row.to[0]);
            r[0] = TEXT_BOX();
            FEN_CALL(TextBoxStepA);
            FEN_CYCLES(2);
            r[0] = S8(r, r[4] + kWkPanelG);
            FEN_CALL(WinKindGSet);
            break;
        case Step::CloseLists:
            FEN_CYCLES(4);
            r[6] = fen::Ld32(r, r[4] + kWkFrames) + 1;
            fen::St32(r, r[4] + kWkFrames, r[6]);
            if (r[6] == kListsFirstFrame) {
                r[0] = S8(r, r[4] + kWkPickMenu);
                if (r[0] != kNoWindowS) {
                    FEN_CALL(MenuDClose);
                    FEN_CYCLES(2);
                    fen::St8(r, r[4] + kWkPickMenu, kNoWindow);
                }
                FEN_CALL(G01PanelValueClose);
                FEN_CALL(G01PanelInfoClose);
                FEN_CALL(G01PanelExtraClose);
            } else if (r[6] == kListsLastFrame) {
                r[0] = fen::Ld32(r, kListsClosedTracePool);
                FEN_CALL(DebugFormat256);
                ENTER(fen::Ld32(r, r[4] + kWkNext), 22);
                FEN_CYCLES(2);
                fen::St32(r, r[4] + kWkFrames, 0);
            }
            break;
        }
        FEN_CYCLES(2);
        if (r[5] == 3) fen::St32(r, r[4] + kWkState, kOuterClosing);
        break;
    }
    case kOuterClosing:
        r[0] = TEXT_BOX();
        FEN_CALL(TextBoxBusy);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = S8(r, r[4] + kWkPanelG);
        FEN_CALL(WinKindGSet);
        FEN_CYCLES(2);
        r[0] = TEXT_BOX();
        FEN_CALL(TextBoxStepA);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kWkState, kOuterTeardown);
        break;
    case kOuterTeardown:
        r[0] = TEXT_BOX();
        FEN_CALL(WindowEraseCells);
        FEN_CYCLES(2);
        r[0] = S8(r, r[4] + kWkPanelG);
        FEN_CALL(WinKindGClose);
        FEN_CYCLES(2);
        r[0] = TEXT_BOX();
        FEN_CALL(TextBoxClose);
        FEN_CALL_OVERLAY(ScriptObjDeliverZero);
        r[0] = 4;
        FEN_POP_RETURN(kR3ToR7);
    default: break;
    }
#undef QUESTION
#undef TEXT_BOX
#undef VIA_48
#undef ENTER
    r[0] = 1;
    FEN_POP_RETURN(kR3ToR7);
}
