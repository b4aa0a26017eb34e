// The member record written back from a data block (field by field, the two
// id ranges and the roster-index rule), the party pass that skips members
// without a record index, and the spawn-point table: replace by key, the
// eight-point bound, records not in use, and the quiet spawns there (the
// whole spawn path real, see placement_fixture.h); the set-up byte cleared
// alone.
#include <vector>

#include "game/overlays/ov29/party/placement/member_record.h"
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/placement_fixture.h"
#include "game/overlays/ov29/tests/status_services.h"

namespace member_sync_test {
namespace {
using namespace placement_fixture;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;

constexpr u32 kMembers = 0x0224D000, kRosterCell = 0x0224CF00, kRosterBlock = 0x02290000;
constexpr u32 kPoints = 0x5E0, kCount = 0x610;

class MemberSyncTest : public PlacementTest,
                       public ov29conditions::WithConditions<MemberSyncTest>,
                       public grid_services::WithRealCreation<MemberSyncTest>,
                       public ov29status::WithStatusServices<MemberSyncTest> {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        RealConditionB(conditions);
        // The roster block's current member records, as the real record lookup reads them.
        Plant32(0x020563B8, kRosterCell);
        Plant32(kRosterCell, kRosterBlock);
        Plant32(kRosterBlock + roster::kBlockCurRecords, kMembers);
        Plant32(0x022FE188, 1381);
        Plant32(0x022FE18C, 1981);
        Plant32(0x022FE190, 17);
        Plant32(0x022FE194, 18);
        PlantDistinct(kMembers, 4 * 104);
    }
    u32 Member(u32 i) { return kMembers + 104 * i; }
    // A data block whose bytes all differ from their neighbours and from the
    // poisoned member records (below 0x80).
    void DistinctData(u32 d) {
        for (u32 i = 0; i < kDataBytes; i++) Put8(d + i, (i * 5 + 1) & 0x7F);
    }
    // The member record's fields the write-back takes from data block d, as
    // the block holds them now (the kind and roster-index rules apart).
    std::vector<ChangedBytes> WrittenBack(u32 m, u32 d) {
        const auto from = [&](u32 field, u32 source, u32 n) { return ChangedBytes{m + field, Bytes(d + source, n)}; };
        return {from(0x02, 0x0A, 1), from(0x06, 0x0E, 2),  from(0x0E, 0x10, 2),  from(0x10, 0x12, 2),
                from(0x12, 0x1A, 2), from(0x14, 0x1C, 2),  from(0x18, 0x20, 4),  from(0x1C, 0x124, 34),
                from(0x3E, 0x62, 6), from(0x44, 0x146, 8), from(0x4C, 0x90, 12), from(0x58, 0xA8, 1),
                from(0x5A, 0x44, 2), from(0x5C, 0x46, 2)};
    }
};

TEST_F(MemberSyncTest, FieldsWrittenBack) {
    const u32 e = PutActor(1), d = Data(e);
    DistinctData(d);
    // The kind rule by its two ranges (unsigned 16-bit differences up to 2);
    // the roster index replaced only where it equals the first constant,
    // compared as the record's signed halfword with the whole word.
    const struct {
        u32 kind, kindWant, oldIndexWord, index, indexWant;
    } cases[] = {
        {5, 0, 17, 17, 18},
        {379, 0, 17, 16, 16},
        {380, 1381, 17, 17, 18},
        {381, 1381, 17, 0x8011, 0x8011},
        {382, 1381, 17, 18, 18},
        {383, 0, 17, 17, 18},
        {979, 0, 0xFFFFFFFF, 0xFFFF, 18},
        {980, 1981, 0xFFFF, 0xFFFF, 0xFFFF},
        {982, 1981, 17, 17, 18},
        {983, 0, 17, 17, 18},
        {0xFFFF, 0, 0xFFFFFF80, 0xFF80, 18},
    };
    for (const auto& c : cases) {
        Put16(d + kDataKindId, c.kind);
        Plant32(0x022FE190, c.oldIndexWord);
        PlantDistinct(Member(2), 104);
        Put16(Member(2) + 0x08, c.index);
        const u32 kindBefore = Peek16(Member(2) + 0x0C);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SyncMemberRecord_routine, {2, d});
        std::vector<ChangedBytes> want = WrittenBack(Member(2), d);
        want.push_back(At16(Member(2) + 0x0C, c.kindWant ? c.kindWant : kindBefore));
        want.push_back(At16(Member(2) + 0x08, c.indexWant));
        watch.ExpectChanges(want);
        EXPECT_EQ(Peek16(Member(2) + 0x0C), c.kindWant ? c.kindWant : kindBefore) << c.kind;
        EXPECT_EQ(Peek16(Member(2) + 0x08), c.indexWant) << std::hex << c.oldIndexWord << " " << c.index;
    }
}

