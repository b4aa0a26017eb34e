// The record-use screen as a process of the process sequencer: the start and
// re-open routines, the per-frame update around the main routine that posts
// the screen's requests and result numbers to overlay 11's script host and
// shows the result texts, the top window's close and the list's entry routine.
#include "game/overlays/ov19/layout.h"

using namespace ov19;

namespace {
constexpr u32 kStartSizePool = 0x0238D5F0, kStartPictureIdPool = 0x0238D5F8, kReopenPictureIdPool = 0x0238D688;
constexpr u32 kCloseStatePointerPool = 0x0238A4A0;

constexpr u32 kTopWindowTemplateByte = 0, kTopWindowObjectWord = 3, kTopWindowObjectByte = 1;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kPromptFinished = 10;

// What one state of the update does once the host is free (`post`: the
// request number), and the state it goes on to.
enum class Act : u8 { Signal, Main, Go, End, AwaitHost, Post, PostOutcome, Results, PollA, TextB, PollB };
struct StateRow {
    Act act;
    s32 post;
    u32 next;
};
constexpr StateRow kStates[] = {
    {Act::Signal, 0, 0},      // 0: a fresh block, not opened: signal the end
    {Act::Main, 0, 2},        // 1: the main routine; its 3 ends the screen
    {Act::Go, 0, 3},          // 2: one frame's pause
    {Act::End, 0, 0},         // 3: the request's end routine, then the block freed
    {Act::AwaitHost, 0, 1},   // 4
    {Act::Post, 15, 4},       // 5
    {Act::Post, 16, 4},       // 6
    {Act::Post, 10, 4},       // 7
    {Act::Post, 14, 4},       // 8
    {Act::Post, 17, 4},       // 9
    {Act::Post, 18, 4},       // 10
    {Act::Post, 2, 4},        // 11
    {Act::Results, 0, 14},    // 12: the result number, then text A (13) or straight to 14
    {Act::PollA, 0, 14},      // 13
    {Act::TextB, 0, 1},       // 14: text B (15) or straight back to 1
    {Act::PollB, 0, 1},       // 15
    {Act::Post, 40, 4},       // 16
    {Act::Post, 41, 4},       // 17
    {Act::Post, 45, 4},       // 18
    {Act::Post, 46, 4},       // 19
    {Act::Post, 5, 4},        // 20
    {Act::PostOutcome, 0, 4}, // 21: by the outcome code
};
constexpr u32 kStateCount = sizeof kStates / sizeof kStates[0];

// Request numbers of the outcome codes: 87..98 post 20..31, 104 posts 32.
constexpr u32 kOutcomeFirst = 87, kOutcomeLast = 98, kOutcomeFirstRequest = 20, kOutcomeSpecial = 104,
              kOutcomeSpecialRequest = 32;
u32 OutcomeRequest(u32 code) {
    if (code >= kOutcomeFirst && code <= kOutcomeLast) return kOutcomeFirstRequest + (code - kOutcomeFirst);
    return code == kOutcomeSpecial ? kOutcomeSpecialRequest : kNone;
}
// Result numbers of the result kinds: 1 and 2 post 50 and 51, 3..12 post 60..69.
u32 ResultRequest(u32 kind) {
    if (kind == 1 || kind == 2) return 49 + kind;
    if (kind >= 3 && kind <= 12) return 57 + kind;
    return 19;
}

// Whether the script host takes a request: its helper answers that nothing
// is pending, or the scene's flag byte is set. r0 = 1 when it does.
fen::Flow HostFree(fen::Frame& f, u32* r) {
    FEN_CYCLES(2);
    OV19_HELPER_CALL_OVERLAY(ScriptObjHelperB);
    FEN_CYCLES(2);
    if (r[0] != 0) return fen::Flow::Next;
    OV19_HELPER_CALL_OVERLAY(SceneFlagByteA);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 1 : 0;
    return fen::Flow::Next;
}
} // namespace

// The process's start: the state block with its window ids, picture
// descriptor, team slots and the request's parameter block; r0 = 1.
FEN_FUNC(Ov19ProcStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kStartSizePool);
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kStatePointerPool), r[4]);
    r[0] = r[4] + kStRequestParam;
    FEN_CALL(ProcParamGet);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kStRequestFlags, r[0]);
    fen::St8(r, r[4] + kStTopWindow, kNoWindow);
    fen::St8(r, r[4] + kStListWindow, kNoWindow);
    fen::St8(r, r[4] + kStInfoWindow, kNoWindow);
    fen::St8(r, r[4] + kStDialog, kNoWindow);
    r[0] = r[4] + kStTopWindowDesc;
    r[1] = fen::Ld32(r, kStartPictureIdPool);
    FEN_CALL(Rec16InitId);
    r[0] = r[4] + kStTopWindowDesc;
    r[1] = 0;
    FEN_CALL(Rec16SetEntry);
    r[0] = r[4] + kStTopWindowDesc;
    r[1] = 0;
    FEN_CALL(Rec16SetByte2);
    r[0] = r[4] + kStTeamSlots;
    FEN_CALL(RosterTeamPositionMap);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kStState, kStateIdle);
    fen::St32(r, r[4] + kStMenuState, kNone);
    fen::St32(r, r[4] + kStResumeState, kNone);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Opens the top window on the existing block and, on a fresh one, starts the
