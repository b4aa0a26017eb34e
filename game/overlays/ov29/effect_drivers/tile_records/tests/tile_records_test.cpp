// Tile objects on the real object allocation, record values and game-state
// removal: the copy laid on a tile with the slot count and the value totals
// of flagged tiles, its removal; the carried-record tests, the id list and
// the message-argument setters over the real log's argument words.
#include "game/overlays/ov29/effect_drivers/tests/drivers_fixture.h"
#include "game/overlays/ov29/tests/generator.h"

namespace tile_records_test {
namespace {
using namespace drivers_fixture;

constexpr u32 kClassTable = 0x022B1000, kTotalsHeld = 0x022B1100, kIdList = 0x022B1200;
constexpr u32 kFlagged = 0x20; // tile flags bit 5: values counted

class TileRecordsTest : public DriversFixture {
protected:
    void SetUp() override {
        DriversFixture::SetUp();
        Plant32(0x022E03AC, kClassTable); // the grid kinds' class bytes of CreateKind3Entity
        Fill(kClassTable, 16, 0);
        Plant32(0x02345690, kTotalsHeld);
        Put8(kTotalsHeld, 0);
        // Id 20: class 2, values 30 and 40; id 21: class 0 (counted per unit), 5 and 7.
        IdRecord(20, 2, 30, 40);
        IdRecord(21, 0, 5, 7);
        ForgetCalls();
    }
    u32 Pos(s32 x, s32 y) {
        const u32 at = kScratchRecords + 0x100;
        Put16(at, static_cast<u32>(x));
        Put16(at + 2, static_cast<u32>(y));
        return at;
    }
    u32 Place(s32 x, s32 y, Rec rec, u32 flag) {
        const u32 r = kScratchRecords;
        PutRec(r, rec);
        return Call(TileEntityPairOpB_routine, {Pos(x, y), r, flag}).r0;
    }
    u32 Count() { return Ms16(kMsKind3Count); }
};

TEST_F(TileRecordsTest, APlacedCopyLiesOnItsTileAndCountsOnAFlaggedTile) {
    Put16(Tile(3, 4) + kTrFlags, 1 | kFlagged);
    ASSERT_EQ(Place(3, 4, {0x31, 0, 2, 20}, 1), 1u);
    const u32 o = Peek32(Tile(3, 4) + kTrObject);
    EXPECT_EQ(o, Kind3(0)) << "the first free slot";
    EXPECT_EQ(Peek32(o + kEntKind), kKindObject3);
    EXPECT_EQ(Peek8(o + kEntActive), 1u);
    EXPECT_EQ(GetRec(Peek32(o + kEntData)), (Rec{0x01, 0, 2, 20})) << "bits 4 and 5 cleared in the copy";
    EXPECT_EQ(GetRec(kScratchRecords), (Rec{0x31, 0, 2, 20})) << "the caller's record stays";
    EXPECT_EQ(Ms32(kMsWord7C0), 40u) << "the second value of a class-2 id";
    EXPECT_EQ(Ms32(kMsWord7BC), 0u);
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(CallsTo(kHandedOn).size(), 1u) << "the records handed on";

    // A second placement on a plain tile counts nothing; a class-0 id counts per unit.
    ASSERT_EQ(Place(5, 5, {0x01, 0, 3, 21}, 1), 1u);
    EXPECT_EQ(Ms32(kMsWord7C0), 40u);
    Put16(Tile(6, 6) + kTrFlags, 1 | kFlagged);
    ASSERT_EQ(Place(6, 6, {0x01, 0, 3, 21}, 1), 1u);
    EXPECT_EQ(Ms32(kMsWord7C0), 40u + 3 * 7);
    EXPECT_EQ(Count(), 3u);
}

TEST_F(TileRecordsTest, TheAlternativeTotalTakesBit1RecordsOnlyWithTheFlag) {
    Put16(Tile(1, 1) + kTrFlags, 1 | kFlagged);
    Put16(Tile(2, 1) + kTrFlags, 1 | kFlagged);
    ASSERT_EQ(Place(1, 1, {0x03, 0, 1, 20}, 0), 1u);
    EXPECT_EQ(Ms32(kMsWord7BC), 0u) << "flag 0 leaves a bit-1 record out";
    ASSERT_EQ(Place(2, 1, {0x03, 0, 1, 20}, 1), 1u);
    EXPECT_EQ(Ms32(kMsWord7BC), 30u);
    // Taken off with the flag from the tile it was laid on with flag 0: the
    // operations do not pair up.
    EXPECT_EQ(Call(TileEntityPairOp_routine, {Pos(1, 1), 1}).r0, 1u);
    EXPECT_EQ(Ms32(kMsWord7BC), 0u);
    EXPECT_EQ(Call(TileEntityPairOp_routine, {Pos(2, 1), 0}).r0, 1u);
    EXPECT_EQ(Ms32(kMsWord7BC), 0u) << "without the flag nothing is taken out";
    EXPECT_EQ(Ms32(kMsWord7C0), 0u);
}

TEST_F(TileRecordsTest, WhileHeldPlacementsAddNothingButRemovalsSubtract) {
    Put16(Tile(1, 1) + kTrFlags, 1 | kFlagged);
    Put8(kTotalsHeld, 1);
    ASSERT_EQ(Place(1, 1, {0x01, 0, 1, 20}, 1), 1u);
    EXPECT_EQ(Ms32(kMsWord7C0), 0u);
    EXPECT_EQ(Call(TileEntityPairOp_routine, {Pos(1, 1), 1}).r0, 1u);
    EXPECT_EQ(Ms32(kMsWord7C0), static_cast<u32>(-40));
}

TEST_F(TileRecordsTest, AHeldRecordLeavesTheGameStatesList) {
    PutRec(RecAt(0), {0x01, 0, 1, 21});
    PutRec(RecAt(1), {0x01, 2, 4, 20});
    ASSERT_EQ(Place(7, 7, {0x01, 2, 4, 20}, 1), 1u);
    EXPECT_EQ(GetRec(RecAt(1)), (Rec{0, 0, 0, 0})) << "the matching record cleared";
    EXPECT_EQ(GetRec(RecAt(0)), (Rec{0x01, 0, 1, 21}));
    ASSERT_EQ(CallsTo(kRosterRelease).size(), 1u) << "its holder's roster copy handed back";
    EXPECT_EQ(CallsTo(kRosterRelease)[0].r0, 2u);
    // A record with holder 0 leaves the list alone.
    ForgetCalls();
    ASSERT_EQ(Place(8, 7, {0x01, 0, 1, 21}, 1), 1u);
    EXPECT_EQ(GetRec(RecAt(0)), (Rec{0x01, 0, 1, 21}));
    EXPECT_TRUE(CallsTo(kRosterRelease).empty());
}

TEST_F(TileRecordsTest, TheCountFollowsTheHighestUsedSlot) {
    for (u32 i = 0; i < 3; i++) ASSERT_EQ(Place(10 + i, 2, {0x01, 0, 1, 21}, 1), 1u);
    EXPECT_EQ(Count(), 3u);
    EXPECT_EQ(Call(TileEntityPairOp_routine, {Pos(11, 2), 1}).r0, 1u);
    EXPECT_EQ(Count(), 3u) << "a hole below the highest slot is counted";
    EXPECT_EQ(Peek32(Kind3(1) + kEntKind), kKindFree);
    EXPECT_EQ(Peek32(Tile(11, 2) + kTrObject), 0u);
    EXPECT_EQ(Call(TileEntityPairOp_routine, {Pos(12, 2), 1}).r0, 1u);
    EXPECT_EQ(Count(), 1u) << "1 + the next highest slot in use";
    EXPECT_EQ(Call(TileEntityPairOp_routine, {Pos(10, 2), 1}).r0, 1u);
    EXPECT_EQ(Count(), 0u);
}

TEST_F(TileRecordsTest, OnlyAKind3ObjectIsTakenOffAndAFullPoolRefusesAPlacement) {
    EXPECT_EQ(Call(TileEntityPairOp_routine, {Pos(4, 4), 1}).r0, 0u) << "nothing on the tile";
    Plant32(Kind2(0) + kEntKind, kKindObject2);
    Plant32(Tile(4, 4) + kTrObject, Kind2(0));
    EXPECT_EQ(Call(TileEntityPairOp_routine, {Pos(4, 4), 1}).r0, 0u);
    EXPECT_EQ(Peek32(Tile(4, 4) + kTrObject), Kind2(0)) << "a kind-2 object stays";
    for (u32 k = 0; k < kPoolRecords; k++) Plant32(Kind3(k) + kEntKind, kKindObject3);
    ForgetCalls();
    EXPECT_EQ(Place(9, 9, {0x01, 0, 1, 20}, 1), 0u);
    EXPECT_EQ(Peek32(Tile(9, 9) + kTrObject), 0u);
    EXPECT_TRUE(CallsTo(kHandedOn).empty()) << "nothing else done";
}

TEST_F(TileRecordsTest, TheCarriedRecordTestComparesTheSignExtendedId) {
    const u32 e = PutActor(0), d = ActorData(0);
    const struct {
        u32 flags, id, asked, answer;
    } cases[] = {
        {0x09, 52, 52, 0},             // marked
        {0x00, 52, 52, 0},             // not in use
        {0x01, 52, 52, 1},             // in use
        {0x03, 52, 52, 1},             // other marks do not matter
        {0x01, 0x1234, 0x11234, 0},    // a full 32-bit compare
        {0x01, 0xFFFF, 0xFFFFFFFF, 1}, // -1
        {0x01, 0xFFFF, 0xFFFF, 0},     // not 65535
    };
    for (const auto& c : cases) {
        Put8(d + kDataHeldItem + kGameRecFlags, c.flags);
        Put16(d + kDataHeldItem + kGameRecId, c.id);
        EXPECT_EQ(Call(EntityFlags62_routine, {e, c.asked}).r0, c.answer) << std::hex << c.flags << " " << c.asked;
        conditions.clear();
        EXPECT_EQ(Call(EntityCarriesId_routine, {e, c.asked}).r0, c.answer);
        conditions.insert({e, 111});
        EXPECT_EQ(Call(EntityCarriesId_routine, {e, c.asked}).r0, 0u) << "condition 111 hides the record";
    }
}

TEST_F(TileRecordsTest, TheCopiesOfTheEntityTestsAnswerAsTheirBodies) {
    const u32 e = PutActor(0), d = ActorData(0);
    for (u32 at : {EntityExists_at_02347BA4_routine.address, EntityExists_at_02345698_routine.address,
                   EntityExists_at_02321438_routine.address, EntityExists_at_023350D8_routine.address,
                   EntityExists_at_02333FAC_routine.address}) {
        EXPECT_EQ(CallAt(at, {0}).r0, 0u) << std::hex << at;
        EXPECT_EQ(CallAt(at, {e}).r0, 1u) << std::hex << at;
        Free(e);
        EXPECT_EQ(CallAt(at, {e}).r0, 0u) << std::hex << at;
        Plant32(e + kEntKind, kKindObject3);
        EXPECT_EQ(CallAt(at, {e}).r0, 1u) << std::hex << at;
        Plant32(e + kEntKind, kKindActor);
    }
    Plant32(d + kDataStatsBits + 8, 1u << 19); // bit 83
    for (u32 at : {EntityBit228Test_at_02347B80_routine.address, EntityBit228Test_at_02323918_routine.address}) {
        EXPECT_EQ(CallAt(at, {e, 83}).r0, 1u) << std::hex << at;
        EXPECT_EQ(CallAt(at, {e, 84}).r0, 0u);
        Put8(d + kDataSide, 1);
        EXPECT_EQ(CallAt(at, {e, 83}).r0, 0u) << "a side-1 entity never";
        Put8(d + kDataSide, 0);
    }
    EXPECT_EQ(Call(EntityIsKind1_at_02322DB8_routine, {0}).r0, 0u);
    EXPECT_EQ(Call(EntityIsKind1_at_02322DB8_routine, {e}).r0, 1u);
    Plant32(e + kEntKind, kKindObject3);
    EXPECT_EQ(Call(EntityIsKind1_at_02322DB8_routine, {e}).r0, 0u);
}

TEST_F(TileRecordsTest, TheIdListEndsAtItsZero) {
    Plant32(0x0234702C, kIdList);
    for (u32 i = 0; i < 4; i++) Put16(kIdList + 2 * i, std::vector<u32>{7, 0xFFFE, 300, 0}[i]);
    Put16(kIdList + 8, 9); // past the end
    const struct { u32 id, answer; } cases[] = {{7, 1}, {300, 1}, {0xFFFFFFFE, 1}, {0xFFFE, 0}, {9, 0}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(Call(IdInListZ_routine, {c.id}).r0, c.answer) << c.id;
}

TEST_F(TileRecordsTest, TheByte0CClearLeavesItsGuardedQuestionAlone) {
    SetMs8(kMsFloorFlag00C, 1);
    Call(ModeByte0CClear_routine, {});
    EXPECT_EQ(Ms8(kMsFloorFlag00C), 0u);
    SetMs8(kMsFloorFlag00C, 0);
    Call(ModeByte0CClear_routine, {});
    EXPECT_EQ(Ms8(kMsFloorFlag00C), 0u);
    const auto r = Call(ModeInitNop_routine, {5, 6, 7});
    EXPECT_EQ(r.r0, 5u);
    EXPECT_EQ(r.r1, 6u);
}

TEST_F(TileRecordsTest, RecordArgumentsMarkTheirWordAndCopyTheRecord) {
    const u32 rec = kScratchRecords;
    PutRec(rec, {0x05, 3, 77, 123});
    Plant32(0x02344B6C, 0x022B2000);
    Plant32(0x022B2000, 0xAABBCCDD);
    Plant32(0x02344B98, 0);
    Call(ShowMessageArg_routine, {2, rec});
    EXPECT_EQ(ArgWord(2), 0x40002u);
    EXPECT_EQ(SlotRecord(2), (Rec{0x05, 3, 77, 123}));
    EXPECT_EQ(SlotExtra(2), 0xAABBCCDDu) << "the first extra block";
    Call(ShowMessageArgB_routine, {1, rec});
    EXPECT_EQ(ArgWord(1), 0x40001u);
    EXPECT_EQ(SlotRecord(1), (Rec{0x05, 3, 77, 123}));
    EXPECT_EQ(SlotFlag(1), 0u) << "no extra block: the flag left as the extra part says";
    // SetMessageArgRecord writes the block's own word.
    const u32 block = 0x022B3000;
    Fill(block, 0x40, 0);
    Plant32(0x02344BCC, 0);
    Call(SetMessageArgRecord_routine, {block, 3, rec});
    EXPECT_EQ(Peek32(block + 0x10 + 12), 0x40003u);
    EXPECT_EQ(SlotRecord(3), (Rec{0x05, 3, 77, 123}));
}

TEST_F(TileRecordsTest, TheVeneersSetTheirArgumentsAndJump) {
    const u32 target = 0x022B4000;
    for (u32 pool : {0x02344BA4u, 0x02344BE0u, 0x02344BF4u, 0x02344540u}) Plant32(pool, target);
    std::vector<std::array<u32, 4>> seen;
    Fake(target, [&](u32* r) {
        seen.push_back({r[0], r[1], r[2], r[3]});
        return 0x99u;
    });
    EXPECT_EQ(Call(MessageArgVeneer_routine, {1, 2, 3, 4}).r0, 0x99u);
    Call(CallLiteralWith0_routine, {1, 2, 3, 4});
    Call(CallLiteralWith0And2_routine, {1, 2, 3, 4});
    Call(ModeInitVeneer_routine, {1, 2, 3, 4});
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], (std::array<u32, 4>{1, 2, 3, 4}));
    EXPECT_EQ(seen[1], (std::array<u32, 4>{1, 2, 0, 3})) << "r3 = r2, r2 = 0";
    EXPECT_EQ(seen[2], (std::array<u32, 4>{1, 2, 0, 2}));
    EXPECT_EQ(seen[3], (std::array<u32, 4>{1, 2, 3, 4}));
    for (const auto& c : CallsTo(target))
        EXPECT_EQ(c.lr, fen::kFallbackReturn) << "a tail jump keeps the caller's LR";
}

TEST_F(TileRecordsTest, PointerWordTestAndTheRandomKindRow) {
    EXPECT_EQ(Call(EntityExists_at_02344AF8_routine, {0}).r0, 0u);
    const u32 w = kScratchRecords + 0x200;
    Plant32(w, 0);
    EXPECT_EQ(Call(EntityExists_at_02344AF8_routine, {w}).r0, 0u);
    Plant32(w, 5);
    EXPECT_EQ(Call(EntityExists_at_02344AF8_routine, {w}).r0, 1u);
    // The 12 x 3 table: row k, column c holds 100 k + c, row 11 column 2 -1.
    const u32 table = 0x022B5000;
    Plant32(0x02344C48, table);
    for (u32 k = 0; k < 12; k++)
        for (u32 c = 0; c < 3; c++) Put16(table + 6 * k + 2 * c, 100 * k + c);
    Put16(table + 6 * 11 + 4, 0xFFFF);
    for (u32 raw : {0u, 13u, 65535u}) {
        PlantDraws({ov29generator::Draw{0x10000, raw}});
        const u32 row = raw % 12;
        EXPECT_EQ(Call(RandomKindForClass_routine, {1}).r0, 100 * row + 1) << raw;
        EXPECT_EQ(DrawsTaken(), 1u);
    }
    PlantDraws({ov29generator::Draw{0x10000, 11}});
    EXPECT_EQ(Call(RandomKindForClass_routine, {2}).r0, 0xFFFFFFFFu) << "sign-extended";
}

} // namespace
} // namespace tile_records_test
