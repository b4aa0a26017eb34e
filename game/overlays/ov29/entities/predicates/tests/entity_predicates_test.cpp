// The entity and party predicates: the out-of-play band of byte +0x48, the
// quarter of the capped maximum, the side filter of the +0x228 bits, the
// eight neighbours through the tile lookup, the party and third-list walks,
// the party size sum with the real kind table, the mode-wide area check and
// the id-byte veneers. The tile lookup over the real grid, the grid-kind
// test, the area table's lookup, the id range test, the condition tests, the
// relation code and the game variable read are the real routines; the other
// callees are doubled to their contracts.
#include <map>
#include <set>
#include <utility>

#include "game/main/variables/layout.h"
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/placement_fixture.h"

namespace entity_predicates_test {
namespace {
using namespace placement_fixture;

constexpr u32 kTile = GetTilePtr_routine.address;
constexpr u32 kQuarterCapPool = 0x022FB674, kDirectionPool = 0x022FB6E0, kDirections = 0x02241000;
constexpr u32 kDefaultTile = 0x02245000;
constexpr s16 kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, kDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};

class EntityPredicatesTest : public PlacementTest, public ov29conditions::WithConditions<EntityPredicatesTest> {
protected:
    // A predicate's answer; it stores nothing (the condition double's
    // planting of the bit it is asked for and the given ranges apart).
    u32 Ask(const fen::Routine& routine, std::initializer_list<u32> args,
            std::vector<std::pair<u32, u32>> planted = {}) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 answer = Call(routine, args).r0;
        for (const fentest::BusStore& st : watch.AllStores())
            if (st.by == EntityHasConditionB_routine.address) planted.push_back({st.address, st.address + st.width});
        watch.ExpectChanges(watch.AsLeftWithin(planted));
        return answer;
    }
    void SetUp() override {
        PlacementTest::SetUp();
        RealConditionB(conditions);
        // The tile lookup over the real grid (recorded), the default tile outside.
        Fill(kDefaultTile, 20, 0);
        PlantTileLookups(Ms(kMsTiles), kDefaultTile, kDefaultTile + 0x20, kDefaultTile + 0x40);
        Ov29Through(kTile, &GetTilePtr);
        for (u32 d = 0; d < 8; d++) {
            Put16(kDirections + 4 * d, static_cast<u16>(kDx[d]));
            Put16(kDirections + 4 * d + 2, static_cast<u16>(kDy[d]));
        }
        Plant32(kDirectionPool, kDirections);
        Plant32(kQuarterCapPool, 999);
        for (u32 i = 0; i < 4; i++) Plant32(Ms(kMsEntityPtrTable) + 4 * i, 0);
        PlantZero(Ms(kMsAreaProperty012), 1); // the party's conditions show
    }
    void Points(u32 e, s32 base, s32 bonus, s32 current) {
        Put16(Data(e) + kDataBonusMax, static_cast<u32>(base));
        Put16(Data(e) + kDataBaseMax, static_cast<u32>(bonus));
        Put16(Data(e) + kDataPoints, static_cast<u32>(current));
    }
    // The tile at (x, y) holding `occupant`.
    void TileAt(s32 x, s32 y, u32 occupant) {
        Plant32(Ms(kMsTiles) + static_cast<u32>(y) * kTileRowBytes + static_cast<u32>(x) * kTileBytes + kTrOccupant,
                occupant);
    }
    // Every tile of the grid empty.
    void ClearTiles() { Fill(Ms(kMsTiles), kGridRows * kTileRowBytes, 0); }
    void KindSize(u32 kind, u32 size) { Put8(KindEntry(kind) + roster::kKindSize, size); }
};

