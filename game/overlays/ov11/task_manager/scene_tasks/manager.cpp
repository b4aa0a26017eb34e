// The scene task manager: one scene task at a time, described by a copied
// task descriptor. Requests, the busy query that scripts and screens wait on,
// the hooks through which the frame reaches the running task, and the release
// at the end of the scene mode.
#include "game/overlays/ov11/task_manager/scene_tasks/task_layout.h"

using namespace ov11tasks;

namespace {
inline void CopyDescriptor(u32* r, u32 to, u32 from) {
    for (u32 i = 0; i < kDescSize; i += 4) fen::St32(r, to + i, fen::Ld32(r, from + i));
}

// Calls the running task's routine in descriptor word `word` (r0 = its own
// address) when the manager is in state 2.
#define OV11_RUNNING_TASK_HOOK(word)                              \
    do {                                                          \
        r[1] = Manager(r);                                        \
        if (fen::Ld32(r, r[1] + kMgrState) == kTaskRunning) {     \
            FEN_CYCLES(3);                                        \
            r[0] = fen::Ld32(r, r[1] + kMgrCurrentTask + (word)); \
            FEN_CALL_ADDRESS(r[0]);                               \
        }                                                         \
    } while (0)
} // namespace

// Ends the current task, releases the effect record and frees the manager.
FEN_FUNC(SceneTaskManagerRelease) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kManagerPool);
    FEN_CALL(SceneTaskManagerReset);
    FEN_CALL(SceneFxRelease);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// Whether a descriptor is waiting or current; with 0, whether any request is
// stored at all.
FEN_FUNC(TaskIsQueued) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = Manager(r);
    if (r[5] == 0) {
        r[0] = r[4] + kMgrRequestedTask;
        r[1] = 0;
        FEN_CALL_NTH(TaskDescEqual, 1);
        r[0] = r[0] == 0 ? 1 : 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (fen::Ld8(r, r[4] + kMgrRequested) != 0) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = r[4] + kMgrRequestedTask;
        FEN_CALL_NTH(TaskDescEqual, 2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[4] + kMgrCurrentTask;
    FEN_CALL_NTH(TaskDescEqual, 3);
    FEN_POP_RETURN(kR4 | kR5);
}

// Non-zero while the task layer is busy: a request or stop waits, a task is
// starting, or the running task's busy routine says so.
FEN_FUNC(TaskObjPoll) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[1] = Manager(r);
    if (fen::Ld8(r, r[1] + kMgrRequested) != 0 || fen::Ld8(r, r[1] + kMgrStopRequest) != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(3);
    r[2] = fen::Ld32(r, r[1] + kMgrState);
    if (r[2] == kTaskStarting) {
        r[0] = 1;
        FEN_POP_RETURN(kR3);
    }
    if (r[2] == kTaskRunning) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[1] + kMgrCurrentTask + kDescBusy);
        FEN_CALL_ADDRESS(r[0]);
        FEN_POP_RETURN(kR3);
    }
    r[0] = fen::Ld8(r, r[1] + kMgrDefaultPending);
    FEN_POP_RETURN(kR3);
}

// Stores a task request; refused while another waits or when the task is
// already current (which also drops a pending default start).
FEN_FUNC(TaskRequest) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = Manager(r);
    r[1] = r[4] + kMgrCurrentTask;
    FEN_CALL(TaskDescEqual);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        fen::St8(r, r[4] + kMgrDefaultPending, 0);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (fen::Ld8(r, r[4] + kMgrRequested) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(4 + kDescSize / 2);
    fen::St8(r, r[4] + kMgrRequested, 1);
    fen::St8(r, r[4] + kMgrStopRequest, 0);
    fen::St8(r, r[4] + kMgrDefaultPending, 0);
    CopyDescriptor(r, r[4] + kMgrRequestedTask, r[5]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// The script update's hook: the running task's script hook gets the caller's
// r0 and r1 (operation and argument).
FEN_FUNC(SceneTaskScriptHook) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[2] = Manager(r);
    if (fen::Ld32(r, r[2] + kMgrState) == kTaskRunning) {
        FEN_CYCLES(3);
        r[2] = fen::Ld32(r, r[2] + kMgrCurrentTask + kDescScriptHook);
        FEN_CALL_ADDRESS(r[2]);
    }
    FEN_POP_RETURN(kR3);
}

// The frame loop's update hook; the effect record's objects move after it.
FEN_FUNC(SceneTaskFrameHook) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    OV11_RUNNING_TASK_HOOK(kDescFrameHook);
    FEN_CALL(SceneFxUpdateObjects);
    FEN_POP_RETURN(kR3);
}

// The frame loop's hook after the display settings were applied.
FEN_FUNC(SceneTaskDisplayHook) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    OV11_RUNNING_TASK_HOOK(kDescDisplayHook);
    FEN_POP_RETURN(kR3);
}
