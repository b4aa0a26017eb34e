// The record dialog as a process of the process sequencer: the two start
// stubs, the start and exit routines over `Ov20Work`, and the per-frame
// update: the outer states that talk to the script mode and the substates of
// its top menu around the dialog.
#include "game/overlays/ov20/process/dialog.h"

using namespace ov20;

namespace {
constexpr u32 kHeadTargetPool = 0x0238A14C, kHeadBTargetPool = 0x0238A15C;
constexpr u32 kTopTextReturnPool = 0x0238B148, kTopItemsPool = 0x0238B14C, kTopTextFirstPool = 0x0238B150;
constexpr u32 kFirstMessagePool = 0x0238B16C, kClosingMessagePool = 0x0238B170;
constexpr u32 kStateRun = 2, kStateCount = 9, kSubstateCount = 10;
constexpr u32 kSubstateDialog = 5, kSubstateLeave = 6, kSubstateFirstMessage = 7, kSubstateClosing = 8,
              kSubstateTopMenuReturn = 4;
constexpr u32 kResultGoOn = 1, kResultEnd = 4;
constexpr u32 kPostLeft = 5, kPostFour = 4;
constexpr u32 kReturnCallsRoutine = 0x100, kReturnRoutine = 132, kReturnArgument = 136;

// The outer states: what each does and where it goes.
enum class Outer : u8 { PostZero, Go, Substates, CloseWindow, HandBack, AwaitScript, PostResult, PostFour };
struct OuterRow {
    Outer act;
    u8 next;
};
constexpr OuterRow kOuter[kStateCount] = {
    {Outer::PostZero, 2},    // 0: started with mode 0
    {Outer::Go, 2},          // 1: started with mode 1
    {Outer::Substates, 2},   // 2: running
    {Outer::Go, 4},          // 3: leaving
    {Outer::CloseWindow, 5}, // 4
    {Outer::HandBack, 5},    // 5: the end of the process
    {Outer::AwaitScript, 2}, // 6: the script takes what was posted
    {Outer::PostResult, 6},  // 7
    {Outer::PostFour, 6},    // 8
};
// The substates' verdicts: stay, post the result id, leave.
constexpr u8 kVerdictState[] = {kStateRun, 7, 3};

// Script values of the result ids 169 to 172; id 0 posts 5.
constexpr u32 kResultIdFirst = 169, kResultIdLast = 172;

// The substates of state 2.
enum class Sub : u8 { StartTask, AwaitTask, Go, TopMenu, Dialog, Leave, Message, ClosingMessage, AwaitTaskEnd };
struct SubRow {
    Sub act;
    u8 next;
    u32 textPool;
};
constexpr SubRow kSubstates[kSubstateCount] = {
    {Sub::StartTask, 1, 0},                                    // 0
    {Sub::AwaitTask, 3, 0},                                    // 1
    {Sub::Go, 3, 0},                                           // 2
    {Sub::TopMenu, 0, kTopTextFirstPool},                      // 3
    {Sub::TopMenu, 0, kTopTextReturnPool},                     // 4
    {Sub::Dialog, 0, 0},                                       // 5
    {Sub::Leave, 0, 0},                                        // 6: leave with result id 0
    {Sub::Message, kSubstateTopMenuReturn, kFirstMessagePool}, // 7
    {Sub::ClosingMessage, 9, kClosingMessagePool},             // 8
    {Sub::AwaitTaskEnd, 0, 0},                                 // 9
};
// Top-menu answers: the dialog, leave, the first message; any other the closing message.
constexpr u32 kTopDialog = 0, kTopLeave = 1, kTopMessage = 2;

u32 Work(u32* r) { return fen::Ld32(r, r[10]); }

// r0 = 1 when the script has taken what was posted (or the scene's flag byte says so).
fen::Flow ScriptReady(fen::Frame& f, u32* r, u32 nthScriptObjHelperB, u32 nthSceneFlagByteB) {
    FEN_CYCLES(2);
    FEN_CALL_OVERLAY_NTH(ScriptObjHelperB, nthScriptObjHelperB);
    FEN_CYCLES(2);
    if (r[0] != 0) return fen::Flow::Next;
    FEN_CALL_OVERLAY_NTH(SceneFlagByteB, nthSceneFlagByteB);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 1 : 0;
    return fen::Flow::Next;
}

// The top menu of substates 3 and 4, by the step word.
fen::Flow TopMenu(fen::Frame& f, u32* r, u32 textPool) {
    FEN_CYCLES(3);
    r[9] = Work(r);
    switch (fen::Ld32(r, r[9] + kWkStep)) {
    case 0:
        fen::St8(r, r[9] + kWkApplied, 0);
        r[0] = r[9];
        FEN_CALL(Ov20EnsureWindow);
        [[fallthrough]];
    case 1:
        FEN_CYCLES(4);
        r[0] = Work(r);
        r[1] = fen::Ld32(r, textPool);
        r[2] = fen::Ld32(r, kTopItemsPool);
        FEN_CALL(Ov20OpenChoice);
        fen::St32(r, Work(r) + kWkStep, 2);
        return fen::Flow::Next;
    case 2: {
        FEN_CALL(ChoicePromptUpdate);
        FEN_CYCLES(3);
        if (r[0] == kPromptOpen) return fen::Flow::Next;
        r[9] = Work(r);
        u32 next = kSubstateClosing;
        if (r[0] == kTopDialog) {
            next = kSubstateDialog;
        } else if (r[0] == kTopLeave) {
            fen::St16(r, r[9] + kWkResultId, 0);
            next = kSubstateLeave;
        } else if (r[0] == kTopMessage) {
            next = kSubstateFirstMessage;
        }
        fen::St32(r, r[9] + kWkSubstate, next);
        fen::St32(r, r[9] + kWkStep, 0);
        return fen::Flow::Next;
    }
    default: return fen::Flow::Next;
    }
}

// The text window's content dropped (the window itself stays).
fen::Flow DropText(fen::Frame& f, u32* r, u32 nth) {
    r[0] = fen::LdS8(r, Work(r) + kWkWindow);
    if (nth == 1)
        FEN_CALL_NTH(WinKindGSet, 1);
    else
        FEN_CALL_NTH(WinKindGSet, 2);
    FEN_CYCLES(2);
    fen::St8(r, Work(r) + kWkWinReady, 0);
    return fen::Flow::Next;
}

// The substates of state 2; r1 = the verdict.
fen::Flow Substates(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[9] = Work(r);
    r[0] = fen::Ld32(r, r[9] + kWkSubstate);
    r[1] = 0;
    if (r[0] >= kSubstateCount) return fen::Flow::Next;
    const SubRow& row = kSubstates[r[0]];
    switch (row.act) {
    case Sub::StartTask:
        FEN_CALL_OVERLAY_NTH(TaskObjPoll, 1);
        if (r[0] == 0) {
            FEN_CALL_OVERLAY_NTH(SceneTaskDefaultKindOther, 1);
            fen::St32(r, Work(r) + kWkSubstate, row.next);
        }
        break;
    case Sub::AwaitTask:
        FEN_CALL_OVERLAY_NTH(TaskObjPoll, 2);
        if (r[0] == 0) fen::St32(r, Work(r) + kWkSubstate, row.next);
        break;
    case Sub::Go: fen::St32(r, r[9] + kWkSubstate, row.next); break;
    case Sub::TopMenu: FEN_DO(TopMenu(f, r, row.textPool)); break;
    case Sub::Dialog: FEN_DO(RunDialog(f, r)); break;
    case Sub::Leave:
        FEN_DO(DropText(f, r, 1));
        r[0] = Work(r);
        FEN_CALL(Ov20CloseWindow);
        FEN_CALL_NTH(ForwardPromptA, 1);
        r[1] = 1;
        return fen::Flow::Next;
    case Sub::Message:
    case Sub::ClosingMessage:
        r[0] = r[9];
        r[1] = fen::Ld32(r, row.textPool);
        if (row.act == Sub::Message)
            FEN_CALL_NTH(Ov20MessageStep, 1);
        else
            FEN_CALL_NTH(Ov20MessageStep, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        fen::St32(r, Work(r) + kWkSubstate, row.next);
        if (row.act == Sub::ClosingMessage) {
            FEN_DO(DropText(f, r, 2));
            FEN_CALL_NTH(ForwardPromptA, 2);
        }
        break;
    case Sub::AwaitTaskEnd:
        FEN_CALL_OVERLAY_NTH(TaskObjPoll, 3);
        FEN_CYCLES(2);
        r[1] = r[0] == 0 ? 2 : 0;
        return fen::Flow::Next;
    }
    r[1] = 0;
    return fen::Flow::Next;
}

// State 7's post: the script value of the result id, none for other ids.
fen::Flow PostResult(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    const s32 id = static_cast<s32>(fen::LdS16(r, r[8] + kWkResultId));
    if (id == 0) {
        r[0] = kPostLeft;
    } else if (id >= static_cast<s32>(kResultIdFirst) && id <= static_cast<s32>(kResultIdLast)) {
        r[0] = static_cast<u32>(id) - kResultIdFirst + 1;
    } else {
        return fen::Flow::Next;
    }
    FEN_CALL_OVERLAY_NTH(ScriptObjHelperA, 1);
    return fen::Flow::Next;
}
} // namespace

// Start stub of mode 0: the routine its pool word names, with r0 = 0.
FEN_FUNC(Ov20Head) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kHeadTargetPool);
    r[0] = 0;
    FEN_JUMP(r[12]);
}

