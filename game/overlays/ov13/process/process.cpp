// The question screen as a process of the process sequencer: the head takes
// the state block and requests the process, the exit frees the block, and the
// update runs the phases that hand requests to overlay 11's script host
// around the main state machine.
#include "game/overlays/ov13/layout.h"

using namespace ov13;

namespace {
// Ov13Head's pool.
constexpr u32 kStateSizePool = 0x0238A184, kDescriptorPool = 0x0238A18C;

// The state block's address, read at each use.
inline u32 State(u32* r) { return fen::Ld32(r, fen::Ld32(r, kStatePointerPool)); }

// What one phase of the update does; `then` is the phase whose action follows
// in the same frame (-1: none).
enum class Act : u8 { None, Signal, Post, PostSceneChoice, AwaitHost, MainStep, End };
struct PhaseRow {
    Act act;
    s32 request;
    s32 then;
};
constexpr PhaseRow kPhases[kPhaseCount] = {
    {Act::Signal, 0, -1},          // 0: the screen is up
    {Act::Post, 1, -1},            // 1
    {Act::Post, 25, -1},           // 2
    {Act::Post, 24, -1},           // 3
    {Act::Post, 2, -1},            // 4
    {Act::Post, 3, 6},             // 5
    {Act::Post, 4, 12},            // 6
    {Act::PostSceneChoice, 5, -1}, // 7: 5 + the scene choice
    {Act::Post, 21, 9},            // 8
    {Act::Post, 22, 7},            // 9
    {Act::None, 0, -1},            // 10
    {Act::None, 0, -1},            // 11
    {Act::AwaitHost, 0, -1},       // 12: back to the resume phase once the host is idle
    {Act::MainStep, 0, -1},        // 13
    {Act::Post, 28, -1},           // 14
    {Act::Post, 29, -1},           // 15
    {Act::Post, 30, -1},           // 16
    {Act::Post, 31, -1},           // 17
    {Act::Post, 32, -1},           // 18
    {Act::End, -1, -1},            // 19: the last request, posted whatever the host's state
};
} // namespace

// Takes the state block and requests the screen's process; r0 = ProcRequest's answer.
FEN_FUNC(Ov13Head) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Pool68ReleaseAll);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kStateSizePool);
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, kStatePointerPool);
    fen::St32(r, r[1], r[0]);
    r[2] = 0;
    fen::St8(r, fen::Ld32(r, r[1]) + kStPhase, r[2]);
    fen::St32(r, fen::Ld32(r, r[1]) + kStStep, r[2]);
    fen::St8(r, fen::Ld32(r, r[1]) + kStScoreWindow, kNoWindow);
    r[0] = fen::Ld32(r, kDescriptorPool);
    FEN_CALL(ProcRequest);
    FEN_POP_RETURN(kR3);
}

// The process's exit: releases the object pool and the state block, once.
FEN_FUNC(Ov13ProcExit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kStatePointerPool);
    if (fen::Ld32(r, r[4]) == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(Pool68ReleaseAll);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// The process's update, once per frame: r0 = 1 to keep running, 4 to end.
FEN_FUNC(Ov13ProcUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld8(r, State(r) + kStPhase);
    if (r[4] >= kPhaseCount) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    for (s32 phase = static_cast<s32>(r[4]); phase >= 0; phase = kPhases[phase].then) {
        const PhaseRow& row = kPhases[phase];
        FEN_CYCLES(4);
        switch (row.act) {
        case Act::None: break;
        case Act::Signal:
            FEN_CALL_OVERLAY(ScriptObjDeliverZero);
            FEN_CYCLES(3);
            fen::St8(r, State(r) + kStPhase, kPhaseMainStep);
            break;
        case Act::Post:
        case Act::PostSceneChoice:
            FEN_CALL_OVERLAY_NTH(ScriptObjHelperB, 1);
            FEN_CYCLES(2);
            if (r[0] == 1) {
                r[0] = static_cast<u32>(row.request);
                if (row.act == Act::PostSceneChoice) r[0] += fen::Ld16(r, State(r) + kStSceneChoice);
                FEN_CALL_OVERLAY_NTH(ScriptObjHelperA, 1);
                FEN_CYCLES(4);
                fen::St8(r, State(r) + kStPhase, kPhaseAwaitHost);
                fen::St8(r, State(r) + kStResumePhase, kPhaseMainStep);
            }
            break;
        case Act::AwaitHost:
            FEN_CALL_OVERLAY_NTH(ScriptObjHelperB, 2);
            FEN_CYCLES(2);
            if (r[0] == 1) {
                FEN_CYCLES(5);
                r[1] = State(r);
                fen::St8(r, r[1] + kStPhase, fen::Ld8(r, r[1] + kStResumePhase));
                fen::St8(r, r[1] + kStResumePhase, kPhaseMainStep);
            }
            break;
        case Act::MainStep: FEN_CALL(Ov13MainStep); break;
        case Act::End:
            r[0] = static_cast<u32>(row.request);
            FEN_CALL_OVERLAY_NTH(ScriptObjHelperA, 2);
            r[0] = 4;
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}
