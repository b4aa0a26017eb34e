// Records thrown over the grid on the real flight, placement, hit roll,
// carried-record and entity tests, status clear, log and naming: the
// direction throw tile by tile with its steering round walls, its range, the
// grid's edge, the entity turning it back, the contact's roll, the piercing
// throw, hits dropped with a vanished thrower or target; the target throw's
// arc, its hit, turn-away and exclusion; the hit roll's rules. The record's
// use on a hit (the record's whole effect) answers by its contract.
#include "game/overlays/ov29/effect_drivers/tests/flight_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace throws_test {
namespace {
using namespace flight_fixture;

constexpr u32 kApply = ApplyGameRecToEntity_routine.address, kShadow = QueueScreenRectEntry_routine.address;
constexpr u32 kSteering = 0x022B6000, kChance = 0x022B6040, kParams = 0x022B6050, kStart = 0x022B6060,
              kTarget = 0x022B6064, kRelation = 0x022B6080, kExtraA = 0x022B6100, kExtraB = 0x022B6110,
              kNearExtra = 0x022B6120, kNearList = 0x022B6140, kFields = 0x022B6200, kShadowRects = 0x022B6300,
              kShadowOffsets = 0x022B6400, kKindRows = 0x022B6500, kDefDesc = 0x022B7000, kDefRecords = 0x022B7100;
constexpr u32 kHitText = 0x2000, kExclusionId = 405;
constexpr u32 kLostText = 0x02347B4C, kToTileHit = 0x02348014, kToTileTurned = 0x02348018, kToTileMiss = 0x0234801C;
constexpr u32 kNearOpenText = 0x02345D70;
constexpr u32 kEast = 2, kWest = 6, kNorthEast = 3, kSouthEast = 1;

struct Apply {
    u32 onTarget, flag, value, thrower, target, record;
    bool operator==(const Apply&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Apply& a) {
    return os << std::hex << "{" << a.onTarget << "," << a.flag << "," << a.value << "," << a.thrower << ","
              << a.target << "," << a.record << "}";
}

class ThrowTest : public FlightFixture {
protected:
    void SetUp() override {
        FlightFixture::SetUp();
        Plant32(0x02347B40, kStepTable);
        Plant32(0x02347B44, kSteering);
        Fill(kSteering, 32, 8);
        Plant32(0x02347B48, kHitText);
        PlantTexts({kLostText, kToTileHit, kToTileTurned, kToTileMiss, 0x02345D78, kNearOpenText, 0x02345D74,
                    0x02345D7C, 0x02345D80, 0x02345D64});
        Plant32(0x02348010, kExclusionId);
        Plant32(0x023480F8, kChance);
        Put16(kChance, 100);
        // The two record arguments' extra blocks, and the landing's.
        Plant32(0x02344B6C, kExtraA);
        Fill(kExtraA, 12, 0xAA);
        Plant32(0x02344B98, kExtraB);
        PlantExtraWords(kExtraB, 0xBBBBBBB1);
        Plant32(0x02345D6C, kNearExtra);
        OffsetList(0x02345D68, kNearList, {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}});
        // Every pair of entities foes in EntityConditionState's table.
        Plant32(0x023018A8, kRelation);
        Fill(kRelation, 64, 1);
        // The definitions DefInstInit counts from.
        for (u32 pool : {0x020139E8u, 0x02013860u, 0x02013B2Cu, 0x02013B6Cu, 0x02013AC0u}) Plant32(pool, kDefDesc);
        Fill(kDefDesc, 16, 0);
        Plant32(kDefDesc + 8, kDefRecords);
        Fill(kDefRecords, 26 * 600, 0);
        for (u32 pool : {0x02013AC4u, 0x02013AC8u, 0x02013ACCu}) PlantPool(pool, 4);
        // The shadow point's screen entry and queue.
        Plant32(0x022E955C, kModeStatePointerWord);
        Plant32(0x022E9560, kMsViewX);
        Plant32(0x022E9564, kFields);
        Plant32(0x022E956C, kFields + 2);
        Plant32(0x022E9568, kShadowOffsets);
        Plant32(0x022E9570, kShadowOffsets + 2);
        Fill(kShadowOffsets, 64, 0);
        Plant32(0x022E9574, 0xF);
        Plant32(0x022E9578, kQueueCell);
        Plant32(0x022E957C, kShadowRects);
        Ov29Through(kShadow, &QueueScreenRectEntry, [this](u32* r) {
            shadows.push_back({static_cast<s32>(r[0]), static_cast<s32>(r[1]), r[2]});
        });
        // The grid kind's 12-byte table rows GridKindTableByte reads.
        Plant32(0x02337EBC, kKindRows);
        Fill(kKindRows, 12 * 4, 0);
        SetMs16(kMsLayoutId, 0); // the first row
        // ApplyGameRecToEntity (on-target 1, the no-take flag, the status
        // value, thrower; stacked target and record): nothing relied on.
        Ov29Fake(kApply, [this](u32* r) {
            applies.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1)});
        });
        // The view at (100, 100) pixels, its centre on tile (10, 10), nothing followed.
        SetMs16(kMsViewX, 100);
        SetMs16(kMsViewY, 100);
        SetMs16(kMsViewCentre, 10);
        SetMs16(kMsViewCentre + 2, 10);
        SetMs32(kMsFollowed, 0);
        SetMs8(kMsAreaProperty012, 0); // an area that hides none of the party's conditions
        thrower = Named(0, 5);
        Stand(0, 5, 5);
        Plain(thrower);
        shown.insert(thrower);
        rec = kScratchRecords + 0x600;
        PutRec(rec, {0x01, 0, 4, 21});
        IdRecord(21, 1, 0, 0);
        Put16(kStart, 10);
        Put16(kStart + 2, 10);
        Open(0, 0, 55, 31);
        ForgetCalls();
    }
    void Params(u32 pierce, u32 noSteer, s32 range) {
        Put8(kParams, pierce);
        Put8(kParams + 1, noSteer);
        Put16(kParams + 2, static_cast<u32>(range));
    }
    void Throw(u32 dir, u32 pierce = 0, u32 noSteer = 0, s32 range = 99) {
        Params(pierce, noSteer, range);
        Call(ThrowObjectInDirection_routine, {thrower, rec, kStart, dir}, {kParams});
    }
    void ThrowTo(s32 x, s32 y, u32 pierce = 0, u32 noSteer = 0) {
        Params(pierce, noSteer, 99);
        Put16(kTarget, static_cast<u32>(x));
        Put16(kTarget + 2, static_cast<u32>(y));
        Call(ThrowObjectToTile_routine, {thrower, rec, kStart, kTarget}, {kParams});
    }
    // ThrowTo under a watch: of the grid, the pool, the thrower, the record,
    // the positions and `more`, only the landing's new object on `landed`
    // and `rows` (the flying object is the routine's stack).
    void ThrowToChanging(s32 x, s32 y, std::initializer_list<Pos> landed,
                         const std::vector<fentest::ChangedBytes>& rows = {},
                         std::vector<std::pair<u32, u32>> more = {}) {
        Params(0, 0, 99);
        Put16(kTarget, static_cast<u32>(x));
        Put16(kTarget + 2, static_cast<u32>(y));
        fentest::MemoryWatch watch = WatchMemory();
        Call(ThrowObjectToTile_routine, {thrower, rec, kStart, kTarget}, {kParams});
        more.insert(
            more.end(),
            {{thrower, thrower + kGridEntityBytes}, {rec, rec + 6}, {kParams, kParams + 4}, {kStart, kTarget + 4}});
        ExpectGridAndPool(watch, landed, rows, more);
    }
    // An entity's record (its data block is the hit roll's and the record
    // routines', whose tests see it).
    static std::vector<std::pair<u32, u32>> EntityRecord(u32 e) { return {{e, e + kGridEntityBytes}}; }
    // An actor of slot `slot` on (x, y), of the player's side.
    u32 Target(u32 slot, s32 x, s32 y) {
        const u32 e = Named(slot, 6);
        Stand(slot, x, y);
        Plain(e);
        return e;
    }
    // Carrying nothing, not kept, marked or watched, under no status (+0xBD
    // up to +0x119), no condition and no stats bit: a case plants the rest.
    void Plain(u32 e) {
        const u32 d = Data(e);
        for (u32 field : {kDataByte08, kDataKeep, kDataByteBC, kDataWatched, kDataHeldItem + kGameRecFlags})
            PlantZero(d + field, 1);
        PlantZero(d + kDataStatusBD, kDataBytes119 - kDataStatusBD);
        PlantZero(d + kDataCondEffective, 12);
        PlantZero(d + kDataStatsBits, 20);
    }
    u32 Data(u32 entity) { return Peek32(entity + kEntData); }
    void Carry(u32 entity, u32 id) {
        Put8(Data(entity) + kDataHeldItem + kGameRecFlags, 1);
        Put16(Data(entity) + kDataHeldItem + kGameRecId, id);
    }
    void StatsBit(u32 entity, u32 n) {
        const u32 word = Data(entity) + kDataStatsBits + 4 * (n / 32);
        Plant32(word, Peek32(word) | 1u << (n % 32));
    }
    // The roll's whole effect: its answer, the generator's state and nothing else.
    u32 Roll(u32 t) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 out = Call(ThrowHitRoll_routine, {thrower, t}).r0;
        watch.ExpectChanges(watch.AsLeftWithin({{ov29generator::kState, ov29generator::kState + 0x40}}));
        return out;
    }
    const Pos& Flown() {
        flown = {static_cast<s16>(Ms16(kMsWordCC + kEntTileX)), static_cast<s16>(Ms16(kMsWordCC + kEntTileY))};
        return flown;
    }
    struct Shadow {
        s32 x, y;
        u32 mode;
    };
    u32 thrower = 0, rec = 0;
    Pos flown{};
    std::vector<Apply> applies;
    std::vector<Shadow> shadows;
};

