// The scripts' side of the driver's request protocol: scene restarts and
// leaves (the first request wins until the driver consumes it), the two leave
// input switches, the heap chooser for allocations while the mode runs, and
// the level tables' reset.
#include "game/overlays/ov11/driver/scene_mode/scene_mode_layout.h"

using namespace ov11scene;

namespace {
constexpr u32 kChangePool = 0x022E9550, kChangeFormat = 0x022E9554, kLeave3Pool = 0x022E9588,
              kLeave4Pool = 0x022E95D4, kLeave4Format = 0x022E95D8, kLeave6Pool = 0x022E963C,
              kLeave6Format = 0x022E9640, kLeave8Pool = 0x022E96DC, kLeave8Format = 0x022E96E0,
              kByStartPool = 0x022E971C, kInputEnablePool = 0x022E970C;
constexpr u32 kChooseAllocHeapsPool = 0x022E93BC, kChooseFreeHeapsPool = 0x022E9410;
constexpr u32 kTablesResetFormat = 0x022E9434;
constexpr u32 kEntryKindNewScene = 3, kEntryKindSameScene = 4;
constexpr u32 kAllocKindOffset = 4;
constexpr u32 kVarScan = 0x5C;

// Whether a request is already pending (r4 = the mode state): r0 = 0 then.
inline bool Pending(u32* r) {
    if (fen::Ld32(r, r[4] + kModeRequest) == 0) return false;
    r[0] = 0;
    return true;
}

// A fade that starts on the next frame.
inline void FadeNextFrame(u32* r, u32 state, u32 fadeArg) {
    fen::St32(r, state + kModeDelay, 1);
    fen::St32(r, state + kModeFadeArg, fadeArg);
}
inline void Raise(u32* r, u32 state, u32 request, u32 fadeArg) {
    fen::St32(r, state + kModeRequest, request);
    FadeNextFrame(r, state, fadeArg);
}
} // namespace

// Asks the driver to restart with another scene (a negative parameter keeps
// the previous scene id as the one the scene came from).
FEN_FUNC(SceneChangeRequest) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 4;
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[4] = fen::Ld32(r, kChangePool);
    if (Pending(r)) {
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[3] = r[7];
    r[2] = r[5];
    r[1] = fen::Ld32(r, kChangeFormat);
    r[0] = 1;
    FEN_CALL(DebugPrintStub);
    FEN_CYCLES(10);
    Raise(r, r[4], kRequestRestart, r[7]);
    const bool negative = static_cast<s32>(r[6]) < 0;
    fen::St32(r, r[4] + kModeEntryKind, negative ? kEntryKindSameScene : kEntryKindNewScene);
    fen::St16(r, r[4] + kModeSceneId, r[5]);
    fen::St32(r, r[4] + kModeSceneParam, negative ? 0 : r[6]);
    r[0] = 1;
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Leave request 3.
FEN_FUNC(SceneLeaveRequest3) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kLeave3Pool);
    if (fen::Ld32(r, r[1] + kModeRequest) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    Raise(r, r[1], kRequestLeave3, r[0]);
    r[0] = 1;
    FEN_RETURN_LR();
}

// The leave requests with a diagnostic line, up to the request's store.
#define OV11_LEAVE_REQUEST_BODY(pool, format, request) \
    FEN_CYCLES(5);                                     \
    fen::Push(r, kR4 | kR5 | kR6 | kLr);               \
    r[5] = r[0];                                       \
    r[4] = fen::Ld32(r, pool);                         \
    if (Pending(r)) FEN_POP_RETURN(kR4 | kR5 | kR6);   \
    r[2] = r[5];                                       \
    r[1] = fen::Ld32(r, format);                       \
    r[0] = 1;                                          \
    FEN_CALL(DebugPrintStub);                          \
    FEN_CYCLES(5);                                     \
    fen::St32(r, r[4] + kModeRequest, (request))

// Leave request 4.
FEN_FUNC(SceneLeaveRequest4) {
    OV11_LEAVE_REQUEST_BODY(kLeave4Pool, kLeave4Format, kRequestLeave4);
    FadeNextFrame(r, r[4], r[5]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Leave request 6; a negative fade argument leaves at once, with no fade.
FEN_FUNC(SceneLeaveRequest6) {
    OV11_LEAVE_REQUEST_BODY(kLeave6Pool, kLeave6Format, kRequestLeave6);
    if (static_cast<s32>(r[5]) >= 0) {
        FadeNextFrame(r, r[4], r[5]);
    } else {
        fen::St32(r, r[4] + kModeDelay, 0);
        fen::St32(r, r[4] + kModeFadeArg, 0);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Leave request 8.
FEN_FUNC(SceneLeaveRequest8) {
    OV11_LEAVE_REQUEST_BODY(kLeave8Pool, kLeave8Format, kRequestLeave8);
    FadeNextFrame(r, r[4], r[5]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
#undef OV11_LEAVE_REQUEST_BODY

// The leave input's start-key-only form on or off.
FEN_FUNC(SceneLeaveByStartSet) {
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, kByStartPool) + kModeLeaveByStartOnly, r[0]);
    FEN_RETURN_LR();
}

// The leave input on (nonzero) or off.
FEN_FUNC(SceneLeaveInputEnable) {
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kInputEnablePool) + kModeLeaveInputOff, r[0] == 0 ? 1 : 0);
    FEN_RETURN_LR();
}

// The heap for an allocation that names none: by the allocation's kind, the
// scene heap (8, 15, 16), the sub-heap (14) or the allocator's default (0).
FEN_FUNC(SceneHeapChooseAlloc) {
    FEN_CYCLES(3);
    if (r[0] != 0) FEN_RETURN_LR();
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, kChooseAllocHeapsPool);
    r[1] = fen::Ld8(r, r[1] + kAllocKindOffset) - 8;
    if (r[1] > 8) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    switch (r[1]) {
    case 0:
    case 7:
    case 8: r[0] = fen::Ld32(r, r[2] + kHeapsScene); break;
    case 6: r[0] = fen::Ld32(r, r[2] + kHeapsSub); break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: r[0] = 0; break;
    default: FEN_BAD_JUMP(r[1]);
    }
    FEN_RETURN_LR();
}

// The heap a block that names none goes back to: the sub-heap first, then the
// scene heap, else the allocator's default (0).
FEN_FUNC(SceneHeapChooseFree) {
    FEN_CYCLES(3);
    if (r[0] != 0) FEN_RETURN_LR();
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    r[0] = fen::Ld32(r, fen::Ld32(r, kChooseFreeHeapsPool) + kHeapsSub);
    FEN_CALL_NTH(HeapHasBlock, 1);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = fen::Ld32(r, fen::Ld32(r, kChooseFreeHeapsPool) + kHeapsSub);
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::Ld32(r, fen::Ld32(r, kChooseFreeHeapsPool) + kHeapsScene);
    r[1] = r[4];
    FEN_CALL_NTH(HeapHasBlock, 2);
    FEN_CYCLES(3);
    if (r[0] != 0) r[0] = fen::Ld32(r, fen::Ld32(r, kChooseFreeHeapsPool) + kHeapsScene);
    FEN_POP_RETURN(kR4);
}

// Clears the scanned game variable and rolls the level tables again.
FEN_FUNC(SceneLevelTablesReset) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, kTablesResetFormat);
    FEN_CALL(DebugFormat256);
    r[0] = 0;
    r[1] = kVarScan;
    FEN_CALL(GameVarClear);
    FEN_CALL(SceneLevelTablesRoll);
    FEN_POP_RETURN(kR3);
}
