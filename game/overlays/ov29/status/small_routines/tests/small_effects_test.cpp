// The small effect routines: the effect record on each entity of the other
// side that the actor sees (through the real sight test) and whose +0xBD
// test passes, each entity tested again when its turn comes; the stacking
// entry on an entity itself after its message, and on a target with
// condition 112; status +0x104 value 2 with its effect. The effect record's
// builder, the stacking setter, the tile lookup and the action-tile code are
// real; ApplyEffectRecord (no translation) answers by its contract.
#include "game/overlays/ov29/tests/status_effect_fixture.h"

namespace small_effects_test {
namespace {
using namespace status_effect_fixture;

constexpr u32 kRecord = ApplyEffectRecord_routine.address, kForward = StatusSetterForward_routine.address,
              kArgCAC = SetSecondWordCAC_routine.address, kByDirection = ClearSpecialC4BDStatus_routine.address;
constexpr u32 kOpenTile = 0x021A7000, kLevelTexts = 0x021A7100, kLevelBits = 0x021A7200,
              kLevelRecordCell = 0x021A7210, kLevelRecord = 0x021A8000;

class SmallEffectsTest : public StatusEffectFixture {
protected:
    void SetUp() override {
        StatusEffectFixture::SetUp();
        // No button held: ending a run waits for no direction to be let go.
        Plant32(0x022F3088, 0x023FA000);
        PlantZero(0x023FA000, 2);
        shownOfRecordsOnly = true;
        PlantS16(0x0231B310, 0xFEF6);    // -266: past a byte, signed
        Plant32(0x0231B314, 0x8A5EED01); // a full word: the pool word read whole
        PlantTexts({0x0231B0A0});
        // ApplyEffectRecord (acting, target, record, keep-one-point flag;
        // stacked award flag, action id, after-effects and display flags):
        // the record of the signed amount, kind 24 and the pool's value.
        Ov29Fake(kRecord, [this](u32* r) {
            EXPECT_EQ(RecompRead32(r[2] + kOrAmount), 0xFFFFFEF6u);
            EXPECT_EQ(RecompRead32(r[2] + kOrKind), 24u);
            EXPECT_EQ(fen::StackArg(1), 0x8A5EED01u) << "the action id";
            if (removeOnFirst != 0) Free(removeOnFirst), removeOnFirst = 0;
            return 0u;
        });
        // The stacking entry: SetStatus114 for real, one turn drawn, the
        // level texts by level, no action tile.
        Ov29Through(kForward, &StatusSetterForward);
        PlantRate(0x0231492C, 2);
        PlantTexts({0x02314930, 0x02314934});
        Plant32(0x02314938, kLevelTexts);
        for (u32 level = 0; level < 5; level++) Put16(kLevelTexts + 2 * level, 0x0E00 + level);
        // The level routine's words: no level bits in ambient 0, kinds no
        // entity has, a cleared record.
        SetMs8(kMsEventByteCD38, 0);
        PlantLevelWords(kLevelBits, 1100, 1101, kLevelRecordCell, kLevelRecord);
        // The raising slot's lit effect id, inside overlay 10's definitions.
        Plant32(0x022E4518, 300);
        // The lit effect's anchor byte, from overlay 10's definitions.
        Ov29Through(kArgCAC, &SetSecondWordCAC);
        // The status by direction after each record, for real, recorded.
        Ov29Through(kByDirection, &ClearSpecialC4BDStatus);
        // The real tile grid: every tile open and outside the rooms, the
        // sight radius 5.
        Fill(kOpenTile, 20, 0);
        Put8(kOpenTile + kTrRoom, 0xFF);
        PlantTileLookups(Ms(kMsTiles), kOpenTile, kOpenTile + 0x20, kOpenTile + 0x40);
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++)
                Put8(Ms(kMsTiles) + y * kTileRowBytes + x * kTileBytes + kTrRoom, 0xFF);
        SetMs8(kMsDisplay1A23D, 5);
        actor = Healthy(1);
        Place(actor, 10, 10);
    }
    void Place(u32 entity, u32 x, u32 y) {
        Put16(entity + kEntTileX, x);
        Put16(entity + kEntTileY, y);
    }
    // An actor of `slot` in third-list slot `k`, seen or far, with +0xBD `bd`.
    u32 Third(u32 k, u32 slot, bool near, u32 bd) {
        const u32 e = Healthy(slot);
        Place(e, near ? 12 : 30, 10);
        Put8(Data(e) + 0xBD, bd);
        SetMs32(kMsThirdListPtrs + 4 * k, e);
        return e;
    }
    std::vector<u32> Struck() {
        std::vector<u32> out;
        for (const auto& c : CallsTo(kRecord)) out.push_back(c.r1);
        return out;
    }
    // A call's whole effect: `own`, and what the real callees leave of
    // their own on `entities` (the status clears, the stacking setter, a
    // removal) and in the log (their tests check them).
    void ExpectEffect(fentest::MemoryWatch& watch, std::vector<fentest::ChangedBytes> own,
                      std::initializer_list<u32> entities) {
        std::vector<std::pair<u32, u32>> theirs = ov29services::TextScratchRanges();
        theirs.insert(theirs.end(), {{kHolder, kHolder + 0x10},
                                     {kSecond, kSecond + 0xCAC},
                                     {kSecond + 0xCAC + 12, kSecond + 0x1000},
                                     {Ms(kMsHalf1D8), Ms(kMsHalf1DA) + 2},
                                     {Ms(kMsByte78B), Ms(kMsByte78C) + 1},
                                     {ov29planted::kNameRecords, ov29planted::kNameRecords + 8 * 128}});
        for (u32 e : entities)
            theirs.insert(theirs.end(), {{e, e + kGridEntityBytes}, {Data(e), Data(e) + kDataBytes}});
        watch.ExpectChanges(own + watch.AsLeftWithin(theirs));
    }
    u32 actor = 0, removeOnFirst = 0;
};

TEST_F(SmallEffectsTest, TheOtherSidesSeenEntitiesTakeTheRecordInSlotOrder) {
    const u32 a = Third(0, 6, true, 1), far = Third(2, 7, false, 1), own = Third(3, 2, true, 1),
              blocked = Third(5, 8, true, 2), b = Third(19, 9, true, 5); // the list's last slot
    Third(11, 10, true, 3);
    Free(Peek32(Ms(kMsThirdListPtrs) + 4 * 11));
    Third(20, 13, true, 1); // the word past the list's twenty: no slot of it
    Forget();
    // The message's number argument 2 set; the records' and clears' bytes
    // on the struck.
    const std::vector<fentest::ChangedBytes> argument = {fentest::At32(kSecond + 0xCAC + 4 * 2, 0x69)};
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(EffectOnOpposingEntities_routine, {actor});
        ExpectEffect(watch, argument, {a, b});
    }
    EXPECT_EQ(Struck(), (std::vector<u32>{a, b}));
    ExpectCallsTo(kByDirection, {{actor, a}, {actor, b}}); // (actor, the entity struck)
    ExpectCallsTo(kArgCAC, {{2, 0x69}});
    (void)far, (void)own, (void)blocked;