TEST_F(ThrowTest, AThrowFliesSixFramesATileToItsRangeAndLandsWhereItStopped) {
    u32 c8a = 0;
    // The flying object over distinct bytes: its set-up's fields as the
    // first frame finds them (the serial halfword cleared whole).
    PlantDistinct(Ms(kMsWordCC), kGridEntityBytes, 7);
    std::vector<std::vector<u32>> set;
    onFrame = [&] {
        c8a |= Peek8(kLogSecond + 0xC8A);
        const u32 o = Ms(kMsWordCC);
        set.push_back({Peek32(o + kEntKind), Peek8(o + kEntSlot), Peek8(o + kEntActive), Peek8(o + kEntByte22),
                       Peek32(o + kEntData), Peek16(o + kEntSerial)});
    };
    SetMs8(kMsRestoreByte1A245, 1);                             // the draw flag every sprite of the flight takes
    Ov29Through(ModeWaitFrame_routine.address, &ModeWaitFrame); // recorded: each frame's tag
    Throw(kEast, 0, 0, 3);
    {
        // The flight's frames with the throw's tag, the landing's with the hop's.
        std::vector<fentest::ArgList> waits(18, {18});
        waits.insert(waits.end(), 25, {19});
        ExpectCallsTo(ModeWaitFrame_routine.address, waits);
    }
    ASSERT_FALSE(set.empty());
    EXPECT_EQ(set[0], (std::vector<u32>{kKindObject3, 0, 1, 0, rec, 0}));
    EXPECT_EQ(RecordOn(13, 10), (Rec{0x01, 0, 4, 21}));
    EXPECT_EQ(c8a, 1u) << "the flying byte while it flies";
    EXPECT_EQ(Peek8(kLogSecond + 0xC8A), 0u);
    ASSERT_GE(sprites.size(), 18u);
    for (u32 k = 0; k < 18; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sprites[k].x, 10 * 24 + 4 + 4 * static_cast<s32>(k + 1)) << "4 pixels a frame";
        EXPECT_EQ(sprites[k].y, 10 * 24) << "no 4 pixels added to y";
        EXPECT_EQ(sprites[k].look, kEast);
        EXPECT_EQ(sprites[k].depth, 1u);
        EXPECT_EQ(sprites[k].checkTile, 0u);
        EXPECT_EQ(sprites[k].fixedLook, 1u);
        EXPECT_EQ(shadows[k].x, sprites[k].x + 8);
        EXPECT_EQ(shadows[k].y, sprites[k].y + 16);
        EXPECT_EQ(shadows[k].mode, 0u);
    }
    EXPECT_EQ(frames, 18u + 25u) << "the landing flies the last 4 pixels down onto the corner";
    EXPECT_EQ(LoggedIds(), (std::vector<u32>{Id(kNearOpenText)}));
    EXPECT_TRUE(applies.empty());
}