TEST_F(EntityPredicatesTest, OutOfPlayBand) {
    const u32 e = PutActor(5);
    // byte, EntityHasStatus250, DataByte48In217To227, EntityByte48Is214
    const struct {
        u32 byte, status250, band, is214;
    } cases[] = {{216, 0, 0, 0}, {217, 1, 1, 0}, {222, 1, 1, 0}, {227, 1, 1, 0},
                 {228, 0, 0, 0}, {250, 1, 0, 0}, {214, 0, 0, 1}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        Put8(Data(e) + kDataStatus, c.byte);
        EXPECT_EQ(Ask(EntityHasStatus250_routine, {Data(e)}), c.status250) << c.byte;
        EXPECT_EQ(Ask(DataByte48In217To227_routine, {Data(e)}), c.band) << c.byte;
        EXPECT_EQ(Ask(Kind1HasStatus250_routine, {e}), c.status250) << c.byte;
        EXPECT_EQ(Ask(EntityByte48Is214_routine, {e}), c.is214) << c.byte;
    }
    // Another kind is never out of play, whatever its byte.
    Plant32(e + kEntKind, 2);
    for (u32 byte : {217u, 250u, 214u}) {
        Put8(Data(e) + kDataStatus, byte);
        EXPECT_EQ(Ask(Kind1HasStatus250_routine, {e}), 0u) << byte;
        EXPECT_EQ(Ask(EntityByte48Is214_routine, {e}), 0u) << byte;
    }
}

TEST_F(EntityPredicatesTest, PointsBelowAQuarterOfTheCappedMaximum) {
    const u32 e = PutActor(5);
    const struct {
        s32 base, bonus, current;
        u32 cap, want;
    } cases[] = {
        {30, 0, 7, 999, 0},
        {30, 0, 6, 999, 1}, // quarter 7: strictly below
        {20, 10, 7, 999, 0},
        {20, 10, 6, 999, 1}, // the bonus counts
        {900, 600, 99, 400, 1},
        {900, 600, 100, 400, 0}, // the cap is quartered, not the sum
        {-5, 0, -2, 999, 1},
        {-5, 0, -1, 999, 0}, // -5 / 4 rounds toward zero
        // The halves sum as words; the cap is a whole signed word.
        {0x7FFF, 0x7FFF, 16382, 0x00010008, 1},
        {30, 0, -2, 0xFFFFFFF8u, 0},
        {30, 0, -3, 0xFFFFFFF8u, 1},
    };
    for (const auto& c : cases) {
        Plant32(kQuarterCapPool, c.cap);
        Points(e, c.base, c.bonus, c.current);
        EXPECT_EQ(Ask(EntityPointsBelowQuarter_routine, {e}), c.want) << c.base << " " << c.current;
    }
    Points(e, 30, 0, 0);
    Plant32(kQuarterCapPool, 999);
    for (u32 kind : {2u, 0x00010001u}) {
        Plant32(e + kEntKind, kind);
        EXPECT_EQ(Ask(EntityPointsBelowQuarter_routine, {e}), 0u) << "only kind word 1: " << kind;
    }
    EXPECT_EQ(Ask(EntityPointsBelowQuarter_routine, {0}), 0u);
}

TEST_F(EntityPredicatesTest, Bit228ForThePartySideOnly) {
    const u32 party = PutActor(1), other = PutActor(6);
    for (u32 e : {party, other}) {
        Fill(Data(e) + kDataStatsBits, 16, 0);
        Put8(Data(e) + kDataStatsBits + 8, 0x80); // bit 71
    }
    EXPECT_EQ(Ask(EntityBit228Test_at_022FAC98_routine, {party, 71}), 1u);
    EXPECT_EQ(Ask(EntityBit228Test_at_022FAC98_routine, {party, 72}), 0u);
    EXPECT_EQ(Ask(EntityBit228Test_at_022FAC98_routine, {other, 71}), 0u) << "the other side never has it";
}

TEST_F(EntityPredicatesTest, AdjacentOnTheEightTilesOnly) {
    const u32 e = PutActor(5), other = PutActor(6);
    Put16(e + kEntTileX, 10);
    Put16(e + kEntTileY, 4);
    for (u32 d = 0; d < 8; d++) {
        ClearTiles();
        TileAt(10 + kDx[d], 4 + kDy[d], other);
        EXPECT_EQ(Ask(EntityAdjacentTo_routine, {e, other}), 1u) << d;
    }
    ClearTiles();
    TileAt(12, 4, other);
    TileAt(10, 5, e);
    ForgetCalls();
    EXPECT_EQ(Ask(EntityAdjacentTo_routine, {e, other}), 0u) << "two tiles away";
    // Each of the eight tiles asked once, in the directions' order, no more.
    std::vector<fentest::ArgList> eight;
    for (u32 d = 0; d < 8; d++) eight.push_back({static_cast<u32>(10 + kDx[d]), static_cast<u32>(4 + kDy[d])});
    ExpectCallsTo(kTile, eight);

    // At the corner the lookup is asked outside the grid; its default tile answers.
    ClearTiles();
    Put16(e + kEntTileX, 0);
    Put16(e + kEntTileY, 0);
    Plant32(kDefaultTile + 0x0C, other);
    ForgetCalls();
    EXPECT_EQ(Ask(EntityAdjacentTo_routine, {e, other}), 1u);
    const auto asked = CallsTo(kTile);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(static_cast<s32>(asked.back().r0), 1);
    EXPECT_EQ(static_cast<s32>(asked.back().r1), -1) << "stops at direction 3 (+1, -1), the first off the grid";
    // The eight neighbours in direction order, (x, y) each, up to the one that holds it.
    ExpectCallsTo(kTile, {{0, 1}, {1, 1}, {1, 0}, {1, static_cast<u32>(-1)}});
    Plant32(kDefaultTile + 0x0C, 0);
}

