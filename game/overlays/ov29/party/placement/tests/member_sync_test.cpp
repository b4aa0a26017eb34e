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
        Fill(kMembers, 4 * 104, 0xEE);
    }
    u32 Member(u32 i) { return kMembers + 104 * i; }
};

TEST_F(MemberSyncTest, FieldsWrittenBack) {
    const u32 e = PutActor(1), d = Data(e);
    for (u32 i = 0; i < kDataBytes; i++) Put8(d + i, i & 0xFF);
    Put16(d + kDataKindId, 5);
    Put16(Member(2) + ov29::kMrRosterIndex, 17);
    Call(SyncMemberRecord_routine, {2, d});
    const u32 m = Member(2);
    EXPECT_EQ(Peek8(m + 0x02), 0x0Au);
    EXPECT_EQ(Peek16(m + 0x06), Peek16(d + 0x0E));
    EXPECT_EQ(Peek16(m + 0x08), 18u) << "17 is replaced";
    EXPECT_EQ(Peek16(m + 0x0C), 0xEEEEu) << "kind 5: unchanged";
    EXPECT_EQ(Peek16(m + 0x0E), Peek16(d + 0x10));
    EXPECT_EQ(Peek16(m + 0x10), Peek16(d + 0x12));
    EXPECT_EQ(Bytes(m + 0x12, 4), Bytes(d + 0x1A, 4));
    EXPECT_EQ(Peek32(m + 0x18), Peek32(d + 0x20));
    EXPECT_EQ(Bytes(m + 0x1C, 34), Bytes(d + 0x124, 34));
    EXPECT_EQ(Bytes(m + 0x3E, 6), Bytes(d + 0x62, 6));
    EXPECT_EQ(Bytes(m + 0x44, 8), Bytes(d + 0x146, 8));
    EXPECT_EQ(Bytes(m + 0x4C, 12), Bytes(d + 0x90, 12));
    EXPECT_EQ(Peek8(m + 0x58), 0xA8u);
    EXPECT_EQ(Peek16(m + 0x5A), Peek16(d + 0x44));
    EXPECT_EQ(Peek16(m + 0x5C), Peek16(d + 0x46));
    EXPECT_EQ(Peek8(m + 0x01), 0xEEu) << "other fields stay";
    EXPECT_EQ(Bytes(m + 0x60, 8), std::vector<u8>(8, 0xEE));

    const struct {
        u32 kind, want;
    } ranges[] = {{380, 1381}, {382, 1381}, {381, 1381},   {383, 0xEEEE},
                  {980, 1981}, {982, 1981}, {983, 0xEEEE}, {379, 0xEEEE}};
    for (const auto& c : ranges) {
        Put16(Member(2) + 0x0C, 0xEEEE);
        Put16(d + kDataKindId, c.kind);
        Call(SyncMemberRecord_routine, {2, d});
        EXPECT_EQ(Peek16(Member(2) + 0x0C), c.want) << c.kind;
    }
}

TEST_F(MemberSyncTest, PartyPassSkipsMembersWithoutAnIndex) {
    const u32 a = PutActor(0), b = PutActor(1);
    SetParty({a, b});
    Put16(Data(a) + kDataMember, 3);
    Put16(Data(b) + kDataMember, 0xFFFF);
    for (u32 e : {a, b}) {
        SetAction(Data(e), 0, 0x01, 5, 1, 0x0103);
        SetAction(Data(e), 1, 0x00, 5, 1, 0x0103);
    }
    Put16(Data(a) + kDataPoints, 77);
    Call(SyncPartyMemberRecords_routine, {});
    EXPECT_EQ(Peek16(Action(Data(a), 0) + 2), 0x0102u);
    EXPECT_EQ(Peek16(Action(Data(a), 1) + 2), 0x0103u) << "not in use";
    EXPECT_EQ(Peek16(Action(Data(b), 0) + 2), 0x0103u) << "index -1: skipped entirely";
    EXPECT_EQ(Peek16(Member(3) + 0x0E), 77u);
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(Bytes(Member(i), 104), std::vector<u8>(104, 0xEE)) << "record " << i;
}

TEST_F(MemberSyncTest, SpawnPointTable) {
    Call(ClearSpawnPointCount_routine, {});
    Fill(Ms(kPoints), 48, 0);
    Call(SetSpawnPoint_routine, {4, 5, 100, 1});
    Call(SetSpawnPoint_routine, {6, 5, 101, 2});
    Call(SetSpawnPoint_routine, {4, 5, 102, 3});
    EXPECT_EQ(Ms32(kCount), 2u) << "a present key is replaced";
    EXPECT_EQ(Ms16(kPoints), 102u);
    EXPECT_EQ(Ms8(kPoints + 2), 3u);
    Call(SetSpawnPoint_routine, {4 + 256, 5, 103, 3});
    EXPECT_EQ(Ms32(kCount), 3u) << "keys are compared with the whole argument";
    SetMs8(kPoints + 6 + 3, 0); // point 1 not in use
    Call(SetSpawnPoint_routine, {6, 5, 104, 2});
    EXPECT_EQ(Ms32(kCount), 4u) << "a point not in use is not matched";
    for (u32 i = 0; i < 6; i++) Call(SetSpawnPoint_routine, {20 + i, 1, 200 + i, 0});
    EXPECT_EQ(Ms32(kCount), 8u) << "a ninth key is ignored";
    EXPECT_EQ(Ms16(kPoints + 6 * 7), 203u);

    // The spawns: the second list's entities in slot order, each at its
    // point (point 2 has the stored low byte of x, 4, and finds point 0's
    // entity there; point 1 is not in use).
    UseStatusServices();
    UseCreationCallees();
    UseRealCreation(0x300);
    UseSpawnPath();
    Call(SpawnAtSpawnPoints_routine, {});
    std::vector<std::vector<u32>> spawned;
    for (u32 slot = kPartySlots; slot < kPartySlots + kSecondListSlots; slot++) {
        const u32 e = Actor(slot);
        if (Peek32(e + kEntKind) == kKindFree) continue;
        spawned.push_back(
            {Peek16(Data(e) + kDataId), Peek8(Data(e) + kDataByteBC), Peek16(e + kEntTileX), Peek16(e + kEntTileY)});
    }
    EXPECT_EQ(
        spawned,
        (std::vector<std::vector<u32>>{
            {102, 3, 4, 5}, {104, 2, 6, 5}, {200, 0, 20, 1}, {201, 0, 21, 1}, {202, 0, 22, 1}, {203, 0, 23, 1}}));
}

TEST_F(MemberSyncTest, SetUpByteClearedAlone) {
    constexpr u32 kByte = kScratch + 0x101;
    Plant32(0x022FE4B8, kByte);
    Fill(kScratch + 0x100, 4, 0xA5);
    Call(ClearPoolFlagByte_routine, {});
    EXPECT_EQ(Bytes(kScratch + 0x100, 4), (std::vector<u8>{0xA5, 0, 0xA5, 0xA5}));
}

} // namespace
} // namespace member_sync_test