TEST_F(MemberSyncTest, PartyPassSkipsMembersWithoutAnIndex) {
    // Slot 0 writes member 1; slot 1 has no member index; slot 2 holds a
    // free record; slot 3, the last, writes member 0.
    const u32 a = PutActor(0), b = PutActor(1), c = PutActor(2), last = PutActor(3);
    for (u32 e : {a, b, c, last}) {
        DistinctData(Data(e));
        Put16(Data(e) + kDataKindId, 5);
        for (u32 i = 0; i < 4; i++) SetAction(Data(e), i, i == 1 || i == 2 ? 0xFE : 0x01, 5, 1, 0x8103 + 0x10 * i);
    }
    Free(c);
    SetParty({a, b, c, last});
    Put16(Data(a) + kDataMember, 1);
    Put16(Data(b) + kDataMember, 0xFFFF);
    Put16(Data(c) + kDataMember, 2);
    Put16(Data(last) + kDataMember, 0);
    // The first slot after the party: a member index and a used action
    // record, neither of which the party pass may touch.
    const u32 other = PutActor(kPartySlots);
    DistinctData(Data(other));
    Put16(Data(other) + kDataKindId, 5);
    SetAction(Data(other), 0, 0x01, 5, 1, 0x8103);
    Put16(Data(other) + kDataMember, 3);
    Plant32(Ms(kMsEntityPtrTable) + 4 * kPartySlots, other);
    fentest::MemoryWatch watch = WatchMemory();
    Call(SyncPartyMemberRecords_routine, {});
    // Bit 0 of u16 +2 cleared in the records in use (flag bit 0), the others kept.
    std::vector<ChangedBytes> want;
    for (u32 e : {a, last})
        for (u32 i : {0u, 3u}) want.push_back(At16(Action(Data(e), i) + 2, 0x8102 + 0x10 * i));
    for (const ChangedBytes& m : WrittenBack(Member(1), Data(a))) want.push_back(m);
    for (const ChangedBytes& m : WrittenBack(Member(0), Data(last))) want.push_back(m);
    watch.ExpectChanges(want);
    EXPECT_EQ(Peek16(Action(Data(b), 0) + 2), 0x8103u) << "index -1: skipped entirely";
    EXPECT_EQ(Peek16(Member(0) + 0x0E), Peek16(Data(last) + kDataPoints)) << "the last slot is written";
}