TEST_F(EntityPredicatesTest, PartyWalksInSlotOrder) {
    u32 m[4];
    for (u32 i = 0; i < 4; i++) {
        m[i] = PutActor(i);
        Plant32(Ms(kMsEntityPtrTable) + 4 * i, m[i]);
    }
    // The slot past the party's four holds 42: no member.
    const u32 past = PutActor(4);
    Plant32(Ms(kMsEntityPtrTable) + 16, past);
    conditions = {{m[3], 40}, {m[1], 40}, {m[2], 41}, {past, 42}};
    Ov29Through(EntityExists_at_022F7364_routine.address, &EntityExists);
    EXPECT_EQ(Ask(FindPartyEntityWithCondition_routine, {40}), m[1]);
    ExpectCallsTo(EntityExists_at_022F7364_routine, {{m[0]}, {m[1]}}); // each slot's entity, up to the one found
    EXPECT_EQ(Ask(PartyHasCondition_routine, {41}), 1u);
    EXPECT_EQ(Ask(PartyHasCondition_routine, {42}), 0u);
    EXPECT_EQ(Ask(FindPartyEntityWithCondition_routine, {42}), 0u);
    Free(past); // and its free slot is not the party's
    Free(m[1]); // a freed member no longer counts
    EXPECT_EQ(Ask(FindPartyEntityWithCondition_routine, {40}), m[3]);

    EXPECT_EQ(Ask(PartyHasFreeSlot_routine, {}), 1u) << "a slot whose entity has kind word 0";
    Plant32(m[1] + kEntKind, kKindActor);
    EXPECT_EQ(Ask(PartyHasFreeSlot_routine, {}), 0u);
    Plant32(Ms(kMsEntityPtrTable) + 8, 0);
    EXPECT_EQ(Ask(PartyHasFreeSlot_routine, {}), 1u);
    Plant32(Ms(kMsEntityPtrTable) + 8, m[2]);
    Free(m[3]);
    EXPECT_EQ(Ask(PartyHasFreeSlot_routine, {}), 1u) << "the last slot";
}

TEST_F(EntityPredicatesTest, PartySizeSumsTheMembersKinds) {
    KindSize(300, 2);
    KindSize(301, 3);
    KindSize(302, 6);
    KindSize(303, 7);
    EXPECT_EQ(Ask(PartySizeAllows_routine, {302}), 1u) << "empty party: the candidate alone";
    EXPECT_EQ(Ask(PartySizeAllows_routine, {303}), 0u);
    const u32 a = PutActor(0), b = PutActor(2);
    Plant32(Ms(kMsEntityPtrTable), a);
    Plant32(Ms(kMsEntityPtrTable) + 12, b); // the last slot
    Put16(Data(a) + kDataId, 300);
    Put16(Data(b) + kDataId, 300);
    // A live one in the slot past the party's four adds nothing.
    const u32 past = PutActor(4);
    Plant32(Ms(kMsEntityPtrTable) + 16, past);
    Put16(Data(past) + kDataId, 300);
    EXPECT_EQ(Ask(PartySizeAllows_routine, {300}), 1u) << "2 + 2 + 2";
    EXPECT_EQ(Ask(PartySizeAllows_routine, {301}), 0u) << "3 + 2 + 2";
    Free(b);
    EXPECT_EQ(Ask(PartySizeAllows_routine, {301}), 1u);
}

