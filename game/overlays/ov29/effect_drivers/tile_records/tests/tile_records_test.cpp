// Tile objects on the real object allocation, record values and game-state
// removal: the copy laid on a tile with the slot count and the value totals
// of flagged tiles, its removal; the carried-record tests, the id list and
// the message-argument setters over the real log's argument words.
#include "game/overlays/ov29/effect_drivers/tests/drivers_fixture.h"
#include "game/overlays/ov29/tests/generator.h"

namespace tile_records_test {
namespace {
using namespace drivers_fixture;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;
using fentest::ZerosAt;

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
        // A placement notes the party's condition 65 afresh: none here.
        SetMs8(kMsPartyCond65, 1);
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
    // What a placement leaves of pool slot `slot`'s object on (x, y) with its
    // record `copy`, the tile's object word and the count `count`.
    std::vector<ChangedBytes> Placed(u32 slot, s32 x, s32 y, Rec copy, u32 count) {
        const u32 o = Kind3(slot), data = Ms(kMsKind3Data) + slot * kKind3DataBytes;
        return {At32(o + kEntKind, kKindObject3),
                At32(o + kEntData, data),
                At16(o + kEntTileX, static_cast<u32>(x)),
                At16(o + kEntTileY, static_cast<u32>(y)),
                At32(o + kEntPixelX, static_cast<u32>(x) * kTileUnits + kObjectOffset),
                At32(o + kEntPixelY, static_cast<u32>(y) * kTileUnits + kObjectOffset),
                At16(o + kEntSerial, 0),
                At8(o + kEntByte22, 0),
                At32(o + kEntHeight, 0),
                At8(o + kEntActive, 1),
                At8(data + kGameRecFlags, copy.flags),
                At8(data + kGameRecOwner, copy.holder),
                At16(data + kGameRecValue, copy.value),
                At16(data + kGameRecId, static_cast<u32>(copy.id)),
                At32(Tile(x, y) + kTrObject, o),
                At16(Ms(kMsKind3Count), count),
                At8(Ms(kMsPartyCond65), 0)};
    }
    static std::vector<ChangedBytes> With(std::vector<ChangedBytes> a, const std::vector<ChangedBytes>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

TEST_F(TileRecordsTest, APlacedCopyLiesOnItsTileAndCountsOnAFlaggedTile) {
    Put16(Tile(3, 4) + kTrFlags, 1 | kFlagged);
    // Totals past a halfword: the addition carries into the high halfword.
    SetMs32(kMsWord7BC, 0x701F4);
    SetMs32(kMsWord7C0, 0x1FFE8);
    SetMs16(kMsKind3Count, 0x0909);
    PutRec(kScratchRecords, {0x31, 0, 2, 20});
    const u32 at = Pos(3, 4);
    MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Call(TileEntityPairOpB_routine, {at, kScratchRecords, 1}).r0, 1u);
    // The first free slot's object on the tile, its record a copy with bits 4
    // and 5 cleared (the caller's stays), the second value of a class-2 id
    // added to its total and the count recounted.
    watch.ExpectChanges(With(Placed(0, 3, 4, {0x01, 0, 2, 20}, 1), {At32(Ms(kMsWord7C0), 0x1FFE8 + 40)}));
    ExpectCallsTo(kHandedOn, {{kRecs, 50}});

    // A second placement on a plain tile counts nothing; a class-0 id counts per unit.
    ASSERT_EQ(Place(5, 5, {0x01, 0, 3, 21}, 1), 1u);
    EXPECT_EQ(Ms32(kMsWord7C0), 0x1FFE8u + 40);
    Put16(Tile(6, 6) + kTrFlags, 1 | kFlagged);
    ASSERT_EQ(Place(6, 6, {0x01, 0, 3, 21}, 1), 1u);
    EXPECT_EQ(Ms32(kMsWord7C0), 0x1FFE8u + 40 + 3 * 7);
    EXPECT_EQ(Ms32(kMsWord7BC), 0x701F4u);
    EXPECT_EQ(Count(), 3u);
}

TEST_F(TileRecordsTest, TheAlternativeTotalTakesBit1RecordsOnlyWithTheFlag) {
    Put16(Tile(1, 1) + kTrFlags, 1 | kFlagged);
    Put16(Tile(2, 1) + kTrFlags, 1 | kFlagged);
    SetMs32(kMsWord7BC, 0);
    SetMs32(kMsWord7C0, 0);
    ASSERT_EQ(Place(1, 1, {0x03, 0, 1, 20}, 0), 1u);
    EXPECT_EQ(Ms32(kMsWord7BC), 0u) << "flag 0 leaves a bit-1 record out";
    ASSERT_EQ(Place(2, 1, {0x03, 0, 1, 20}, 1), 1u);
    EXPECT_EQ(Ms32(kMsWord7BC), 30u);
    // Taken off with the flag from the tile it was laid on with flag 0: the
    // operations do not pair up. The object freed off its tile, the count
    // kept by the higher slot still in use.
    u32 at = Pos(1, 1);
    MemoryWatch first = WatchMemory();
    EXPECT_EQ(Call(TileEntityPairOp_routine, {at, 1}).r0, 1u);
    first.ExpectChanges({At32(Tile(1, 1) + kTrObject, 0), At32(Kind3(0) + kEntKind, kKindFree),
                         At32(Ms(kMsWord7BC), 0), At16(Ms(kMsKind3Count), 2)});
    // The kind word and the total fall to 0 from small values: only the
    // stores' widths tell a halfword store apart.
    const auto widths = [this](u32 a) -> u32 {
        if (a == Kind3(0) + kEntKind || a == Kind3(1) + kEntKind || a == Ms(kMsWord7BC) || a == Ms(kMsWord7C0) ||
            a == Tile(1, 1) + kTrObject || a == Tile(2, 1) + kTrObject)
            return 4;
        return a == Ms(kMsKind3Count) ? 2 : 0;
    };
    first.ExpectFieldWidths(widths);
    at = Pos(2, 1);
    MemoryWatch second = WatchMemory();
    EXPECT_EQ(Call(TileEntityPairOp_routine, {at, 0}).r0, 1u);
    // Without the flag nothing is taken out.
    second.ExpectChanges(
        {At32(Tile(2, 1) + kTrObject, 0), At32(Kind3(1) + kEntKind, kKindFree), At16(Ms(kMsKind3Count), 0)});
    second.ExpectFieldWidths(widths);
}

TEST_F(TileRecordsTest, WhileHeldPlacementsAddNothingButRemovalsSubtract) {
    Put16(Tile(1, 1) + kTrFlags, 1 | kFlagged);
    Put8(kTotalsHeld, 1);
    SetMs32(kMsWord7BC, 7);
    SetMs32(kMsWord7C0, 0x10014); // the subtraction borrows from the high halfword
    ASSERT_EQ(Place(1, 1, {0x01, 0, 1, 20}, 1), 1u);
    EXPECT_EQ(Ms32(kMsWord7C0), 0x10014u);
    const u32 at = Pos(1, 1);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TileEntityPairOp_routine, {at, 1}).r0, 1u);
    watch.ExpectChanges({At32(Tile(1, 1) + kTrObject, 0), At32(Kind3(0) + kEntKind, kKindFree),
                         At32(Ms(kMsWord7C0), 0x10014 - 40), At16(Ms(kMsKind3Count), 0)});
}

