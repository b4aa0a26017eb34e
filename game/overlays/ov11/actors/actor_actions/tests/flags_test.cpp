// Flag words: set and clear per kind, the new word handed to the sprite on
// every call, a free slot left alone, and the party upkeep of kind 1 when the
// party bit changes (a follower's entry, or the leader's whole trail).
#include "game/overlays/ov11/actors/actor_records/tests/actor_fixture.h"

namespace flags_test {
namespace {
using namespace actor_fixture;

class ActorFlagsTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        Ov11Double(SpriteCallHighHalf_routine.address);
        Ov11Double(EntityKind1TrailReset_routine.address);
    }
    static const fen::Routine& Routine(int kind, bool set) {
        switch (kind) {
        case 1: return set ? EntityKind1SetFlags_routine : EntityKind1ClearFlags_routine;
        case 2: return set ? EntityKind2SetFlags_routine : EntityKind2ClearFlags_routine;
        default: return set ? EntityKind3SetFlags_routine : EntityKind3ClearFlags_routine;
        }
    }
};

TEST_F(ActorFlagsTest, SetAndClearReachTheSprite) {
    for (int kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        const ActorKind& A = ActorKindOf(kind);
        Use(kind, 3, 8);
        Plant32(Rec(kind, 3) + A.flags, 0x12340F00);
        Call(Routine(kind, true), {3, 0x000100F0});
        EXPECT_EQ(Peek32(Rec(kind, 3) + A.flags), 0x12350FF0u);
        Call(Routine(kind, false), {0x10003, 0x12000F00}); // a signed halfword index
        EXPECT_EQ(Peek32(Rec(kind, 3) + A.flags), 0x003500F0u);
        Call(Routine(kind, false), {3, 0});
        const auto sprite = CallsTo(SpriteCallHighHalf_routine.address);
        ASSERT_EQ(sprite.size(), 3u) << "every call, changed or not";
        EXPECT_EQ(sprite[0].r0, Rec(kind, 3) + A.sprite);
        EXPECT_EQ(std::vector<u32>({sprite[0].r1, sprite[1].r1, sprite[2].r1}),
                  std::vector<u32>({0x12350FF0, 0x003500F0, 0x003500F0}));
        // A free slot.
        Plant32(Rec(kind, 4) + A.flags, 0x10);
        Call(Routine(kind, true), {4, 0x22});
        Call(Routine(kind, false), {4, 0x10});
        EXPECT_EQ(Peek32(Rec(kind, 4) + A.flags), 0x10u);
        EXPECT_EQ(CallsTo(SpriteCallHighHalf_routine.address).size(), 3u);
        ForgetCalls();
    }
}

TEST_F(ActorFlagsTest, ThePartyBit) {
    const struct {
        bool set;
        u32 mask;
        u32 follower;
        bool entryReset, trailReset;
    } cases[] = {
        {true, 2, 1, true, false},     {true, 2, 2, true, false},   {true, 2, 0, false, true},
        {false, 2, 0, false, true},    {false, 2, 1, false, false}, {true, 1, 1, false, false},
        {false, 0x12, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.follower + 10 * c.set + 100 * c.mask);
        Use(1, 5, 8);
        Put16(Rec(1, 5) + 0x150, c.follower);
        Plant32(Rec(1, 5) + 0x128, 2);
        for (u32 k = 0; k < 3; k++) {
            Plant32(kBlock + 12 * k, 0x300);
            Plant32(kBlock + 12 * k + 4, 0x900);
            Plant32(kBlock + 12 * k + 8, 7);
        }
        Call(c.set ? EntityKind1SetFlags_routine : EntityKind1ClearFlags_routine, {5, c.mask});
        for (u32 k = 0; k < 3; k++) {
            const bool reset = c.entryReset && k == c.follower;
            EXPECT_EQ(
                std::vector<u32>({Peek32(kBlock + 12 * k), Peek32(kBlock + 12 * k + 4), Peek32(kBlock + 12 * k + 8)}),
                reset ? std::vector<u32>({0, 0, 0xFFFFFFFF}) : std::vector<u32>({0x300, 0x900, 7}))
                << k;
        }
        EXPECT_EQ(CallsTo(EntityKind1TrailReset_routine.address).size(), c.trailReset ? 1u : 0u);
        EXPECT_EQ(Peek32(Rec(1, 5) + 0x128), c.set ? 2 | c.mask : 2 & ~c.mask);
        ForgetCalls();
    }
}

} // namespace
} // namespace flags_test
