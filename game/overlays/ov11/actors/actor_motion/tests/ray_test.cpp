// The line-of-sight ray of a kind-1 actor in a small scene, with its own
// target probe running: the direction toward a kind-1 target, the facing
// toward a kind-2 target, the three phases across reach-across cells, the
// bounds; and the probe for the actor at a touched point.
#include "game/overlays/ov11/actors/actor_motion/tests/actor_scene.h"

namespace ray_test {
namespace {
using namespace actor_scene;

constexpr u32 kRanges = 0x02118900; // R1, R2, R3 tables of 8 words
constexpr u32 kTexts = 0x0211A000;
constexpr u32 kMover = 0, kRight = 2, kLeft = 6;

class ActorRayTest : public ActorScene {
protected:
    void SetUp() override {
        ActorScene::SetUp();
        Plant32(0x022F9F5C, kRanges);
        Plant32(0x022F9F60, kRanges + 0x20);
        Plant32(0x022F9F64, kRanges + 0x40);
        Ranges(0x2000, 0x4000, 0x1000);
        Plant32(0x022F9F58, kTexts);
        for (u32 i = 0; i < 10; i++) Plant32(0x022F9F68 + 4 * i, kTexts + 1 + i);
        Spy(DebugFormat256_routine.address);
        Mover(kRight);
    }
    void Ranges(u32 r1, u32 r2, u32 r3) {
        for (u32 d = 0; d < 8; d++) {
            Plant32(kRanges + 4 * d, r1);
            Plant32(kRanges + 0x20 + 4 * d, r2);
            Plant32(kRanges + 0x40 + 4 * d, r3);
        }
    }
    // The actor: 2 x 2 cells at (2, 2), centre (0x1800, 0x1800).
    void Mover(u32 facing) {
        Kind1(kMover, 7, 0, 2 * kCell, 2 * kCell);
        Put8(Rec1(kMover) + kKind1.facing, facing);
    }
    // The ray only looks: nothing changes.
    u32 See(u32 t1, u32 t2) {
        ForgetCalls();
        MemoryWatch diff = WatchMemory();
        const u32 seen = Call(EntityKind1CanSeeTarget_routine, {Rec1(kMover), t1, t2, 0x1234}, {0x5678}).r0;
        diff.ExpectUnchanged();
        return seen;
    }
    size_t Rays() { return CallsTo(DebugFormat256_routine.address).size(); }
};

TEST_F(ActorRayTest, AcrossReachAcrossCells) {
    // Band of reach-across cells in columns 6 to 9; the target in columns 11 and 12.
    struct Case {
        const char* what;
        u32 r1, r2, r3;
        u32 bandEnd; // first column after the band
        u32 result;
    } cases[] = {
        {"target within phase 3's range", 0x2000, 0x4000, 0x800, 10, 1},
        {"just out of phase 3's range", 0x2000, 0x4000, 0x700, 10, 0},
        {"phase 1 ends before the band", 0x1300, 0x4000, 0x1000, 10, 0},
        {"a band longer than phase 2", 0x2000, 0x2D00, 0x1000, 10, 0},
        {"the band reaching the target: the target sits on it", 0x2000, 0x4000, 0x1000, 13, 1},
    };
    for (const Case& c : cases) {
        Clear();
        Mover(kLeft); // the ray toward a kind-1 target does not follow the facing
        Cells(6, 2, c.bandEnd - 6, 2, 0x10);
        Kind1(5, 9, kFlagFront, 11 * kCell, 2 * kCell);
        Ranges(c.r1, c.r2, c.r3);
        EXPECT_EQ(See(5, kNone), c.result) << c.what;
        EXPECT_EQ(Rays(), 1u) << c.what;
        EXPECT_TRUE(CallsTo(EntityKind1ActivateWith_routine.address).empty()) << "the ray activates nothing";
    }
}

TEST_F(ActorRayTest, TargetsAndBlockers) {
    struct Case {
        const char* what;
        u32 facing;
        bool k1Target, k1Blocker, k2Target, k2Flag;
        u32 t1, t2;
        u32 result, rays;
    } cases[] = {
        {"kind 2 in front", kRight, false, false, true, true, kNone, 3, 1, 1},
        {"kind 2 in front, facing away", kLeft, false, false, true, true, kNone, 3, 0, 1},
        {"kind 2 without flag 0x2000", kRight, false, false, true, false, kNone, 3, 0, 1},
        {"an activatable kind-1 actor before the kind-2 target", kRight, false, true, true, true, kNone, 3, 0, 1},
        {"the kind-1 target one step ahead", kLeft, true, false, false, false, 4, kNone, 1, 1},
        {"kind 1 fails, then kind 2 is tried", kRight, false, false, true, true, 8, 3, 1, 2},
        {"neither target", kRight, false, false, false, false, kNone, kNone, 0, 0},
    };
    for (const Case& c : cases) {
        Clear();
        Mover(c.facing);
        if (c.k1Target || c.k1Blocker) Kind1(4, 9, kFlagFront, 4 * kCell, 2 * kCell);
        if (c.k2Target) Kind2(3, 9, c.k2Flag ? kFlagFront : 0, 4 * kCell, 2 * kCell);
        Kind1(8, 9, kFlagFront, 2 * kCell, 30 * kCell); // far below, out of every ray
        EXPECT_EQ(See(c.t1, c.t2), c.result) << c.what;
        EXPECT_EQ(Rays(), c.rays) << c.what;
    }

    // A target on the actor's centre has no direction: no ray at all.
    Clear();
    Mover(kRight);
    Kind1(4, 9, kFlagFront, 2 * kCell, 2 * kCell);
    Kind2(3, 9, kFlagFront, 2 * kCell + 0x400, 2 * kCell + 0x400, kCell, kCell);
    EXPECT_EQ(See(4, 3), 0u);
    EXPECT_EQ(Rays(), 0u);
}

TEST_F(ActorRayTest, SquareOnTheMaximumIsOut) {
    // Facing right the first square spans x 0x1F00..0x2500; the target starts at 0x2480.
    for (u32 max : {0x2500u, 0x2501u}) {
        Clear();
        Mover(kRight);
        Plant32(Rec1(kMover) + kKind1.boundMax, max);
        Kind2(3, 9, kFlagFront, 0x2480, 2 * kCell);
        EXPECT_EQ(See(kNone, 3), max == 0x2501 ? 1u : 0u) << max;
        EXPECT_EQ(CallsTo(DebugFormat256_routine.address).at(0).r0, max == 0x2501 ? kTexts + 2 : kTexts + 1) << max;
    }
}

class TouchProbeTest : public ActorScene {
protected:
    static constexpr u32 kPoint = 0x02110000, kResult = 0x02110010;
    // The probe's frame: 0x20 bytes of boxes below r4-r9 and lr.
    static constexpr u32 kFrame = kStackTop - 28 - 0x20;
    void SetUp() override {
        ActorScene::SetUp();
        Ov11Double(EntityKind1CanSeeTarget_routine.address, [this](u32* r) {
            seen.push_back({r[0], r[1], r[2], fen::Ld32(r[3]), fen::Ld32(r[3] + 4), fen::Ld32(fen::StackArg(0)),
                            fen::Ld32(fen::StackArg(0) + 4)});
            r[0] = canSee;
        });
        Put16(kBlock + kBlockCurrentIndex, 2);
        Plant32(kBlock + kBlockCurrentRecord, Rec1(2));
    }
    u32 Probe(u32 x, u32 y) {
        Plant32(kPoint, x);
        Plant32(kPoint + 4, y);
        Put8(kResult, 0x77);
        return ProbePlanted();
    }
    // The probe over the point and result byte as planted (under a watch).
    u32 ProbePlanted() {
        seen.clear();
        ForgetCalls();
        return Call(EntityKind1ProbeArea_routine, {kResult, kPoint}).r0;
    }
    std::vector<std::vector<u32>> seen;
    u32 canSee = 1;
};

TEST_F(TouchProbeTest, WhatStandsAtThePoint) {
    // Point (100, 50): box A spans x 88..112 and y 54..78 pixels; box B is
    // 6 pixels around (100, 58).
    enum What {
        kNothing,
        kSelf,
        kBlocker,
        kTarget,
        kEdgeRight,
        kEdgeLeft,
        kKind2,
        kBlockerAndSelf,
        kTargetAndKind2,
        kLookalike
    };
    struct Case {
        const char* what;
        What scene;
        u32 code, resultByte;
    } cases[] = {
        {"nothing", kNothing, kNone, 0x77},
        {"the steered actor itself", kSelf, 2, 0x77},
        {"a blocker with the front flag", kBlocker, 3, 0x77},
        {"the steered actor wins over a blocker", kBlockerAndSelf, 2, 0x77},
        {"a kind-1 actor", kTarget, 0, 1},
        {"touching the right edge", kEdgeRight, kNone, 0x77},
        {"touching the left edge", kEdgeLeft, kNone, 0x77},
        {"a kind-2 actor", kKind2, 1, 1},
        {"kind 1 before kind 2", kTargetAndKind2, 0, 1},
        {"an id 13 only in its low byte is a target", kLookalike, 0, 1},
    };
    // The same scenes at a far point (400, 300): boxes past 0xFFFF in 1/256 pixel.
    for (const auto& [px, py] : {std::pair<u32, u32>{100, 50}, {400, 300}})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "at " << px << ", " << py);
            const u32 x0 = (px - 12) * kPx, x1 = (px + 12) * kPx, y0 = (py + 4) * kPx, y1 = (py + 28) * kPx;
            Clear();
            Put16(kBlock + kBlockCurrentIndex, 2);
            Kind1(0, 9, 0, 0, 0); // far away
            switch (c.scene) {
            case kSelf: Kind1(2, 5, kFlagFront, x0, y0, kCell, kCell); break;
            case kBlocker: Kind1(6, 13, kFlagFront, x0, y0, kCell, kCell); break;
            case kBlockerAndSelf:
                Kind1(1, 13, kFlagFront, x0, y0, kCell, kCell);
                Kind1(2, 5, 0, x1 - kPx, y1 - kPx, kCell, kCell);
                break;
            case kTarget:
            case kTargetAndKind2:
                Kind1(6, 13, 0, x0, y0, kCell, kCell);              // id 13: a blocker, never a target
                Kind1(7, 20, 0, x0, y0, kCell, kCell);              // no front flag: passed over
                Kind1(9, 0x01FF, kFlagFront, x0, y0, kCell, kCell); // used: only the whole -1 is free
                if (c.scene == kTargetAndKind2)
                    Kind2(1, 30, kFlagFront, (px - 3) * kPx, (py + 5) * kPx, kCell, kCell);
                break;
            case kLookalike: Kind1(9, 0x010D, kFlagFront, x0, y0, kCell, kCell); break;
            case kEdgeRight: Kind1(9, 21, kFlagFront, x1, y0, kCell, kCell); break;
            case kEdgeLeft: Kind1(9, 21, kFlagFront, x0 - kCell, y0, kCell, kCell); break;
            case kKind2: Kind2(1, 30, kFlagFront, (px - 3) * kPx, (py + 5) * kPx, kCell, kCell); break;
            default: break;
            }
            Put8(kResult, 0x77);
            Plant32(kPoint, px), Plant32(kPoint + 4, py);
            MemoryWatch diff = WatchMemory();
            EXPECT_EQ(ProbePlanted(), c.code) << c.what;
            if (c.resultByte != 0x77) {
                diff.ExpectChanges({At8(kResult, c.resultByte)});
            } else {
                diff.ExpectUnchanged();
            }
            // Box B is looked up once nothing of kind 1 answered: (class mask, min pair, max pair), the pairs
            // the probe's own frame cells.
            ExpectCallsTo(EntityKind2FindInBoxB_routine,
                          c.code == 0 ? std::vector<ArgList>{}
                                      : std::vector<ArgList>{{kFlagFront, kFrame + 0x10, kFrame + 0x18}});
            // (the steered record, the kind-1 slot or -1, the kind-2 slot or -1).
            ExpectCallsTo(EntityKind1CanSeeTarget_routine, c.code == 0   ? std::vector<ArgList>{{Rec1(2), 9, kNone}}
                                                           : c.code == 1 ? std::vector<ArgList>{{Rec1(2), kNone, 1}}
                                                                         : std::vector<ArgList>{});
            if (c.code == 0) {
                ASSERT_EQ(seen.size(), 1u);
                EXPECT_EQ(seen[0], (std::vector<u32>{Rec1(2), 9, kNone, x0, y0, x1, y1})) << c.what;
            } else if (c.code == 1) {
                ASSERT_EQ(seen.size(), 1u);
                EXPECT_EQ(seen[0], (std::vector<u32>{Rec1(2), kNone, 1, (px - 6) * kPx, (py + 2) * kPx,
                                                     (px + 6) * kPx, (py + 14) * kPx}))
                    << c.what;
            } else {
                EXPECT_TRUE(seen.empty()) << c.what;
            }
        }
    // The answer byte is what the ray says.
    Clear();
    Put16(kBlock + kBlockCurrentIndex, 2);
    canSee = 0;
    Kind2(1, 30, kFlagFront, 97 * kPx, 55 * kPx, kCell, kCell);
    Plant32(kPoint, 100), Plant32(kPoint + 4, 50);
    Put8(kResult, 0x77);
    MemoryWatch diff = WatchMemory();
    EXPECT_EQ(ProbePlanted(), 1u);
    diff.ExpectChanges({At8(kResult, 0)}); // the byte alone
}

// The touch point in map pixels: the main view's origin (Ov11Record84Pos of
// view 0) plus the screen point, each coordinate as a signed sum.
TEST_F(TouchProbeTest, OriginAddGivesTheViewsOriginPlusThePoint) {
    constexpr u32 kOut = 0x02110020;
    Ov11Double(Ov11Record84Pos_routine.address, [](u32* r) {
        fen::St32(r[1], static_cast<u32>(-40)), fen::St32(r[1] + 4, 300);
        r[0] = 1;
    });
    Plant32(kPoint, 25), Plant32(kPoint + 4, static_cast<u32>(-310));
    MemoryWatch diff = WatchMemory();
    Call(Ov11Record84OriginAdd_routine, {kOut, kPoint});
    diff.ExpectChanges({At32(kOut, static_cast<u32>(-15)), At32(kOut + 4, static_cast<u32>(-10))});
    const auto pos = CallsTo(Ov11Record84Pos_routine.address);
    ASSERT_EQ(pos.size(), 1u);
    EXPECT_EQ(pos[0].r0, 0u) << "view 0";
    EXPECT_EQ(pos[0].r1, pos[0].sp) << "a pair in the routine's frame";
}

} // namespace
} // namespace ray_test
