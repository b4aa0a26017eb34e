// The party line as the kind-1 frame update runs it: the leader's trail over
// a few frames, a follower's walk, distance, speed steps, lag jump, turn and
// animation in hand-worked cases along a straight trail, and the reset.
#include "game/overlays/ov11/actor_motion/party_line.h"
#include "game/overlays/ov11/actor_motion/tests/actor_scene.h"

namespace party_line_test {
namespace {
using namespace actor_scene;

constexpr u32 kFollowerAt = 0x02330000, kTrailAt = 0x02330010; // the two steps, run as natives
constexpr u32 kSpacing = 0x02118A00, kIdleAnim = 0x0777;
constexpr u32 kX = 0x10000, kY = 0x8000; // node i lies at (kX + 0x100 i, kY)
constexpr u32 kFollower = 1;

void FollowerNative() {
    u32* r = recomp.regs;
    fen::Frame f{EntityKind1Update_routine.address, r[fen::LR], r[fen::SP]};
    const u32 saved[] = {r[4], r[5], r[11]};
    r[4] = 0x44;
    r[5] = 0x55;
    r[11] = 0xBB;
    if (!ov11::actors::Kind1FollowerStep(f, r, r[0])) return;
    r[0] = r[4] == 0x44 && r[5] == 0x55 && r[11] == 0xBB && r[fen::SP] == f.entrySp; // registers and stack kept
    r[4] = saved[0];
    r[5] = saved[1];
    r[11] = saved[2];
    fen::ReturnTo(f.entryLr);
}
void TrailNative() {
    u32* r = recomp.regs;
    fen::Frame f{EntityKind1Update_routine.address, r[fen::LR], r[fen::SP]};
    if (!ov11::actors::Kind1TrailRecord(f, r)) return;
    fen::ReturnTo(f.entryLr);
}

class PartyLineTest : public ActorScene {
protected:
    void SetUp() override {
        ActorScene::SetUp();
        for (u32 pool : {0x022FBA18u, 0x022FBA64u}) Plant32(pool, kGlobal);
        Plant32(0x022FBA20, kSpacing);
        Plant32(kSpacing + 4, 0x300);
        Plant32(kSpacing + 8, 0x500);
        Plant32(0x022FBA24, kIdleAnim);
        AddRows({RegistryEntry{kFollowerAt, 0, 11, 0, 0, &FollowerNative},
                 RegistryEntry{kTrailAt, 0, 11, 0, 0, &TrailNative}});
        Ov11Double(EntityKind1MoveTo_routine.address, [this](u32* r) {
            moves.push_back({fen::Ld32(r[1]), fen::Ld32(r[1] + 4)});
            if (refuseMove) {
                r[0] = 0x40;
                return;
            }
            const u32 box = r[0] + kKind1.box, hw = fen::Ld32(r[0] + kKind1.halfWidth),
                      hh = fen::Ld32(r[0] + kKind1.halfWidth + 4);
            fen::St32(box + kX0, fen::Ld32(r[1]) - hw);
            fen::St32(box + kY0, fen::Ld32(r[1] + 4) - hh);
            fen::St32(box + kX1, fen::Ld32(r[1]) + hw);
            fen::St32(box + kY1, fen::Ld32(r[1] + 4) + hh);
            r[0] = 0;
        });
        Ov11Double(EntityKind1SetFlags_routine.address);
        Ov11Double(Ov11ObjSetAnimation_routine.address);
        for (u32 i = 0; i < 64; i++) NodeAt(i, 0x100, kX + 0x100 * i, kY);
    }
    void NodeAt(u32 i, u32 step, u32 x, u32 y) {
        Plant32(kBlock + kTrailRing + 12 * i, step);
        Plant32(kBlock + kTrailRing + 12 * i + 4, x);
        Plant32(kBlock + kTrailRing + 12 * i + 8, y);
    }
    void Party(u32 k, u32 speed, u32 distance, u32 cursor) {
        Plant32(kBlock + 12 * k, speed);
        Plant32(kBlock + 12 * k + 4, distance);
        Plant32(kBlock + 12 * k + 8, cursor);
    }
    std::vector<u32> PartyOf(u32 k) {
        return {Peek32(kBlock + 12 * k), Peek32(kBlock + 12 * k + 4), Peek32(kBlock + 12 * k + 8)};
    }
    // The follower centred on node `at`, facing down, showing `anim`.
    void Follower(u32 at, u32 flags = kFlagParty) {
        Kind1(kFollower, 7, flags, kX + 0x100 * at - kCell, kY - kCell);
        Put16(Rec1(kFollower) + kK1FollowerIndex, 1);
        Put8(Rec1(kFollower) + kKind1.facing, 0);
        Put8(Rec1(kFollower) + kK1AppliedFacing, 0);
        Put16(Rec1(kFollower) + kKind1.anim, 0x800);
        Plant32(Rec1(kFollower) + kK1MoveMode, 9);
    }
    u32 Step() {
        moves.clear();
        ForgetCalls();
        return CallAt(kFollowerAt, {Rec1(kFollower)}).r0;
    }
    void Record() { CallAt(kTrailAt, {}); }
    u32 CentreX() { return Peek32(Rec1(kFollower) + kKind1.box) + kCell; }