// screen; a screen that was interrupted goes on where it stood. r0 = 1.
FEN_FUNC(Ov19ProcReopen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[0] = kTopWindowTemplateByte;
    r[1] = kTopWindowObjectWord;
    r[2] = kTopWindowObjectByte;
    FEN_CALL(WinKindGCreate);
    FEN_CYCLES(8);
    r[4] = State(r);
    fen::St8(r, r[4] + kStTopWindow, r[0]);
    fen::St8(r, r[4] + kStListWindow, kNoWindow);
    fen::St8(r, r[4] + kStInfoWindow, kNoWindow);
    fen::St8(r, r[4] + kStDialog, kNoWindow);
    r[0] = r[4] + kStTopWindowDesc;
    r[1] = fen::Ld32(r, kReopenPictureIdPool);
    FEN_CALL(Rec16InitId);
    r[0] = r[4] + kStTopWindowDesc;
    r[1] = 0;
    FEN_CALL(Rec16SetEntry);
    r[0] = r[4] + kStTopWindowDesc;
    r[1] = 0;
    FEN_CALL(Rec16SetByte2);
    r[0] = r[4] + kStTeamSlots;
    FEN_CALL(RosterTeamPositionMap);
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[4] + kStState) == kStateIdle) {
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kStState, kStateMain);
        fen::St32(r, r[4] + kStMenuState, 0);
        fen::St32(r, r[4] + kStResumeState, 2);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Closes the top window when the block and the window exist; reads no argument.
FEN_FUNC(Ov19CloseTopWindow) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kCloseStatePointerPool);
    r[1] = fen::Ld32(r, r[4]);
    if (r[1] == 0) FEN_POP_RETURN(kR4);
    r[0] = fen::LdS8(r, r[1] + kStTopWindow);
    if (r[0] == fen::Sext8(kNoWindow)) FEN_POP_RETURN(kR4);
    FEN_CALL(WinKindGClose);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, r[4]) + kStTopWindow, kNoWindow);
    FEN_POP_RETURN(kR4);
}

// The list window's entry routine for position r1: clears the entry's flag and
// hands the entry's record index to overlay 10's entry routine; r0 kept.
FEN_FUNC(Ov19ListEntryCallback) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[12] = State(r);
    fen::St8(r, r[12] + kStEntryFlags + r[1], 0);
    r[3] = r[2];
    r[1] = fen::LdS16(r, r[12] + kStEntryList + fen::Lsl(r[1], 1));
    r[2] = 1;
    FEN_CALL_OVERLAY(Ov10ListEntryHook);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// One step of the text prompt: r0 = 10 once it has finished, else 0.
FEN_FUNC(Ov19PollText) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(TextPromptUpdate);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? kPromptFinished : 0;
    FEN_POP_RETURN(kR3);
}

// The process's update, once per frame: r0 = 1 to keep running, 4 to end.
// The requests' diagnostic lines are not formatted: nothing reads them.
FEN_FUNC(Ov19ProcUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = State(r);
    r[0] = fen::Ld32(r, r[4] + kStState);
    if (r[0] >= kStateCount) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    const StateRow& row = kStates[r[0]];
    switch (row.act) {
    case Act::Signal:
        FEN_CALL_OVERLAY_NTH(ScriptObjDeliverZero, 1);
        r[0] = 4;
        FEN_POP_RETURN(kR4);
    case Act::Main:
        FEN_CALL(Ov19Main);
        FEN_CYCLES(2);
        if (r[0] == 3) fen::St32(r, State(r) + kStState, row.next);
        break;
    case Act::Go: fen::St32(r, r[4] + kStState, row.next); break;
    case Act::End:
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[4] + kStRequestFlags) & kRequestCallsEndRoutine) {
            r[0] = fen::Ld32(r, r[4] + kStEndArgument);
            r[1] = 0;
            FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kStEndRoutine));
        } else {
            FEN_CALL_OVERLAY_NTH(ScriptObjDeliverZero, 2);
        }
        FEN_CALL(Ov19CloseTopWindow);
        FEN_CYCLES(3);
        r[4] = fen::Ld32(r, kStatePointerPool);
        r[0] = fen::Ld32(r, r[4]);
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4], 0);
        r[0] = 4;
        FEN_POP_RETURN(kR4);
    case Act::PollA:
    case Act::PollB:
        if (row.act == Act::PollA)
            FEN_CALL_NTH(Ov19PollText, 1);
        else
            FEN_CALL_NTH(Ov19PollText, 2);
        FEN_CYCLES(2);
        if (r[0] == kPromptFinished) fen::St32(r, State(r) + kStState, row.next);
        break;
    default:
        FEN_DO(HostFree(f, r));
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        switch (row.act) {
        case Act::AwaitHost: break;
        case Act::Post: r[0] = static_cast<u32>(row.post); break;
        case Act::PostOutcome: r[0] = OutcomeRequest(fen::Ld8(r, r[4] + kStOutcomeCode)); break;
        case Act::Results:
            FEN_CALL(Ov19StoreMemberCode);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = ResultRequest(fen::Ld32(r, State(r) + kStResultKind));
                FEN_CALL_OVERLAY_NTH(ScriptObjHelperA, 2);
            }
            FEN_CALL(Ov19ShowTextA);
            FEN_CYCLES(2);
            fen::St32(r, State(r) + kStState, r[0] == 0 ? row.next : 13);
            r[0] = 1;
            FEN_POP_RETURN(kR4);
        case Act::TextB:
            FEN_CALL(Ov19ShowTextB);
            FEN_CYCLES(2);
            fen::St32(r, State(r) + kStState, r[0] == 0 ? row.next : 15);
            r[0] = 1;
            FEN_POP_RETURN(kR4);
        default: break;
        }
        if (row.act != Act::AwaitHost) FEN_CALL_OVERLAY_NTH(ScriptObjHelperA, 1);
        FEN_CYCLES(2);
        fen::St32(r, State(r) + kStState, row.next);
        break;
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}
