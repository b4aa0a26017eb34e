// The record dialog of substate 5 as a table of steps: what each step does,
// where it goes and whether the next step runs in the same frame. Waits for a
// text, a prompt, a sound, a pause or a sub-screen end the step and are asked
// again on the next frame.
#include "game/overlays/ov20/process/dialog.h"

namespace ov20 {
namespace {
constexpr u32 kBaseTextPool = 0x0238B154;   // T: the dialog's first text id
constexpr u32 kKindItemsPool = 0x0238B158;  // kind menu without a picked record
constexpr u32 kKindItemsPoolB = 0x0238B15C; // kind menu with one
constexpr u32 kTaskArgumentPool = 0x0238B160;
constexpr u32 kYesNoItemsPool = 0x0238B164; // the two confirmations
constexpr u32 kLeaveItemsPool = 0x0238B168; // the leave and draw prompts
constexpr u32 kNotCoveredText = 0x4600;
constexpr u32 kTimedTextStyle = 28;
constexpr u32 kPresentSound = 4;
constexpr u32 kPauseFrames = 10;
constexpr u32 kStepCount = 64, kStepApply = 31, kStepLeave = 62, kStepBack = 63;
constexpr u32 kSubstateLeave = 6, kSubstateTopMenu = 4;
constexpr u32 kChancePercent = 100;

// Kinds the kind menu's answers choose.
constexpr u32 kAnswerPicked = 4, kAnswerKind1 = 5, kAnswerKind0 = 6;
// Outcomes of the list and pick sub-screens, as the dialog keeps them.
constexpr u32 kSubLeft = 1, kSubChosen = 2, kSubNotCovered = 3;
constexpr u32 kListChosen = 0, kListNotCovered = 3;
// Phases of the list step.
constexpr u32 kPhTaskArg = 0, kPhTaskArgWait = 1, kPhListOpen = 10, kPhListRun = 11, kPhListClose = 12,
              kPhTaskStart = 20, kPhTaskWait = 21, kPhListDone = 255;

enum class Op : u8 {
    Nothing,
    KindMenu,    // steps 0 and 1
    KindAnswer,  // step 2
    Show,        // a text, then the wait of `next`
    Wait,        // text read: `next`
    WaitPicked,  // text read: `next` with an id list, else `alt`
    WaitStored,  // text read: the record added to the store (buffer at `buffer`), then the pause
    WaitChoice,  // text read: the prompt of `text`, `next` at once
    Choice,      // a yes/no prompt, then its answer at `next`
    Answer,      // yes: `next` (see `yes`); no: `alt`
    ListPrepare, // step 9
    ListPhases,  // step 10
    CloseText,   // steps 21 and 22: the text use ended with `buffer` as the pick flag
    PickPhases,  // step 23
    Apply,       // step 31
    ByRecsFull,  // `next` when the held records are full, else `alt`
    Stash,       // step 35: the record taken as held
    TimedText,   // after the pause: the text with the sound
    SoundWait,   // the sound over: `next`
    SoundPause,  // the sound over: `next`, and a pause
    Pause,       // the pause over: `next`
    Random,      // step 54
    Leave,       // step 62
    Back,        // step 63
};
enum class Then : u8 { Normal, AtOnce, EndsFrame };
enum class Prep : u8 { None, RecordId, RecordIdAndSum, ResultId };
enum class Yes : u8 { Go, PickOrApply, TakeResult };
struct Step {
    Op op;
    s16 text; // relative to T
    u8 next, alt;
    Then then; // of the move to `next`
    Prep prep;
    Yes yes;
    u8 buffer; // frame offset of a stack record, or a flag
    u32 pool;  // pool word of an item table
    u16 fixed; // a text id given outright, 0 = relative
};
constexpr Step Plain(Op op, u8 next = 0, u8 alt = 0, Then then = Then::Normal) {
    return {op, 0, next, alt, then, Prep::None, Yes::Go, 0, 0, 0};
}
constexpr Step Show(s16 text, u8 next, Prep prep = Prep::None) {
    return {Op::Show, text, next, 0, Then::Normal, prep, Yes::Go, 0, 0, 0};
}
constexpr Step ShowFixed(u16 text, u8 next, Prep prep) {
    return {Op::Show, 0, next, 0, Then::Normal, prep, Yes::Go, 0, 0, text};
}
constexpr Step Wait(u8 next, Then then = Then::Normal) { return Plain(Op::Wait, next, 0, then); }
constexpr Step Choice(s16 text, u8 next, u32 pool, Prep prep = Prep::None) {
    return {Op::Choice, text, next, 0, Then::Normal, prep, Yes::Go, 0, pool, 0};
}
constexpr Step Answer(u8 yes, u8 no, Yes act = Yes::Go, Then then = Then::Normal) {
    return {Op::Answer, 0, yes, no, then, Prep::None, act, 0, 0, 0};
}
constexpr Step WaitChoice(s16 text, u8 next, u32 pool) {
    return {Op::WaitChoice, text, next, 0, Then::AtOnce, Prep::None, Yes::Go, 0, pool, 0};
}
constexpr Step WithBuffer(Op op, u8 next, u8 buffer, s16 text = 0) {
    return {op, text, next, 0, Then::Normal, Prep::None, Yes::Go, buffer, 0, 0};
}

constexpr Step kSteps[kStepCount] = {
    Plain(Op::KindMenu, 2),                                // 0: first entry
    Plain(Op::KindMenu, 2),                                // 1: a later return
    Plain(Op::KindAnswer),                                 // 2
    Show(7, 4),                                            // 3: no record picked for kind 2
    Wait(kStepBack),                                       // 4
    Show(8, 6),                                            // 5
    Wait(7),                                               // 6
    Show(9, 8),                                            // 7
    Wait(9),                                               // 8
    Plain(Op::ListPrepare, 10),                            // 9
    Plain(Op::ListPhases),                                 // 10
    Choice(10, 12, kYesNoItemsPool, Prep::RecordId),       // 11: take this record?
    Answer(19, 13, Yes::PickOrApply),                      // 12
    Show(11, 14),                                          // 13
    Wait(9, Then::EndsFrame),                              // 14
    ShowFixed(kNotCoveredText, 16, Prep::RecordId),        // 15
    Wait(9),                                               // 16
    Show(14, 18),                                          // 17: the pick list left
    Wait(1),                                               // 18
    Show(13, 20),                                          // 19: entries to pick
    Wait(21),                                              // 20
    WithBuffer(Op::CloseText, 23, 0),                      // 21
    WithBuffer(Op::CloseText, 23, 1),                      // 22
    Plain(Op::PickPhases),                                 // 23
    Plain(Op::Nothing),                                    // 24
    Plain(Op::Nothing),                                    // 25
    Plain(Op::Nothing),                                    // 26
    Choice(15, 28, kYesNoItemsPool, Prep::RecordIdAndSum), // 27: take these entries?
    Answer(31, 29, Yes::Go, Then::AtOnce),                 // 28
    Show(16, 30),                                          // 29
    Plain(Op::WaitPicked, 22, 9),                          // 30
    Plain(Op::Apply, 47, 32, Then::AtOnce),                // 31
    Plain(Op::ByRecsFull, 39, 33),                         // 32
    Show(25, 34),                                          // 33
    Wait(35, Then::AtOnce),                                // 34
    WithBuffer(Op::Stash, 36, kUpStashRec),                // 35
    WithBuffer(Op::TimedText, 37, 0, 26),                  // 36
    Wait(38),                                              // 37
    Plain(Op::SoundWait, 54),                              // 38
    Show(22, 40),                                          // 39
    WithBuffer(Op::WaitStored, 43, kUpStoreRecA),          // 40
    Show(23, 42),                                          // 41
    WithBuffer(Op::WaitStored, 43, kUpStoreRecB),          // 42
    WithBuffer(Op::TimedText, 44, 0, 24),                  // 43
    Wait(45),                                              // 44
    Plain(Op::SoundPause, 46),                             // 45
    Plain(Op::Pause, 54),                                  // 46
    Show(17, 48, Prep::RecordId),                          // 47: a record that leaves
    Wait(49),                                              // 48
    Choice(18, 50, kLeaveItemsPool),                       // 49
    Answer(kStepLeave, 51, Yes::TakeResult),               // 50
    Show(21, 52),                                          // 51
    Wait(53, Then::AtOnce),                                // 52
    Plain(Op::ByRecsFull, 41, 35),                         // 53
    Plain(Op::Random, 55, 1, Then::AtOnce),                // 54
    Show(27, 56, Prep::ResultId),                          // 55: the drawn record
    WaitChoice(28, 57, kLeaveItemsPool),                   // 56
    Answer(kStepLeave, 58),                                // 57
    Choice(29, 59, kLeaveItemsPool),                       // 58
    Answer(kStepLeave, 60),                                // 59
    Show(30, 61),                                          // 60
    Wait(1, Then::AtOnce),                                 // 61
    Plain(Op::Leave),                                      // 62
    Plain(Op::Back),                                       // 63
};

u32 Work(u32* r) { return fen::Ld32(r, r[10]); }
void SetStep(u32* r, u32 step) { fen::St32(r, Work(r) + kWkStep, step); }
u32 TextOf(u32* r, s16 relative) { return r[6] + static_cast<u32>(static_cast<s32>(relative)); }

// The record id of the chosen entry: r0.
fen::Flow RecordId(fen::Frame& f, u32* r) {
    r[0] = Work(r) + kWkEntry;
    FEN_CALL(ReqPickId);
    return fen::Flow::Next;
}

// The parameter block made ready for a step's text.
fen::Flow Prepare(fen::Frame& f, u32* r, Prep prep) {
    FEN_CYCLES(2);
    switch (prep) {
    case Prep::None: return fen::Flow::Next;
    case Prep::ResultId:
        r[9] = Work(r);
        fen::St32(r, r[9] + kWkParamWord, fen::LdS16(r, r[9] + kWkResultId));
        return fen::Flow::Next;
    case Prep::RecordId:
    case Prep::RecordIdAndSum:
        r[0] = Work(r) + kWkParams;
        FEN_CALL(ParamBlockInit);
        FEN_DO(RecordId(f, r));
        FEN_CYCLES(2);
        fen::St32(r, Work(r) + kWkParamWord, r[0]);
        if (prep == Prep::RecordIdAndSum) {
            r[0] = Work(r) + kWkEntry;
            FEN_CALL(ReqPickNeedTotal);
            FEN_CYCLES(2);
            fen::St32(r, Work(r) + kWkParamWord2, r[0]);
        }
        return fen::Flow::Next;
    }
    return fen::Flow::Next;
}

fen::Flow ShowText(fen::Frame& f, u32* r, u32 text) {
    r[0] = text;
    FEN_CALL(Ov20ShowText);
    return fen::Flow::Next;
}
fen::Flow OpenChoice(fen::Frame& f, u32* r, u32 text, u32 pool) {
    FEN_CYCLES(3);
    r[0] = Work(r);
    r[1] = text;
    r[2] = fen::Ld32(r, pool);
    FEN_CALL(Ov20OpenChoice);
    return fen::Flow::Next;
}
// r0 non-zero once the text has been read.
fen::Flow TextRead(fen::Frame& f, u32* r) {
    FEN_CALL(TextPromptUpdate);
    return fen::Flow::Next;
}
// r0 = the prompt's answer, -1 while it runs.
fen::Flow PromptAnswer(fen::Frame& f, u32* r) {
    FEN_CALL(ChoicePromptUpdate);
    return fen::Flow::Next;
}
// The text use dropped and the window's content with it.
fen::Flow CloseTextUse(fen::Frame& f, u32* r) {
    FEN_CALL(ForwardPromptA);
    r[0] = fen::LdS8(r, Work(r) + kWkWindow);
    FEN_CALL(WinKindGSet);
    FEN_CYCLES(2);
    fen::St8(r, Work(r) + kWkWinReady, 0);
    return fen::Flow::Next;
}
fen::Flow SetDeadline(fen::Frame& f, u32* r) {
    FEN_CALL(FrameCtlGetWord40);
    FEN_CYCLES(2);
    fen::St32(r, Work(r) + kWkDeadline, r[0] + kPauseFrames);
    return fen::Flow::Next;
}
// r0 = 1 once the frame count is past the deadline (compared unsigned).
fen::Flow PastDeadline(fen::Frame& f, u32* r) {
    FEN_CALL(FrameCtlGetWord40);
    FEN_CYCLES(2);
    r[0] = r[0] > fen::Ld32(r, Work(r) + kWkDeadline) ? 1 : 0;
    return fen::Flow::Next;
}
fen::Flow RecsFull(fen::Frame& f, u32* r) {
    FEN_CALL(GameRecsFull);
    return fen::Flow::Next;
}
fen::Flow PickIsSet(fen::Frame& f, u32* r) {
    FEN_CALL(GameReqPickIsSet);
    return fen::Flow::Next;
}

// Steps 0 and 1: the kind menu, or straight to the list of kind 0.
fen::Flow KindMenu(fen::Frame& f, u32* r, u32 step, Then& then) {
    FEN_DO(PickIsSet(f, r));
    FEN_CYCLES(3);
    r[9] = Work(r);
    if (r[0] == 0) {
        if (fen::Ld8(r, r[9] + kWkApplied) == 0) {
            fen::St32(r, r[9] + kWkKind, 0);
            fen::St32(r, r[9] + kWkStep, 7);
            fen::St8(r, r[9] + kWkApplied, 0);
            then = Then::AtOnce;
            return fen::Flow::Next;
        }
        FEN_DO(OpenChoice(f, r, TextOf(r, 2), kKindItemsPool));
    } else if (step == 0) {
        FEN_DO(OpenChoice(f, r, r[11], kKindItemsPoolB));
    } else {
        const u32 text = fen::Ld8(r, r[9] + kWkApplied) != 0 ? TextOf(r, 1) : r[6];
        FEN_DO(OpenChoice(f, r, text & 0xFFFF, kKindItemsPoolB));
    }
    FEN_CYCLES(3);
    r[9] = Work(r);
    fen::St32(r, r[9] + kWkStep, 2);
    fen::St8(r, r[9] + kWkApplied, 0);
    return fen::Flow::Next;
}

// Step 2: the kind menu's answer.
fen::Flow KindAnswer(fen::Frame& f, u32* r, Then& then) {
    FEN_DO(PromptAnswer(f, r));
    FEN_CYCLES(3);
    if (r[0] == r[4]) return fen::Flow::Next;
    then = Then::EndsFrame;
    r[9] = Work(r);
    switch (r[0]) {
    case kAnswerPicked:
        fen::St32(r, r[9] + kWkKind, 2);
        FEN_DO(PickIsSet(f, r));
        if (r[0] == 0) {
            SetStep(r, 3);
            return fen::Flow::Next;
        }
        FEN_CALL(GameReqCountdownGet);
        FEN_CYCLES(2);
        SetStep(r, r[0] == 0 ? 5 : 7);
        return fen::Flow::Next;
    case kAnswerKind1:
        fen::St32(r, r[9] + kWkKind, 1);
        SetStep(r, 7);
        return fen::Flow::Next;
    case kAnswerKind0:
        fen::St32(r, r[9] + kWkKind, 0);
        SetStep(r, 7);
        return fen::Flow::Next;
    default: SetStep(r, kStepBack); return fen::Flow::Next;
    }
}

// Step 9: the text use dropped before the list opens.
fen::Flow ListPrepare(fen::Frame& f, u32* r) {
    FEN_CYCLES(2);
    fen::St32(r, Work(r) + kWkPhase, 0);
    FEN_DO(CloseTextUse(f, r));
    FEN_CYCLES(3);
    r[9] = Work(r);
    if (fen::Ld32(r, r[9] + kWkIdList) != 0) {
        r[0] = r[9] + kWkIdList;
        FEN_CALL(ListBlockFreeA_at_020125CC);
    }
    SetStep(r, 10);
    return fen::Flow::Next;
}

// Step 10: overlay 11's picture task handed the argument, the record list
// run, then overlay 11's default task started again.
fen::Flow ListPhases(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[9] = Work(r);
    switch (fen::Ld32(r, r[9] + kWkPhase)) {
    case kPhTaskArg:
        r[0] = fen::Ld32(r, kTaskArgumentPool);
        FEN_CALL_OVERLAY(ParamPictureStart);
        fen::St32(r, Work(r) + kWkPhase, kPhTaskArgWait);
        return fen::Flow::Next;
    case kPhTaskArgWait:
        FEN_CALL_OVERLAY_NTH(TaskObjPoll, 4);
        if (r[0] == 0) fen::St32(r, Work(r) + kWkPhase, kPhListOpen);
        return fen::Flow::Next;
    case kPhListOpen:
        r[0] = r[9] + kWkEntry;
        r[1] = kEntryBytes;
        FEN_CALL(MemZero8);
        FEN_CALL(GameReqGateByte);
        r[5] = r[0];
        FEN_CALL(GameReqGateWord);
        FEN_CYCLES(4);
        r[2] = r[0];
        r[1] = r[5];
        r[0] = fen::Ld32(r, Work(r) + kWkKind);
        FEN_CALL(Ov20ListOpen);
        fen::St32(r, Work(r) + kWkPhase, kPhListRun);
        return fen::Flow::Next;
    case kPhListRun:
        FEN_CALL(Ov20ListStep);
        FEN_CYCLES(2);
        if (r[0] == 0) return fen::Flow::Next;
        FEN_CALL(Ov20ListResultGet);
        FEN_CYCLES(3);
        if (r[0] == kListChosen || r[0] == kListNotCovered) {
            r[5] = r[0] == kListChosen ? kSubChosen : kSubNotCovered;
            r[0] = Work(r) + kWkEntry;
            FEN_CALL(Ov20ListEntryCopy);
        } else {
            r[5] = kSubLeft;
        }
        FEN_CYCLES(3);
        r[9] = Work(r);
        fen::St32(r, r[9] + kWkSubResult, r[5]);
        fen::St32(r, r[9] + kWkPhase, kPhListClose);
        return fen::Flow::Next;
    case kPhListClose:
        FEN_CALL(Ov20ListClose);
        fen::St32(r, Work(r) + kWkPhase, kPhTaskStart);
        return fen::Flow::Next;
    case kPhTaskStart:
        FEN_CALL_OVERLAY_NTH(SceneTaskDefaultKindOther, 2);
        fen::St32(r, Work(r) + kWkPhase, kPhTaskWait);
        return fen::Flow::Next;
    case kPhTaskWait:
        FEN_CALL_OVERLAY_NTH(TaskObjPoll, 5);
        if (r[0] == 0) fen::St32(r, Work(r) + kWkPhase, kPhListDone);
        return fen::Flow::Next;
    case kPhListDone:
        switch (fen::Ld32(r, r[9] + kWkSubResult)) {
        case kSubChosen: SetStep(r, 11); break;
        case kSubNotCovered: SetStep(r, 15); break;
        case kSubLeft:
            FEN_DO(PickIsSet(f, r));
            SetStep(r, r[0] != 0 ? 1 : kStepBack);
            break;
        default: break;
        }
        return fen::Flow::Next;
    default: return fen::Flow::Next;
    }
}

// Step 23: the pick list over the entries the record needs.
fen::Flow PickPhases(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[9] = Work(r);
    switch (fen::Ld32(r, r[9] + kWkPhase)) {
    case 0:
        FEN_DO(RecordId(f, r));
        r[5] = r[0];
        r[0] = Work(r) + kWkEntry;
        FEN_CALL(ReqPickNeedTotal);
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = r[5];
        r[2] = fen::Ld8(r, Work(r) + kWkPickFlag);
        FEN_CALL(Ov20PickOpen);
        fen::St32(r, Work(r) + kWkPhase, 1);
        return fen::Flow::Next;
    case 1:
        FEN_CALL(Ov20PickStep);
        FEN_CYCLES(2);
        if (r[0] == 0) return fen::Flow::Next;
        FEN_CALL(Ov20PickResultGet);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            fen::St32(r, Work(r) + kWkSubResult, kSubLeft);
        } else {
            fen::St32(r, Work(r) + kWkSubResult, kSubChosen);
            FEN_CALL(Ov20PickListForward);
            fen::St32(r, Work(r) + kWkIdList, r[0]);
        }
        fen::St32(r, Work(r) + kWkPhase, 2);
        return fen::Flow::Next;
    case 2:
        FEN_CALL(Ov20PickClose);
        fen::St32(r, Work(r) + kWkPhase, 3);
        return fen::Flow::Next;
    case 3:
        switch (fen::Ld32(r, r[9] + kWkSubResult)) {
        case kSubChosen: SetStep(r, 27); break;
        case kSubLeft: SetStep(r, 17); break;
        default: break;
        }
        return fen::Flow::Next;
    default: return fen::Flow::Next;
    }
}

// Step 31: the record applied to the game state.
fen::Flow Apply(fen::Frame& f, u32* r, const Step& row, Then& then) {
    FEN_CYCLES(3);
    if (fen::Ld32(r, Work(r) + kWkKind) == 2) FEN_CALL(GameReqPickClear);
    fen::St8(r, Work(r) + kWkApplied, 1);
    FEN_CALL(GameReqVar6cIncrement);
    FEN_CYCLES(3);
    r[9] = Work(r);
    r[1] = fen::Ld32(r, r[9] + kWkIdList);
    r[0] = r[9] + kWkEntry;
    if (r[1] != 0)
        FEN_CALL(HoldListRemoveMarked);
    else
        FEN_CALL(ReqPickConsume);
    r[0] = Work(r) + kWkEntry;
    FEN_CALL(ReqPickIsType1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        SetStep(r, row.next);
    } else {
        SetStep(r, row.alt);
        then = row.then;
    }
    return fen::Flow::Next;
}

// Step 54: with the record's chance, a record drawn from the gate's list
// becomes the result.
fen::Flow Random(fen::Frame& f, u32* r, const Step& row, Then& then) {
    FEN_CALL_NTH(Rand16Next, 1);
    FEN_CYCLES(2);
    r[0] &= 0xFFFF;
    r[1] = kChancePercent;
    FEN_CALL_NTH(HookDivS32, 1);
    r[5] = r[1];
    r[0] = Work(r) + kWkEntry;
    FEN_CALL(ReqPickHalf18);
    FEN_CYCLES(2);
    then = row.then;
    if (r[0] <= r[5]) {
        SetStep(r, row.alt);
        return fen::Flow::Next;
    }
    FEN_CALL(GameReqGateByte);
    FEN_CALL(GameVeneer11d9c);
    fen::St32(r, r[fen::SP] + kUpListSlot, r[0]);
    FEN_CALL_NTH(Rand16Next, 2);
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, fen::Ld32(r, r[fen::SP] + kUpListSlot) + kListCount);
    FEN_CALL_NTH(HookDivS32, 2);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[fen::SP] + kUpListSlot) + kListEntries) + r[1] * kEntryBytes;
    FEN_CALL(ReqPickId);
    fen::St16(r, Work(r) + kWkResultId, r[0]);
    r[0] = r[fen::SP] + kUpListSlot;
    FEN_CALL(ListBlockFree);
    SetStep(r, row.next);
    return fen::Flow::Next;
}