    std::vector<std::vector<u32>> moves;
    bool refuseMove = false;
};

TEST_F(PartyLineTest, FollowerWalksAlongTheTrail) {
    struct Case {
        const char* what;
        u32 head, at, cursor, speed;
        u32 newCursor, newSpeed, distance, movedTo; // movedTo: node index of the new centre
        u32 anim, timer;
    } cases[] = {
        {"standing on the cursor with speed 256: onto the next node", 5, 1, 1, 0x100, 2, 0, 0x200, 2, kIdleAnim, 0},
        {"close with no speed: stands", 5, 2, 3, 0, 3, 0, 0x200, 2, kIdleAnim, 0},
        {"lagging: speeds up to 256", 10, 0, 1, 0, 1, 0x100, 0x900, 0, 0x800, 4},
        {"far behind: up to 512, still walking", 30, 0, 1, 0x100, 1, 0x200, 0x1C00, 1, 0x800, 4},
        {"far behind at 512: 768 runs", 35, 0, 1, 0x200, 2, 0x300, 0x2000, 2, 0xA00, 4},
        {"at the leader's speed: stays", 40, 0, 1, 0x400, 4, 0x400, 0x2300, 4, 0xA00, 4},
        {"close at 512: slows to 256", 5, 2, 3, 0x200, 4, 0x100, 0, 4, 0x800, 4},
        {"the walk stops at the head", 5, 3, 4, 0x800, 5, 0x700, 0, 5, 0xA00, 4},
        {"59 nodes behind: no jump", 62, 1, 3, 0, 3, 0x100, 0x3C00, 1, 0x800, 4},
        {"60 nodes behind: jumps to 59 behind", 62, 1, 2, 0, 3, 0x100, 0x3C00, 3, 0x800, 4},
    };
    for (const Case& c : cases) {
        Clear();
        Plant32(kBlock + kTrailHead, c.head);
        Party(0, 0x400, 0, c.head);
        Party(1, c.speed, 0x77, c.cursor);
        Follower(c.at);
        EXPECT_EQ(Step(), 1u) << c.what;
        EXPECT_EQ(PartyOf(1), (std::vector<u32>{c.newSpeed, c.distance, c.newCursor})) << c.what;
        ASSERT_EQ(moves.size(), 1u) << c.what;
        EXPECT_EQ(moves[0], (std::vector<u32>{kX + 0x100 * c.movedTo, kY})) << c.what;
        EXPECT_EQ(Peek16(Rec1(kFollower) + kKind1.anim), c.anim) << c.what;
        EXPECT_EQ(Peek32(Rec1(kFollower) + kK1AnimTimer), c.timer) << c.what;
        EXPECT_EQ(Peek32(Rec1(kFollower) + kK1MoveMode), 0u) << c.what;
        // Moving right turns one step from down toward right; standing keeps the facing.
        const u32 facing = c.movedTo != c.at ? 1 : 0;
        EXPECT_EQ(Peek8(Rec1(kFollower) + kKind1.facing), facing) << c.what;
        const auto anims = CallsTo(Ov11ObjSetAnimation_routine.address);
        const bool applied = c.anim != 0x800 || facing != 0;
        ASSERT_EQ(anims.size(), applied ? 1u : 0u) << c.what;
        if (applied) {
            EXPECT_EQ(anims[0].r0, Rec1(kFollower) + kKind1.displayObject);
            EXPECT_EQ(anims[0].r1, c.anim);
            EXPECT_EQ(anims[0].r2, facing);
        }
    }
}

TEST_F(PartyLineTest, FollowerStepsThatEndEarly) {
    // No party position: only the move mode is cleared.
    Follower(0);
    Put16(Rec1(kFollower) + kK1FollowerIndex, 0);
    Put16(Rec1(kFollower) + kK1AnimVariant, 0x100);
    Step();
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(Peek32(Rec1(kFollower) + kK1MoveMode), 0u);
    EXPECT_EQ(Peek16(Rec1(kFollower) + kK1AnimVariant), 0x100);

    // Entry not placed and an empty trail: nothing more.
    Follower(0);
    Plant32(kBlock + kTrailHead, kNone);
    Party(1, 0x300, 0x77, kNone);
    Step();
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(PartyOf(1), (std::vector<u32>{0x300, 0x77, kNone}));
    EXPECT_EQ(Peek16(Rec1(kFollower) + kK1AnimVariant), 0x300);
    EXPECT_EQ(Peek16(Rec1(kFollower) + kK1AnimMode), 1);

    // Entry not placed with a trail: placed at the head.
    Plant32(kBlock + kTrailHead, 5);
    Party(0, 0, 0, 5);
    Step();
    EXPECT_EQ(PartyOf(1), (std::vector<u32>{0x100, 0x500, 5}));

    // A refused move keeps what the step wrote but turns and animates nothing.
    Follower(0, kFlagParty | kFlagHook);
    Party(1, 0, 0x77, 1);
    Plant32(kBlock + kTrailHead, 10);
    refuseMove = true;
    Step();
    EXPECT_EQ(PartyOf(1), (std::vector<u32>{0x100, 0x900, 1}));
    EXPECT_EQ(Peek8(Rec1(kFollower) + kKind1.facing), 0);
    EXPECT_TRUE(CallsTo(Ov11ObjSetAnimation_routine.address).empty());
    EXPECT_TRUE(CallsTo(EntityKind1SetFlags_routine.address).empty());
    // Accepted, the flag hook runs.
    refuseMove = false;
    Step();
    ASSERT_EQ(CallsTo(EntityKind1SetFlags_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(EntityKind1SetFlags_routine.address)[0].r0, kFollower);
    EXPECT_EQ(CallsTo(EntityKind1SetFlags_routine.address)[0].r1, 0x01000000u);
}

TEST_F(PartyLineTest, LeaderTrailOverFrames) {
    Kind1(0, 3, kFlagParty, 0x4000, 0x4000); // centre (0x4800, 0x4800)
    Plant32(kBlock + kTrailHead, kNone);
    Party(0, 0x11, 0x22, 0x33);
    Party(1, 0x11, 0x22, kNone);
    Party(2, 0x11, 0x22, kNone);
    Record();
    EXPECT_EQ(Peek32(kBlock + kTrailHead), 0u);
    EXPECT_EQ(Peek32(kBlock + kTrailRing + 4), 0x4800u);
    for (u32 k = 0; k < 3; k++) EXPECT_EQ(PartyOf(k), (std::vector<u32>{0, 0, 0}));

    struct Frame {
        s32 dx, dy;
        u32 head, step, leaderSpeed;
    } frames[] = {{0x180, -0x40, 1, 0x180, 0x180}, {0, 0, 1, 0, 0}, {-0x20, 0x300, 2, 0x300, 0x300}};
    u32 x = 0x4000, y = 0x4000;
    for (const Frame& fr : frames) {
        x += static_cast<u32>(fr.dx);
        y += static_cast<u32>(fr.dy);
        Plant32(Rec1(0) + kKind1.box, x);
        Plant32(Rec1(0) + kKind1.box + 4, y);
        Plant32(kBlock + 4, 0x99);
        Record();
        EXPECT_EQ(Peek32(kBlock + kTrailHead), fr.head);
        EXPECT_EQ(PartyOf(0)[0], fr.leaderSpeed);
        EXPECT_EQ(PartyOf(0)[1], 0u) << "the leader's distance is 0";
        const u32 node = kBlock + kTrailRing + 12 * (fr.step ? fr.head : fr.head + 1);
        EXPECT_EQ(Peek32(node), fr.step);
        EXPECT_EQ(Peek32(node + 4), x + kCell);
        EXPECT_EQ(Peek32(node + 8), y + kCell);
    }

    // Head 63 wraps to node 0.
    Plant32(kBlock + kTrailHead, 63);
    NodeAt(63, 0x100, 0, 0);
    Record();
    EXPECT_EQ(Peek32(kBlock + kTrailHead), 0u);

    // The leader leaves the party, or its slot is freed: the trail empties, the nodes stay.
    for (int leave = 0; leave < 2; leave++) {
        Party(1, 0x200, 0x300, 7);
        if (leave == 0)
            Plant32(Rec1(0) + kKind1.flags, 0);
        else
            Put16(Rec1(0) + kKind1.actorId, kNone);
        Record();
        EXPECT_EQ(Peek32(kBlock + kTrailHead), kNone);
        for (u32 k = 0; k < 3; k++) EXPECT_EQ(PartyOf(k), (std::vector<u32>{0, 0, kNone}));
        EXPECT_EQ(Peek32(kBlock + kTrailRing + 4), x + kCell) << "nodes untouched";
        // Followers then find nothing to walk on.
        Follower(0);
        Step();
        EXPECT_TRUE(moves.empty());
    }
}

TEST_F(PartyLineTest, FollowerSpeedChangesByOneStepAFrame) {
    // The leader walks right 3 pixels a frame; the follower starts 20 nodes behind.
    Kind1(0, 3, kFlagParty, kX - kCell, kY - kCell);
    Plant32(kBlock + kTrailHead, kNone);
    Record();
    Follower(0);
    u32 last = 0;
    for (u32 frame = 0; frame < 120; frame++) {
        Plant32(Rec1(0) + kKind1.box, Peek32(Rec1(0) + kKind1.box) + (frame < 100 ? 0x300 : 0));
        Record();
        Step();
        const u32 speed = PartyOf(1)[0];
        EXPECT_LE(static_cast<s32>(speed - last) * (static_cast<s32>(speed) > static_cast<s32>(last) ? 1 : -1), 0x100)
            << frame;
        last = speed;
        EXPECT_LE(CentreX(), Peek32(Rec1(0) + kKind1.box) + kCell) << "never ahead of the leader";
    }
    EXPECT_EQ(last, 0u) << "stopped behind the leader";
    EXPECT_GT(CentreX(), kX + 0x300 * 80) << "and followed it";
}

TEST_F(PartyLineTest, TrailReset) {
    Plant32(kBlock + kTrailHead, 12);
    for (u32 k = 0; k < 3; k++) Party(k, 5, 6, 7);
    Call(EntityKind1TrailReset_routine, {});
    EXPECT_EQ(Peek32(kBlock + kTrailHead), kNone);
    for (u32 k = 0; k < 3; k++) EXPECT_EQ(PartyOf(k), (std::vector<u32>{0, 0, kNone}));
    EXPECT_EQ(Peek32(kBlock + kTrailRing + 12 * 5 + 4), kX + 0x500);
}

} // namespace
} // namespace party_line_test
