// A kind-1 actor's step and probes in a small scene: the bounds push and
// the map-cell rectangle, the order and classes of the blocking tests, the
// areas entered over a sequence of moves, the activating box probe and the
// target probe.
#include "game/overlays/ov11/actors/actor_motion/tests/actor_scene.h"

namespace probes_test {
namespace {
using namespace actor_scene;

constexpr u32 kStep = 0x02110000;

class ActorStepTest : public ActorScene {
protected:
    u32 Step(s32 dx, s32 dy, u32 slot = 0) {
        Plant32(kStep, static_cast<u32>(dx));
        Plant32(kStep + 4, static_cast<u32>(dy));
        return Call(EntityKind1TryStep_routine, {Rec1(slot), kStep}).r0;
    }
    // The probes store nothing of their own: their whole effect is the answer and the activations.
    // Both probes push r4-r8 and lr below their entry SP and keep the tile origin and size in a
    // 16-byte frame under them.
    static constexpr u32 kProbeFrame = 6 * 4 + 0x10;
    // How many searches of each kind and map tests a probe made.
    struct Searches {
        u32 kind1, kind2, mask;
    };
    u32 Probe(u32 kinds, u32 x0, u32 y0, u32 x1, u32 y1, Searches n) {
        Box(kStep, x0, y0, x1, y1);
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(EntityKind1ProbeBox_routine, {Rec1(0), kinds, kStep, kStep + 8}).r0;
        watch.ExpectUnchanged();
        ExpectFinders(n, kStackTop - kProbeFrame);
        return result;
    }
    // Every search of either probe: the prober's own index 0, the front class, the box given; the map
    // test on the tile origin and size at the probe's SP and SP+8.
    static void ExpectFinders(Searches n, u32 frame) {
        const auto each = [](u32 callee, u32 count, fentest::ArgList row) {
            ExpectCallsTo(callee, std::vector<fentest::ArgList>(count, row));
        };
        each(EntityKind1FindInBox_routine.address, n.kind1, {0, 0x2000, kStep, kStep + 8});
        each(EntityKind2FindInBox_routine.address, n.kind2, {0x2000, kStep, kStep + 8});
        each(MainLayerProbeMask_routine.address, n.mask, {0x10, frame, frame + 8});
    }
    u32 Target(u32 t1, u32 t2, u32 x0, u32 y0, u32 x1, u32 y1, Searches n) {
        Box(kStep, x0, y0, x1, y1);
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(EntityKind1ProbeTargetBox_routine, {Rec1(0), t1, t2, kStep}, {kStep + 8}).r0;
        watch.ExpectUnchanged();
        // The stack argument takes 8 bytes, to keep the SP aligned.
        ExpectFinders(n, kStackTop - 8 - kProbeFrame);
        return result;
    }
};

TEST_F(ActorStepTest, BoundsPushAndCellRectangle) {
    struct Case {
        const char* what;
        s32 x0, w, dx, minX, maxX;
        std::vector<s32> box;   // x0, x1 after the step
        std::vector<s32> cells; // x, w of the tested cells
    } cases[] = {
        {"free step", 0x800, 0x800, 0x100, 0, 0x10000, {0x900, 0x1100}, {1, 2}},
        {"exactly one cell", 0x700, 0x800, 0x100, 0, 0x10000, {0x800, 0x1000}, {1, 1}},
        {"crossing the minimum by 3 px", 0x1200, 0x800, -0x500, 0x1000, 0x10000, {0x1000, 0x1800}, {2, 1}},
        {"touching the maximum", 0x1000, 0x800, 0x100, 0, 0x1900, {0x1100, 0x1900}, {2, 2}},
        {"against the maximum it touches", 0x1100, 0x800, 0x100, 0, 0x1900, {0x1100, 0x1900}, {2, 2}},
        {"negative cells round toward zero", -0x300, 0x800, 0, -0x10000, 0x10000, {-0x300, 0x500}, {0, 1}},
    };
    for (const Case& c : cases) {
        Kind1(0, 5, kFlagMapA, static_cast<u32>(c.x0), 0x800, static_cast<u32>(c.w), 0x800);
        Plant32(Rec1(0) + kKind1.boundMin, static_cast<u32>(c.minX));
        Plant32(Rec1(0) + kKind1.boundMax, static_cast<u32>(c.maxX));
        mapRects.clear();
        Plant32(kStep, static_cast<u32>(c.dx));
        Plant32(kStep + 4, 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(EntityKind1TryStep_routine, {Rec1(0), kStep}).r0, 0u) << c.what;
        // Nothing but the box changes, and of it only the x words move.
        watch.ExpectChanges(
            {At32(Rec1(0) + kKind1.box, static_cast<u32>(c.box[0])), At32(Rec1(0) + kKind1.box + 4, 0x800),
             At32(Rec1(0) + kKind1.box + 8, static_cast<u32>(c.box[1])), At32(Rec1(0) + kKind1.box + 12, 0x1000)});
        ASSERT_EQ(mapRects.size(), 1u) << c.what;
        EXPECT_EQ(mapRects[0], (std::vector<s32>{c.cells[0], 1, c.cells[1], 1})) << c.what;
    }
}

// Coordinates and steps past 0xFFFF on both axes (a map of 256 x 64 cells
// spans 0x80000 x 0x20000), each axis pushed against its own bounds.
TEST_F(ActorStepTest, FarStepsOnBothAxes) {
    struct Case {
        const char* what;
        s32 x0, y0, dx, dy;
        s32 minX, minY, maxX, maxY;
        std::vector<s32> box;   // x0, y0, x1, y1 after the step
        std::vector<s32> cells; // x, y, w, h of the tested cells
    } cases[] = {
        {"far box, far step left and down",
         0x21800,
         0x2400,
         -0x10100,
         0x10200,
         0,
         0,
         0x40000,
         0x40000,
         {0x11700, 0x12600, 0x12700, 0x13E00},
         {0x22, 0x24, 3, 4}},
        {"near box, far step right and up",
         0x2400,
         0x1A000,
         0x10100,
         -0x10200,
         0,
         0,
         0x40000,
         0x40000,
         {0x12500, 0x9E00, 0x13500, 0xB600},
         {0x24, 0x13, 3, 4}},
        {"pushed inside the far minimum x and maximum y",
         0x11000,
         0x1A000,
         -0x1000,
         0x1000,
         0x10800,
         0x3000,
         0x38000,
         0x1C000,
         {0x10800, 0x1A800, 0x11800, 0x1C000},
         {0x21, 0x35, 2, 3}},
        {"pushed inside the far maximum x and minimum y",
         0x36800,
         0x13000,
         0x1000,
         -0x1000,
         0x800,
         0x12800,
         0x37000,
         0x1F000,
         {0x36000, 0x12800, 0x37000, 0x14000},
         {0x6C, 0x25, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        Kind1(0, 5, kFlagMapA, static_cast<u32>(c.x0), static_cast<u32>(c.y0), 0x1000, 0x1800);
        Plant32(Rec1(0) + kKind1.boundMin, static_cast<u32>(c.minX));
        Plant32(Rec1(0) + kKind1.boundMin + 4, static_cast<u32>(c.minY));
        Plant32(Rec1(0) + kKind1.boundMax, static_cast<u32>(c.maxX));
        Plant32(Rec1(0) + kKind1.boundMax + 4, static_cast<u32>(c.maxY));
        Plant32(kStep, static_cast<u32>(c.dx));
        Plant32(kStep + 4, static_cast<u32>(c.dy));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(EntityKind1TryStep_routine, {Rec1(0), kStep}).r0, 0u);
        const u32 box = Rec1(0) + kKind1.box;
        watch.ExpectChanges({At32(box + kX0, static_cast<u32>(c.box[0])), At32(box + kY0, static_cast<u32>(c.box[1])),
                             At32(box + kX1, static_cast<u32>(c.box[2])),
                             At32(box + kY1, static_cast<u32>(c.box[3]))});
        ASSERT_EQ(mapRects.size(), 1u);
        EXPECT_EQ(mapRects[0], c.cells);
    }
}

TEST_F(ActorStepTest, BlockingTestsInOrder) {
    // The mover at cells (4, 4)..(5, 5) steps one cell right into column 6.
    enum Env { kNothing, kWallA, kWallB, kActor1, kActor1Blocks, kActor1Bit0, kActor2Blocks, kActor2, kArea };
    struct Case {
        const char* what;
        u32 flags;
        Env env;
        bool refused;
        u32 result;
        // How many times each test ran (map A, map B, kind-1 search, kind-2 search, kind-2 flags,
        // area search): the flags select them, and the first that decides ends them.
        u32 mapA, mapB, kind1, kind2, flags2, areas;
    } cases[] = {
        {"walls of class A block an 0x40 mover", kFlagMapA, kWallA, false, 1, 1, 0, 0, 0, 0, 0},
        {"class B walls do not", kFlagMapA, kWallB, false, 0, 1, 0, 0, 0, 0, 0},
        {"class B walls block an 0x80 mover", kFlagMapB, kWallB, false, 1, 0, 1, 0, 0, 0, 0},
        {"an actor-only mover walks through walls", kFlagKind1 | kFlagKind2, kWallA, false, 0, 0, 0, 1, 1, 0, 0},
        {"a map-only mover walks through actors", kFlagMapA | kFlagMapB, kActor1Blocks, false, 0, 1, 1, 0, 0, 0, 0},
        {"a kind-1 blocker without 0x1000", kFlagKind1, kActor1, false, 1, 0, 0, 1, 0, 0, 0},
        {"a kind-1 actor of neither blocking flag", kFlagKind1, kActor1Bit0, false, 0, 0, 0, 1, 0, 0, 0},
        {"a kind-1 blocker takes the activation", kFlagKind1, kActor1Blocks, false, 2, 0, 0, 1, 0, 0, 0},
        {"a kind-1 blocker refuses it", kFlagKind1, kActor1Blocks, true, 1, 0, 0, 1, 0, 0, 0},
        {"kind-2 actors need flag 0x200", kFlagKind1, kActor2Blocks, false, 0, 0, 0, 1, 0, 0, 0},
        {"a kind-2 blocker takes the activation", kFlagKind2, kActor2Blocks, false, 2, 0, 0, 0, 1, 1, 0},
        {"a kind-2 blocker refuses it", kFlagKind2, kActor2Blocks, true, 1, 0, 0, 0, 1, 1, 0},
        {"a kind-2 actor with 0x100 only", kFlagKind2, kActor2, false, 1, 0, 0, 0, 1, 1, 0},
        {"a blocking area", kFlagAreas, kArea, false, 2, 0, 0, 0, 0, 0, 1},
        {"a blocking area refuses", kFlagAreas, kArea, true, 1, 0, 0, 0, 0, 0, 1},
        {"the map decides before the actors", kFlagMapA | kFlagKind1, kWallA, false, 1, 1, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        Kind1(4, 5, c.flags, 4 * kCell, 4 * kCell); // a mover of its own index, not 0
        switch (c.env) {
        case kWallA: Cells(6, 5, 1, 1, 0x08); break;
        case kWallB: Cells(6, 4, 1, 1, 0x40); break;
        case kActor1: Kind1(3, 9, kFlagKind1, 6 * kCell, 4 * kCell); break;
        case kActor1Blocks: Kind1(3, 9, kFlagBlocks, 6 * kCell, 5 * kCell); break;
        case kActor1Bit0: Kind1(3, 9, 0x0001, 6 * kCell, 4 * kCell); break;
        case kActor2Blocks: Kind2(2, 9, kFlagBlocks, 6 * kCell, 4 * kCell); break;
        case kActor2: Kind2(2, 9, kFlagKind1, 6 * kCell, 4 * kCell); break;
        case kArea: AreaAt(1, kFlagBlocks, 6 * kCell, 4 * kCell, kCell, kCell); break;
        default: break;
        }
        if (c.refused) refuse1 = refuse2 = refuseArea = {c.env == kActor1Blocks ? 3u : c.env == kArea ? 1u : 2u};
        Plant32(kStep, kCell);
        Plant32(kStep + 4, 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(EntityKind1TryStep_routine, {Rec1(4), kStep}).r0, c.result) << c.what;
        // A free mover moves its x words a cell on (its y words stored with
        // the step's 0 added); a blocked one keeps its box.
        const u32 box = Rec1(4) + kKind1.box;
        std::vector<ChangedBytes> moved = {watch.Kept(box + kY0, 4), watch.Kept(box + kY1, 4)};
        if (c.result == 0)
            moved = moved + std::vector<ChangedBytes>{At32(box + kX0, 5 * kCell), At32(box + kX1, 7 * kCell)};
        watch.ExpectChanges(moved);
        // An activation gets the mover's own index, then the blocker's slot of its kind.
        const bool activated = c.result == 2 || c.refused;
        const auto rows = [&](Env env, u32 partner) {
            return std::vector<fentest::ArgList>(activated && c.env == env ? 1 : 0, {4, partner});
        };
        ExpectCallsTo(EntityKind1ActivateWith_routine, rows(kActor1Blocks, 3));
        ExpectCallsTo(EntityKind2ActivateWith_routine, rows(kActor2Blocks, 2));
        ExpectCallsTo(AreaActivateWith_routine, rows(kArea, 1));
        // Each test that ran saw the step's own frame: the proposed min and max pairs at +0 and +8, the cell
        // origin and size at +16 and +24, the kind-2 flag word at +32; every actor test with class 0x1100.
        // The step pushes r4-r7 and lr, then takes 0x28 bytes.
        const u32 frame = kStackTop - 5 * 4 - 0x28;
        const auto each = [](u32 callee, u32 times, fentest::ArgList row) {
            ExpectCallsTo(callee, std::vector<fentest::ArgList>(times, row));
        };
        each(MainLayerProbeA_routine.address, c.mapA, {frame + 16, frame + 24});
        each(MainLayerProbeB_routine.address, c.mapB, {frame + 16, frame + 24});
        each(EntityKind1FindInBox_routine.address, c.kind1, {4, 0x1100, frame, frame + 8});
        each(EntityKind2FindInBox_routine.address, c.kind2, {0x1100, frame, frame + 8});
        each(EntityKind2Flags_routine.address, c.flags2, {2, frame + 32});
        each(AreaFindInBox_routine.address, c.areas, {0x1000, frame, frame + 8});
    }
}

TEST_F(ActorStepTest, AreasEnteredOverMoves) {
    Kind1(0, 5, kFlagAreas, 0, 4 * kCell);
    AreaAt(2, kFlagEnterReport, 4 * kCell, 0, 8 * kCell, 16 * kCell);
    Put16(Rec1(0) + kK1CurrentArea, kNone);
    Put16(Rec1(0) + kK1CurrentArea + 2, 0xA55A); // the halfword beside the area, none of the step's
    struct Move {
        const char* what;
        s32 dx;
        bool held, refuse;
        u32 result, area, activations;
    } moves[] = {
        {"outside", kCell, false, false, 0, kNone, 0},
        {"enter: the area takes it", 2 * kCell, false, false, 2, 2, 1},
        {"inside: nothing more", kCell, false, false, 0, 2, 1},
        {"leave", 8 * kCell, false, false, 0, kNone, 1},
        {"re-enter refused", -4 * s32(kCell), false, true, 0, kNone, 2},
        {"offered again after the next move", kPx, false, true, 0, kNone, 3},
        {"accepted", kPx, false, false, 2, 2, 4},
        {"leave again", -8 * s32(kCell), false, false, 0, kNone, 4},
        {"enter while held: recorded only", 6 * kCell, true, false, 0, 2, 4},
    };
    // The step pushes r4-r7 and lr, then takes 0x28 bytes: the proposed pairs at its +0 and +8.
    const u32 frame = kStackTop - 5 * 4 - 0x28;
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        Put8(Rec1(0) + kK1AreaCheckHeld, m.held);
        refuseArea = m.refuse ? std::set<u32>{2} : std::set<u32>{};
        const size_t from = fentest::callLog.calls.size();
        EXPECT_EQ(Step(m.dx, 0), m.result) << m.what;
        // No area blocks, so every move searches for a blocker, then for an area that reports entering.
        ExpectCallsTo(AreaFindInBox_routine, {{kFlagBlocks, frame, frame + 8}, {kFlagEnterReport, frame, frame + 8}},
                      from);
        EXPECT_EQ(Peek16(Rec1(0) + kK1CurrentArea), m.area & 0xFFFF) << m.what;
        EXPECT_EQ(Peek16(Rec1(0) + kK1CurrentArea + 2), 0xA55Au) << m.what << ": the area is a halfword";
        EXPECT_EQ(Peek8(Rec1(0) + kK1AreaCheckHeld), 0) << m.what;
        ExpectCallsTo(AreaActivateWith_routine.address,
                      std::vector<fentest::ArgList>(m.activations, fentest::ArgList{0, 2})); // (mover, area)
    }
}

TEST_F(ActorStepTest, BoxProbeActivatesTheFirstActorInFront) {
    Kind1(0, 5, 0, 0, 0);
    Kind1(4, 9, kFlagFront, 4 * kCell, 0);
    Kind2(1, 9, kFlagFront, 4 * kCell, 0);
    Cells(10, 0, 2, 2, 0x10);
    struct Case {
        const char* what;
        u32 kinds;
        bool refuse1, refuse2;
        u32 x, result, activations1, activations2;
        Searches searches;
    } cases[] = {
        {"kind 1 first", 0x300, false, false, 4, 3, 1, 0, {1, 0, 0}},
        {"kind 1 refuses, kind 2 takes it", 0x300, true, false, 4, 3, 1, 1, {1, 1, 0}},
        {"kind-1 mask ignores kind 2", 0x100, true, false, 4, 0, 1, 0, {1, 0, 1}},
        {"both refuse", 0x300, true, true, 4, 0, 1, 1, {1, 1, 1}},
        {"kind-1 mask over reach-across cells", 0x100, false, false, 10, 6, 0, 0, {1, 0, 1}},
        {"reach-across cells need every cell", 0x300, false, false, 11, 0, 0, 0, {1, 1, 1}},
        {"a kind-2 mask asks no kind-1 search", 0x200, false, false, 4, 3, 0, 1, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        refuse1 = c.refuse1 ? std::set<u32>{4} : std::set<u32>{};
        refuse2 = c.refuse2 ? std::set<u32>{1} : std::set<u32>{};
        EXPECT_EQ(Probe(c.kinds, c.x * kCell, 0, (c.x + 2) * kCell, 2 * kCell, c.searches), c.result) << c.what;
        // (activator slot, target slot)
        ExpectCallsTo(EntityKind1ActivateWith_routine.address, std::vector<fentest::ArgList>(c.activations1, {0, 4}));
        ExpectCallsTo(EntityKind2ActivateWith_routine.address, std::vector<fentest::ArgList>(c.activations2, {0, 1}));
    }
}

TEST_F(ActorStepTest, TargetProbeNamesTheFirstActorInFront) {
    Kind1(0, 5, kFlagFront, 0, 0); // the prober itself is skipped
    Kind1(4, 9, kFlagFront, 4 * kCell, 0);
    Kind2(1, 9, kFlagFront, 8 * kCell, 0);
    Kind2(2, 9, 0, 12 * kCell, 0);
    Kind2(0, 9, kFlagFront, 16 * kCell, 0);
    Cells(12, 0, 2, 2, 0x10);
    // Actors with every class bit but 0x2000 do not stand in front.
    Kind1(3, 9, 0xFFFF & ~kFlagFront, 20 * kCell, 0);
    Kind2(3, 9, kFlagFront, 20 * kCell, 0);
    Kind2(4, 9, 0xFFFF & ~kFlagFront, 24 * kCell, 0);
    Kind2(5, 9, kFlagFront, 24 * kCell, 0);
    struct Case {
        const char* what;
        u32 t1, t2, x, w, result;
        Searches searches;
    } cases[] = {
        {"the kind-1 target", 4, kNone, 4, 2, 3, {1, 0, 0}},
        {"any kind-1 actor hides the rest", kNone, 1, 4, 2, 0, {1, 0, 0}},
        {"another kind-1 actor hides a kind-2 target in the box", kNone, 1, 5, 4, 0, {1, 0, 0}},
        {"the kind-2 target", kNone, 1, 8, 2, 3, {1, 1, 0}},
        {"the kind-2 target in slot 0", kNone, 0, 16, 2, 3, {1, 1, 0}},
        {"another kind-2 actor", kNone, 3, 8, 2, 0, {1, 1, 0}},
        {"the prober never finds itself", 0, kNone, 0, 2, 0, {1, 1, 1}},
        {"a target without flag 0x2000 over reach-across cells", kNone, 2, 12, 2, 6, {1, 1, 1}},
        {"a kind-1 actor not in front is passed over", kNone, 3, 20, 2, 3, {1, 1, 0}},
        {"a kind-2 actor not in front is passed over", kNone, 5, 24, 2, 3, {1, 1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Target(c.t1, c.t2, c.x * kCell, 0, (c.x + c.w) * kCell, 2 * kCell, c.searches), c.result) << c.what;
    EXPECT_TRUE(CallsTo(EntityKind1ActivateWith_routine.address).empty());
}

} // namespace
} // namespace probes_test