// One step, and the steps it goes on to in the same pass ("then as step n").
fen::Flow RunStep(fen::Frame& f, u32* r, u32 step, Then& then) {
    for (;;) {
        FEN_CYCLES(4);
        const Step& row = kSteps[step];
        switch (row.op) {
        case Op::Nothing: return fen::Flow::Next;
        case Op::KindMenu: return KindMenu(f, r, step, then);
        case Op::KindAnswer: return KindAnswer(f, r, then);
        case Op::Show:
            FEN_DO(Prepare(f, r, row.prep));
            FEN_DO(ShowText(f, r, row.fixed != 0 ? row.fixed : TextOf(r, row.text)));
            SetStep(r, row.next);
            step = row.next;
            continue;
        case Op::Choice:
            FEN_DO(Prepare(f, r, row.prep));
            FEN_DO(OpenChoice(f, r, TextOf(r, row.text), row.pool));
            SetStep(r, row.next);
            step = row.next;
            continue;
        case Op::Wait:
        case Op::WaitPicked:
        case Op::WaitStored:
        case Op::WaitChoice:
            FEN_DO(TextRead(f, r));
            FEN_CYCLES(2);
            if (r[0] == 0) return fen::Flow::Next;
            if (row.op == Op::WaitPicked) {
                SetStep(r, fen::Ld32(r, Work(r) + kWkIdList) != 0 ? row.next : row.alt);
            } else if (row.op == Op::WaitStored) {
                FEN_DO(RecordId(f, r));
                r[1] = r[0];
                r[0] = r[fen::SP] + row.buffer;
                r[2] = 0;
                FEN_CALL_NTH(GameStateVeneerB, 2);
                r[0] = r[fen::SP] + row.buffer;
                FEN_CALL(GameStoreAddRec);
                SetStep(r, row.next);
                FEN_DO(CloseTextUse(f, r));
                FEN_DO(SetDeadline(f, r));
            } else if (row.op == Op::WaitChoice) {
                FEN_DO(OpenChoice(f, r, TextOf(r, row.text), row.pool));
                SetStep(r, row.next);
            } else {
                SetStep(r, row.next);
            }
            then = row.then;
            return fen::Flow::Next;
        case Op::Answer:
            FEN_DO(PromptAnswer(f, r));
            FEN_CYCLES(3);
            if (r[0] == r[4]) return fen::Flow::Next;
            if (r[0] != kAnswerYes) {
                SetStep(r, row.alt);
                return fen::Flow::Next;
            }
            if (row.yes == Yes::PickOrApply) {
                r[0] = Work(r) + kWkEntry;
                FEN_CALL(ReqPickFirstIsSpecial);
                SetStep(r, r[0] != 0 ? row.next : kStepApply);
                return fen::Flow::Next;
            }
            if (row.yes == Yes::TakeResult) {
                FEN_DO(RecordId(f, r));
                fen::St16(r, Work(r) + kWkResultId, r[0]);
            }
            SetStep(r, row.next);
            then = row.then;
            return fen::Flow::Next;
        case Op::ListPrepare: return ListPrepare(f, r);
        case Op::ListPhases: return ListPhases(f, r);
        case Op::CloseText:
            r[0] = Work(r);
            r[1] = row.buffer;
            FEN_CALL(Ov20CloseText);
            SetStep(r, row.next);
            return fen::Flow::Next;
        case Op::PickPhases: return PickPhases(f, r);
        case Op::Apply: return Apply(f, r, row, then);
        case Op::ByRecsFull:
            FEN_DO(RecsFull(f, r));
            SetStep(r, r[0] != 0 ? row.next : row.alt);
            return fen::Flow::Next;
        case Op::Stash:
            FEN_DO(RecordId(f, r));
            r[1] = r[0];
            r[0] = r[fen::SP] + row.buffer;
            r[2] = 0;
            FEN_CALL_NTH(GameStateVeneerB, 1);
            r[0] = r[fen::SP] + row.buffer;
            FEN_CALL(GameStateVeneerD);
            FEN_DO(CloseTextUse(f, r));
            FEN_DO(SetDeadline(f, r));
            SetStep(r, row.next);
            return fen::Flow::Next;
        case Op::TimedText:
            FEN_DO(PastDeadline(f, r));
            if (r[0] == 0) return fen::Flow::Next;
            FEN_DO(RecordId(f, r));
            fen::St32(r, Work(r) + kWkParamWord, r[0]);
            r[0] = TextOf(r, row.text);
            FEN_CALL(TextByIdToScratch);
            FEN_CYCLES(3);
            r[1] = r[0];
            r[0] = kTimedTextStyle;
            r[2] = Work(r) + kWkParams;
            FEN_CALL(TextPromptInitB);
            SetStep(r, row.next);
            r[0] = kPresentSound;
            FEN_CALL(SndVeneer17c50);
            return fen::Flow::Next;
        case Op::SoundWait:
        case Op::SoundPause:
            r[0] = kPresentSound;
            FEN_CALL(SndIsActiveIdC);
            FEN_CYCLES(2);
            if (r[0] != 0) return fen::Flow::Next;
            SetStep(r, row.next);
            if (row.op == Op::SoundPause) {
                FEN_CALL(ForwardPromptA);
                FEN_DO(SetDeadline(f, r));
            }
            return fen::Flow::Next;
        case Op::Pause:
            FEN_DO(PastDeadline(f, r));
            if (r[0] != 0) SetStep(r, row.next);
            return fen::Flow::Next;
        case Op::Random: return Random(f, r, row, then);
        case Op::Leave:
        case Op::Back:
            r[9] = Work(r);
            fen::St32(r, r[9] + kWkSubstate, row.op == Op::Leave ? kSubstateLeave : kSubstateTopMenu);
            fen::St32(r, r[9] + kWkStep, 0);
            then = Then::EndsFrame;
            return fen::Flow::Next;
        }
        return fen::Flow::Next;
    }
}
} // namespace

fen::Flow RunDialog(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[4] = kPromptOpen;
    r[6] = fen::Ld32(r, kBaseTextPool);
    r[11] = r[6] - 1;
    r[7] = 0;
    for (;;) {
        FEN_CYCLES(4);
        if (r[7] != 0) return fen::Flow::Next;
        r[0] = fen::Ld32(r, Work(r) + kWkStep);
        r[7] = 1;
        Then then = Then::Normal;
        if (r[0] < kStepCount) FEN_DO(RunStep(f, r, r[0], then));
        if (then == Then::EndsFrame) return fen::Flow::Next;
        if (then == Then::AtOnce) r[7] = 0;
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, Work(r) + kWkStep);
        if (r[0] == kStepLeave || r[0] == kStepBack) r[7] = 0;
    }
}

} // namespace ov20
