// The scripts' fade commands: starts that act at once on task 2 and are
// otherwise queued for the next handshake frame, queries of a channel's state
// and level, forwarders to the main program's fade routines with a channel of
// their own, and veneers that hand their argument to a routine named by a word.
#include "game/overlays/ov11/driver/scene_mode/scene_mode_layout.h"

using namespace ov11scene;

namespace {
constexpr u32 kFadeARequestPool = 0x022E9BC8, kFadeAChannelPool = 0x022E9BCC, kFadeBRequestPool = 0x022E9C18,
              kFadeBChannelPool = 0x022E9C1C, kFadeB2RequestPool = 0x022E9C68, kFadeB2ChannelPool = 0x022E9C6C,
              kQueryRequestPool = 0x022E9F70, kQueryChannelPool = 0x022E9F74, kBusyFirstPool = 0x022E9F9C,
              kBusySecondPool = 0x022E9FA0, kLevelAPool = 0x022EA000, kLevelBPool = 0x022EA010,
              kLevelCPool = 0x022EA020, kFlipPool = 0x022E9D40;
constexpr u32 kRangeAPool = 0x022E9B80, kRangeBPool = 0x022E9C94, kRangeCPool = 0x022E9D0C, kColour1Pool = 0x022E9D68,
              kColour2Pool = 0x022E9D90, kColour3Pool = 0x022E9DB8, kColour4Pool = 0x022E9DE0;
constexpr u32 kFadeTask = 2;
constexpr u32 kQueueSetActiveA = 1, kQueueMode1 = 2, kQueueMode2 = 3;
} // namespace

// The deferred starters (argument in r4): on task 2 the start itself, else the
// queued request; the busy byte is set either way.
#define OV11_DEFERRED_START(requestPool, queuedKind, startNow) \
    FEN_CYCLES(5);                                             \
    fen::Push(r, kR4 | kLr);                                   \
    r[4] = r[0];                                               \
    r[0] = kFadeTask;                                          \
    FEN_CALL(TaskIsCurrent);                                   \
    FEN_CYCLES(3);                                             \
    if (r[0] != 0) {                                           \
        startNow;                                              \
    } else {                                                   \
        r[1] = fen::Ld32(r, requestPool);                      \
        fen::St32(r, r[1] + kFadeReqKind, (queuedKind));       \
        fen::St32(r, r[1] + kFadeReqArg, r[4]);                \
    }                                                          \
    FEN_CYCLES(3);                                             \
    fen::St8(r, fen::Ld32(r, requestPool) + kFadeReqBusy, 1);  \
    FEN_POP_RETURN(kR4)

// Starts the first script fade.
FEN_FUNC(ScriptCmdFadeA) {
    OV11_DEFERRED_START(kFadeARequestPool, kQueueSetActiveA, {
        r[0] = fen::Ld32(r, kFadeAChannelPool);
        r[1] = r[4];
        FEN_CALL(FadeSetActiveA);
    });
}

// Starts the second script fade in mode 1.
FEN_FUNC(ScriptCmdFadeB) {
    OV11_DEFERRED_START(kFadeBRequestPool, kQueueMode1, {
        r[0] = fen::Ld32(r, kFadeBChannelPool);
        r[1] = 1;
        r[2] = r[4];
        FEN_CALL(FadeSetActiveB);
    });
}

// Starts the second script fade in mode 2.
FEN_FUNC(ScriptCmdFadeB2) {
    OV11_DEFERRED_START(kFadeB2RequestPool, kQueueMode2, {
        r[0] = fen::Ld32(r, kFadeB2ChannelPool);
        r[1] = 2;
        r[2] = r[4];
        FEN_CALL(FadeSetActiveB);
    });
}
#undef OV11_DEFERRED_START

// Whether the script fade is busy: off task 2 the request's busy byte.
FEN_FUNC(ScriptCmdFadeQuery) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = kFadeTask;
    FEN_CALL(TaskIsCurrent);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[0] = fen::Ld8(r, fen::Ld32(r, kQueryRequestPool) + kFadeReqBusy);
        FEN_POP_RETURN(kR3);
    }
    r[0] = fen::Ld32(r, kQueryChannelPool);
    FEN_CALL(FadeIsActive);
    FEN_POP_RETURN(kR3);
}

// Nonzero while either of two channels runs.
FEN_FUNC(ScriptCmdFadesBusy) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, kBusyFirstPool);
    FEN_CALL_NTH(FadeIsActive, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR3);
    }
    r[0] = fen::Ld32(r, kBusySecondPool);
    FEN_CALL_NTH(FadeIsActive, 2);
    FEN_POP_RETURN(kR3);
}

