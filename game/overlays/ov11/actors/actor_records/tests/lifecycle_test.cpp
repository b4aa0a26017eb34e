// The managers' create, reset and release over blocks that hold heap garbage:
// exactly the id halfwords are written, used slots are freed in ascending
// order through the kind's free routine, kind 1 empties its party and trail,
// and release gives the memory back and clears the global.
#include "game/overlays/ov11/actors/actor_records/tests/actor_fixture.h"

namespace lifecycle_test {
namespace {
using namespace actor_fixture;

struct Manager {
    int kind;
    const fen::Routine *create, *reset, *release, *freeSlot;
    u32 global;
};
const Manager kManagers[] = {
    {1, &EntityKind1Create_routine, &EntityKind1Reset_routine, &EntityKind1Release_routine,
     &EntityKind1FreeSlot_routine, 0x0211C000},
    {2, &EntityKind2Create_routine, &EntityKind2Reset_routine, &EntityKind2Release_routine,
     &EntityKind2FreeSlot_routine, 0x0211C010},
    {3, &EntityKind3Create_routine, &EntityKind3Reset_routine, &EntityKind3Release_routine,
     &EntityKind3FreeSlot_routine, 0x0211C020},
    {4, &AreaManagerCreate_routine, &AreaManagerReset_routine, &AreaManagerRelease_routine, &AreaFreeSlot_routine,
     0x0211C030},
};

class ActorLifecycleTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        for (const Manager& m : kManagers) Ov11Double(m.freeSlot->address);
        Spy(MemFree_routine.address);
    }
    // MemAlloc hands out the fixture's blocks, filled with garbage.
    void Garbage(int kind) {
        if (kind == 1) {
            Fill(kBlock, kA1BlockSize, 0xA5);
            Allocs({kBlock, kTable1});
        } else {
            Allocs({Table(kind)});
        }
        Fill(Table(kind), Slots(kind) * Size(kind), 0xA5);
    }
    void Allocs(std::vector<u32> results) { Spy(MemAlloc_routine.address, fentest::Scripted(std::move(results))); }
    // Kind 1's reset: the party's three entries and the whole trail ring emptied.
    static std::vector<ChangedBytes> PartyAndTrailEmptied() {
        std::vector<ChangedBytes> emptied;
        for (u32 k = 0; k < 3; k++)
            emptied.insert(emptied.end(), {ZerosAt(kBlock + 12 * k, 8), At32(kBlock + 12 * k + 8, ~0u)});
        emptied.insert(emptied.end(), {At32(kBlock + kTrailHead, ~0u), ZerosAt(kBlock + kTrailRing, 64 * 12)});
        return emptied;
    }
};

TEST_F(ActorLifecycleTest, CreateWritesOnlyTheIdsAndEmptiesTheParty) {
    for (const Manager& m : kManagers) {
        SCOPED_TRACE(m.kind);
        Plant32(m.global, 0);
        Plant32(m.global + 4, 0);
        Garbage(m.kind);
        // Only the ids of the garbage table are written (every slot free); kind 1 also empties its party
        // and trail and keeps the current index and record.
        std::vector<ChangedBytes> want = {At32(m.global, m.kind == 1 ? kBlock : Table(m.kind))};
        if (m.kind == 1)
            want = want + std::vector<ChangedBytes>{At32(m.global + 4, kTable1)} + PartyAndTrailEmptied();
        for (u32 slot = 0; slot < Slots(m.kind); slot++)
            want.push_back(At16(Rec(m.kind, slot) + IdAt(m.kind), 0xFFFF));
        MemoryWatch diff = WatchMemory();
        Call(*m.create, {});
        diff.ExpectChanges(want);
        // (size, heap 6)
        if (m.kind == 1)
            ExpectCallList({{MemAlloc_routine.address, {0x330, 6}}, {MemAlloc_routine.address, {0x3780, 6}}});
        else
            ExpectCallList({{MemAlloc_routine.address, {Slots(m.kind) * Size(m.kind), 6}}});
        ForgetCalls();
    }
}

TEST_F(ActorLifecycleTest, ResetFreesTheUsedSlotsInAscendingOrder) {
    for (const Manager& m : kManagers) {
        SCOPED_TRACE(m.kind);
        const u32 last = Slots(m.kind) - 1;
        Use(m.kind, last, 9);
        Use(m.kind, 5, 0);
        Use(m.kind, 1, 0x7FFF);
        Use(m.kind, 0, 0x8000); // a negative id other than -1 is in use
        // A free slot is skipped whatever else it holds.
        Fill(Rec(m.kind, 2), Size(m.kind), 0x11);
        Put16(Rec(m.kind, 2) + IdAt(m.kind), 0xFFFF);
        // Kind 1 also empties its party and its whole trail ring; the doubles do not free.
        std::vector<ChangedBytes> emptied;
        if (m.kind == 1) {
            PlantDistinct(kBlock, kA1BlockSize, 5);
            emptied = PartyAndTrailEmptied();
        }
        MemoryWatch diff = WatchMemory();
        Call(*m.reset, {});
        diff.ExpectChanges(emptied);
        ExpectCallsTo(m.freeSlot->address, {{0}, {1}, {5}, {last}});
        ForgetCalls();
        // A second reset frees the same slots again.
        Call(*m.reset, {});
        ExpectCallsTo(m.freeSlot->address, {{0}, {1}, {5}, {last}});
        ForgetCalls();
    }
}

TEST_F(ActorLifecycleTest, ReleaseFreesTheMemoryAndClearsTheGlobal) {
    for (const Manager& m : kManagers) {
        SCOPED_TRACE(m.kind);
        Garbage(m.kind);
        Call(*m.create, {});
        if (m.kind == 1) PlantDistinct(kBlock, kA1BlockSize, 6); // the reset it starts with empties it again
        ForgetCalls();
        MemoryWatch diff = WatchMemory();
        Call(*m.release, {});
        if (m.kind == 1) {
            ExpectCallList({{MemFree_routine.address, {kTable1}}, {MemFree_routine.address, {kBlock}}});
            diff.ExpectChanges(PartyAndTrailEmptied() + std::vector<ChangedBytes>{ZerosAt(m.global, 8)});
        } else {
            ExpectCallList({{MemFree_routine.address, {Table(m.kind)}}});
            diff.ExpectChanges({ZerosAt(m.global, 4)});
        }
        ForgetCalls();
    }
}

TEST_F(ActorLifecycleTest, ReleaseResetsFirst) {
    Use(1, 4, 12);
    Call(EntityKind1Release_routine, {});
    ExpectCallList({{EntityKind1FreeSlot_routine.address, {4}},
                    {MemFree_routine.address, {kTable1}},
                    {MemFree_routine.address, {kBlock}}});
}

} // namespace
} // namespace lifecycle_test
