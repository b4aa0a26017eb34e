// Overlay 11's screen that offers three lists in a choice prompt and runs
// the scene controller on the chosen one; and the reset of a record of
// remembered cursor bytes.
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
constexpr u32 kCreatePool = 0x0206650C, kStepPool = 0x02066874, kFreePool = 0x020668B0;
// SceneMenuTaskAnchor: the remembered prompt cursor, then the live task.
constexpr u32 kTaskCursor = 0, kLiveTask = 4;
// SceneMenuTask fields.
constexpr u32 kTaskState = 0x00, kTaskMode = 0x04, kTaskKind = 0x08, kTaskView = 0x0C, kTaskFlags = 0xA4,
              kTaskBytes = 168;
constexpr u32 kCursorRecordBytes = 20, kKeptCursorByte = 0x0C;

u32 Task(u32* r) { return fen::Ld32(r, fen::Ld32(r, kStepPool) + kLiveTask); }
void SetTaskState(u32* r, u32 state) { fen::St32(r, Task(r) + kTaskState, state); }
} // namespace

// Creates the menu task of kind 0 or 1 (which list set its prompt offers).
FEN_FUNC(SceneMenuTaskCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    FEN_CALL(SceneCursorBytesClear);
    r[5] = fen::Ld32(r, kCreatePool);
    fen::St8(r, r[5] + kTaskCursor, 0);
    r[0] = kTaskBytes;
    r[1] = kWorkHeap;
    FEN_CALL(MemAlloc);
    fen::St32(r, r[5] + kLiveTask, r[0]);
    r[1] = kTaskBytes;
    FEN_CALL(MemZero8);
    r[0] = fen::Ld32(r, r[5] + kLiveTask);
    fen::St32(r, r[0] + kTaskKind, r[4]);
    fen::St32(r, r[0] + kTaskState, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR5);
}

// One frame of the menu task: 0 while it runs, 1 after a cancel, else the
// scene controller's result minus 1.
FEN_FUNC(SceneMenuTaskStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= 0x0C;
    r[4] = fen::Ld32(r, kStepPool);
    r[5] = fen::Ld32(r, Task(r) + kTaskState);
    r[0] = 0;
    switch (r[5]) {
    case 0: {
        r[6] = Task(r);
        for (u32 i = 0; i < 4; i++) fen::St8(r, r[6] + kTaskFlags + i, 0);
        r[0] = r[6] + kTaskView;
        r[1] = kListViewBytes;
        FEN_CALL(MemZero8);
        r[6] = Task(r);
        fen::St32(r, r[6] + kTaskView + kViewFlags, r[6] + kTaskFlags);
        r[6] = 0; // the item table
        const u32 kind = fen::Ld32(r, Task(r) + kTaskKind);
        if (kind == 0) {
            r[6] = fen::Ld32(r, 0x02066878);
            FEN_CALL(Area0Forward);
            if (r[0] == 0) fen::St8(r, Task(r) + kTaskFlags, 3);
        } else if (kind == 1) {
            r[6] = fen::Ld32(r, 0x0206687C);
            FEN_CALL(Area512Forward);
            if (r[0] == 0) fen::St8(r, Task(r) + kTaskFlags, 3);
        }
        FEN_CALL(ForwardArea24D);
        if (r[0] == 0) fen::St8(r, Task(r) + kTaskFlags + 1, 3);
        fen::St32(r, Task(r) + kTaskView + kViewCursor,
                  fen::Ld32(r, r[6] + 8 * fen::LdS8(r, r[4] + kTaskCursor) + 4));
        fen::OutArg(r, 0, r[6]);
        fen::OutArg(r, 1, 0);
        fen::OutArg(r, 2, 0);
        r[0] = fen::Ld32(r, 0x02066880);
        r[1] = 0;
        r[2] = fen::Ld32(r, 0x02066884);
        r[3] = Task(r) + kTaskView;
        FEN_CALL(ChoicePromptInit);
        SetTaskState(r, 1);
        r[0] = 0;
        break;
    }
    case 1: {
        FEN_CALL(ChoicePromptUpdate);
        r[6] = r[0];
        if (r[6] + 3 <= 1)
            r[6] = 4;
        else if (r[6] == ~0u)
            r[6] = 0;
        FEN_CALL(ChoicePromptResult);
        fen::St8(r, r[4] + kTaskCursor, r[0]);
        switch (r[6]) {
        case 1:
        case 2:
        case 3:
            fen::St32(r, Task(r) + kTaskMode, r[6] == 1 ? 10 : r[6] == 2 ? 11 : 14);
            SetTaskState(r, 3);
            break;
        case 4: SetTaskState(r, 2); break;
        default: break;
        }
        r[0] = 0;
        break;
    }
    case 2: r[0] = 1; break;
    case 3:
        r[0] = fen::Ld32(r, Task(r) + kTaskMode);
        FEN_CALL(SceneCtlOpen);
        // A mode with nothing to show opens no controller: back to the prompt
        // rather than stepping a controller that does not exist.
        SetTaskState(r, r[0] != 0 ? 4 : 0);
        r[0] = 0;
        break;
    case 4:
        FEN_CALL(SceneCtlUpdate);
        if (r[0] == 0) break;
        r[6] = r[0];
        FEN_CALL(SceneCtlClose);
        if (r[6] == ~0u || r[6] == 1) {
            SetTaskState(r, 0);
            r[0] = 0;
        } else if (r[6] - 3 <= 19) {
            r[0] = r[6] - 1;
        } else {
            // Any other result leaves no controller to step: end as a cancel does.
            SetTaskState(r, 2);
            r[0] = 1;
        }
        break;
    default: break;
    }
    r[fen::SP] += 0x0C;
    FEN_POP_RETURN(kR4ToR6);
}

// Frees the menu task when there is one.
FEN_FUNC(SceneMenuTaskFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kFreePool);
    r[0] = fen::Ld32(r, r[4] + kLiveTask);
    if (r[0] != 0) {
        FEN_CALL(MemFree);
        fen::St32(r, r[4] + kLiveTask, 0);
    }
    FEN_POP_RETURN(kR4);
}

// Clears the 20 remembered cursor bytes but byte +0x0C.
FEN_FUNC(SceneCursorBytesClear) {
    FEN_CYCLES(22);
    r[1] = fen::Ld32(r, 0x02067704);
    for (u32 i = 0; i < kCursorRecordBytes; i++)
        if (i != kKeptCursorByte) fen::St8(r, r[1] + i, 0);
    FEN_RETURN_LR();
}
