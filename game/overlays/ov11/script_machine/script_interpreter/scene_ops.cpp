// The opcodes that act on the scene as a whole: scene changes and their
// teardown, map layers, points relayed to the camera's scroll record and the
// backdrop task's view, task starts, and the screen fades and colour effects.
#include "game/overlays/ov11/script_machine/script_interpreter/interpreter.h"

using namespace ov11;
using namespace ov11::interp;

namespace {
constexpr u32 kSceneRowSize = 12, kPointRecordX = 0x34, kPointRecordY = 0x38;
constexpr u32 kSceneVar = 31, kSceneRowVar = 32;
constexpr u32 kLevelFull = 256;

// The scene's objects, actors and task group 4 torn down for a change of scene.
fen::Flow Teardown(fen::Frame& f, u32* r) {
    r[0] = fen::Sext16(fen::Ld16(r, Scene(r) + kSceneCurrent));
    SI_CALL(SpritePrioOverride1Set);
    r[0] = 0;
    SI_CALL(Ov11Record84Op);
    SI_CALL(AreaManagerReset);
    SI_CALL(EntityKind1Reset);
    SI_CALL(EntityKind2Reset);
    SI_CALL(EntityKind3Reset);
    SI_CALL(Ov11TaskGroup4Cleanup);
    return fen::Flow::Next;
}

// Opcodes 3, 4, 19 and 20: a point (op0, op1) over the record's own, relayed
// to the camera's scroll record (3 and 4) or to the backdrop task's view (19
// and 20).
fen::Flow RelayPoint(fen::Frame& f, u32* r) {
    const u32 rec = fen::Ld32(r, kPointRecordPool);
    fen::St32(r, fen::Sp(r, kWP), fen::Ld32(r, rec + kPointRecordX));
    fen::St32(r, fen::Sp(r, kWP) + 4, fen::Ld32(r, rec + kPointRecordY));
    FEN_DO(Op(f, r, 0));
    fen::St32(r, fen::Sp(r, kWP), r[0]);
    FEN_DO(Op(f, r, 1));
    fen::St32(r, fen::Sp(r, kWP) + 4, r[0]);
    r[0] = fen::Sp(r, kWP);
    switch (r[11]) {
    case 3: SI_CALL(CamRelayScrollB); break;
    case 4: SI_CALL(CamRelayScrollA); break;
    case 19: SI_CALL(MapBackdropViewCallB); break;
    default: SI_CALL(MapBackdropViewCallA); break;
    }
    r[0] = kStateRunning;
    return fen::Flow::Next;
}

// Ramp levels: the first opcode of each pair passes x - 256, the second 256 - x.
inline u32 Level(u32 op, u32 x) {
    return fen::Sext16(op == 224 || op == 225 || op == 239 ? kLevelFull - x : x - kLevelFull);
}
} // namespace