TEST_F(ThrowTest, ARangeOfZeroOrLessStillFliesOneTile) {
    for (s32 range : {0, -5, 1, -254}) { // -254: 2 in its low byte
        SCOPED_TRACE(range);
        for (s32 x = 10; x < 14; x++) Plant32(Tile(x, 10) + kTrObject, 0);
        Throw(kEast, 0, 0, range);
        EXPECT_NE(ObjectOn(11, 10), 0u);
        EXPECT_EQ(ObjectOn(12, 10), 0u);
    }
}

TEST_F(ThrowTest, AWallAheadSteersToTheFirstOpenAlternativeUnlessSteeringIsOff) {
    Terrain(11, 10, 0);
    Terrain(11, 11, 0);
    Put8(kSteering + 4 * kEast + 0, kSouthEast); // closed
    Put8(kSteering + 4 * kEast + 1, 9);          // none
    Put8(kSteering + 4 * kEast + 2, kNorthEast); // open
    Throw(kEast, 0, 0, 1);
    EXPECT_NE(ObjectOn(11, 9), 0u);
    ASSERT_FALSE(sprites.empty());
    EXPECT_EQ(sprites[0].look, kNorthEast);
    // No steering: into the wall, set back to the tile before it, landed there.
    Plant32(Tile(11, 9) + kTrObject, 0);
    sprites.clear();
    Throw(kEast, 0, 1, 5);
    EXPECT_NE(ObjectOn(10, 10), 0u);
    EXPECT_EQ(ObjectOn(11, 9), 0u);
    ASSERT_GE(sprites.size(), 6u);
    EXPECT_EQ(sprites[5].x, 10 * 24 + 4 + 24) << "it flew the whole tile into the wall";
    // Nothing open at all: the direction stays (the next direction's row,
    // whose first alternative is open, is none of east's four).
    Terrain(11, 9, 0);
    Put8(kSteering + 4 * (kEast + 1), kWest);
    Plant32(Tile(10, 10) + kTrObject, 0);
    sprites.clear();
    Throw(kEast, 0, 0, 5);
    ASSERT_FALSE(sprites.empty());
    EXPECT_EQ(sprites[0].look, kEast);
    EXPECT_NE(ObjectOn(10, 10), 0u);
}