TEST_F(MemberSyncTest, SpawnPointTable) {
    PlantDistinct(Ms(kPoints), 48);
    SetMs32(kCount, 0x5A5A5A5A);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(ClearSpawnPointCount_routine, {});
        watch.ExpectChanges({At32(Ms(kCount), 0)});
    }
    // A new point: in use, the low bytes of the key, the kind as u16 and the
    // spawn kind as a byte, the count up by one; nothing else moves.
    const auto added = [&](u32 i, u32 x, u32 y, u32 kind, u32 spawnKind) {
        const u32 p = Ms(kPoints) + 6 * i;
        return std::vector<ChangedBytes>{At16(p, kind), At8(p + 2, spawnKind), At8(p + 3, 1),
                                         At8(p + 4, x), At8(p + 5, y),         At32(Ms(kCount), i + 1)};
    };
    const struct {
        u32 x, y, kind, spawnKind;
        std::vector<ChangedBytes> want;
        const char* what;
    } steps[] = {
        {4, 5, 0x8064, 0x101, added(0, 4, 5, 0x8064, 0x01), "first point"},
        {6, 5, 101, 2, added(1, 6, 5, 101, 2), "another y"},
        {4, 6, 105, 2, added(2, 4, 6, 105, 2), "another x"},
        {4, 5, 0x10066, 0x83, {At16(Ms(kPoints), 0x0066), At8(Ms(kPoints) + 2, 0x83)}, "a present key: replaced"},
        {4 + 256, 5, 103, 3, added(3, 4, 5, 103, 3), "keys compared with the whole argument"},
    };
    for (const auto& c : steps) {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SetSpawnPoint_routine, {c.x, c.y, c.kind, c.spawnKind});
        watch.ExpectChanges(c.want);
        EXPECT_FALSE(HasFailure()) << c.what;
    }
    SetMs8(kPoints + 6 + 3, 0); // point 1 not in use
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SetSpawnPoint_routine, {6, 5, 104, 2});
        watch.ExpectChanges(added(4, 6, 5, 104, 2));
    }
    for (u32 i = 0; i < 3; i++) Call(SetSpawnPoint_routine, {20 + i, 1, 200 + i, 0});
    EXPECT_EQ(Ms32(kCount), 8u);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SetSpawnPoint_routine, {30, 1, 300, 0});
        watch.ExpectUnchanged(); // a ninth key
    }
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SetSpawnPoint_routine, {22, 1, 0x1FF, 9});
        watch.ExpectChanges({At16(Ms(kPoints) + 6 * 7, 0x1FF), At8(Ms(kPoints) + 6 * 7 + 2, 9)});
    }
    SetMs16(kPoints + 6 * 7, 0x102); // a kind past a byte
    SetMs8(kPoints + 6 * 7 + 2, 0);

    // The spawns: the second list's entities in slot order, each at its
    // point (point 4 has the stored low byte of x, 4, and finds point 0's
    // entity there; point 1 is not in use). Each request is the point's
    // kind, spawn kind and tile with the word, level and quiet byte 0, over a
    // poisoned stack; every spawn is quiet.
    UseStatusServices();
    UseCreationCallees();
    UseRealCreation(0x300);
    UseSpawnPath();
    std::vector<std::vector<u32>> requests;
    Ov29Through(SpawnEntityAt_routine.address, &SpawnEntityAt, [&](u32* r) {
        requests.push_back({Peek16(r[0]), Peek8(r[0] + 2), Peek32(r[0] + 4), Peek16(r[0] + 8), Peek16(r[0] + 0x0A),
                            Peek16(r[0] + 0x0C), Peek8(r[0] + 0x0E), r[1]});
    });
    PlantDistinct(kStackTop - 0x100, 0x100);
    fentest::MemoryWatch watch = WatchMemory();
    Call(SpawnAtSpawnPoints_routine, {});
    // Its own stores are the request's, on the stack: everything else is the
    // spawns' (their own tests see the entities made).
    watch.ExpectStores({});
    EXPECT_EQ(requests, (std::vector<std::vector<u32>>{{0x66, 0x83, 0, 0, 4, 5, 0, 1},
                                                       {105, 2, 0, 0, 4, 6, 0, 1},
                                                       {103, 3, 0, 0, 4, 5, 0, 1},
                                                       {104, 2, 0, 0, 6, 5, 0, 1},
                                                       {200, 0, 0, 0, 20, 1, 0, 1},
                                                       {201, 0, 0, 0, 21, 1, 0, 1},
                                                       {0x102, 0, 0, 0, 22, 1, 0, 1}}));
    std::vector<std::vector<u32>> spawned;
    for (u32 slot = kPartySlots; slot < kPartySlots + kSecondListSlots; slot++) {
        const u32 e = Actor(slot);
        if (Peek32(e + kEntKind) == kKindFree) continue;
        spawned.push_back(
            {Peek16(Data(e) + kDataId), Peek8(Data(e) + kDataByteBC), Peek16(e + kEntTileX), Peek16(e + kEntTileY)});
    }
    EXPECT_EQ(spawned, (std::vector<std::vector<u32>>{{0x66, 0x83, 4, 5},
                                                      {105, 2, 4, 6},
                                                      {104, 2, 6, 5},
                                                      {200, 0, 20, 1},
                                                      {201, 0, 21, 1},
                                                      {0x102, 0, 22, 1}}));
    // A count of 0 over points still marked in use (a clear keeps them): nothing past the count.
    SetMs32(kCount, 0);
    requests.clear();
    Call(SpawnAtSpawnPoints_routine, {});
    EXPECT_TRUE(requests.empty());
}

TEST_F(MemberSyncTest, SetUpByteClearedAlone) {
    constexpr u32 kByte = kScratch + 0x101;
    Plant32(0x022FE4B8, kByte);
    Fill(kScratch + 0x100, 4, 0xA5);
    CallChanging(ClearPoolFlagByte_routine, {}, {At8(kByte, 0)});
}

} // namespace
} // namespace member_sync_test