TEST_F(EntityPredicatesTest, ThirdListByIdByte) {
    const u32 a = PutActor(6), b = PutActor(7), c = PutActor(8);
    Plant32(Ms(kMsThirdListPtrs) + 4 * 2, a);
    Plant32(Ms(kMsThirdListPtrs) + 4 * 5, b);
    Plant32(Ms(kMsThirdListPtrs) + 4 * 9, c);
    Put8(Data(a) + kDataByteBC, 7);
    Put8(Data(b) + kDataByteBC, 9);
    Put8(Data(c) + kDataByteBC, 9);
    EXPECT_EQ(Ask(FindThirdListEntityByBC_routine, {9}), b);
    EXPECT_EQ(Ask(FindThirdListEntityByBC_routine, {7}), a);
    EXPECT_EQ(Ask(FindThirdListEntityByBC_routine, {7 + 256}), 0u) << "compared as words";
    Free(b);
    EXPECT_EQ(Ask(FindThirdListEntityByBC_routine, {9}), c);
    const u32 last = PutActor(9);
    Plant32(Ms(kMsThirdListPtrs) + 4 * 19, last);
    Put8(Data(last) + kDataByteBC, 11);
    EXPECT_EQ(Ask(FindThirdListEntityByBC_routine, {11}), last) << "the list's last slot";
    const u32 past = PutActor(10);
    Plant32(Ms(kMsThirdListPtrs) + 4 * 20, past);
    Put8(Data(past) + kDataByteBC, 12);
    EXPECT_EQ(Ask(FindThirdListEntityByBC_routine, {12}), 0u) << "the word past the list";
}

TEST_F(EntityPredicatesTest, ModeTargetCheckStopsAtTheFirstFailingStep) {
    const u32 e = PutActor(1);
    // The area table's halfword for area 140 is -300 (the real lookup, its entries 12 bytes):
    // an area byte and a halfword past a byte's sign.
    constexpr u32 kAreaTable = kScratch + 0x1000;
    Fill(kAreaTable, 12 * 160, 0);
    Plant32(0x020512C4, kAreaTable);
    Put16(kAreaTable + 12 * 140, static_cast<u16>(-300));
    OverlayThrough(kMainProgram, Def12HalfA_routine.address, &Def12HalfA);
    SetMs8(kMsGridKind, 12); // a grid kind with a fixed layout
    SetMs8(kMsAreaId, 140);
    SetMs16(kMsAreaHalf784, static_cast<u16>(-300));
    ForgetCalls();
    EXPECT_EQ(Ask(ModeTargetCheckForData_routine, {Data(e)}), 1u);
    ExpectCallsTo(Def12HalfA_routine, {{140}}); // the mode's area byte
    SetMs8(kMsGridKind, 0);
    EXPECT_EQ(Ask(ModeTargetCheckForData_routine, {Data(e)}), 0u);
    SetMs8(kMsGridKind, 12);
    SetMs16(kMsAreaHalf784, 5);
    EXPECT_EQ(Ask(ModeTargetCheckForData_routine, {Data(e)}), 0u);
    ForgetCalls();
    Put8(Data(e) + kDataSide, 1);
    EXPECT_EQ(Ask(ModeTargetCheckForData_routine, {Data(e)}), 0u);
    EXPECT_TRUE(CallsTo(Def12HalfA_routine.address).empty()) << "the other side asks nothing";
}

TEST_F(EntityPredicatesTest, VeneersHandOnTheIdByte) {
    constexpr u32 kTargetA = 0x02390000, kTargetB = 0x02390040;
    Plant32(0x022FBDEC, kTargetA);
    Plant32(0x022FBE00, kTargetB);
    Fake(kTargetA, [](u32* r) { return r[0] * 100 + r[1]; });
    Fake(kTargetB, [](u32* r) { return r[0] * 100 + r[2]; });
    const u32 e = PutActor(5);
    Put8(Data(e) + kDataByteBC, 0xC3);
    EXPECT_EQ(Ask(CallWithDataByteBC_routine, {Data(e), 7}), 0xC3u * 100 + 7);
    EXPECT_EQ(Ask(CallWithEntityByteBC_routine, {e, 1, 9}), 0xC3u * 100 + 9);
    EXPECT_EQ(Ask(Ov29ReturnZero_routine, {5, 6}), 0u);
}

