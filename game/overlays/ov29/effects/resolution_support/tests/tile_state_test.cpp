// The tile state an action leaves at its target's position, on the flight
// fixture: the area's definition flag, the real id roll and weighted roll on
// the mode's real generator and kind table, the real condition, bit and kind
// tests, and the real placement of the record near the target's tile. As in
// the rolls' own tests, the game variable the weighted roll asks for is
// doubled by its contract, and the ROM routines behind the grid kind's word,
// the record init and the literal veneer answer as planted.
#include "game/overlays/ov29/effect_drivers/tests/flight_fixture.h"
#include "game/overlays/ov29/tests/own_calls.h"

namespace tile_state_test {
namespace {
using namespace flight_fixture;
using ov29generator::Draw;

constexpr u32 kDef12 = 0x022C2000, kIdChance = 0x022C0000, kBoost = 0x022C0010, kClass0Chance = 0x022C0020,
              kKindRows = 0x022C0100, kGridKindRoutine = 0x022C0200, kFillRoutine = 0x022C0300,
              kNearList = 0x022C0400, kExtra = 0x022C0500;
constexpr u32 kArea = 220, kRolledId = 210, kKind = 30, kChance = 30;
constexpr s32 kX = 10, kY = 10;
constexpr u32 kFlag = Def12Bit10_routine.address, kCondB = EntityHasConditionB_routine.address,
              kBit = EntityBit228Test_at_0230F8AC_routine.address, kById = RollRecordForId_routine.address,
              kWeighted = RollWeightedRecord_routine.address, kDrop = DropRecordNearPos_routine.address,
              kCond = EntityHasCondition_routine.address, kKind1 = EntityIsKind1_at_0230F980_routine.address,
              kPercent = StreamRandPercent_routine.address, kFill = CallLiteralWith0_routine.address,
              kBelow = StreamRandBelow_routine.address;

class TryTileStateOnTargetTest : public FlightFixture {
protected:
    void SetUp() override {
        FlightFixture::SetUp();
        UseRecordRoutines();
        UseGameHeap();
        Plant32(0x022EAC60, ov29generator::kState); // the stream mode's words
        Plant32(0x022EAC74, ov29generator::kState);
        SetMs8(kMsAreaId, kArea);      // past the id-level tables and not 180 to 190
        SetMs8(kMsAreaProperty012, 0); // an area that hides no conditions
        // The definition entries: area 220 allows tile states (bit 10).
        Plant32(0x02051314, kDef12);
        Fill(kDef12, 12 * 256, 0);
        AreaAllows(true);
        Plant32(0x0230FB28, kModeStatePointerWord);
        Put16(PlantPool(0x0230FB2C, 4), kChance); // H(0x0230FB2C)
        // The id roll: a sure chance.
        Plant32(0x02346340, kModeStatePointerWord);
        Plant32(0x023460D8, kIdChance);
        Put16(kIdChance, 100);
        // The weighted roll: boosts (1, 2, 3, 4), the class-0 percent, the
        // random kind table (row r, column c: 1000 + 10 r + c), the game
        // variable 49 (2: allowed) and the grid kind's routine (0).
        Plant32(0x02346338, kBoost);
        for (u32 i = 0; i < 4; i++) Put16(kBoost + 2 * i, i + 1);
        Plant32(0x0234633C, kClass0Chance);
        Put16(kClass0Chance, 40);
        Plant32(0x02344C48, kKindRows);
        for (u32 row = 0; row < 12; row++)
            for (u32 c = 0; c < 3; c++) Put16(kKindRows + 6 * row + 2 * c, 1000 + 10 * row + c);
        Fake(GameVarDerived49_routine.address, [](u32*) { return 2u; });
        Plant32(0x022E089C, kGridKindRoutine);
        Fake(kGridKindRoutine, [](u32*) { return 0u; });
        PlantPool(0x02002270, 4);
        Plant32(0x02051564, 10);
        // The placement near a position: its texts, the extra block, the own
        // tile first, then east, south, west, north; the tiles around open.
        PlantTexts({0x02345D78, 0x02345D70, 0x02345D74, 0x02345D7C, 0x02345D64, 0x02345D80});
        Plant32(0x02345D6C, kExtra);
        Fill(kExtra, 12, 0x5A);
        OffsetList(0x02345D68, kNearList, {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}});
        SetMs16(kMsLayoutId, 3);
        Open(kX - 2, kY - 2, kX + 2, kY + 2);
        // The literal veneer's ROM routine (record, id, 0, value) fills a record.
        Plant32(0x02344BE0, kFillRoutine);
        Fake(kFillRoutine, [](u32* r) {
            RecompWrite8(r[0], 0x01);
            RecompWrite8(r[0] + 1, 0);
            RecompWrite16(r[0] + 2, r[3] | r[2] << 8);
            RecompWrite16(r[0] + 4, r[1]);
        });
        user = Named(0, 5);
        target = Named(5, kKind);
        Stand(5, kX, kY);
        Put16(ActorData(5) + kDataId, kRolledId);
        shown.insert(target);
        for (auto [a, fn] : {std::pair{kCondB, &EntityHasConditionB},
                             {kBit, &EntityBit228Test},
                             {kById, &RollRecordForId},
                             {kWeighted, &RollWeightedRecord},
                             {kDrop, &DropRecordNearPos},
                             {kCond, &EntityHasCondition},
                             {kKind1, &EntityIsKind1},
                             {kPercent, &StreamRandPercent},
                             {kFill, &CallLiteralWith0},
                             {kBelow, &StreamRandBelow}})
            Ov29Through(a, fn);
        MainThrough(kFlag, &Def12Bit10);
    }
    void AreaAllows(bool on) { Plant32(kDef12 + 12 * kArea, on ? 0x5400 : ~0x400u); }
    void Bits(u32 entity, std::initializer_list<u32> bits) {
        const u32 data = Peek32(entity + kEntData);
        for (u32 w = 0; w < 5; w++) Plant32(data + kDataStatsBits + 4 * w, 0);
        for (u32 b : bits)
            Plant32(data + kDataStatsBits + 4 * (b / 32),
                    Peek32(data + kDataStatsBits + 4 * (b / 32)) | 1u << (b % 32));
    }
    void Condition67(u32 entity, bool on) {
        const u32 data = Peek32(entity + kEntData);
        Plant32(data + kDataCondEffective + 8, on ? 1u << (67 - 64) : 0);
    }
    void Weights(s32 w0, s32 w1, s32 w2, s32 w3) {
        const s32 w[] = {w0, w1, w2, w3};
        for (u32 i = 0; i < 4; i++) Put16(KindEntry(kKind) + 60 + 2 * i, static_cast<u32>(w[i]));
    }
    void Try() {
        Plant32(Tile(kX, kY) + kTrObject, 0);
        ForgetCalls();
        TakeLogged();
        fentest::MemoryWatch own = WatchMemory();
        Call(TryTileStateOnTarget_routine, {user, target});
        own.ExpectStores({});
    }
    std::vector<u32> Asked() {
        return Only({kFlag, kCondB, kBit, kById, kWeighted, kDrop, kCond, kKind1, kPercent, kFill});
    }
    // The routine's own calls (the callees' calls come with a lower SP).
    std::vector<u32> Only(std::initializer_list<u32> addresses) { return ov29own::OwnCallees(addresses); }
    std::vector<fentest::Call> Own(u32 address) { return ov29own::OwnCalls({address}); }
    // The routine's own calls among Asked()'s, in order, each against its
    // callee's arguments.
    static void ExpectOwnCalls(const std::vector<fentest::CallRow>& rows) {
        fentest::detail::CompareCalls(
            ov29own::OwnCalls({kFlag, kCondB, kBit, kById, kWeighted, kDrop, kCond, kKind1, kPercent, kFill}), rows,
            "of the tile state");
    }
    // The record in the routine's frame the first roll was handed.
    u32 FrameRecord() { return Own(kById).empty() ? 0 : Own(kById)[0].r0; }
    // The frame record the roll was handed, checked to be the one placed.
    void ExpectPlaced(u32 filledBy, Rec want) {
        const auto filled = Own(filledBy), drops = Own(kDrop);
        ASSERT_EQ(filled.size(), 1u);
        ASSERT_EQ(drops.size(), 1u);
        const u32 record = filled[0].r0;
        EXPECT_LT(record, kStackTop) << "a record in the routine's frame";
        EXPECT_GE(record, filled[0].sp);
        EXPECT_EQ(drops[0].r0, target);
        EXPECT_EQ(drops[0].r1, target + kEntTileX) << "the target's position";
        EXPECT_EQ(drops[0].r2, record);
        EXPECT_EQ(drops[0].r3, 1u);
        ASSERT_NE(ObjectOn(kX, kY), 0u) << "laid on the target's own tile";
        EXPECT_EQ(RecordOn(kX, kY), want);
    }
    u32 user = 0, target = 0;
};

TEST_F(TryTileStateOnTargetTest, NothingWithoutTheAreasFlagOrOnASideZeroTarget) {
    AreaAllows(false);
    Try();
    EXPECT_EQ(Asked(), (std::vector<u32>{kFlag}));
    ExpectOwnCalls({{kFlag, {kArea}}}); // the area byte +0x748
    EXPECT_EQ(ObjectOn(kX, kY), 0u);
    AreaAllows(true);
    Put8(ActorData(5) + kDataSide, 0);
    Try();
    EXPECT_EQ(Asked(), (std::vector<u32>{kFlag}));
    EXPECT_EQ(ObjectOn(kX, kY), 0u);
}

// The id roll first; the boost count goes with it (the id roll ignores it).
TEST_F(TryTileStateOnTargetTest, TheIdRollsRecordIsLaidAtTheTarget) {
    const struct {
        u32 userKind;
        bool condition67, bit86;
        u32 count;
    } cases[] = {{kKindActor, false, false, 0}, {kKindActor, true, false, 1},
                 {kKindActor, false, true, 1},  {kKindActor, true, true, 2},
                 {kKindSpecial, true, true, 0}, {0x10000 | kKindActor, true, true, 0}}; // kind 1 in its low half only
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.userKind << " cond " << c.condition67 << " bit " << c.bit86);
        Plant32(user + kEntKind, c.userKind);
        Condition67(user, c.condition67);
        Bits(user, c.bit86 ? std::initializer_list<u32>{86} : std::initializer_list<u32>{});
        Try();
        if (c.userKind == kKindActor)
            EXPECT_EQ(Asked(), (std::vector<u32>{kFlag, kCondB, kBit, kById, kDrop}));
        else
            EXPECT_EQ(Asked(), (std::vector<u32>{kFlag, kById, kDrop})) << "no tests on an entity not of kind 1";
        if (c.userKind == kKindActor) {
            EXPECT_EQ(Own(kCondB)[0].r0, user);
            EXPECT_EQ(Own(kCondB)[0].r1, 67u);
            EXPECT_EQ(Own(kBit)[0].r0, user);
            EXPECT_EQ(Own(kBit)[0].r1, 86u);
        }
        ASSERT_EQ(Own(kById).size(), 1u);
        EXPECT_EQ(Own(kById)[0].r1, kRolledId) << "the target's id";
        EXPECT_EQ(Own(kById)[0].r2, c.count) << "the boost count";
        ExpectPlaced(kById, Rec{0x01, 0, 0, static_cast<s32>(kRolledId + 199)});
        const u32 record = FrameRecord();
        std::vector<fentest::CallRow> calls{{kFlag, {kArea}}};
        if (c.userKind == kKindActor) calls.insert(calls.end(), {{kCondB, {user, 67}}, {kBit, {user, 86}}});
        calls.insert(calls.end(),
                     {{kById, {record, kRolledId, c.count}}, {kDrop, {target, target + kEntTileX, record, 1}}});
        ExpectOwnCalls(calls);
    }
}