TEST_F(ThrowTest, AThrowOffTheGridLosesTheRecord) {
    // Each edge, the first step leaving the grid on one coordinate only.
    const struct { u32 x, y, dir; } cases[] = {{55, 10, kEast}, {0, 10, kWest}, {10, 0, 4}, {10, 31, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        Put16(kStart, c.x);
        Put16(kStart + 2, c.y);
        sprites.clear();
        redrawn.clear();
        Throw(c.dir);
        EXPECT_EQ(LoggedIds(), (std::vector<u32>{Id(kLostText)}));
        EXPECT_EQ(SlotRecord(0), GetRec(rec));
        ExpectSlotExtras(0, 0xBBBBBBB1);
        EXPECT_TRUE(sprites.empty());
        EXPECT_TRUE(redrawn.empty());
    }
    // One step onto each edge tile stays on the grid: that tile is flown.
    const struct { u32 x, y, dir; } edges[] = {{54, 10, kEast}, {1, 10, kWest}, {10, 1, 4}, {10, 30, 0}};
    for (const auto& c : edges) {
        SCOPED_TRACE(c.dir);
        Put16(kStart, c.x);
        Put16(kStart + 2, c.y);
        sprites.clear();
        Throw(c.dir, 0, 0, 1);
        EXPECT_EQ(sprites.size(), 6u + 25u) << "the tile's frames and the landing's";
        EXPECT_NE(LoggedIds(), (std::vector<u32>{Id(kLostText)}));
    }
}

TEST_F(ThrowTest, AContactIsRolledForAndAHitHandsTheRecordOver) {
    const u32 t = Target(2, 12, 10);
    Throw(kEast);
    EXPECT_EQ(applies, (std::vector<Apply>{{1, 0, 0, thrower, t, rec}}));
    EXPECT_EQ(LoggedIds(), (std::vector<u32>{kHitText}));
    EXPECT_EQ(SlotRecord(0), GetRec(rec));
    ExpectSlotExtras(0, 0xBBBBBBB1);
    EXPECT_EQ(Flown(), (Pos{12, 10}));
    EXPECT_EQ(ObjectOn(12, 10), 0u) << "no landing";
    // A thrower carrying id 49 hands it over as guided.
    Carry(thrower, 49);
    applies.clear();
    Throw(kEast);
    ASSERT_EQ(applies.size(), 1u);
    EXPECT_EQ(applies[0].flag, 1u);
    // Not when kind 1 is only the low half of its kind word.
    Plant32(thrower + kEntKind, 0x10000 | kKindActor);
    applies.clear();
    Throw(kEast);
    EXPECT_EQ(applies, (std::vector<Apply>{{1, 0, 0, thrower, t, rec}}));
    Plant32(thrower + kEntKind, kKindActor);
    // A target whose kind word holds kind 1 in its low half only is no
    // actor: neither its carried id 45 turns the record away nor its lift
    // excludes it, in a direction throw or a throw onto its tile.
    Put8(Data(thrower) + kDataHeldItem + kGameRecFlags, 0);
    Plant32(t + kEntKind, 0x10000 | kKindActor);
    Carry(t, 45);
    Put8(Data(t) + kDataLiftMode, 1);
    applies.clear();
    Throw(kEast);
    EXPECT_EQ(applies, (std::vector<Apply>{{1, 0, 0, thrower, t, rec}}));
    applies.clear();
    ThrowTo(12, 10);
    EXPECT_EQ(applies, (std::vector<Apply>{{1, 0, 0, thrower, t, rec}}));
    // A piercing throw to a tile hands it over as guided; the byte beside
    // the pierce byte is no pierce.
    applies.clear();
    ThrowTo(12, 10, 1);
    EXPECT_EQ(applies, (std::vector<Apply>{{1, 1, 0, thrower, t, rec}}));
    applies.clear();
    ThrowTo(12, 10, 0, 1);
    EXPECT_EQ(applies, (std::vector<Apply>{{1, 0, 0, thrower, t, rec}}));
}

TEST_F(ThrowTest, AMissedSingleContactLandsTheRecordOnTheTargetsTile) {
    Target(2, 12, 10);
    Put16(kChance, 0);
    Throw(kEast);
    EXPECT_TRUE(applies.empty());
    EXPECT_EQ(LoggedIds(), (std::vector<u32>{kHitText + 1, Id(kNearOpenText)}));
    EXPECT_NE(ObjectOn(12, 10), 0u);
}

TEST_F(ThrowTest, AnEntityThatTurnsRecordsAwaySendsItBackOnceAndASecondEndsTheFlight) {
    const u32 turner = Target(2, 12, 10);
    Carry(turner, 45);
    Throw(kEast, 0, 0, 5);
    // Back west from (12, 10): (11, 10), (10, 10), (9, 10) with the range spent.
    EXPECT_NE(ObjectOn(9, 10), 0u);
    EXPECT_TRUE(applies.empty());
    ASSERT_GE(sprites.size(), 30u);
    EXPECT_EQ(sprites[12].look, kWest);
    // A second turner on the way back ends it at its tile.
    Plant32(Tile(9, 10) + kTrObject, 0);
    const u32 second = Target(3, 10, 10);
    StatsBit(second, 84);
    Throw(kEast, 0, 0, 5);
    EXPECT_NE(ObjectOn(10, 10), 0u);
    EXPECT_EQ(ObjectOn(9, 10), 0u);
}

TEST_F(ThrowTest, APiercingThrowRollsForEveryoneOnItsPathAndLandsAtItsEnd) {
    const u32 a = Target(2, 11, 10), b = Target(3, 13, 10), turner = Target(4, 14, 10), excluded = Target(5, 15, 10);
    Carry(turner, 45);
    Put8(Data(excluded) + kDataLiftMode, 1);
    Terrain(12, 10, 0); // a wall it ignores
    Throw(kEast, 1, 0, 6);
    EXPECT_EQ(applies, (std::vector<Apply>{
                           {1, 1, 0, thrower, a, rec}, {1, 1, 0, thrower, b, rec}, {1, 1, 0, thrower, turner, rec}}));
    EXPECT_EQ(LoggedIds(), (std::vector<u32>{kHitText, kHitText, kHitText, Id(kNearOpenText)}));
    EXPECT_EQ(Flown(), (Pos{16, 10}));
    EXPECT_NE(ObjectOn(16, 10), 0u);
    // Missed, a piercing throw's rolls take the third message.
    Put16(kChance, 0);
    applies.clear();
    Throw(kEast, 1, 0, 2);
    EXPECT_EQ(LoggedIds(), (std::vector<u32>{kHitText + 2, Id(kNearOpenText)}));
}

TEST_F(ThrowTest, APiercingThrowKeepsOnlyItsFirst64Contacts) {
    // A direction row of (0, 0): the object stays on the target's tile and
    // meets it once a tile of range, past the 56 tiles a grid row allows.
    constexpr u32 kStill = 0x022B6600;
    Fill(kStill, 32, 0);
    Plant32(0x02347B40, kStill);
    const u32 t = Target(2, 10, 10);
    // Out of view: 64 lines would fill the log and wait on it.
    shown.erase(thrower);
    for (const auto& [range, kept] : std::vector<std::pair<s32, u32>>{{63, 63}, {64, 64}, {65, 64}, {66, 64}}) {
        SCOPED_TRACE(range);
        for (s32 x = 9; x < 12; x++)
            for (s32 y = 9; y < 12; y++) Plant32(Tile(x, y) + kTrObject, 0);
        applies.clear();
        ForgetCalls();
        Throw(kEast, 1, 0, range);
        EXPECT_EQ(applies, std::vector<Apply>(kept, {1, 1, 0, thrower, t, rec}));
        EXPECT_EQ(LoggedIds(), (std::vector<u32>{Id(kNearOpenText)})) << "only the landing";
    }
}

TEST_F(ThrowTest, HitsAreDroppedWhenTheThrowerIsGoneAndSkippedForAVanishedTarget) {
    const u32 a = Target(2, 11, 10), b = Target(3, 12, 10);
    onFrame = [&] { Plant32(a + kEntKind, kKindFree); };
    Throw(kEast, 1, 0, 3);
    EXPECT_EQ(applies, (std::vector<Apply>{{1, 1, 0, thrower, b, rec}}));
    onFrame = [&] { Plant32(thrower + kEntKind, kKindFree); };
    applies.clear();
    Plant32(a + kEntKind, kKindActor);
    Throw(kEast, 1, 0, 3);
    EXPECT_TRUE(applies.empty());
}

TEST_F(ThrowTest, AThrowerPassingOverItsOwnSideLetsItThrough) {
    // Condition 46 on the thrower, an ally ahead, a record without flag bit 6.
    const u32 ally = Target(2, 11, 10);
    Plant32(Data(thrower) + kDataCondEffective + 4, 1u << (46 - 32));
    Fill(kRelation, 64, 0);
    Throw(kEast, 0, 0, 2);
    EXPECT_TRUE(applies.empty());
    EXPECT_NE(ObjectOn(12, 10), 0u);
    // Stats bit 96 of a side-0 thrower lets it through as well.
    Plant32(Data(thrower) + kDataCondEffective + 4, 0);
    Put8(Data(thrower) + kDataSide, 0);
    StatsBit(thrower, 96);
    Throw(kEast, 0, 0, 2);
    EXPECT_TRUE(applies.empty());
    // With flag bit 6 the ally is hit. The record's id is a halfword: id
    // 0x115 has no flag bit 6, whatever id 21 (its low byte) has.
    Put8(kRec16Table + 16 * 21 + 14, Peek8(kRec16Table + 16 * 21 + 14) | 0x40);
    IdRecord(0x115, 1, 0, 0);
    Put8(kRec16Table + 16 * 0x115 + 14, 0x01);
    PutRec(rec, {0x01, 0, 4, 0x115});
    Throw(kEast, 0, 0, 2);
    EXPECT_TRUE(applies.empty());
    PutRec(rec, {0x01, 0, 4, 21});
    Throw(kEast, 0, 0, 2);
    EXPECT_EQ(applies, (std::vector<Apply>{{1, 0, 0, thrower, ally, rec}}));
}

TEST_F(ThrowTest, WaitsOnlyWhileTheObjectShowsAndTheShadowTakesTheGridsMode) {
    SetMs16(kMsViewX, 2000);
    Throw(kEast, 0, 0, 2);
    ASSERT_GE(sprites.size(), 12u);
    EXPECT_EQ(frames, 25u) << "only the landing's: neither the shadow nor the sprite on screen";
    Put8(kKindRows + 12 * Ms16(kMsLayoutId), 1);
    shadows.clear();
    Throw(kEast, 0, 0, 1);
    ASSERT_FALSE(shadows.empty());
    EXPECT_EQ(shadows[0].mode, 3u);
}

TEST_F(ThrowTest, TheHitRollFollowsTheChanceTheCarriedIdsAndTheTargetsState) {
    const u32 t = Target(2, 11, 10);
    const struct {
        const char* what;
        s32 chance;
        u32 throwerId, targetId, keep, bc, bit83, hit;
        u32 throwerKind = kKindActor, targetKind = kKindActor;
    } cases[] = {
        // Kind 1 in the low half of a kind word only is no actor: no carried id counts.
        {"chance 0, guided, thrower no actor", 0, 49, 0, 0, 0, 0, 0, 0x10000 | kKindActor},
        {"chance 100, target carries 44 and is no actor", 100, 0, 44, 0, 0, 0, 1, kKindActor, 0x10000 | kKindActor},
        {"chance 100", 100, 0, 0, 0, 0, 0, 1},
        {"chance 0", 0, 0, 0, 0, 0, 0, 0},
        {"negative chance", -1, 0, 0, 0, 0, 0, 0},
        {"chance 0, guided", 0, 49, 0, 0, 0, 0, 1},
        {"chance 100, wild", 100, 47, 0, 0, 0, 0, 0},
        {"kept target", 100, 49, 0, 1, 0, 0, 0},
        {"target of state 7", 100, 49, 0, 0, 7, 0, 0},
        {"target carries 44", 100, 49, 44, 0, 0, 0, 0},
        {"target bit 83", 100, 49, 0, 0, 0, 1, 0},
        {"target carries 45 only", 100, 0, 45, 0, 0, 0, 1},
        {"chance 0x100", 0x100, 0, 0, 0, 0, 0, 1},
        {"chance -156, 100 in its low byte", -156, 0, 0, 0, 0, 0, 0},
    };
    Put8(Data(t) + kDataLevel, 0x21); // beside the keep byte, which is read alone
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put16(kChance, static_cast<u32>(c.chance));
        Put8(Data(thrower) + kDataHeldItem + kGameRecFlags, c.throwerId != 0 ? 1 : 0);
        Put16(Data(thrower) + kDataHeldItem + kGameRecId, c.throwerId);
        Put8(Data(t) + kDataHeldItem + kGameRecFlags, c.targetId != 0 ? 1 : 0);
        Put16(Data(t) + kDataHeldItem + kGameRecId, c.targetId);
        Put8(Data(t) + 9, c.keep);
        Put8(Data(t) + kDataByteBC, c.bc);
        Plant32(Data(t) + kDataStatsBits + 8, c.bit83 ? 1u << (83 - 64) : 0);
        Plant32(thrower + kEntKind, c.throwerKind);
        Plant32(t + kEntKind, c.targetKind);
        EXPECT_EQ(Roll(t), c.hit);
    }
    // The state byte is read alone: a status beside it leaves state 7 a miss.
    Put8(Data(t) + kDataByteBC, 7);
    Put8(Data(t) + kDataByteBC + 1, 0x03);
    Put8(Data(t) + 9, 0);
    Put16(kChance, 100);
    EXPECT_EQ(Roll(t), 0u);
}

