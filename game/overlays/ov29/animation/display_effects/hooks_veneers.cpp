// The empty effect hooks (statuses that show no effect call one and it
// returns at once) and the effect veneers: fixed arguments, then a jump to
// the effect routine whose address the veneer's literal holds.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

// bx lr: every register and the stack as the caller left them.
FEN_FUNC(EffectHookStub4714) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
FEN_FUNC(EffectHookStub4718) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
FEN_FUNC(EffectHookStub47B8) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
FEN_FUNC(EffectHookStub47BC) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
FEN_FUNC(EffectHookStub47C0) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
FEN_FUNC(EffectHookStub47C4) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
FEN_FUNC(EffectHookStub47C8) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
FEN_FUNC(EffectHookStub4868) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
FEN_FUNC(EffectHookStub4D24) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
FEN_FUNC(EffectHookStub53EC) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
FEN_FUNC(EffectHookStub5474) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
FEN_FUNC(EffectHookStub555C) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

namespace {
// The veneers' literals: the target, and where a veneer's id is ROM data, the id.
constexpr u32 kTarget4704 = 0x022E4710, kTarget4B8C = 0x022E4B98, kId4B8C = 0x022E4B9C;
constexpr u32 kTarget4BA0 = 0x022E4BAC, kId4BA0 = 0x022E4BB0;
constexpr u32 kTarget563C = 0x022E564C, kTarget66C4 = 0x022E66D4, kTarget6770 = 0x022E6780, kTarget6784 = 0x022E6794;
constexpr u32 kTarget68D8 = 0x022E68EC, kTarget68F0 = 0x022E6904, kId68F0 = 0x022E6908;
constexpr u32 kTarget690C = 0x022E6920, kId690C = 0x022E6924;
constexpr u32 kWait = 1, kRiseFrames = 14, kRiseFramesShort = 5;
} // namespace

// (entity, effect id): r2 and r3 stay the caller's.
FEN_FUNC(EffectVeneer4704) {
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, kTarget4704);
    r[1] = 540;
    FEN_JUMP(r[12]);
}
FEN_FUNC(EffectVeneer4B8C) {
    FEN_CYCLES(5);
    r[12] = fen::Ld32(r, kTarget4B8C);
    r[1] = fen::Ld32(r, kId4B8C);
    FEN_JUMP(r[12]);
}
FEN_FUNC(EffectVeneer4BA0) {
    FEN_CYCLES(5);
    r[12] = fen::Ld32(r, kTarget4BA0);
    r[1] = fen::Ld32(r, kId4BA0);
    FEN_JUMP(r[12]);
}

// (point or tile position, effect id, wait).
namespace {
fen::Flow AtVeneer(u32* r, u32 target, u32 id) {
    FEN_CYCLES(5);
    r[12] = fen::Ld32(r, target);
    r[1] = id;
    r[2] = kWait;
    FEN_JUMP(r[12]);
}
} // namespace
FEN_FUNC(EffectVeneer563C) { return AtVeneer(r, kTarget563C, 144); }
FEN_FUNC(EffectVeneer66C4) { return AtVeneer(r, kTarget66C4, 54); }
FEN_FUNC(EffectVeneer6770) { return AtVeneer(r, kTarget6770, 55); }
FEN_FUNC(EffectVeneer6784) { return AtVeneer(r, kTarget6784, 41); }

// (effect id, the caller's entity, frames before the rise).
FEN_FUNC(EffectVeneer68D8) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, kTarget68D8);
    r[1] = r[0];
    r[0] = 444;
    r[2] = kRiseFrames;
    FEN_JUMP(r[12]);
}
FEN_FUNC(EffectVeneer68F0) {
    FEN_CYCLES(7);
    r[12] = fen::Ld32(r, kTarget68F0);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kId68F0);
    r[2] = kRiseFramesShort;
    FEN_JUMP(r[12]);
}
FEN_FUNC(EffectVeneer690C) {
    FEN_CYCLES(7);
    r[12] = fen::Ld32(r, kTarget690C);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kId690C);
    r[2] = kRiseFramesShort;
    FEN_JUMP(r[12]);
}
