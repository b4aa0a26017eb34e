// The view opcodes: opcodes 57 to 76 command the view record of screen 0 and
// 77 to 96 the same for screen 1 (its target mode and what it follows: a fixed
// target, the owner's kind, the owner's position or a tile point; snapped,
// chased, glided at a speed or over a number of frames; its shake).
#include "game/overlays/ov11/script_machine/script_interpreter/interpreter.h"

using namespace ov11;
using namespace ov11::interp;

namespace {
constexpr u32 kBankSize = 20, kSecondBank = 77;
constexpr u32 kTargetModeFixed = 2, kTargetModePoint = 1; // target modes

// r5 = the target mode of the owner's kind (its word of the kind table), r6 =
// the slot the view follows (the owner's callback +0x04 value).
fen::Flow KindTarget(fen::Frame& f, u32* r) {
    r[5] = fen::Ld32(r, fen::Ld32(r, kKindTablePool) + 4 * fen::LdS16(r, r[4] + kCtxKindId));
    FEN_DO(Owner(f, r, kKindValueFn));
    r[6] = r[0];
    return fen::Flow::Next;
}
// Work pair P = the owner's position, or (0, 0) when `optional` and its kind has none.
fen::Flow OwnerPosition(fen::Frame& f, u32* r, bool optional) {
    if (optional && fen::Ld32(r, fen::Ld32(r, r[4] + kCtxOwnerKind) + kKindPositionFn) == 0) {
        fen::St32(r, fen::Sp(r, kWP), 0);
        fen::St32(r, fen::Sp(r, kWP) + 4, 0);
        return fen::Flow::Next;
    }
    r[1] = fen::Sp(r, kWP);
    return Owner(f, r, kKindPositionFn);
}
// Work pair P with the tile point of the four operand words from word `first` on.
fen::Flow TilePoint(fen::Frame& f, u32* r, u32 first) {
    r[0] = fen::Ld32(r, r[4] + kRunInsnAddr) + 2 + 2 * first;
    r[1] = fen::Sp(r, kWP);
    SI_CALL(ScriptOperandTilePair);
    return fen::Flow::Next;
}
} // namespace

namespace ov11::interp {
fen::Flow ViewOp(fen::Frame& f, u32* r) {
    FEN_CYCLES(5);
    r[10] = r[11] >= kSecondBank ? 1 : 0;     // the view
    const u32 op = r[11] - kBankSize * r[10]; // the bank-0 opcode
    switch (op) {
    case 57:
    case 67:
        FEN_DO(Fixed(f, r, 0));
        r[3] = r[0];
        r[0] = r[10];
        r[1] = kTargetModeFixed;
        r[2] = 0;
        if (r[11] - kBankSize * r[10] == 57) {
            SI_CALL(Ov11Record84GlideFollow);
        } else {
            SI_CALL(Ov11Record84ChaseFollow);
        }
        break;
    case 59:
    case 69:
        FEN_DO(KindTarget(f, r));
        FEN_DO(Fixed(f, r, 0));
        r[3] = r[0];
        r[0] = r[10];
        r[1] = r[5];
        r[2] = r[6];
        if (r[11] - kBankSize * r[10] == 59) {
            SI_CALL_NTH(Ov11Record84GlideFollow, 2);
        } else {
            SI_CALL_NTH(Ov11Record84ChaseFollow, 2);
        }
        break;
    case 58:
    case 68:
        FEN_DO(Fixed(f, r, 0));
        r[7] = r[0];
        FEN_DO(OwnerPosition(f, r, false));
        r[0] = r[10];
        r[1] = kTargetModePoint;
        r[2] = fen::Sp(r, kWP);
        r[3] = r[7];
        if (r[11] - kBankSize * r[10] == 58) {
            SI_CALL(Ov11Record84GlideTo);
        } else {
            SI_CALL(Ov11Record84ChaseTo);
        }
        break;
    case 62:
        FEN_DO(Op(f, r, 0));
        r[3] = r[0];
        r[0] = r[10];
        r[1] = kTargetModeFixed;
        r[2] = 0;
        SI_CALL(Ov11Record84GlideFollowFrames);
        break;
    case 64:
        FEN_DO(KindTarget(f, r));
        FEN_DO(Op(f, r, 0));
        r[3] = r[0];
        r[0] = r[10];
        r[1] = r[5];
        r[2] = r[6];
        SI_CALL_NTH(Ov11Record84GlideFollowFrames, 2);
        break;
    case 63:
    case 66:
        FEN_DO(Owner(f, r, kKindValueFn));
        FEN_DO(Op(f, r, 0));
        r[7] = r[0];
        FEN_DO(OwnerPosition(f, r, r[11] - kBankSize * r[10] == 66));
        if (r[11] - kBankSize * r[10] == 66) FEN_DO(TilePoint(f, r, 1));
        r[0] = r[10];
        r[1] = kTargetModePoint;
        r[2] = fen::Sp(r, kWP);
        r[3] = r[7];
        SI_CALL(Ov11Record84GlideToFrames);
        break;
    case 72:
    case 75:
        if (r[11] - kBankSize * r[10] == 75) {
            FEN_DO(KindTarget(f, r));
        } else {
            r[5] = kTargetModeFixed;
            r[6] = 0;
        }
        r[0] = r[10];
        r[1] = r[5];
        r[2] = r[6];
        SI_CALL(Ov11Record84Follow);
        r[0] = kStateRunning;
        return fen::Flow::Next;
    case 73:
        FEN_DO(Op(f, r, 0));
        r[5] = r[0];
        FEN_DO(Op(f, r, 1));
        r[6] = r[0];
        FEN_DO(Op(f, r, 2));
        r[3] = r[0];
        r[0] = r[10];
        r[1] = r[5];
        r[2] = r[6];
        SI_CALL(Ov11Record84Shake);
        r[0] = kStateRunning;
        return fen::Flow::Next;
    case 74:
    case 76:
        FEN_DO(OwnerPosition(f, r, r[11] - kBankSize * r[10] == 76));
        if (r[11] - kBankSize * r[10] == 76) FEN_DO(TilePoint(f, r, 0));
        r[0] = r[10];
        r[1] = kTargetModePoint;
        r[2] = fen::Sp(r, kWP);
        SI_CALL(Ov11Record84Set);
        r[0] = kStateRunning;
        return fen::Flow::Next;
    default: // the tree passes no other opcode
        r[0] = kStateRunning;
        return fen::Flow::Next;
    }
    r[0] = kStateWaitB;
    return fen::Flow::Next;
}
} // namespace ov11::interp