TEST_F(ThrowTest, ATargetThrowArcsOntoTheTileAndHitsTheEntityThere) {
    const u32 t = Target(2, 12, 10);
    Put8(t + kEntAnimRequest, 0x5A);
    Put8(t + kEntAnimStep, 0x5C);
    std::vector<u32> flying;
    onFrame = [&] { flying.push_back(Peek8(kLogSecond + 0xC8A)); };
    Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
    SetMs8(kMsRestoreByte1A245, 1);                             // the draw flag every sprite of the arc takes
    Ov29Through(ModeWaitFrame_routine.address, &ModeWaitFrame); // recorded: each frame's tag
    // The record handed over: nothing lands; the target takes the hit pose.
    ThrowToChanging(12, 10, {}, {fentest::At8(t + kEntAnimRequest, 6), fentest::At8(t + kEntAnimStep, 0)},
                    EntityRecord(t));
    ExpectCallsTo(ModeWaitFrame_routine.address, std::vector<fentest::ArgList>(21, {23})); // the arc's own tag
    // n = 2: 21 frames, amplitude 36, the phase 0x80000 / 24 a frame, 512 a frame in x.
    ASSERT_EQ(sprites.size(), 21u);
    for (u32 k = 0; k < 21; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sprites[k].x, 10 * 24 + 4 + 2 * static_cast<s32>(k));
        EXPECT_EQ(sprites[k].y, 10 * 24 + 4);
        EXPECT_EQ(sprites[k].height, static_cast<s32>(Call(Sin4096_routine, {(k * (0x80000 / 24)) >> 8}).r0) * 36);
        EXPECT_EQ(sprites[k].look, 0xFFu);
        EXPECT_EQ(sprites[k].fixedLook, 1u);
        EXPECT_EQ(shadows[k].x, 10 * 24 + 2 * static_cast<s32>(k) + 8) << "the arc's point";
    }
    EXPECT_EQ(frames, 21u);
    EXPECT_EQ(flying, std::vector<u32>(21, 1u)) << "the flying byte on every frame of the arc";
    EXPECT_EQ(Peek8(kLogSecond + 0xC8A), 0u);
    EXPECT_EQ(Flown(), (Pos{12, 10}));
    EXPECT_EQ(applies, (std::vector<Apply>{{1, 0, 0, thrower, t, rec}}));
    EXPECT_EQ(LoggedIds(), (std::vector<u32>{Id(kToTileHit)}));
    ov29log::ExpectLog2Calls({Id(kToTileHit)}, thrower, t); // the thrower's message about the one hit
    EXPECT_EQ(Peek8(t + kEntAnimRequest), 6u) << "the hit pose";
    ExpectSlotExtras(0, 0xBBBBBBB1);
}