    // An actor of another side strikes side 0; one removed on the way is passed over.
    const u32 party = Third(12, 3, true, 3);
    Forget();
    removeOnFirst = party;
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(EffectOnOpposingEntities_routine, {a});
        ExpectEffect(watch, argument, {own, party});
    }
    EXPECT_EQ(Struck(), (std::vector<u32>{own})) << "the actor's own side is left out";
    ExpectCallsTo(kByDirection, {{a, own}});
    // One removed by its own record takes no status by direction; the next still its record.
    Put8(party + kEntActive, 1);
    Plant32(party + kEntKind, kKindActor);
    Forget();
    removeOnFirst = own;
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(EffectOnOpposingEntities_routine, {a});
        ExpectEffect(watch, argument, {own, party});
    }
    EXPECT_EQ(Struck(), (std::vector<u32>{own, party}));
    ExpectCallsTo(kByDirection, {{a, party}});
}

TEST_F(SmallEffectsTest, TheStackingEntriesAndStatus104) {
    const u32 target = Healthy(6);
    // Both entities' raising and lowering rows empty: level 0, and the
    // first raising slot is the one filled.
    // Both of id 0 (the kind table's first entry) with no effective condition.
    for (u32 e : {actor, target}) {
        PlantZero(Data(e) + 0x114, 10);
        Put16(Data(e) + kDataId, 0);
        PlantZero(Data(e) + kDataCondEffective, 12);
    }
    Plant32(0x02052870, kKindPointer); // the kinds' own level step, 0
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(LogThenStackStatusSelf_routine, {actor});
        ExpectEffect(watch, {fentest::At32(kSecond + 0xCAC + 4 * 2, 102)}, {actor});
    }
    // Its text, then the first raising slot filled (two turns and one) and
    // the level it gives, 1.
    EXPECT_EQ(Logged(), (std::vector<u32>{Id(0x0231B0A0), 0x0E01}));
    EXPECT_EQ(Peek32(kSecond + 0xCAC + 4 * 2), 102u) << "the message's number argument 2";
    EXPECT_EQ(Peek8(Data(actor) + 0x114), 3u);
    EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{actor, 300}})) << "the raising slot's lit effect";
    auto calls = CallsTo(kForward);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3}),
              (std::vector<u32>{actor, actor, 0, 1}));

    Forget();
    CallChanging(StackStatusIfCondition112_routine, {actor, target}, {});
    EXPECT_TRUE(CallsTo(kForward).empty());
    conditions[target] = {112};
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(StackStatusIfCondition112_routine, {actor, target});
        ExpectEffect(watch, {}, {target});
    }
    calls = CallsTo(kForward);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3}),
              (std::vector<u32>{actor, target, 0, 1}));
    EXPECT_EQ(Peek8(Data(target) + 0x114), 3u) << "the target's first raising slot";

    PlantS16(0x0231B360, 0x1234);
    PlantBytes(Data(target) + 0x103, {0x61, 7, 0x62, 0x63});
    Forget();
    fentest::MemoryWatch watch = WatchMemory();
    Call(SetStatus104To2_routine, {target});
    watch.ExpectStores({{Data(target) + 0x104, 1, 2}, {Data(target) + 0x105, 1, 0x34}}); // two bytes alone
    watch.ExpectChanges({{Data(target) + 0x104, {2, 0x34}}});
    EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{target, 0x29}}));
}

} // namespace
} // namespace small_effects_test