TEST_F(EntityPredicatesTest, SmallChecksOnTheirCalleesResults) {
    // Kind byte +49 against the limit the routine behind the real veneer gives.
    constexpr u32 kLimitRoutine = 0x02390080;
    Plant32(0x022E0964, kLimitRoutine);
    Put8(KindEntry(40) + roster::kKindByte49, 200);
    for (u32 limit : {199u, 200u, 0xFFFFFFFFu}) {
        Fake(kLimitRoutine, [limit](u32* r) {
            EXPECT_EQ(r[0], 200u) << "the byte stays the first argument";
            return limit;
        });
        EXPECT_EQ(Ask(KindByte49WithinLimit_routine, {40}), limit >= 200 ? 1u : 0u) << limit;
    }
    // The derived variable through the real variable reads: variables 0x49,
    // 0x14 and 0x13 plain words; 0x49 of 0 gives 1, another value 3, and -1
    // the low byte of 0x14, or of 0x13 while 0x14 is negative.
    constexpr u32 kVarTable = 0x02394000, kVarArea = 0x02395000;
    Plant32(0x0204B4E0, kVarTable);
    Plant32(0x0204B4E4, kVarArea);
    Fill(kVarTable, gamevars::kDescSize * 0x4A, 0);
    Fill(kVarArea, 16, 0);
    const u32 vars[] = {0x49, 0x14, 0x13};
    for (u32 i = 0; i < 3; i++) {
        Put16(kVarTable + gamevars::kDescSize * vars[i] + gamevars::kDescKind, gamevars::kKindWord);
        Put16(kVarTable + gamevars::kDescSize * vars[i] + gamevars::kDescOffset, 4 * i);
    }
    const struct {
        u32 var49, var14, var13, above1;
    } derived[] = {
        {0, 9, 9, 0}, {7, 0, 0, 1}, {~0u, 2, 0, 1}, {~0u, 1, 5, 0}, {~0u, 0x80000000, 0x102, 1}, {~0u, ~0u, 1, 0},
    };
    for (const auto& c : derived) {
        Plant32(kVarArea, c.var49);
        Plant32(kVarArea + 4, c.var14);
        Plant32(kVarArea + 8, c.var13);
        EXPECT_EQ(Ask(GameVarDerived49Above1_routine, {}), c.above1) << c.var49 << " " << c.var14;
    }
    // Relation code 0 only, asked as (a, b, 1, 0): the real relation code
    // from a table of one code.
    constexpr u32 kRelations = 0x02396000;
    Plant32(0x023018A8, kRelations);
    Ov29Through(EntityConditionState_routine.address, &EntityConditionState);
    const u32 a = PutActor(1), b = PutActor(6);
    for (u32 code : {0u, 1u, 2u}) {
        ForgetCalls();
        Fill(kRelations, 32, code);
        EXPECT_EQ(Ask(EntityCondIs1_routine, {a, b}), code == 0 ? 1u : 0u);
        const auto c = CallsTo(EntityConditionState_routine.address).at(0);
        EXPECT_EQ((std::vector<u32>{c.r0, c.r1, c.r2, c.r3}), (std::vector<u32>{a, b, 1, 0}));
        ExpectCallsTo(EntityConditionState_routine, {{a, b, 1, 0}});
    }
    // The id byte goes to the real range test (0x10 to 0x14).
    for (u32 id : {0x0Fu, 0x10u, 0x14u, 0x15u, 0xF4u}) {
        Put8(Data(b) + kDataByteBC, id);
        EXPECT_EQ(Ask(EntityByteBCCheck_routine, {b}), id >= 0x10 && id <= 0x14 ? 1u : 0u) << id;
    }
    // The leader's condition, through the real leader lookup.
    Plant32(0x022E95EC, kScratch + 0x300);
    Plant32(kScratch + 0x300, 0);
    SetParty({a});
    Put8(Data(a) + kDataLeader, 1);
    conditions = {{a, 9}};
    // The lookup caches the leader it found.
    ForgetCalls();
    EXPECT_EQ(Ask(LeaderHasCondition_routine, {9}, {{kScratch + 0x300, kScratch + 0x304}}), 1u);
    EXPECT_EQ(Ask(LeaderHasCondition_routine, {10}), 0u);
    ExpectCallsTo(EntityHasConditionB_routine, {{a, 9}, {a, 10}}); // (the leader, the bit asked)
}

} // namespace
} // namespace entity_predicates_test