TEST_F(TileRecordsTest, AHeldRecordLeavesTheGameStatesList) {
    PutRec(RecAt(0), {0x01, 0, 1, 21});
    PutRec(RecAt(1), {0x01, 2, 4, 20});
    PutRec(kScratchRecords, {0x01, 2, 4, 20});
    const u32 at = Pos(7, 7);
    MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Call(TileEntityPairOpB_routine, {at, kScratchRecords, 1}).r0, 1u);
    // The matching record cleared, the other kept; the copy keeps its holder.
    watch.ExpectChanges(With(Placed(0, 7, 7, {0x01, 2, 4, 20}, 1), {ZerosAt(RecAt(1), 6)}));
    ExpectCallsTo(kRosterRelease, {{2, 1}}); // its holder's roster copy handed back
    // A record with holder 0 leaves the list alone.
    ForgetCalls();
    ASSERT_EQ(Place(8, 7, {0x01, 0, 1, 21}, 1), 1u);
    EXPECT_EQ(GetRec(RecAt(0)), (Rec{0x01, 0, 1, 21}));
    EXPECT_TRUE(CallsTo(kRosterRelease).empty());
}

TEST_F(TileRecordsTest, TheCountFollowsTheHighestUsedSlot) {
    // The kind-2 table after the 64 slots starts with a live object: no slot of the count.
    Plant32(Ms(kMsPoolTableB), Kind2(0));
    Plant32(Kind2(0) + kEntKind, kKindObject2);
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
    const u32 at = Pos(4, 4);
    // Nothing on the tile, then a kind-2 object that stays, and one whose
    // kind word holds kind 3 in its low half only.
    for (u32 kind : {kKindObject2, 0x10000 | kKindObject3})
        for (u32 object : {0u, Kind2(0)}) {
            Plant32(Kind2(0) + kEntKind, kind);
            Plant32(Tile(4, 4) + kTrObject, object);
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(TileEntityPairOp_routine, {at, 1}).r0, 0u) << object << " " << kind;
            watch.ExpectUnchanged();
        }
    for (u32 k = 0; k < kPoolRecords; k++) Plant32(Kind3(k) + kEntKind, kKindObject3);
    PutRec(kScratchRecords, {0x01, 2, 1, 20});
    Put16(Tile(9, 9) + kTrFlags, 1 | kFlagged);
    const u32 full = Pos(9, 9);
    ForgetCalls();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TileEntityPairOpB_routine, {full, kScratchRecords, 1}).r0, 0u);
    watch.ExpectUnchanged();
    EXPECT_TRUE(CallsTo(kHandedOn).empty()) << "nothing else done";
    EXPECT_TRUE(CallsTo(kRosterRelease).empty());
}