// Start stub of mode 1.
FEN_FUNC(Ov20HeadB) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kHeadBTargetPool);
    r[0] = 1;
    FEN_JUMP(r[12]);
}

// The exit routine: the work block freed with the id list it holds.
FEN_FUNC(Ov20Release) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = BlockVia(r, kWorkPoolRelease);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[0] + kWkIdList) != 0) {
            r[0] += kWkIdList;
            FEN_CALL(ListBlockFreeA_at_020125CC);
        }
        FEN_CALL(ForwardPromptA);
        FEN_CYCLES(3);
        r[0] = BlockVia(r, kWorkPoolRelease);
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, fen::Ld32(r, kWorkPoolRelease), 0);
    }
    FEN_CALL(PrioMutexSync);
    FEN_POP_RETURN(kR3);
}

// The start routine: the work block taken (or an existing one reused
// without clearing) and set for mode r0; r0 = 1.
FEN_FUNC(Ov20Open) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (BlockVia(r, kWorkPoolOpen) == 0) {
        r[0] = kWorkBytes;
        r[1] = kWorkHeapKind;
        FEN_CALL(MemAlloc);
        FEN_CYCLES(3);
        fen::St32(r, fen::Ld32(r, kWorkPoolOpen), r[0]);
        r[1] = kWorkBytes;
        FEN_CALL(MemZero8);
    }
    FEN_CYCLES(20);
    r[0] = BlockVia(r, kWorkPoolOpen);
    fen::St8(r, r[0] + kWkWindow, kNoWindow);
    for (u32 i = 0; i < 3; i++) fen::St8(r, r[0] + kWkSpareIds + i, kNoWindow);
    fen::St32(r, r[0] + kWkState, 0);
    fen::St32(r, r[0] + kWkSubstate, 0);
    fen::St32(r, r[0] + kWkStep, 0);
    fen::St32(r, r[0] + kWkMsgPhase, 0);
    fen::St32(r, r[0] + kWkUnread, 0xFFFFFFFF);
    fen::St32(r, r[0] + kWkPhase, 0);
    fen::St8(r, r[0] + kWkWinReady, 0);
    fen::St32(r, r[0] + kWkIdList, 0);
    fen::St16(r, r[0] + kWkResultId, 0);
    fen::St8(r, r[0] + kWkApplied, 0);
    fen::St8(r, r[0] + kWkOpenMode, r[4]);
    if (r[4] != 0) {
        fen::St32(r, r[0] + kWkState, 1);
        fen::St32(r, r[0] + kWkSubstate, kSubstateTopMenuReturn);
        fen::St32(r, r[0] + kWkStep, 0);
    }
    FEN_CALL(PrioMutexSync);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// The update routine, once per frame: r0 = 1 to go on, 4 once the screen has ended.
