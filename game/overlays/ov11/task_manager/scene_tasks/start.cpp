// Starting scene tasks: the scene's standard task chosen by the game-wide task
// kind, and the start veneers that hand one task descriptor each to the
// manager. A veneer keeps the caller's return address, so the manager's answer
// goes straight back to the veneer's caller.
#include "game/overlays/ov11/task_manager/scene_tasks/task_layout.h"

using namespace ov11tasks;

namespace {
constexpr u32 kMapKind = 3, kMapModeByteTest = 3;
// The particle start's routine word follows its four instructions.
constexpr u32 kParticlesStartRoutineWord = 16;
} // namespace

// Starts the scene mode's first task when the mode begins.
FEN_FUNC(SceneTaskStart0) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, SceneTaskStart0_routine.address + kShortVeneerRoutineWord);
    FEN_JUMP(r[12]);
}

// Starts the standard task of the current kind at once and marks the kind's
// default task as pending, for the manager to start should this request be refused.
FEN_FUNC(TaskObjStartByKind) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GlobalByte2Get);
    FEN_CYCLES(4);
    r[4] = r[0];
    fen::St8(r, Manager(r) + kMgrDefaultPending, 1);
    switch (r[4]) {
    case 0: FEN_CALL(SceneTaskStartKind0); break;
    case 1: FEN_CALL(SceneTaskStartKind1); break;
    case 2: FEN_CALL(SceneTaskStartKind2); break;
    case kMapKind:
        r[0] = kMapModeByteTest;
        FEN_CALL(GlobalByte0InRange2To3);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            // The map screen is opened by the default start; only its view mode is set here.
            r[0] = 0;
            FEN_CALL(TaskGroup3SetCurrent);
            FEN_CALL(TaskGroup3Exists);
        } else {
            FEN_CALL(SceneTaskStartKind3);
        }
        break;
    case 4: FEN_CALL(SceneTaskStartKind4); break;
    default: FEN_CALL(SceneTaskStartKindOther); break;
    }
    FEN_POP_RETURN(kR4);
}

// Starts the default task of the current kind (the manager calls it while the
// default start is pending and nothing else is requested).
FEN_FUNC(TaskStartDefaultByKind) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GlobalByte2Get);
    FEN_CYCLES(3);
    r[4] = r[0];
    switch (r[4]) {
    case 0: FEN_CALL(SceneTaskDefaultKind0); break;
    case 1: FEN_CALL(SceneTaskDefaultKind1); break;
    case 2: FEN_CALL(SceneTaskDefaultKind2); break;
    case kMapKind:
        r[0] = kMapModeByteTest;
        FEN_CALL(GlobalByte0InRange2To3);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_CALL(TaskGroup3SetCurrent);
            FEN_CALL(SceneTaskStart3);
        } else {
            FEN_CALL(SceneTaskDefaultKind3);
        }
        break;
    case 4: FEN_CALL(SceneTaskDefaultKind4); break;
    default: FEN_CALL(SceneTaskDefaultKindOther); break;
    }
    FEN_POP_RETURN(kR4);
}

// The third of the mode driver's per-frame queries that hold the frame back.
FEN_FUNC(SceneBusyQueryVeneer) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, SceneBusyQueryVeneer_routine.address + kShortVeneerRoutineWord);
    FEN_JUMP(r[12]);
}

// The default task of kinds above 4; the main program and overlays 13 and 20 start it too.
FEN_FUNC(SceneTaskDefaultKindOther) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskDefaultKindOther_routine);
    FEN_JUMP(r[12]);
}
// The standard task of kinds above 4.
FEN_FUNC(SceneTaskStartKindOther) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskStartKindOther_routine);
    FEN_JUMP(r[12]);
}
// The script's task 1; the 77-state driver and overlay 21 start it too.
FEN_FUNC(SceneTaskStart1) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskStart1_routine);
    FEN_JUMP(r[12]);
}
// The default task of kind 2.
FEN_FUNC(SceneTaskDefaultKind2) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskDefaultKind2_routine);
    FEN_JUMP(r[12]);
}
// The standard task of kind 2.
FEN_FUNC(SceneTaskStartKind2) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskStartKind2_routine);
    FEN_JUMP(r[12]);
}
// The default task of kind 0.
FEN_FUNC(SceneTaskDefaultKind0) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskDefaultKind0_routine);
    FEN_JUMP(r[12]);
}
// The standard task of kind 0.
FEN_FUNC(SceneTaskStartKind0) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskStartKind0_routine);
    FEN_JUMP(r[12]);
}
// The map screen: the script's task 3, and the default task of kind 3 in the map modes.
FEN_FUNC(SceneTaskStart3) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskStart3_routine);
    FEN_JUMP(r[12]);
}
// The default task of kind 3 outside the map modes.
FEN_FUNC(SceneTaskDefaultKind3) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskDefaultKind3_routine);
    FEN_JUMP(r[12]);
}
// The standard task of kind 3 outside the map modes.
FEN_FUNC(SceneTaskStartKind3) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskStartKind3_routine);
    FEN_JUMP(r[12]);
}
// A task started by a script command, tasks of the scene and overlays 16 and 24.
FEN_FUNC(SceneTaskStart9) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskStart9_routine);
    FEN_JUMP(r[12]);
}
// A task started by a task routine of the scene.
FEN_FUNC(SceneTaskStart10) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskStart10_routine);
    FEN_JUMP(r[12]);
}
// Another task started by the same task routine.
FEN_FUNC(SceneTaskStart11) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskStart11_routine);
    FEN_JUMP(r[12]);
}
// The script's task 4.
FEN_FUNC(SceneTaskStart4) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskStart4_routine);
    FEN_JUMP(r[12]);
}
// The script's task 5.
FEN_FUNC(SceneTaskStart5) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskStart5_routine);
    FEN_JUMP(r[12]);
}
// The script's task 6.
FEN_FUNC(SceneTaskStart6) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskStart6_routine);
    FEN_JUMP(r[12]);
}
// The script's task 7; overlay 19 starts it too.
FEN_FUNC(SceneTaskStart7) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskStart7_routine);
    FEN_JUMP(r[12]);
}
// The script's task 8.
FEN_FUNC(SceneTaskStart8) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskStart8_routine);
    FEN_JUMP(r[12]);
}

// Does nothing; no translated routine calls it.
FEN_FUNC(TaskNop) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// The default task of kind 1 (also the script's task 2).
FEN_FUNC(SceneTaskDefaultKind1) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskDefaultKind1_routine);
    FEN_JUMP(r[12]);
}
// The standard task of kind 1.
FEN_FUNC(SceneTaskStartKind1) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskStartKind1_routine);
    FEN_JUMP(r[12]);
}

// Creates the particle effect of kind r0 with parameter and timing 0.
FEN_FUNC(SceneParticlesStart) {
    FEN_CYCLES(5);
    r[12] = fen::Ld32(r, SceneParticlesStart_routine.address + kParticlesStartRoutineWord);
    r[1] = 0;
    r[2] = 0;
    FEN_JUMP(r[12]);
}

// The default task of kind 4.
FEN_FUNC(SceneTaskDefaultKind4) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskDefaultKind4_routine);
    FEN_JUMP(r[12]);
}
// The standard task of kind 4.
FEN_FUNC(SceneTaskStartKind4) {
    FEN_CYCLES(5);
    LoadVeneerWords(r, SceneTaskStartKind4_routine);
    FEN_JUMP(r[12]);
}
