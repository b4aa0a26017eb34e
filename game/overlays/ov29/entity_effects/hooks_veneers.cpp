// The empty effect hooks (statuses that show no effect call one and it
// returns at once) and the effect veneers: fixed arguments, then a jump to
// the effect routine whose address the veneer's literal holds.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

// bx lr: every register and the stack as the caller left them.
#define OV29_EMPTY_HOOK(name) \
    FEN_FUNC(name) {          \
        FEN_CYCLES(3);        \
        FEN_RETURN_LR();      \
    }
OV29_EMPTY_HOOK(EffectHookStub4714)
OV29_EMPTY_HOOK(EffectHookStub4718)
OV29_EMPTY_HOOK(EffectHookStub47B8)
OV29_EMPTY_HOOK(EffectHookStub47BC)
OV29_EMPTY_HOOK(EffectHookStub47C0)
OV29_EMPTY_HOOK(EffectHookStub47C4)
OV29_EMPTY_HOOK(EffectHookStub47C8)
OV29_EMPTY_HOOK(EffectHookStub4868)
OV29_EMPTY_HOOK(EffectHookStub4D24)
OV29_EMPTY_HOOK(EffectHookStub53EC)
OV29_EMPTY_HOOK(EffectHookStub5474)
OV29_EMPTY_HOOK(EffectHookStub555C)
#undef OV29_EMPTY_HOOK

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
#define OV29_AT_VENEER(name, target, id) \
    FEN_FUNC(name) {                     \
        FEN_CYCLES(5);                   \
        r[12] = fen::Ld32(r, target);    \
        r[1] = id;                       \
        r[2] = kWait;                    \
        FEN_JUMP(r[12]);                 \
    }
OV29_AT_VENEER(EffectVeneer563C, kTarget563C, 144)
OV29_AT_VENEER(EffectVeneer66C4, kTarget66C4, 54)
OV29_AT_VENEER(EffectVeneer6770, kTarget6770, 55)
OV29_AT_VENEER(EffectVeneer6784, kTarget6784, 41)
#undef OV29_AT_VENEER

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