// No id record: the weighted roll over the target's kind (a draw below the
// first weight gives nothing, then classes 0, 1 and 2), boosted by the count,
// with the user's condition 117 letting class 0 give value 103.
TEST_F(TryTileStateOnTargetTest, TheWeightedRollComesSecond) {
    Put16(ActorData(5) + kDataId, kKind); // not of 201 to 228
    Weights(10, 10, 10, 20);
    Put16(KindEntry(kKind) + 52, 333);
    const struct {
        bool condition67, condition117;
        u32 count, total, roll;
        Rec want;
    } cases[] = {
        {false, false, 0, 50, 20, {0x01, 0, 333, 1051}},
        {true, false, 1, 60, 23, {0x01, 0, 333, 1051}}, // (11, 12, 13, 24): 23 is class 1, not 0
        {false, true, 0, 50, 15, {0x01, 0, 103, 1050}}, // class 0 and the percent draw above 40
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Condition67(user, c.condition67);
        Bits(user, {});
        conditions.clear();
        if (c.condition117) conditions.insert({user, 117});
        std::vector<Draw> draws{{c.total, c.roll}};
        if (c.condition117) draws.push_back({100, 50});
        draws.push_back({0x10000, 5});
        PlantDraws(draws);
        Try();
        EXPECT_EQ(Asked(), (std::vector<u32>{kFlag, kCondB, kBit, kById, kCond, kWeighted, kDrop}));
        EXPECT_EQ(Own(kCond)[0].r0, user);
        EXPECT_EQ(Own(kCond)[0].r1, 117u);
        const auto weighted = Own(kWeighted);
        ASSERT_EQ(weighted.size(), 1u);
        EXPECT_EQ(weighted[0].r1, target);
        EXPECT_EQ(weighted[0].r2, c.condition117 ? 1u : 0u) << "the condition's answer";
        EXPECT_EQ(weighted[0].r3, c.count);
        EXPECT_EQ(Own(kById)[0].r0, weighted[0].r0) << "one frame record";
        ASSERT_FALSE(CallsTo(kBelow).empty());
        EXPECT_EQ(CallsTo(kBelow)[0].r0, c.total) << "the boosted weights";
        ExpectPlaced(kWeighted, c.want);
        const u32 record = FrameRecord();
        ExpectOwnCalls({{kFlag, {kArea}},
                        {kCondB, {user, 67}},
                        {kBit, {user, 86}},
                        {kById, {record, kKind, c.count}},
                        {kCond, {user, 117}},
                        {kWeighted, {record, target, c.condition117 ? 1u : 0u, c.count}},
                        {kDrop, {target, target + kEntTileX, record, 1}}});
    }
}