namespace {
inline u32 ChannelLevel(u32* r, u32 pool) { return static_cast<u32>(fen::LdS16(r, fen::Ld32(r, pool) + kFadeLevel)); }
} // namespace

// Signed levels of three channels.
FEN_FUNC(ScriptFadeLevelA) {
    FEN_CYCLES(4);
    r[0] = ChannelLevel(r, kLevelAPool);
    FEN_RETURN_LR();
}
FEN_FUNC(ScriptFadeLevelB) {
    FEN_CYCLES(4);
    r[0] = ChannelLevel(r, kLevelBPool);
    FEN_RETURN_LR();
}
FEN_FUNC(ScriptFadeLevelC) {
    FEN_CYCLES(4);
    r[0] = ChannelLevel(r, kLevelCPool);
    FEN_RETURN_LR();
}

// Fades a channel the other way: in (mode 1) from a level at or below 0, else out.
FEN_FUNC(ScriptCmdFadeFlip) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[2] = r[0];
    r[0] = fen::Ld32(r, kFlipPool);
    r[1] = static_cast<s32>(fen::LdS16(r, r[0] + kFadeLevel)) <= 0 ? 1 : 2;
    FEN_CALL(FadeSetActiveB);
    FEN_POP_RETURN(kR3);
}

// Forwarders: the caller's r0-r2 follow the channel.
#define OV11_FADE_FORWARD(pool, callee) \
    FEN_CYCLES(5);                      \
    r[3] = r[2];                        \
    r[2] = r[1];                        \
    r[1] = r[0];                        \
    r[0] = fen::Ld32(r, pool);          \
    FEN_TAIL(callee)

// Ramps of three channels.
FEN_FUNC(ScriptCmdFadeRangeA) { OV11_FADE_FORWARD(kRangeAPool, FadeRange); }
FEN_FUNC(ScriptCmdFadeRangeB) { OV11_FADE_FORWARD(kRangeBPool, FadeRange); }
FEN_FUNC(ScriptCmdFadeRangeC) { OV11_FADE_FORWARD(kRangeCPool, FadeRange); }
// Colour effects of four channels.
FEN_FUNC(ScriptCmdFadeColour1) { OV11_FADE_FORWARD(kColour1Pool, FadeEffectRevert); }
FEN_FUNC(ScriptCmdFadeColour2) { OV11_FADE_FORWARD(kColour2Pool, FadeEffectApply); }
FEN_FUNC(ScriptCmdFadeColour3) { OV11_FADE_FORWARD(kColour3Pool, FadeEffectRevert); }
FEN_FUNC(ScriptCmdFadeColour4) { OV11_FADE_FORWARD(kColour4Pool, FadeEffectApply); }
#undef OV11_FADE_FORWARD

// Veneers: the routine of the first word runs with the object of the second
// and the caller's r0 after it (behind a constant 1 or 2 where given); it
// returns straight to the veneer's caller.
#define OV11_VENEER(address)                \
    FEN_CYCLES(4);                          \
    r[12] = fen::Ld32(r, (address) + 0x10); \
    r[1] = r[0];                            \
    r[0] = fen::Ld32(r, (address) + 0x14);  \
    FEN_JUMP(r[12])
#define OV11_VENEER_WITH(address, constant) \
    FEN_CYCLES(5);                          \
    r[12] = fen::Ld32(r, (address) + 0x14); \
    r[2] = r[0];                            \
    r[0] = fen::Ld32(r, (address) + 0x18);  \
    r[1] = (constant);                      \
    FEN_JUMP(r[12])

FEN_FUNC(Ov11CallWithObjC) { OV11_VENEER(0x022E9A78); }
FEN_FUNC(Ov11CallWithObjD) { OV11_VENEER(0x022E9A90); }
FEN_FUNC(Ov11CallWithObjE) { OV11_VENEER(0x022E9AA8); }
FEN_FUNC(Ov11CallWithObjF) { OV11_VENEER(0x022E9AC0); }
FEN_FUNC(Ov11CallWithObjB) { OV11_VENEER(0x022E9B0C); }
FEN_FUNC(Ov11CallWithObjB1) { OV11_VENEER_WITH(0x022E9B24, 1); }
FEN_FUNC(Ov11CallWithObjB2) { OV11_VENEER_WITH(0x022E9B40, 2); }
FEN_FUNC(Ov11CallWithObj) { OV11_VENEER(0x022E9C98); }
FEN_FUNC(Ov11CallWithObj1) { OV11_VENEER_WITH(0x022E9CB0, 1); }
FEN_FUNC(Ov11CallWithObj2) { OV11_VENEER_WITH(0x022E9CCC, 2); }
#undef OV11_VENEER
#undef OV11_VENEER_WITH
