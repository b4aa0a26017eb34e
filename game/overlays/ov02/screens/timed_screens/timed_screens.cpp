// The screens that need no input: each shows its resource on the main display
// for a counted number of frames (120, or 180 for one), fades both displays
// out and hands over.
#include "game/overlays/ov02/steps/screen_shapes/shapes.h"

using namespace ov02;
using namespace ov02::shapes;

namespace {
constexpr u32 kPlanes1 = 0x01, kPlanes0 = 0x15;
constexpr u32 kCueShown = 16;

// A load routine of one named resource and two pairs of raised controls: P, P+2, Q, Q+2.
template <u32 FirstPool, u32 SecondPool, u32 PoolP, u32 PoolQ>
fen::Flow LoadRoutineFour(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_DO((NameLoad<FirstPool, SecondPool, 1>(f, r)));
    FEN_CYCLES(12);
    const u32 p = fen::Ld32(r, PoolP), q = fen::Ld32(r, PoolQ);
    steps::BgPriority3(r, p);
    steps::BgPriority3(r, p + 2);
    steps::BgPriority3(r, q);
    steps::BgPriority3(r, q + 2);
    FEN_POP_RETURN(kR3);
}

template <u32 NextPool>
fen::Flow FadeInMain(fen::Frame& f, u32* r) {
    return steps::FadeStart(f, r, 2, steps::kNoEngine, kPlanes0, 8, true, NextPool);
}
template <u32 NextPool>
fen::Flow FadeOutBoth(fen::Frame& f, u32* r) {
    return steps::FadeStart(f, r, 3, kPlanes1, kPlanes0, 8, false, NextPool);
}

// r0 = pair B's second word (the previous screen's hand-over, "loc").
template <u32 Site>
fen::Flow Loc(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = 0, r[1] = r[fen::SP];
    FEN_CALL(Ov2GetPairB);
    r[0] = fen::Ld32(r, r[fen::SP]);
    return fen::Flow::Next;
}
} // namespace