// Neither roll gives a record: state 183 for a kind-1 user with bit 98, at
// the chance H(0x0230FB2C), drawn only after both tests.
TEST_F(TryTileStateOnTargetTest, TheFixedStateComesLast) {
    Put16(ActorData(5) + kDataId, kKind);
    Weights(0, 5, 5, 5); // the share of nothing: the weighted roll gives none
    const struct {
        const char* what;
        u32 userKind;
        bool bit98;
        u32 percentDraw;
        bool placed;
    } cases[] = {
        {"drawn below the chance", kKindActor, true, kChance - 1, true},
        {"drawn at the chance", kKindActor, true, kChance, false},
        {"no bit 98", kKindActor, false, 0, false},
        {"not of kind 1", kKindSpecial, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(user + kEntKind, c.userKind);
        Condition67(user, false);
        Bits(user, c.bit98 ? std::initializer_list<u32>{98} : std::initializer_list<u32>{});
        PlantDraws({{15, 3}, {100, c.percentDraw}});
        Try();
        std::vector<u32> want{kFlag};
        if (c.userKind == kKindActor) want.insert(want.end(), {kCondB, kBit});
        want.insert(want.end(), {kById, kCond, kWeighted, kKind1});
        if (c.userKind == kKindActor) want.push_back(kBit);
        if (c.userKind == kKindActor && c.bit98) want.push_back(kPercent);
        if (c.placed) want.insert(want.end(), {kFill, kDrop});
        EXPECT_EQ(Asked(), want);
        EXPECT_EQ(DrawsTaken(), c.userKind == kKindActor && c.bit98 ? 2u : 1u) << "the percent draw";
        {
            const u32 record = FrameRecord();
            const bool actor = c.userKind == kKindActor;
            std::vector<fentest::CallRow> calls{{kFlag, {kArea}}};
            if (actor) calls.insert(calls.end(), {{kCondB, {user, 67}}, {kBit, {user, 86}}});
            calls.insert(calls.end(), {{kById, {record, kKind, 0}},
                                       {kCond, {user, 117}},
                                       {kWeighted, {record, target, 0, 0}},
                                       {kKind1, {user}}});
            if (actor) calls.push_back({kBit, {user, 98}});
            if (actor && c.bit98) calls.push_back({kPercent, {kChance}});
            if (c.placed) {
                calls.insert(calls.end(),
                             {{kFill, {record, 183, 2}}, {kDrop, {target, target + kEntTileX, record, 1}}});
            }
            ExpectOwnCalls(calls);
        }
        if (c.userKind == kKindActor) {
            EXPECT_EQ(Own(kBit).back().r1, 98u);
        }
        if (c.userKind == kKindActor && c.bit98) {
            EXPECT_EQ(Own(kPercent)[0].r0, kChance);
        }
        if (!c.placed) {
            EXPECT_EQ(ObjectOn(kX, kY), 0u);
            continue;
        }
        EXPECT_EQ(Own(kFill)[0].r1, 183u);
        EXPECT_EQ(Own(kFill)[0].r2, 2u);
        ExpectPlaced(kFill, Rec{0x01, 0, 2, 183});
    }
    // The chance is a whole signed halfword: 288 passes the top draw, -10 none.
    const struct {
        u32 chance;
        bool placed;
    } chances[] = {{0x0120, true}, {0xFFF6, false}};
    Plant32(user + kEntKind, kKindActor);
    Bits(user, {98});
    for (const auto& c : chances) {
        SCOPED_TRACE(c.chance);
        Put16(Peek32(0x0230FB2C), c.chance);
        PlantDraws({{15, 3}, {100, c.placed ? 99u : 0u}});
        Try();
        EXPECT_EQ(Own(kPercent).at(0).r0, static_cast<u32>(static_cast<s16>(c.chance)));
        if (c.placed) {
            ExpectPlaced(kFill, Rec{0x01, 0, 2, 183});
        } else {
            EXPECT_EQ(ObjectOn(kX, kY), 0u);
        }
    }
}

} // namespace
} // namespace tile_state_test