namespace ov11::interp {
fen::Flow SceneOp(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    switch (r[11]) {
    case 1:
        SI_CALL(CamFollowStop);
        FEN_DO(Op(f, r, 0));
        fen::St16(r, Scene(r) + kSceneCurrent, r[0]);
        r[0] = kStateSuspended;
        return fen::Flow::Next;
    case 9:
        FEN_DO(Op(f, r, 0));
        fen::St16(r, Scene(r) + kSceneEntered, r[0]);
        fen::St16(r, Scene(r) + kSceneCurrent, fen::Ld16(r, Scene(r) + kSceneEntered));
        FEN_DO(SetVar(f, r, 0, kSceneVar, fen::Sext16(fen::Ld16(r, Scene(r) + kSceneEntered))));
        FEN_DO(SetVar(f, r, 0, kSceneRowVar,
                      fen::LdS16(r, fen::Ld32(r, kSceneTablePool) +
                                        kSceneRowSize * fen::Sext16(fen::Ld16(r, Scene(r) + kSceneEntered)))));
        FEN_DO(Teardown(f, r));
        r[0] = kStateSuspended;
        return fen::Flow::Next;
    case 5:
    case 6:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
        FEN_DO(Teardown(f, r));
        r[0] = kStateWaitC;
        return fen::Flow::Next;
    case 14: r[0] = kStateSuspended; return fen::Flow::Next;
    case 23:
        FEN_DO(Op(f, r, 0));
        fen::St16(r, Scene(r) + kSceneDest, r[0]);
        fen::St16(r, Scene(r) + kSceneDestCopy, fen::Ld16(r, Scene(r) + kSceneDest));
        r[0] = 0;
        r[1] = fen::Sext16(fen::Ld16(r, Scene(r) + kSceneDestCopy));
        SI_CALL_NTH(ScriptLiteralJumpD, 1);
        r[0] = fen::Sext16(fen::Ld16(r, Scene(r) + kSceneCurrent));
        SI_CALL(SpritePrioOverride2Set);
        r[0] = kStateWaitC;
        return fen::Flow::Next;
    case 2:
        FEN_DO(Op(f, r, 0));
        r[5] = r[0];
        r[0] &= 0xFF;
        SI_CALL(MainLayerAnimCmd);
        SI_CALL(TaskGroup4StateA);
        if (r[0] == 0) SI_CALL(TaskGroup4StateB);
        if (r[0] != 0) {
            r[0] = 1;
            r[1] = r[5];
            SI_CALL_NTH(ScriptLiteralJumpD, 2);
        }
        r[0] = kStateRunning;
        return fen::Flow::Next;
    case 7:
    case 22:
        FEN_DO(Op(f, r, 0));
        r[5] = r[0] & 0xFFFF;
        FEN_DO(Op(f, r, 1));
        r[2] = r[0];
        r[1] = r[5];
        r[0] = r[11] == 7 ? 0 : 1;
        SI_CALL(ScriptCmdScreenFade);
        r[0] = kStateRunning;
        return fen::Flow::Next;
    case 15:
        FEN_DO(Op(f, r, 0));
        r[0] &= 0xFF;
        SI_CALL(SubLayerAnimCmd);
        r[0] = kStateRunning;
        return fen::Flow::Next;
    case 3:
    case 4:
    case 19:
    case 20: return RelayPoint(f, r);
    case 18:
    case 26:
        FEN_DO(Op(f, r, 0));
        r[1] = r[0];
        r[0] = r[11] == 18 ? 2 : 1;
        SI_CALL_NTH(ScriptLiteralJumpD, 3);
        r[0] = r[11] == 18 ? kStateRunning : kStateWaitC;
        return fen::Flow::Next;
    case 24:
        FEN_DO(Op(f, r, 0));
        SI_CALL(ScriptTaskStartByNumber);
        r[0] = kStateWaitC;
        return fen::Flow::Next;
    default: // 142, 143
        FEN_DO(Op(f, r, 0));
        r[5] = r[0];
        FEN_DO(Op(f, r, 1));
        r[6] = r[0];
        r[7] = 0;
        if (r[11] == 143) {
            FEN_DO(Op(f, r, 2));
            r[7] = r[0];
        }
        r[0] = r[5];
        r[1] = r[7];
        r[2] = r[6];
        SI_CALL(SceneChangeRequest);
        r[0] = kStateRunning;
        return fen::Flow::Next;
    }
}

fen::Flow FadeOp(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    const u32 op = r[11];
    FEN_DO(Op(f, r, 0));
    r[10] = r[0]; // the wait flag
    FEN_DO(Op(f, r, 1));
    r[5] = r[0];
    switch (op) {
    case 215:
    case 224:
    case 216:
    case 225:
    case 230:
    case 239:
        FEN_DO(Op(f, r, 2));
        r[6] = r[0];
        FEN_DO(Op(f, r, 3));
        r[2] = Level(r[11], r[0]);
        r[1] = Level(r[11], r[6]);
        r[0] = r[5];
        if (r[11] == 215 || r[11] == 224) {
            SI_CALL(ScriptCmdFadeRangeA);
        } else if (r[11] == 216 || r[11] == 225) {
            SI_CALL(ScriptCmdFadeRangeB);
        } else {
            SI_CALL(ScriptCmdFadeRangeC);
        }
        break;
    case 222:
    case 223:
    case 237:
    case 238: {
        FEN_DO(Op(f, r, 2));
        r[6] = r[0];
        const u32 colour = fen::Sp(r, kWColour);
        fen::St32(r, colour, fen::Ld32(r, fen::Ld32(r, kColourTemplatePool)));
        for (u32 k = 3; k <= 5; k++) {
            FEN_DO(Op(f, r, k));
            fen::St8(r, fen::Sp(r, kWColour) + k - 3, r[0]);
        }
        r[0] = r[6];
        r[1] = r[5];
        r[2] = fen::Sp(r, kWColour);
        switch (r[11]) {
        case 222: SI_CALL(ScriptCmdFadeColour1); break;
        case 223: SI_CALL(ScriptCmdFadeColour2); break;
        case 237: SI_CALL(ScriptCmdFadeColour3); break;
        default: SI_CALL(ScriptCmdFadeColour4); break;
        }
        break;
    }
    default:
        r[0] = r[5];
        switch (r[11]) {
        case 217: SI_CALL(Ov11CallWithObjB); break;
        case 219: SI_CALL(Ov11CallWithObjB1); break;
        case 228: SI_CALL(Ov11CallWithObjB2); break;
        case 218: SI_CALL(ScriptCmdFadeA); break;
        case 220: SI_CALL(ScriptCmdFadeB); break;
        case 229: SI_CALL(ScriptCmdFadeB2); break;
        case 232: SI_CALL(Ov11CallWithObj); break;
        case 234: SI_CALL(Ov11CallWithObj1); break;
        default: SI_CALL(Ov11CallWithObj2); break; // 243
        }
        break;
    }
    r[0] = r[10] != 0 ? kStateWaitB : kStateRunning;
    return fen::Flow::Next;
}
} // namespace ov11::interp