// ---- The timed display of 120 frames after a link-session wait ----
FEN_FUNC(Ov2Step_0233BA1C) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    fen::St8(r, fen::Ld32(r, 0x0233BA44), 0);
    FEN_CALL(Ov2Sub_0233BA4C);
    FEN_CYCLES(2);
    r[0] = 33;
    FEN_CALL(Ov2MessageShow);
    FEN_DO((Next<0x0233BA48>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Sub_0233BA4C) { return LoadRoutineFour<0x0233BAA8, 0x0233BAAC, 0x0233BAB0, 0x0233BAB4>(f, r); }
FEN_FUNC(Ov2Step_0233BAB8) { return FadeInMain<0x0233BAE8>(f, r); }
// Engine-wait on the main engine that also waits for the link session to be absent.
FEN_FUNC(Ov2Step_0233BAEC) {
    fen::Push(r, kR3 | kLr);
    FEN_DO((EngineBusy<0x0233BB18, 1>(f, r, 0)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_CALL(Ov2LinkSessionAbsent);
    if (r[0] == 0) FEN_POP_RETURN(kR3);
    FEN_DO((Next<0x0233BB18>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Step_0233BB1C) {
    return FrameStep(f, r, [&] {
        FEN_CALL(Ov2Sub_0233BBD0);
        FEN_CALL(Ov2Sub_0233BB2C);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_0233BB2C) { FEN_RETURN_LR(); }
FEN_FUNC(Ov2Step_0233BB30) { return FadeOutBoth<0x0233BB68>(f, r); }
FEN_FUNC(Ov2Step_0233BB6C) { return PlainClose<0x0233BBCC>(f, r, 0, 1, false, 0, 0); }
FEN_FUNC(Ov2Sub_0233BBD0) { return FrameCounter<0x0233BBFC, 0x0233BC00>(f, r, 120); }

// ---- The second timed display: its frames counted by the pick list's 120-frame wait ----
FEN_FUNC(Ov2Step_0233CCF8) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    fen::St8(r, fen::Ld32(r, 0x0233CD2C), 0);
    FEN_CALL(Ov2Sub_0233CD34);
    FEN_CALL(Ov2CopyNamedA);
    FEN_CYCLES(2);
    r[0] = 35;
    FEN_CALL(Ov2MessageShow);
    FEN_DO((Cue<0x0233CD30>(f, r, kCueShown)));
    FEN_DO((Next<0x0233CD30>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Sub_0233CD34) { return LoadRoutineFour<0x0233CD90, 0x0233CD94, 0x0233CD98, 0x0233CD9C>(f, r); }
FEN_FUNC(Ov2Step_0233CDA0) { return FadeInMain<0x0233CDD0>(f, r); }
FEN_FUNC(Ov2Step_0233CDD4) { return steps::EngineWait(f, r, 0, 0x0233CDF4); }
FEN_FUNC(Ov2Step_0233CDF8) {
    return FrameStep(f, r, [&] {
        FEN_CALL(Ov2StepFrameWait120);
        FEN_CALL(Ov2Sub_0233CE08);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_0233CE08) { FEN_RETURN_LR(); }
FEN_FUNC(Ov2Step_0233CE0C) { return FadeOutBoth<0x0233CE44>(f, r); }
FEN_FUNC(Ov2Step_0233CE48) { return PlainClose<0x0233CEB4>(f, r, 0, 0, true, 0, 1); }

// ---- The two-second notice ----
FEN_FUNC(Ov2Step_02343230) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    fen::St8(r, fen::Ld32(r, 0x02343264), 0);
    FEN_CALL(Ov2Sub_0234326C);
    FEN_CALL(Ov2CopyNamedA);
    FEN_CYCLES(2);
    r[0] = 38;
    FEN_CALL(Ov2MessageShow);
    FEN_DO((Cue<0x02343268>(f, r, kCueShown)));
    FEN_DO((Next<0x02343268>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Sub_0234326C) { return SimpleLoadRoutine<0x023432DC, 0x023432E0, 0x023432E4, 0x023432E8>(f, r); }
FEN_FUNC(Ov2Step_023432EC) { return FadeInMain<0x0234331C>(f, r); }
FEN_FUNC(Ov2Step_02343320) { return steps::EngineWait(f, r, 0, 0x02343340); }
FEN_FUNC(Ov2Step_02343344) {
    return FrameStep(f, r, [&] {
        FEN_CALL(Ov2Sub_02343404);
        FEN_CALL(Ov2Sub_02343354);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_02343354) { FEN_RETURN_LR(); }
FEN_FUNC(Ov2Step_02343358) { return FadeOutBoth<0x02343390>(f, r); }
FEN_FUNC(Ov2Step_02343394) { return PlainClose<0x02343400>(f, r, 0, 0, true, 0, 1); }
FEN_FUNC(Ov2Sub_02343404) { return FrameCounter<0x02343430, 0x02343434>(f, r, 120); }

// ---- The 180-frame display: its successor and hand-over by the sub-kind and loc ----
FEN_FUNC(Ov2Step_023456F4) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    fen::St8(r, fen::Ld32(r, 0x0234571C), 0);
    FEN_CALL(Ov2Sub_02345724);
    FEN_CYCLES(2);
    r[0] = 0x2D;
    FEN_CALL(Ov2MessageShow);
    FEN_DO((Next<0x02345720>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Sub_02345724) { return LoadRoutineFour<0x02345780, 0x02345784, 0x02345788, 0x0234578C>(f, r); }
FEN_FUNC(Ov2Step_02345790) { return FadeInMain<0x023457C0>(f, r); }
FEN_FUNC(Ov2Step_023457C4) { return steps::EngineWait(f, r, 0, 0x023457E4); }
FEN_FUNC(Ov2Step_023457E8) {
    return FrameStep(f, r, [&] {
        FEN_CALL(Ov2Sub_023458F8);
        FEN_CALL(Ov2Sub_023457F8);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_023457F8) { FEN_RETURN_LR(); }
// Fade-out start: a hand-over from the previous screen starts the second closing work.
FEN_FUNC(Ov2Step_023457FC) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    FEN_DO(Loc<0x023457FC>(f, r));
    if (r[0] != 0) FEN_CALL(Ov2JobStart);
    FEN_DO(FadeBoth<0x023457FC>(f, r, 3, kPlanes1, kPlanes0, 8));
    FEN_DO((Next<0x02345850>(f, r)));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}
// Close step: waits for the fades and the second closing work; pair B cleared only without a loc.
FEN_FUNC(Ov2Step_02345854) {
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    FEN_DO((EngineBusy<0x02345854, 1>(f, r, 1)));
    if (r[0] == 0) FEN_DO((EngineBusy<0x02345854, 2>(f, r, 0)));
    if (r[0] == 0) {
        FEN_CALL(Ov2JobIdle);
        r[0] = r[0] == 0 ? 1 : 0;
    }
    if (r[0] != 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    FEN_CALL(Ov2NoticeHide);
    FEN_DO(HidePlanes<0x02345854>(f, r, kPlanes1, kPlanes0));
    FEN_DO((PairA<0x02345854>(f, r, 2, 1)));
    FEN_DO(Loc<0x02345854>(f, r));
    if (r[0] == 0) {
        FEN_DO((PairB<0x02345854>(f, r, 0, 0)));
        FEN_DO((Next<0x023458F0, 1>(f, r)));
    } else {
        FEN_DO((Next<0x023458F4, 2>(f, r)));
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}
// Frame counter: after 180 frames, sub-kind 1 with a loc goes one way, everything else the other.
FEN_FUNC(Ov2Sub_023458F8) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[1] = fen::Ld32(r, 0x0234595C);
    fen::St8(r, r[1], (fen::Ld8(r, r[1]) + 1) & 0xFF);
    if (fen::Ld8(r, r[1]) > 179) {
        FEN_DO(Loc<0x023458F8>(f, r));
        r[4] = r[0];
        FEN_CALL(Ov2WordGetA);
        if (r[0] == 1 && r[4] != 0) {
            FEN_DO((Next<0x02345960, 1>(f, r)));
        } else {
            FEN_DO((Next<0x02345964, 2>(f, r)));
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// ---- The 120-frame display that hands over loc 2 ----
FEN_FUNC(Ov2Step_02345BBC) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    fen::St8(r, fen::Ld32(r, 0x02345BF4), 0);
    FEN_CALL(Ov2Sub_02345BFC);
    FEN_CYCLES(2);
    r[0] = 8;
    FEN_CALL(Ov2CopyNamed);
    FEN_CYCLES(2);
    r[0] = 0x29;
    FEN_CALL(Ov2MessageShow);
    FEN_DO((Cue<0x02345BF8>(f, r, kCueShown)));
    FEN_DO((Next<0x02345BF8>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Sub_02345BFC) { return SimpleLoadRoutine<0x02345C6C, 0x02345C70, 0x02345C74, 0x02345C78>(f, r); }
FEN_FUNC(Ov2Step_02345C7C) { return FadeInMain<0x02345CAC>(f, r); }
FEN_FUNC(Ov2Step_02345CB0) { return steps::EngineWait(f, r, 0, 0x02345CD0); }
FEN_FUNC(Ov2Step_02345CD4) {
    return FrameStep(f, r, [&] {
        FEN_CALL(Ov2Sub_02345D94);
        FEN_CALL(Ov2Sub_02345CE4);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_02345CE4) { FEN_RETURN_LR(); }
FEN_FUNC(Ov2Step_02345CE8) { return FadeOutBoth<0x02345D20>(f, r); }
FEN_FUNC(Ov2Step_02345D24) { return PlainClose<0x02345D90>(f, r, 0, 0, true, 0, 2); }
FEN_FUNC(Ov2Sub_02345D94) { return FrameCounter<0x02345DC0, 0x02345DC4>(f, r, 120); }