TEST_F(TileRecordsTest, TheCarriedRecordTestComparesTheSignExtendedId) {
    const u32 e = PutActor(0), d = ActorData(0);
    // Both of the carried-record test's callees recorded.
    Ov29Through(EntityHasCondition_routine.address, &EntityHasCondition);
    Ov29Through(EntityFlags62_routine.address, &EntityFlags62);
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
        EXPECT_EQ(CallChanging(EntityFlags62_routine, {e, c.asked}, {}), c.answer)
            << std::hex << c.flags << " " << c.asked;
        conditions.clear();
        ForgetCalls();
        EXPECT_EQ(CallChanging(EntityCarriesId_routine, {e, c.asked}, {}), c.answer);
        // Condition 111 asked of the entity, then its held record tested with the id as given.
        ExpectCallsTo(EntityHasCondition_routine, {{e, 111}});
        ExpectCallsTo(EntityFlags62_routine, {{e, c.asked}});
        conditions.insert({e, 111});
        ForgetCalls();
        EXPECT_EQ(CallChanging(EntityCarriesId_routine, {e, c.asked}, {}), 0u) << "condition 111 hides the record";
        ExpectCallsTo(EntityHasCondition_routine, {{e, 111}});
        ExpectCallsTo(EntityFlags62_routine, {});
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
    for (const auto& c : cases) EXPECT_EQ(CallChanging(IdInListZ_routine, {c.id}, {}), c.answer) << c.id;
}

TEST_F(TileRecordsTest, TheByte0CClearLeavesItsGuardedQuestionAlone) {
    // The byte cleared, set or not; the guarded question never asked.
    for (u32 byte : {1u, 0u, 0x81u}) {
        SetMs8(kMsFloorFlag00C, byte);
        CallChanging(ModeByte0CClear_routine, {}, {fentest::At8(Ms(kMsFloorFlag00C), 0)});
    }
    EXPECT_TRUE(CallsTo(ShowMessageBoxById_routine.address).empty());
    fentest::MemoryWatch watch = WatchMemory();
    const auto r = Call(ModeInitNop_routine, {5, 6, 7});
    watch.ExpectUnchanged();
    EXPECT_EQ(r.r0, 5u);
    EXPECT_EQ(r.r1, 6u);
}

