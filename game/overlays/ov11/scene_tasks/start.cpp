// Starting scene tasks: the scene's standard task chosen by the game-wide task
// kind, and the start veneers that hand one task descriptor each to the
// manager. A veneer keeps the caller's return address, so the manager's answer
// goes straight back to the veneer's caller.
#include "game/overlays/ov11/scene_tasks/task_layout.h"

using namespace ov11tasks;

namespace {
constexpr u32 kMapKind = 3, kMapModeByteTest = 3;
// The particle start's routine word follows its four instructions.
constexpr u32 kParticlesStartRoutineWord = 16;

inline u32 Manager() { return fen::Ld32(fen::Ld32(kManagerPool)); }
} // namespace

// A start veneer: the routine and the descriptor come from its own two words.
#define OV11_START_VENEER(name)                                           \
    FEN_FUNC(name) {                                                      \
        FEN_CYCLES(5);                                                    \
        r[12] = fen::Ld32(name##_routine.address + kVeneerRoutineWord);   \
        r[0] = fen::Ld32(name##_routine.address + kVeneerDescriptorWord); \
        FEN_JUMP(r[12]);                                                  \
    }
// The two-instruction form: only the routine word; the caller's r0 goes on.
#define OV11_SHORT_VENEER(name)                                              \
    FEN_FUNC(name) {                                                         \
        FEN_CYCLES(3);                                                       \
        r[12] = fen::Ld32(name##_routine.address + kShortVeneerRoutineWord); \
        FEN_JUMP(r[12]);                                                     \
    }

// Starts the scene mode's first task when the mode begins.
OV11_SHORT_VENEER(SceneTaskStart0)

// Starts the standard task of the current kind at once and marks the kind's
// default task as pending, for the manager to start should this request be refused.
FEN_FUNC(TaskObjStartByKind) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GlobalByte2Get);
    FEN_CYCLES(4);
    r[4] = r[0];
    fen::St8(Manager() + kMgrDefaultPending, 1);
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
OV11_SHORT_VENEER(SceneBusyQueryVeneer)

// Start veneers, one per task descriptor, each placed before its task's routines.
OV11_START_VENEER(SceneTaskDefaultKindOther)
OV11_START_VENEER(SceneTaskStartKindOther)
OV11_START_VENEER(SceneTaskStart1)
OV11_START_VENEER(SceneTaskDefaultKind2)
OV11_START_VENEER(SceneTaskStartKind2)
OV11_START_VENEER(SceneTaskDefaultKind0)
OV11_START_VENEER(SceneTaskStartKind0)
// The map screen's.
OV11_START_VENEER(SceneTaskStart3)
OV11_START_VENEER(SceneTaskDefaultKind3)
OV11_START_VENEER(SceneTaskStartKind3)
OV11_START_VENEER(SceneTaskStart9)
OV11_START_VENEER(SceneTaskStart10)
OV11_START_VENEER(SceneTaskStart11)
OV11_START_VENEER(SceneTaskStart4)
OV11_START_VENEER(SceneTaskStart5)
OV11_START_VENEER(SceneTaskStart6)
OV11_START_VENEER(SceneTaskStart7)
OV11_START_VENEER(SceneTaskStart8)

// Does nothing; no translated routine calls it.
FEN_FUNC(TaskNop) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

OV11_START_VENEER(SceneTaskDefaultKind1)
OV11_START_VENEER(SceneTaskStartKind1)

// Creates the particle effect of kind r0 with parameter and timing 0.
FEN_FUNC(SceneParticlesStart) {
    FEN_CYCLES(5);
    r[12] = fen::Ld32(SceneParticlesStart_routine.address + kParticlesStartRoutineWord);
    r[1] = 0;
    r[2] = 0;
    FEN_JUMP(r[12]);
}

OV11_START_VENEER(SceneTaskDefaultKind4)
OV11_START_VENEER(SceneTaskStartKind4)
