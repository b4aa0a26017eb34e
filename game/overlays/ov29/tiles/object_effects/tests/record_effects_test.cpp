// Kinds 1 to 3 on a game state with its 50 item records, a team member
// block and an actor's held record: the quarter of the roll that picks each
// shift, the records that can be fixed and converted, the holders' copies,
// and the messages for none, one and several.
#include "game/overlays/ov29/tiles/object_effects/tests/tile_obj_effects_fixture.h"

namespace record_effects_test {
namespace {
using namespace tile_obj_effects_fixture;

constexpr u32 kStateCell = 0x021BF500, kState = 0x021BF000, kItems = 0x021BE000, kMembersCell = 0x021BF510,
              kMembers = 0x021B0000, kStatVars = 0x021BF520, kChanceVar = 0x021BF530, kCategoryOf = 0x021BF540,
              kConvertTarget = 0x021BF548;
constexpr u32 kConvert = CallLiteralWith0_routine.address;

class RecordEffectsTest : public TileObjEffectsFixture {
protected:
    void SetUp() override {
        TileObjEffectsFixture::SetUp();
        for (u32 pool : {0x022EE618u, 0x022EE808u, 0x0200D30Cu}) Plant32(pool, kStateCell);
        Plant32(kStateCell, kState);
        Plant32(kState + 900, kItems);
        Fill(kItems, 50 * 6, 0);
        for (u32 pool : {0x022EE620u, 0x022EE810u}) Plant32(pool, kMembersCell);
        Plant32(kMembersCell, kMembers);
        Fill(kMembers, 5 * 0x240 + 0x620, 0);
        Plant32(0x022EE42C, kStatVars);
        Plant32(0x022EE430, kStatVars + 4);
        Plant32(kStatVars, 0xA0);
        Plant32(kStatVars + 4, 0xB0);
        Plant32(0x022EE624, 0x624);
        Plant32(0x022EE80C, kChanceVar);
        Put16(kChanceVar, 40);
        // GameStateVeneerA's routine: the id's category is its hundreds.
        Plant32(0x0200CAF8, kCategoryOf);
        Fake(kCategoryOf, [](u32* r) { return static_cast<u32>(static_cast<s32>(r[0]) / 100); });
        UseTextEntries();
        Ov29Through(kShowArg, &ShowMessageArg);
        UsePanelRefresh();
        // CallLiteralWith0(record, id, 2) runs for real; the ROM routine
        // behind its word, (record, id, 0, 2), makes the record item `id`.
        Plant32(0x02344BE0, kConvertTarget);
        Ov29Fake(kConvertTarget, [this](u32* r) {
            EXPECT_EQ(r[2], 0u);
            EXPECT_EQ(r[3], 2u);
            Put16(r[0] + kGameRecId, r[1]);
            Put8(r[0] + kGameRecOwner, 0);
            return 1u;
        });
        Ov29Through(kConvert, &CallLiteralWith0);
        actor = PutActor(1);
        data = ActorData(1);
    }
    u32 Item(u32 i) { return kItems + 6 * i; }
    void SetItem(u32 at, u32 flags, u32 holder, u32 id) {
        Put8(at + kGameRecFlags, flags);
        Put8(at + kGameRecOwner, holder);
        Put16(at + kGameRecValue, 0x1234);
        Put16(at + kGameRecId, id);
    }
    u32 Held() { return data + kDataHeldItem; }
    // The one message logged, about the stepper.
    u32 Message() {
        const auto lines = Lines();
        EXPECT_EQ(lines.size(), 1u);
        if (lines.empty()) return 0;
        EXPECT_EQ(lines[0].key, stepper);
        return lines[0].text;
    }
    u32 actor = 0, data = 0;
};

TEST_F(RecordEffectsTest, StatShiftByQuarterOfTheRoll) {
    struct Case {
        u32 roll, callee, value;
    };
    for (const Case& c : {Case{0, kAdjust24, 0xA0}, Case{24, kAdjust24, 0xA0}, Case{25, kAdjust24, 0xB0},
                          Case{49, kAdjust24, 0xB0}, Case{50, kAdjust28, 0xA0}, Case{74, kAdjust28, 0xA0},
                          Case{75, kAdjust28, 0xB0}, Case{99, kAdjust28, 0xB0}}) {
        ForgetCalls();
        PlantDraws({{100, c.roll}});
        // The adjusters are doubled: only the random state changes.
        fentest::MemoryWatch watch = WatchMemory();
        Call(TileEffectStatShift_routine, {stepper, actor});
        watch.ExpectChanges(watch.AsLeftWithin({{kRandState, kRandStreams + 0x40}}));
        EXPECT_EQ(DrawsMade(), 1u);
        // (user, target, amount word, 3; 1, 1) to the one adjuster.
        SCOPED_TRACE(c.roll);
        ExpectCallsTo(c.callee, {{stepper, actor, c.value, 3, 1, 1}});
        ExpectCallsTo(c.callee == kAdjust24 ? kAdjust28 : kAdjust24, {});
    }
    ForgetCalls();
    PlantDraws({});
    CallChanging(TileEffectStatShift_routine, {stepper, 0}, {}); // no actor: nothing changes
    EXPECT_EQ(DrawsMade(), 0u);
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(RecordEffectsTest, FixOnlyEligibleRecords) {
    Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
    Put8(data + kDataLeader, 1);
    SetItem(Item(0), 0x01, 0, 120);  // eligible
    SetItem(Item(1), 0x09, 0, 121);  // fixed already
    SetItem(Item(2), 0x01, 2, 122);  // held by member 2
    SetItem(Item(3), 0x01, 0, 183);  // id 183 is not plain
    SetItem(Item(4), 0x00, 0, 124);  // not in use
    SetItem(Item(49), 0x11, 0, 125); // eligible, marked, the last of the fifty
    SetItem(Held(), 0x01, 3, 126);   // the actor's own, listed last (index 2)
    for (u32 k : {0u, 1u, 2u}) {
        Forget();
        SetMs8(kMsPartyCond65, 0xEE);
        Put16(data + kDataBaseMax, 30);
        SetItem(Item(0), 0x01, 0, 120);
        SetItem(Item(49), 0x11, 0, 125);
        SetItem(Held(), 0x01, 3, 126);
        SetItem(Item(9), 0x01, 3, 126); // the list copy of the held record
        PlantDraws({{3, k}});
        const u32 fixed = k == 0 ? Item(0) : k == 1 ? Item(49) : Held();
        fentest::MemoryWatch watch = WatchMemory();
        Call(TileEffectFixHeldRecord_routine, {stepper, actor});
        {
            // The chosen record fixed (and the held one's list copy), every
            // party member's bonus rebuilt; the random state, the log's, the
            // text entries' and the panels' own bytes.
            std::vector<std::pair<u32, u32>> own = ov29msg::LogOwnRanges(kLogHolder, kLogSecond, kModeStateBlock);
            for (const auto& r : ov29services::TextScratchRanges()) own.push_back(r);
            own.insert(own.end(), {{kRandState, kRandStreams + 0x40},
                                   {kTextEntryHalves, kRecordArgBlocks},
                                   {ov29panels::kGlobalRecord, ov29panels::kPanels + 0x240}});
            for (u32 slot = 0; slot < kPartySlots; slot++)
                own.push_back({ActorData(slot) + kDataBaseMax, ActorData(slot) + kDataBaseMax + 2});
            std::vector<fentest::ChangedBytes> rows = watch.AsLeftWithin(own);
            rows.push_back(fentest::At8(fixed + kGameRecFlags, watch.Before(fixed + kGameRecFlags) | 0x08));
            if (k == 2) rows.push_back(fentest::At8(Item(9) + kGameRecFlags, 0x09));
            rows.push_back(fentest::At16(data + kDataBaseMax, 0));
            rows.push_back(fentest::At8(Ms(kMsPartyCond65), 0));
            watch.ExpectChanges(rows);
        }
        EXPECT_EQ(DrawsMade(), 1u) << "one draw among the three candidates";
        EXPECT_TRUE(Peek8(fixed + kGameRecFlags) & 0x08);
        for (u32 other : {Item(0), Item(49), Held()})
            if (other != fixed) {
                EXPECT_FALSE(Peek8(other + kGameRecFlags) & 0x08) << k;
            }
        // The actor's own record takes the list's copies of its holder along.
        EXPECT_EQ(bool(Peek8(Item(9) + kGameRecFlags) & 0x08), k == 2);
        ASSERT_EQ(CallsTo(kShowArg).size(), 1u);
        EXPECT_EQ(CallsTo(kShowArg)[0].r0, 0u);
        EXPECT_EQ(CallsTo(kShowArg)[0].r1, fixed);
        EXPECT_EQ(Message(), Text(0x022EE628));
        ExpectCallsTo(LogMessageIfSeen2_routine.address, {{stepper, actor, Text(0x022EE628)}});
        EXPECT_EQ(sounds, std::vector<u32>{0x624});
        ExpectCallsTo(kSound, {{actor, 0x624}}); // (the actor, the fix's sound)
        // The party's bonuses rebuilt (no condition gives any) and no
        // member with condition 65; the panels refreshed.
        EXPECT_EQ(Peek16(data + kDataBaseMax), 0u);
        EXPECT_EQ(Ms8(kMsPartyCond65), 0u);
        for (u32 a : {kOv10Refresh, kPanels}) EXPECT_EQ(CallsTo(a).size(), 1u);
    }
}

TEST_F(RecordEffectsTest, FixRefusalsAndNothingToFix) {
    Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
    // Held id 21 refuses with 3680, about the stepper and the actor.
    SetItem(Held(), 0x01, 0, 21);
    Call(TileEffectFixHeldRecord_routine, {stepper, actor});
    EXPECT_EQ(Message(), 3680u);
    ExpectCallsTo(LogMessageIfSeen2_routine.address, {{stepper, actor, 3680}});
    EXPECT_EQ(Peek8(Held() + kGameRecFlags), 0x01u);
    // Not a leader: the list is not looked at; a fixed own record leaves nothing.
    SetItem(Item(0), 0x01, 0, 120);
    SetItem(Held(), 0x09, 0, 130);
    Forget();
    PlantDraws({});
    Call(TileEffectFixHeldRecord_routine, {stepper, actor});
    EXPECT_EQ(Message(), Text(0x022EE61C));
    ExpectCallsTo(LogMessageIfSeen2_routine.address, {{stepper, actor, Text(0x022EE61C)}});
    EXPECT_EQ(DrawsMade(), 0u);
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(Peek8(Item(0) + kGameRecFlags), 0x01u);
    // No actor: nothing at all.
    Forget();
    CallChanging(TileEffectFixHeldRecord_routine, {stepper, 0}, {}); // no actor: nothing changes
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(RecordEffectsTest, ConvertEachCategory3RecordByItsOwnRoll) {
    Put8(data + kDataLeader, 1);
    SetItem(Item(0), 0x01, 0, 310);    // category 3
    SetItem(Item(49), 0x09, 0, 320);   // category 3, fixed: still listed; the last of the fifty
    SetItem(Item(2), 0x01, 0, 111);    // already 111 (category 1)
    SetItem(Item(3), 0x01, 0, 250);    // category 2
    SetItem(Item(4), 0x01, 4, 330);    // held: not listed
    SetItem(Held(), 0x01, 2, 340);     // own, holder 2
    SetItem(Item(8), 0x01, 2, 399);    // the list copy the own record overwrites
    SetItem(Item(50), 0x01, 0, 315);   // just past the fifty: never listed
    SetItem(Item(5), 0x01, 0, 0xFEC2); // id -310: its category asked of the signed id (-3)
    struct Case {
        std::vector<u32> rolls;
        // Each converted record made item 111 the plain way (record, id,
        // mode 2), in list order.
        std::vector<fentest::ArgList> converts;
        u32 text;
        u32 chance = 40; // a signed halfword
    };
    // The three text words above a halfword, so each is seen whole by the
    // logger it is passed to.
    Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
    for (u32 pool : {0x022EE814u, 0x022EE818u, 0x022EE81Cu}) Plant32(pool, 0x00010000 | Text(pool));
    const std::vector<fentest::ArgList> all = {{Item(0), 111, 2}, {Item(49), 111, 2}, {Held(), 111, 2}};
    for (const Case& c : {Case{{40, 99, 40}, {}, 0x022EE814}, Case{{39, 40, 40}, {{Item(0), 111, 2}}, 0x022EE818},
                          Case{{40, 99, 40}, all, 0x022EE81C, 0x0128}, // 296: its low byte alone would convert none
                          Case{{0, 0, 0}, {}, 0x022EE814, 0xFFFF},     // -1: below every roll
                          Case{{0, 0, 0}, all, 0x022EE81C}}) {
        ForgetCalls();
        Put16(kChanceVar, c.chance);
        SetItem(Item(0), 0x01, 0, 310);
        SetItem(Item(49), 0x09, 0, 320);
        SetItem(Held(), 0x01, 2, 340);
        SetItem(Item(8), 0x01, 2, 399);
        std::vector<Draw> rolls;
        for (u32 roll : c.rolls) rolls.push_back({100, roll});
        PlantDraws(rolls);
        Call(TileEffectConvertRecords_routine, {stepper, actor});
        EXPECT_EQ(DrawsMade(), 3u) << "one roll per category-3 record";
        // Each listed record's category asked of its signed id, in list order.
        ExpectCallsTo(kCategoryOf, {{310}, {111}, {250}, {0xFFFFFEC2}, {320}, {340}});
        ExpectCallsTo(kConvert, c.converts);
        EXPECT_EQ(Message(), Text(c.text));
        ExpectCallsTo(LogMessageIfSeen2_routine, {{stepper, actor, 0x00010000 | Text(c.text)}});
        EXPECT_EQ(static_cast<s16>(Peek16(Item(2) + kGameRecId)), 111);
        EXPECT_EQ(Peek16(Item(3) + kGameRecId), 250u);
        EXPECT_EQ(Peek16(Item(4) + kGameRecId), 330u);
        EXPECT_EQ(Peek16(Item(50) + kGameRecId), 315u);
    }
    // All three converted: the own record keeps its holder and its list copy follows.
    EXPECT_EQ(Peek16(Held() + kGameRecId), 111u);
    EXPECT_EQ(Peek8(Held() + kGameRecOwner), 2u);
    EXPECT_EQ(Peek16(Item(8) + kGameRecId), 111u);
    EXPECT_EQ(Peek8(Item(0) + kGameRecOwner), 0u);
}

TEST_F(RecordEffectsTest, ConvertNeedsAnActor) {
    CallChanging(TileEffectConvertRecords_routine, {stepper, 0}, {}); // no actor: no call, no store
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

} // namespace
} // namespace record_effects_test