TEST_F(ThrowTest, ATargetThrowTowardANegativeXArcsLeft) {
    // The target tile's x a signed halfword: -1 is 11 tiles left, an arc of
    // 129 frames at 2 pixels a frame (the landing off the grid follows).
    ThrowTo(-1, 10);
    ASSERT_GE(sprites.size(), 129u);
    for (u32 k = 0; k < 129; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sprites[k].x, 10 * 24 + 4 - 2 * static_cast<s32>(k));
        EXPECT_EQ(sprites[k].y, 10 * 24 + 4);
        EXPECT_EQ(shadows[k].x, 10 * 24 + 8 - 2 * static_cast<s32>(k)) << "the arc's point";
    }
    // So is y: -1 arcs up past the grid's top, the shadow's point above the
    // screen's top there.
    sprites.clear();
    shadows.clear();
    ThrowTo(10, -1);
    ASSERT_GE(sprites.size(), 129u);
    for (u32 k = 0; k < 129; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sprites[k].x, 10 * 24 + 4);
        EXPECT_EQ(sprites[k].y, 10 * 24 + 4 - 2 * static_cast<s32>(k));
        EXPECT_EQ(shadows[k].y, 10 * 24 + 16 - 2 * static_cast<s32>(k)) << "the arc's point";
    }
}

