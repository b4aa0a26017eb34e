// Motion commands on a kind-1 actor in a small scene, with its own step and
// probe routines running: walks with blocked steps and wall slides, the
// look-ahead across reach-across cells, the special actions and the
// animation applied for the facing.
#include "game/overlays/ov11/actors/actor_motion/tests/actor_scene.h"

namespace motion_test {
namespace {
using namespace actor_scene;

constexpr u32 kStandAnim = 0x0102, kSlideBlock = 0x02118800;
constexpr u32 kShown = 0x8900;      // the mover's animation before a move
constexpr u32 kRanges = 0x02118900; // R1, R3, R2 tables of 8 words
constexpr u32 kTextFirst = 0x0211A000, kTexts = 0x0211A100;
constexpr u32 kMover = 0, kRight = 2, kDownRight = 1, kUpLeft = 5;

class ActorMotionTest : public ActorScene {
protected:
    void SetUp() override {
        ActorScene::SetUp();
        Plant32(0x022FA9C4, kStandAnim);
        Plant32(0x022FA9C8, kSlideBlock);
        Plant32(kSlideBlock + 0x24, 0);
        Plant32(kSlideBlock + 0x30, 0);
        Plant32(0x022FA9D0, kRanges);
        Plant32(0x022FA9D4, kRanges + 0x20);
        Plant32(0x022FA9D8, kRanges + 0x40);
        Ranges(0x2000, 0x4000, 0x1000);
        Plant32(0x022FA9CC, kTextFirst);
        for (u32 i = 0; i < 10; i++) Plant32(0x022FA9DC + 4 * i, kTexts + i);
        Spy(DebugFormat256_routine.address);
        for (u32 a : {EntityKind1SetFlags_routine.address, Ov11ObjSetAnimation_routine.address,
                      EntityKind1HaltAndRequest_routine.address, EntityKind1SetControl_routine.address,
                      TaskSceneMenuRequest_routine.address})
            Ov11Double(a);
        for (u32 a : {ValueRecSet24And22_routine.address, InputResetAll_routine.address,
                      SndPlayFromIdTable_routine.address, SceneCursorBytesClear_routine.address})
            Spy(a);
        Mover(kFlagMapA | kFlagKind1 | kFlagKind2);
    }
    void Ranges(u32 r1, u32 r2, u32 r3) {
        for (u32 d = 0; d < 8; d++) {
            Plant32(kRanges + 4 * d, r1);
            Plant32(kRanges + 0x20 + 4 * d, r3);
            Plant32(kRanges + 0x40 + 4 * d, r2);
        }
    }
    // The mover: 2 x 2 cells at (2, 2), facing down, showing animation 0x8900 (a negative id) for that facing.
    void Mover(u32 flags) {
        Kind1(kMover, 7, flags, 2 * kCell, 2 * kCell);
        Put8(Rec1(kMover) + kKind1.facing, 0);
        Put8(Rec1(kMover) + kK1AppliedFacing, 0);
        Put16(Rec1(kMover) + kKind1.anim, kShown);
        Put8(Rec1(kMover) + kKind1.animChanged, 0);
        Plant32(Rec1(kMover) + kK1Control + kCbPendingMotion, 15);
        Plant32(Rec1(kMover) + kK1Control + kCbPendingFlag, 1);
    }
    void Apply(u32 mode, u32 dir, u32 store = 1) {
        ForgetCalls();
        mapRects.clear();
        Call(EntityKind1ApplyMotion_routine, {Rec1(kMover), mode, dir, store}, {0xAB});
    }
    std::vector<s32> Pos() { return {BoxOf(Rec1(kMover) + kKind1.box)[0], BoxOf(Rec1(kMover) + kKind1.box)[1]}; }
    // The animation calls: {anim, facing} each; the animation is passed sign-extended.
    std::vector<std::vector<u32>> Animations() {
        std::vector<std::vector<u32>> out;
        for (const auto& c : CallsTo(Ov11ObjSetAnimation_routine.address)) {
            EXPECT_EQ(c.r0, Rec1(kMover) + kKind1.sprite);
            EXPECT_EQ(c.r1, static_cast<u32>(static_cast<s16>(c.r1))) << "a signed halfword";
            out.push_back({c.r1 & 0xFFFF, c.r2});
        }
        return out;
    }
    u32 Pending() { return Peek32(Rec1(kMover) + kK1Control + kCbPendingMotion); }
};

TEST_F(ActorMotionTest, WalksStepsAndSlides) {
    const s32 x0 = 2 * kCell, y0 = 2 * kCell;
    struct Case {
        const char* what;
        u32 mode, dir;
        std::vector<std::vector<u32>> walls; // {x, y, w, h, bits} in cells
        std::vector<s32> pos;
        u32 probes; // map probes: one per step attempt
        u32 anim;
        bool pendingCleared;
    } cases[] = {
        {"mode 3: one pixel", 3, kRight, {}, {x0 + 0x100, y0}, 1, 0x900, false},
        {"mode 7: two pixels", 7, kRight, {}, {x0 + 0x200, y0}, 2, 0x800, false},
        {"mode 5: four pixels", 5, kDownRight, {}, {x0 + 0x400, y0 + 0x400}, 4, 0xA00, false},
        {"mode 5 against walls all round: three attempts a step",
         5,
         kDownRight,
         {{4, 2, 1, 3, 0x80}, {2, 4, 3, 1, 0x80}},
         {x0, y0},
         12,
         0xA00,
         true},
        {"mode 4 slides down a wall on the right",
         4,
         kDownRight,
         {{4, 0, 1, 8, 0x08}},
         {x0, y0 + 0x200},
         4,
         0x800,
         true},
        {"mode 8 slides right along a floor", 8, kDownRight, {{0, 4, 8, 1, 0x08}}, {x0 + 0x400, y0}, 12, 0xA00, true},
        // Up and left the slide pairs carry negative step words whole.
        {"mode 4 slides up a wall on the left", 4, kUpLeft, {{1, 0, 1, 8, 0x08}}, {x0, y0 - 0x200}, 4, 0x800, true},
        {"mode 8 slides left under a ceiling", 8, kUpLeft, {{0, 1, 8, 1, 0x08}}, {x0 - 0x400, y0}, 12, 0xA00, true},
    };
    for (const Case& c : cases) {
        Clear();
        Mover(kFlagMapA);
        SCOPED_TRACE(c.what);
        for (const auto& w : c.walls) Cells(w[0], w[1], w[2], w[3], static_cast<u8>(w[4]));
        const u32 m = Rec1(kMover), x = static_cast<u32>(c.pos[0]), y = static_cast<u32>(c.pos[1]);
        std::vector<ChangedBytes> want = {At16(m + kK1AnimVariant, 0x300),
                                          At16(m + kK1AnimMode, 1),
                                          At32(m + kK1MoveMode, c.mode),
                                          At32(m + kK1AnimTimer, 4),
                                          At8(m + kKind1.facing, c.dir),
                                          At8(m + kKind1.animChanged, 0),
                                          At8(m + kK1AppliedFacing, c.dir),
                                          At16(m + kKind1.anim, c.anim),
                                          At32(m + kKind1.box + kX0, x),
                                          At32(m + kKind1.box + kY0, y),
                                          At32(m + kKind1.box + kX1, x + 2 * kCell),
                                          At32(m + kKind1.box + kY1, y + 2 * kCell)};
        if (c.pendingCleared)
            want = want + std::vector<ChangedBytes>{At32(m + kK1Control + kCbPendingMotion, 0),
                                                    At32(m + kK1Control + kCbPendingFlag, 0)};
        MemoryWatch watch = WatchMemory();
        Apply(c.mode, c.dir);
        watch.ExpectChanges(want);
        EXPECT_EQ(mapRects.size(), c.probes) << c.what;
        const auto anims = Animations();
        EXPECT_EQ(anims, (std::vector<std::vector<u32>>{{c.anim, c.dir}})) << c.what;
        EXPECT_EQ(Peek16(Rec1(kMover) + kKind1.anim), c.anim) << c.what;
    }
}

TEST_F(ActorMotionTest, ActivationEndsTheWalk) {
    Mover(kFlagKind1);
    Kind1(5, 9, kFlagBlocks, 4 * kCell, 2 * kCell);
    Apply(5, kRight);
    EXPECT_EQ(CallsTo(EntityKind1FindInBox_routine.address).size(), 1u) << "one step attempt";
    ASSERT_EQ(CallsTo(EntityKind1ActivateWith_routine.address).size(), 1u);
    const fentest::Call with = CallsTo(EntityKind1ActivateWith_routine.address)[0];
    EXPECT_EQ((std::vector<u32>{with.r0, with.r1}), (std::vector<u32>{kMover, 5}))
        << "the activating actor's slot, then its";
    EXPECT_EQ(Pos(), (std::vector<s32>{2 * kCell, 2 * kCell}));
    EXPECT_EQ(Pending(), 0u);
    // The animation stays; only the new facing is applied.
    EXPECT_EQ(Animations(), (std::vector<std::vector<u32>>{{kShown, kRight}}));
}

TEST_F(ActorMotionTest, StandsTurnsAndFlagHook) {
    // A walk without a direction stands.
    Mover(kFlagHook);
    Apply(4, kNone);
    EXPECT_EQ(Peek32(Rec1(kMover) + kK1MoveMode), 0u);
    EXPECT_EQ(Peek32(Rec1(kMover) + kK1AnimTimer), 0u);
    EXPECT_EQ(Animations(), (std::vector<std::vector<u32>>{{kStandAnim, 0}}));
    ExpectCallsTo(EntityKind1SetFlags_routine.address, {{kMover, 0x01000000}});

    // Mode 0 turns and re-applies the current animation; again, nothing.
    Mover(0);
    Apply(0, 3, 1);
    EXPECT_EQ(Animations(), (std::vector<std::vector<u32>>{{kShown, 3}}));
    Apply(0, 3, 1);
    EXPECT_TRUE(Animations().empty());
    // A direction without the store flag turns nothing.
    Apply(0, 5, 0);
    EXPECT_EQ(Peek8(Rec1(kMover) + kKind1.facing), 3);
    // A pending re-apply.
    Put8(Rec1(kMover) + kKind1.animChanged, 1);
    Apply(0, kNone);
    EXPECT_EQ(Animations(), (std::vector<std::vector<u32>>{{kShown, 3}}));
    EXPECT_EQ(Peek8(Rec1(kMover) + kKind1.animChanged), 0);
    // A facing byte of -1 reaches the animation as a signed direction.
    Put8(Rec1(kMover) + kKind1.facing, 0xFF);
    Apply(0, kNone);
    EXPECT_EQ(Animations(), (std::vector<std::vector<u32>>{{kShown, 0xFFFFFFFF}}));
    EXPECT_EQ(Peek8(Rec1(kMover) + kK1AppliedFacing), 0xFF);
    // That facing applied already, as signed as the actor's: nothing to re-apply (the mode, the walk's own
    // animation variant and mode are stored as every mode-0 step stores them).
    {
        const u32 m = Rec1(kMover);
        Plant32(m + kK1MoveMode, 0x5A5A0009);
        MemoryWatch watch = WatchMemory();
        Apply(0, kNone);
        watch.ExpectChanges({At32(m + kK1MoveMode, 0), At16(m + kK1AnimVariant, 0x300), At16(m + kK1AnimMode, 1)});
        EXPECT_TRUE(Animations().empty());
    }

    // Modes 1 and 2 stand with their animations; 20 and above act as mode 0.
    const struct { u32 mode, anim; } stands[] = {{1, 0x300}, {2, kStandAnim}, {20, kShown}, {0xFFFFFFFF, kShown}};
    for (const auto& s : stands) {
        Mover(kFlagHook);
        Plant32(Rec1(kMover) + kK1AnimTimer, 0x5A6B7C8D); // every byte set, so a narrower clear shows
        const u32 m = Rec1(kMover);
        std::vector<ChangedBytes> want = {At16(m + kK1AnimVariant, 0x300), At16(m + kK1AnimMode, 1),
                                          At32(m + kK1MoveMode, s.mode),   At8(m + kKind1.facing, 6),
                                          At8(m + kKind1.animChanged, 0),  At8(m + kK1AppliedFacing, 6),
                                          At16(m + kKind1.anim, s.anim)};
        if (s.mode <= 2) want.push_back(At32(m + kK1AnimTimer, 0));
        MemoryWatch watch = WatchMemory();
        Apply(s.mode, 6);
        watch.ExpectChanges(want);
        EXPECT_EQ(Animations(), (std::vector<std::vector<u32>>{{s.anim, 6}})) << s.mode;
        ExpectCallsTo(EntityKind1SetFlags_routine.address, {{kMover, 0x01000000}});
    }
}

TEST_F(ActorMotionTest, SpecialActions) {
    Put16(Rec1(kMover) + kKind1.id, 0x8234); // passed on signed
    Apply(9, kNone);
    ExpectCallList({{ValueRecSet24And22_routine.address, {0xFFFF8234, 10}},
                    {EntityKind1HaltAndRequest_routine.address, {Rec1(kMover), 10}},
                    {EntityKind1SetControl_routine.address, {0, 11}}});

    Apply(19, kNone);
    ExpectCallList({{EntityKind1HaltAndRequest_routine.address, {Rec1(kMover), 0x2AC}}});

    Apply(18, kNone);
    ExpectCallList({{InputResetAll_routine.address, {}},
                    {SndPlayFromIdTable_routine.address, {4}},
                    {SceneCursorBytesClear_routine.address, {}},
                    {TaskSceneMenuRequest_routine.address, {}}});
    EXPECT_EQ(Peek32(Rec1(kMover) + kK1Control + kCbState), 6u) << "waits for the menu's result";
}

TEST_F(ActorMotionTest, LookAheadAcrossReachAcrossCells) {
    // The mover faces right; its probe square starts at x 0x1F00 and reaches
    // the band of reach-across cells (columns 6 to 9) after 17 moves.
    const u32 band = 6, target = 5, onBand = 3;
    struct Case {
        const char* what;
        u32 mode;
        u32 r1, r2, r3;
        bool targetAt11, kind2OnBand;
        u32 activated1, activated2;
        u32 text; // the exit's text
    } cases[] = {
        {"beyond the band within phase 3", 10, 0x2000, 0x4000, 0x1000, true, true, 1, 0, kTexts + 7},
        {"beyond phase 3's range", 10, 0x2000, 0x4000, 0x800, true, false, 0, 0, kTexts + 9},
        {"phase 1 ends before the band", 11, 0x1300, 0x4000, 0x1000, true, false, 0, 0, kTexts + 2},
        {"a band longer than phase 2", 10, 0x2000, 0x2D00, 0x1000, true, false, 0, 0, kTexts + 5},
        {"nothing behind the band", 10, 0x2000, 0x4000, 0x1000, false, false, 0, 0, kTexts + 9},
    };
    for (const Case& c : cases) {
        Clear();
        Mover(0);
        Put8(Rec1(kMover) + kKind1.facing, kRight);
        Put8(Rec1(kMover) + kK1AppliedFacing, kRight);
        Cells(band, 2, 4, 2, 0x10);
        if (c.targetAt11) Kind1(target, 9, kFlagFront, 11 * kCell, 2 * kCell);
        if (c.kind2OnBand) Kind2(onBand, 9, kFlagFront, 7 * kCell, 2 * kCell);
        Ranges(c.r1, c.r2, c.r3);
        Apply(c.mode, kNone);
        // (the mover's slot, the found actor's slot)
        ExpectCallsTo(EntityKind1ActivateWith_routine.address,
                      std::vector<fentest::ArgList>(c.activated1, fentest::ArgList{kMover, target}));
        ExpectCallsTo(EntityKind2ActivateWith_routine.address,
                      std::vector<fentest::ArgList>(c.activated2, fentest::ArgList{kMover, onBand}));
        const auto exits = CallsTo(DebugFormat256_routine.address);
        ASSERT_EQ(exits.size(), 1u) << c.what;
        EXPECT_EQ(exits[0].r0, c.text) << c.what;
        EXPECT_EQ(Pos(), (std::vector<s32>{2 * kCell, 2 * kCell})) << "the look-ahead moves nothing";
        EXPECT_EQ(Animations().size(), c.mode == 11 ? 1u : 0u) << c.what;
    }
}

TEST_F(ActorMotionTest, LookAheadFindsTheActorOneStepAhead) {
    Mover(0);
    Kind2(2, 9, kFlagFront, 4 * kCell, 2 * kCell);
    Apply(10, kRight, 1);
    ExpectCallsTo(EntityKind2ActivateWith_routine.address, {{kMover, 2}}); // (the mover's slot, the found one's)
    EXPECT_EQ(CallsTo(DebugFormat256_routine.address).at(0).r0, kTextFirst);
    EXPECT_TRUE(mapRects.size() == 0) << "stops before the reach-across test";
    // Out of bounds at once: the square beyond the edge.
    Clear();
    Mover(0);
    Plant32(Rec1(kMover) + kKind1.boundMax, 4 * kCell + 0x400);
    Apply(10, kRight, 1);
    EXPECT_EQ(CallsTo(DebugFormat256_routine.address).at(0).r0, kTexts + 0);
}

} // namespace
} // namespace motion_test
