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
        const u32 rec = Rec(kind, 3), sprite = SpriteCallHighHalf_routine.address;
        Use(kind, 3, 0x1FF); // held: only an id of -1 is free
        Plant32(rec + A.flags, 0x12340F00);
        // The last slot too: the index is a signed halfword.
        const u32 last = ActorKindOf(kind).slots - 1, lastRec = Rec(kind, last);
        Use(kind, last, 0x3FF);
        Plant32(lastRec + A.flags, 0x80000000);
        struct Step {
            bool set;
            u32 slot, mask, after;
        } steps[] = {
            {true, 3, 0x000100F0, 0x12350FF0},
            {false, 0x10003, 0x12000F00, 0x003500F0},
            {false, 3, 0, 0x003500F0},
            {true, 0xFFFF0000 | last, 0x40000001, 0xC0000001},
        };
        for (const Step& st : steps) {
            SCOPED_TRACE(testing::Message() << std::hex << st.slot << " " << st.mask);
            ForgetCalls();
            const u32 r = (st.slot & 0xFFFF) == 3 ? rec : lastRec;
            MemoryWatch diff = WatchMemory();
            Call(Routine(kind, st.set), {st.slot, st.mask});
            diff.ExpectChanges({At32(r + A.flags, st.after)});
            ExpectCallList({{sprite, {r + A.sprite, st.after}}}); // every call, changed or not
        }
        // A free slot.
        ForgetCalls();
        Plant32(Rec(kind, 4) + A.flags, 0x10);
        MemoryWatch diff = WatchMemory();
        Call(Routine(kind, true), {4, 0x22});
        Call(Routine(kind, false), {4, 0x10});
        diff.ExpectUnchanged();
        ExpectCallList({});
    }
}

TEST_F(ActorFlagsTest, ThePartyBit) {
    const struct {
        bool set;
        u32 mask;
        u32 follower;
        bool entryReset, trailReset;
    } cases[] = {
        {true, 2, 1, true, false},     {true, 2, 2, true, false},
        {true, 2, 0, false, true},     {false, 2, 0, false, true},
        {false, 2, 1, false, false},   {true, 1, 1, false, false},
        {false, 0x12, 0, false, true}, {true, 0xFFFFFFFD, 2, false, false},
        {true, 2, 0x100, true, false}, // a follower index past a byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.set ? "set " : "clear ") << std::hex << c.mask << " follower "
                                        << c.follower);
        ForgetCalls();
        const u32 rec = Rec(1, 5);
        Use(1, 5, 0x2FF);
        Put16(rec + 0x150, c.follower);
        Plant32(rec + 0x128, 0x00010002);
        PlantDistinct(kBlock, 3 * 12, 6);
        const u32 after = c.set ? 0x00010002 | c.mask : 0x00010002 & ~c.mask;
        std::vector<ChangedBytes> want = {At32(rec + 0x128, after)};
        if (c.entryReset) {
            const u32 e = kBlock + 12 * c.follower;
            want.insert(want.end(), {At32(e, 0), At32(e + 4, 0), At32(e + 8, 0xFFFFFFFF)});
        }
        MemoryWatch diff = WatchMemory();
        Call(c.set ? EntityKind1SetFlags_routine : EntityKind1ClearFlags_routine, {5, c.mask});
        diff.ExpectChanges(want);
        std::vector<CallRow> calls;
        if (c.trailReset) calls.push_back({EntityKind1TrailReset_routine.address, {}});
        calls.push_back({SpriteCallHighHalf_routine.address, {rec + 0x18C, after}});
        ExpectCallList(calls);
    }
}

} // namespace
} // namespace flags_test