FEN_FUNC(Ov20Update) {
    FEN_CYCLES(8);
    fen::Push(r, kR3ToR11 | kLr);
    r[fen::SP] -= kUpdateFrame;
    r[10] = fen::Ld32(r, kWorkPoolUpdate);
    r[8] = fen::Ld32(r, r[10]);
    r[0] = fen::Ld32(r, r[8] + kWkState);
    u32 result = kResultGoOn;
    if (r[0] < kStateCount) {
        const OuterRow& row = kOuter[r[0]];
        switch (row.act) {
        case Outer::PostZero:
            fen::St32(r, r[8] + kWkState, row.next);
            FEN_CALL_OVERLAY_NTH(ScriptObjDeliverZero, 1);
            break;
        case Outer::Go: fen::St32(r, r[8] + kWkState, row.next); break;
        case Outer::Substates:
            FEN_DO(ScriptReady(f, r, 1, 1));
            if (r[0] == 0) break;
            FEN_DO(Substates(f, r));
            FEN_CYCLES(3);
            if (r[1] < 3 && r[1] != 0) fen::St32(r, Work(r) + kWkState, kVerdictState[r[1]]);
            break;
        case Outer::CloseWindow:
            r[0] = r[8];
            FEN_CALL(Ov20CloseWindow);
            FEN_CYCLES(2);
            fen::St32(r, Work(r) + kWkState, row.next);
            break;
        case Outer::HandBack:
            r[0] = r[fen::SP] + kUpReturnRecord;
            FEN_CALL_OVERLAY(Ov11ReturnRecordGet);
            FEN_CYCLES(3);
            if (r[0] & kReturnCallsRoutine) {
                r[0] = fen::Ld32(r, r[fen::SP] + kUpReturnRecord + kReturnArgument);
                r[1] = 0;
                FEN_CALL_ADDRESS(fen::Ld32(r, r[fen::SP] + kUpReturnRecord + kReturnRoutine));
            } else {
                FEN_CALL_OVERLAY_NTH(ScriptObjDeliverZero, 2);
            }
            result = kResultEnd;
            break;
        case Outer::AwaitScript:
            FEN_DO(ScriptReady(f, r, 2, 2));
            if (r[0] != 0) fen::St32(r, Work(r) + kWkState, row.next);
            break;
        case Outer::PostResult:
            FEN_DO(ScriptReady(f, r, 3, 3));
            if (r[0] == 0) break;
            FEN_DO(PostResult(f, r));
            FEN_CYCLES(4);
            r[8] = Work(r);
            fen::St32(r, r[8] + kWkSubstate, kSubstateTopMenuReturn);
            fen::St32(r, r[8] + kWkStep, 0);
            fen::St32(r, r[8] + kWkState, row.next);
            break;
        case Outer::PostFour:
            FEN_DO(ScriptReady(f, r, 4, 4));
            if (r[0] == 0) break;
            r[0] = kPostFour;
            FEN_CALL_OVERLAY_NTH(ScriptObjHelperA, 2);
            fen::St32(r, Work(r) + kWkState, row.next);
            break;
        }
    }
    FEN_CYCLES(3);
    r[0] = result;
    r[fen::SP] += kUpdateFrame;
    FEN_POP_RETURN(kR3ToR11);
}