// Northward the arc's y step is negative: -512 a frame over two tiles.
TEST_F(ThrowTest, ATargetThrowNorthArcsUp) {
    ThrowTo(10, 8);
    ASSERT_GE(sprites.size(), 21u);
    for (u32 k = 0; k < 21; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sprites[k].x, 10 * 24 + 4);
        EXPECT_EQ(sprites[k].y, 10 * 24 + 4 - 2 * static_cast<s32>(k));
        EXPECT_EQ(shadows[k].y, 10 * 24 + 16 - 2 * static_cast<s32>(k)) << "the arc's point";
    }
}

TEST_F(ThrowTest, ATargetThrowIsTurnedAwayOrMissedAndLandsNearTheTile) {
    const struct {
        const char* what;
        u32 chance, turnsAway, lift;
        std::vector<u32> logged;
    } cases[] = {
        {"missed", 0, 0, 0, {Id(kToTileMiss), Id(kNearOpenText)}},
        {"turned away even at chance 100", 100, 1, 0, {Id(kToTileTurned), Id(kNearOpenText)}},
        {"excluded: not rolled for", 100, 0, 1, {Id(kNearOpenText)}},
    };
    const u32 t = Target(2, 12, 10);
    // The two texts' ids past a halfword: the log call takes the whole word
    // (the log's own lookup reads its halfword).
    Plant32(kToTileMiss, 0x10000 | Id(kToTileMiss));
    Plant32(kToTileTurned, 0x20000 | Id(kToTileTurned));
    Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put16(kChance, c.chance);
        Put8(Data(t) + kDataHeldItem + kGameRecFlags, c.turnsAway);
        Put16(Data(t) + kDataHeldItem + kGameRecId, 45);
        Put8(Data(t) + kDataLiftMode, c.lift);
        Plant32(Tile(13, 10) + kTrObject, 0);
        const size_t from = fentest::callLog.calls.size();
        ThrowToChanging(12, 10, {{13, 10}}, {}, EntityRecord(t));
        EXPECT_TRUE(applies.empty());
        EXPECT_EQ(LoggedIds(), c.logged);
        std::vector<fentest::ArgList> told;
        if (c.logged.size() == 2)
            told.push_back({thrower, t, c.turnsAway ? 0x20000 | Id(kToTileTurned) : 0x10000 | Id(kToTileMiss)});
        ExpectCallsTo(LogMessageIfSeen2_routine.address, told, from);
        EXPECT_NE(ObjectOn(13, 10), 0u) << "the target's own tile is not tried";
    }
}

TEST_F(ThrowTest, ATargetThrowOntoItsOwnTileOrAwayFromTheViewRunsNoFrames) {
    ThrowToChanging(10, 10, {{11, 10}});
    EXPECT_EQ(frames, 25u) << "only the landing's flight";
    EXPECT_EQ(sprites.size(), 25u);
    EXPECT_NE(ObjectOn(11, 10), 0u);
    // Both ends far from the view centre.
    Put16(kStart, 40);
    sprites.clear();
    frames = 0;
    ThrowToChanging(44, 20, {{45, 20}});
    EXPECT_EQ(frames, 25u) << "only the landing's flight";
    EXPECT_EQ(Flown(), (Pos{44, 20}));
    EXPECT_NE(ObjectOn(45, 20), 0u);
}

} // namespace
} // namespace throws_test