TEST_F(TileRecordsTest, RecordArgumentsMarkTheirWordAndCopyTheRecord) {
    const u32 rec = kScratchRecords;
    PutRec(rec, {0x05, 3, 77, 123});
    Plant32(0x02344B6C, 0x022B2000);
    Plant32(0x022B2000, 0xAABBCCDD);
    Plant32(0x02344B98, 0);
    // The argument word and the slot's entry (the slot setter's own bytes).
    const auto argument = [&](const fen::Routine& routine, u32 slot) {
        fentest::MemoryWatch watch = WatchMemory();
        Call(routine, {slot, rec});
        watch.ExpectChanges(
            std::vector<fentest::ChangedBytes>{fentest::At32(kLogSecond + kSsWordsCAC + 4 * slot, 0x40000 | slot)} +
            watch.AsLeftWithin({{kTextSlotHalves + 20 * slot, kTextSlotHalves + 20 * slot + 20},
                                {kTextSlotFlags + 20 * slot, kTextSlotFlags + 20 * slot + 20},
                                {kTextSlotWords + 20 * slot, kTextSlotWords + 20 * slot + 20}}));
    };
    argument(ShowMessageArg_routine, 2);
    EXPECT_EQ(ArgWord(2), 0x40002u);
    EXPECT_EQ(SlotRecord(2), (Rec{0x05, 3, 77, 123}));
    EXPECT_EQ(SlotExtra(2), 0xAABBCCDDu) << "the first extra block";
    argument(ShowMessageArgB_routine, 1);
    EXPECT_EQ(ArgWord(1), 0x40001u);
    EXPECT_EQ(SlotRecord(1), (Rec{0x05, 3, 77, 123}));
    EXPECT_EQ(SlotFlag(1), 0u) << "no extra block: the flag left as the extra part says";
    // SetMessageArgRecord writes the block's own word.
    const u32 block = 0x022B3000;
    Fill(block, 0x40, 0);
    Plant32(0x02344BCC, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SetMessageArgRecord_routine, {block, 3, rec});
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::At32(block + 0x10 + 12, 0x40003)} +
                            watch.AsLeftWithin({{kTextSlotHalves + 60, kTextSlotHalves + 80},
                                                {kTextSlotFlags + 60, kTextSlotFlags + 80},
                                                {kTextSlotWords + 60, kTextSlotWords + 80}}));
    }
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
    // The target's answer handed back, nothing stored on the way.
    for (const fen::Routine* veneer : {&MessageArgVeneer_routine, &CallLiteralWith0_routine,
                                       &CallLiteralWith0And2_routine, &ModeInitVeneer_routine})
        EXPECT_EQ(CallChanging(*veneer, {1, 2, 3, 4}, {}), 0x99u);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], (std::array<u32, 4>{1, 2, 3, 4}));
    EXPECT_EQ(seen[1], (std::array<u32, 4>{1, 2, 0, 3})) << "r3 = r2, r2 = 0";
    EXPECT_EQ(seen[2], (std::array<u32, 4>{1, 2, 0, 2}));
    EXPECT_EQ(seen[3], (std::array<u32, 4>{1, 2, 3, 4}));
    ExpectCallsTo(target, {{1, 2, 3, 4}, {1, 2, 0, 3}, {1, 2, 0, 2}, {1, 2, 3, 4}});
    for (const auto& c : CallsTo(target))
        EXPECT_EQ(c.lr, fentest::kTestReturn) << "a tail jump keeps the caller's LR";
}

TEST_F(TileRecordsTest, PointerWordTestAndTheRandomKindRow) {
    EXPECT_EQ(CallChanging(EntityExists_at_02344AF8_routine, {0}, {}), 0u);
    const u32 w = kScratchRecords + 0x200;
    Plant32(w, 0);
    EXPECT_EQ(CallChanging(EntityExists_at_02344AF8_routine, {w}, {}), 0u);
    Plant32(w, 5);
    EXPECT_EQ(CallChanging(EntityExists_at_02344AF8_routine, {w}, {}), 1u);
    // The 12 x 3 table: row k, column c holds 100 k + c, row 11 column 2 -1.
    const u32 table = 0x022B5000;
    Plant32(0x02344C48, table);
    for (u32 k = 0; k < 12; k++)
        for (u32 c = 0; c < 3; c++) Put16(table + 6 * k + 2 * c, 100 * k + c);
    Put16(table + 6 * 11 + 4, 0xFFFF);
    for (u32 raw : {0u, 13u, 65535u}) {
        PlantDraws({ov29generator::Draw{0x10000, raw}});
        const u32 row = raw % 12;
        // The table is copied to the stack: the generator's state is all it changes.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(RandomKindForClass_routine, {1}).r0, 100 * row + 1) << raw;
        watch.ExpectChanges(watch.AsLeftWithin({{ov29generator::kState, ov29generator::kState + 0x40}}));
        EXPECT_EQ(DrawsTaken(), 1u);
    }
    PlantDraws({ov29generator::Draw{0x10000, 11}});
    EXPECT_EQ(Call(RandomKindForClass_routine, {2}).r0, 0xFFFFFFFFu) << "sign-extended";
}

} // namespace
} // namespace tile_records_test
