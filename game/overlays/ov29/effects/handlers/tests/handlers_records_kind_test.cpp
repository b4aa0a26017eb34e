// The handlers that change game records, the target's kind, run an effect
// chosen by a game variable or reset the mode, on the effect fixture: the
// real entry set-up, the game's list veneer over a double of the routine it
// reaches, the real mode reset and end over doubles of the panel routines,
// the real kind draw and kind tests over planted tables, the real kind name,
// message arguments, wait and request word, the real kind change over the
// creation path (placement_fixture.h); the handlers the table names by their
// contracts.
#include "game/overlays/ov29/effects/tests/effect_fixture.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/placement_fixture.h"

namespace handlers_records_kind_test {
namespace {
using namespace effect_fixture;

constexpr u32 kChosen = 0x02300300, kConvert = 0x02300310, kByteBcTest = 0x02300320, kByteBcTestB = 0x02300330;
constexpr u32 kReset = ModeResetViaOv10_routine.address, kEnd = PartyPanelsRefresh_routine.address,
              kKindChange = TransformEntityKind_routine.address, kPick = PickRandomListEntry_routine.address,
              kWaitBox = WaitMessageBoxFree_routine.address;
constexpr u32 kTables = 0x02284C00, kCopyCell = 0x02284D80, kCopyBlock = 0x02286000, kRequestCell = 0x02284DC0,
              kRequest = 0x02284DD0, kKeys = 0x02284DF0;
// The kind change's records: the status icons, the kinds' empty action list.
constexpr u32 kIconVar = 0x02284E00, kIcons = 0x02287000, kNoActionsList = 0x02284E10;

class RecordsKindTest : public EffectFixture,
                        public placement_fixture::WithSpawnPath<RecordsKindTest>,
                        public grid_services::WithRealCreation<RecordsKindTest> {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        Forget();
    }
    // TransformEntityKind(entity, kind) for real, recorded, over the creation
    // path: every kind its own form (no form family), its graphics resource
    // 0, no status icon, no kind learning an action, the kinds' step
    // records loaded. ReleaseEntityBlocks (entity, 1) has no translation; the
    // block relay restarts each actor's animation on the object engine,
    // whose start plays animation records of the game's files (recorded).
    void UseRealKindChange() {
        WithSpawnPath::UseCreationCallees();
        Plant32(0x02301D80, kConditionTest); // the fixture's condition bits again
        UseRealCreation(0x300);
        Plant32(0x022FFF58, kSlotLevel); // the fixture's slot level again
        Ov29Through(kKindChange, &TransformEntityKind);
        Ov29Through(AtLeast16_routine.address, &AtLeast16);
        Plant32(0x022F94E0, 0x0300);
        Plant32(0x022F94E8, 0x0400);
        Plant32(0x022F73A0, kModeStatePointerWord);
        Plant32(0x022F73A4, 0x2A000);
        Fill(Ms(0x2A000), 2 * 0x100, 0);
        Ov29Double(ReleaseEntityBlocks_routine.address);
        Spy(ObjRecSetupAndStart_routine.address);
        Plant32(0x022DD838, kIconVar);
        Plant32(kIconVar, kIcons);
        Fill(kIcons, 4 + 22 * 80, 0);
        PlantBytes(kNoActionsList, {0, 0});
        Plant32(0x020138C8, kKindWordsCell);
        Plant32(kKindWordsCell, kKindWords);
        Plant32(0x020138F0, 600);
        Plant32(0x020138C4, kNoActionsList);
        for (u32 k = 0; k < 600; k++) Plant32(kKindWords + 12 * k, kNoActionsList);
        UseLoadedKindSteps();
        Plant32(0x022FD9D0, 999);
        Fill(Ms(0x34F4), 64 * 18, 0);
    }
    u32 bcBlocks = 0, bcAllows = 1;
};

TEST_F(RecordsKindTest, Id330RunsTheHandlerOfTheVariablesRowOnAFreshEntry) {
    const u32 index = PlantPool(0x0232BCB8, 4);
    Plant32(0x0232BCBC, kTables);
    Plant32(0x0232BCC0, kTables + 4);
    Plant32(0x02013AC0, kDefDesc);
    for (u32 i = 0; i < 2; i++) {
        Put16(kTables + 8 * i, 0x140 + i); // ids past a byte
        Plant32(kTables + 8 * i + 4, kChosen + 4 * i);
    }
    Put8(Def(0x141) + 8, 6); // the count of the second row's id
    std::vector<u32> seen;
    for (u32 i = 0; i < 2; i++)
        Ov29Fake(kChosen + 4 * i, [&seen, i](u32* r) {
            seen = {i,
                    r[0],
                    r[1],
                    r[3],
                    RecompRead8(r[2]),
                    RecompRead16(r[2] + 2),
                    RecompRead16(r[2] + 4),
                    RecompRead8(r[2] + 6),
                    RecompRead8(r[2] + 7)};
            return 0x70 + i;
        });
    for (u32 i : {1u, 0u}) {
        SCOPED_TRACE(i);
        Plant32(index, i);
        // The entry is built on the stack; nothing else is stored.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler330_routine, 0x12345), 0x70 + i) << "the chosen handler's result";
        watch.ExpectUnchanged();
        const u32 count = i == 1 ? 6 : 0;
        EXPECT_EQ(seen, (std::vector<u32>{i, user, target, 0x12345, 5, 0, 0x140 + i, count, 0}));
    }
}

TEST_F(RecordsKindTest, Id337ConvertsThePartysMatchingRecords) {
    PlantIds({0x0232BF70, 0x0232BF74});
    Plant32(0x0232BF6C, kGsCell); // the game state
    Plant32(0x0232BF68, kCopyCell);
    Plant32(kCopyCell, kCopyBlock);
    Fill(kCopyBlock, 0x600 + 576 * 4, 0);
    // The routine the veneer reaches: (record, value, 0, 0); here it writes a
    // converted id and drops the holder byte, which the handler restores.
    Plant32(0x0200CF68, kConvert);
    std::vector<std::vector<u32>> converted;
    Ov29Fake(kConvert, [&converted](u32* r) {
        converted.push_back({r[0], r[1], r[2], r[3]});
        RecompWrite16(r[0] + 4, 0x300 + (r[1] & 0xFF));
        RecompWrite8(r[0] + 1, 0);
    });
    const auto fill = [this] {
        Fill(kGameRecords, 50 * 6, 0);
        GameRec(0, 1, 2, 5, 187);         // converted, copied to holder 2's record
        GameRec(1, 3, 0, 5, 187);         // bit 1: skipped
        GameRec(2, 1, 0, 66, 187);        // +2 of 66: skipped
        GameRec(3, 1, 0, 5, 186);         // another id
        GameRec(4, 0, 0, 5, 187);         // not in use
        GameRec(49, 9, 0, 0xFFFE, 187);   // converted (+2 + 188 = 186), no holder: nowhere copied
        GameRec(5, 1, 0, 5, 187 + 0x100); // the id's whole halfword: another id
        GameRec(50, 1, 0, 5, 187);        // past the list's 50 records: not one of them
    };
    fill();
    Put8(t + kDataSide, 0);
    const u32 copy = kCopyBlock + 0x600 + 576 * 2;
    const u32 last = kGameRecords + 6 * 49;
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(RunHandler(EffectHandler337_routine, kPassKeepsId), 1u);
    // The records, each converted one with its holder restored, and holder
    // 2's copy: nothing else of the list or the copies.
    watch.ExpectChangesWithin({{kGameRecords, kGameRecords + 50 * 6}, {kCopyBlock, kCopyBlock + 0x600 + 576 * 4}},
                              {fentest::At8(kGameRecords + 1, 2), fentest::At16(kGameRecords + 4, 0x3C1),
                               fentest::At8(last + 1, 0), fentest::At16(last + 4, 0x3BA),
                               fentest::At16(copy + 0x16, 0x0201), fentest::At16(copy + 0x18, 5),
                               fentest::At16(copy + 0x1A, 0x3C1)});
    EXPECT_EQ(Logged(), std::vector<u32>{0xBF70});
    ExpectLoggedForTarget(std::vector<u32>{0xBF70});
    EXPECT_EQ(converted,
              (std::vector<std::vector<u32>>{{kGameRecords, 193, 0, 0}, {kGameRecords + 6 * 49, 186, 0, 0}}));
    // A target of the other side: nothing scanned.
    fill();
    converted.clear();
    Put8(t + kDataSide, 1);
    EXPECT_EQ(RunHandler(EffectHandler337_routine, kPassKeepsId), 0u);
    EXPECT_TRUE(converted.empty());
    EXPECT_EQ(Logged(), std::vector<u32>{0xBF74});
    ExpectLoggedForTarget(std::vector<u32>{0xBF74});
    // Nothing matching on the party's side.
    Put8(t + kDataSide, 0);
    Fill(kGameRecords, 50 * 6, 0);
    GameRec(0, 1, 0, 66, 187);
    EXPECT_EQ(RunHandler(EffectHandler337_routine, kPassKeepsId), 0u);
    EXPECT_EQ(Logged(), std::vector<u32>{0xBF74});
    ExpectLoggedForTarget(std::vector<u32>{0xBF74});
}

TEST_F(RecordsKindTest, Id378ClearsFlag3OfThePartysRecordsAndResetsTheModeAlways) {
    PlantIds({0x0232C6B0});
    Plant32(0x0232C6A8, kGsCell); // the game state
    Plant32(0x0232C6AC, kModeStatePointerWord);
    UseModeReset();
    const u32 member = Stand(3, 3, 3); // the party's last slot
    Actor(3);
    for (u32 e : {user, member}) Put8(Data(e) + kDataNoExtraStep, 0); // the panels' usual display step
    const u32 after = Stand(4, 5, 5); // the first slot after the party's: no party record
    const struct {
        const char* name;
        u32 targetSide, listFlags, heldFlags;
        u32 result, listAfter, heldAfter;
    } cases[] = {
        {"list and held", 0, 0x0B, 0x09, 1, 0x03, 0x01},
        {"held only", 0, 0x02, 0x0D, 1, 0x02, 0x05},
        {"bit 3 without bit 0 stays", 0, 0x08, 0x08, 0, 0x08, 0x08},
        {"nothing flagged", 0, 0x01, 0x01, 0, 0x01, 0x01},
        {"a target of the other side", 1, 0x09, 0x09, 0, 0x09, 0x09},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put8(t + kDataSide, c.targetSide);
        Fill(kGameRecords, 50 * 6, 0);
        GameRec(49, c.listFlags, 0x81, 0x1234, 0x8002); // the last of the fifty
        GameRec(50, 0x09, 0x84, 0x4321, 0x8004);        // past them: not one of the list
        Held(Data(member), c.heldFlags, 0x82, 0x5678, 0x9003);
        Held(Data(after), 0x09, 0x83, 0x1111, 0x2222);
        Put8(kPanelsShown, 0);
        Fill(kPanels, 4 * kPanelBytes, 0xEE);
        panels.clear();
        EXPECT_EQ(RunHandler(EffectHandler378_routine, kPassKeepsId), c.result);
        // Only the flags byte of each record; the holder beside it kept.
        EXPECT_EQ(Bytes(kGameRecords + 6 * 49, 6),
                  (std::vector<u8>{static_cast<u8>(c.listAfter), 0x81, 0x34, 0x12, 0x02, 0x80}));
        EXPECT_EQ(Bytes(Data(member) + kDataHeldItem, 6),
                  (std::vector<u8>{static_cast<u8>(c.heldAfter), 0x82, 0x78, 0x56, 0x03, 0x90}));
        EXPECT_EQ(Peek8(Data(after) + kDataHeldItem), 0x09u);
        EXPECT_EQ(Peek8(kGameRecords + 6 * 50), 0x09u);
        EXPECT_EQ(Logged(), std::vector<u32>{c.result ? 0xC6B0u : 3840u});
        ExpectLoggedForTarget(std::vector<u32>{c.result ? 0xC6B0u : 3840u});
        // Reset, then end, in every case.
        std::vector<u32> order;
        for (u32 a : CallOrder())
            if (a == kReset || a == kEnd) order.push_back(a);
        EXPECT_EQ(order, (std::vector<u32>{kReset, kEnd, kReset})) << "the end resets again on byte +2 of 0";
        // Each reset releases the panels and fills one for each party member
        // in slot order (the user and the member), the others left unused.
        const u32 kindUser = Peek16(u + kDataKindId), kindMember = Peek16(Data(member) + kDataKindId);
        EXPECT_EQ(panels, (std::vector<std::pair<u32, u32>>{{kPanels, kindUser},
                                                            {kPanels + kPanelBytes, kindMember},
                                                            {kPanels, kindUser},
                                                            {kPanels + kPanelBytes, kindMember}}));
        EXPECT_EQ(Peek8(kPanels + 2 * kPanelBytes), 0u);
        EXPECT_EQ(Peek8(kPanels + 3 * kPanelBytes), 0u);
        EXPECT_EQ(Peek8(kPanelsShown), 1u) << "shown again";
    }
}

TEST_F(RecordsKindTest, Id370ChangesAnOtherSideTargetIntoADrawnKind) {
    UseRealKindChange();
    PlantIds({0x0232CA0C, 0x0232CA10});
    // The floor's kind list: kind 0x21 up to 50, kind 0x22 up to 100.
    Plant32(0x022E7E50, 100);
    Plant32(0x022E7E54, kModeStatePointerWord);
    Plant32(0x0205449C, 600);
    SetMs32(kMsIdListCount, 2);
    const u32 list = Ms(kMsIdList);
    Put16(list + 2, 50);
    Put16(list + 6, 0x21);
    Put16(list + 8 + 2, 100);
    Put16(list + 8 + 6, 0x22);
    // The state byte test behind CallWithDataByteBC's word: 0 lets a kind in.
    Plant32(0x022FBDEC, kByteBcTest);
    Ov29Fake(kByteBcTest, [this](u32* r) {
        EXPECT_EQ(r[0], Peek8(t + kDataByteBC));
        return bcBlocks;
    });
    Ov29Through(kPick, &PickRandomListEntry);
    for (u32 kind : {0x120u, 0x21u, 0x22u}) Put8(KindEntry(kind) + 0x13, kind == 0x21 ? 9 : 4);
    // The target's kind is past a byte: the kind of its low byte has another byte 19.
    Put8(KindEntry(0x20) + 0x13, 9);
    Put16(KindEntry(0x22) + roster::kKindHalf32, 70); // the new kind's points
    MainThrough(KindNameFormat_routine.address, &KindNameFormat);
    Put8(target + kEntAllocIndex, 0); // the block count of its first record
    // What the data word's low halfword would point at shows no side: the side byte is the block's.
    Put8((t & 0xFFFF) + kDataSide, 0);
    const struct {
        const char* name;
        u32 gridKind, side, state, bc;
        std::vector<std::pair<u32, u32>> draws;
        u32 blocks, result, picks;
        u32 text;
    } cases[] = {
        {"changed on the first draw", 0, 1, 0, 0, {{100, 60}}, 7, 1, 1, 0xCA10},
        {"the kind byte 19 differs first", 0, 1, 0, 0, {{100, 10}, {100, 70}}, 7, 1, 2, 0xCA10},
        {"one block short, 30 draws", 0, 1, 6, 0, {}, 8, 0, 30, 0xCA0C},
        {"the state test refuses every kind", 0, 1, 6, 1, {}, 7, 0, 30, 0xCA0C},
        {"grid kind 110", 110, 1, 0, 0, {}, 7, 0, 0, 0xCA0C},
        {"a party-side target", 0, 0, 0, 0, {}, 7, 0, 0, 0xCA0C},
        {"state byte 7", 0, 1, 7, 0, {}, 7, 0, 0, 0xCA0C},
        {"state byte 0x80", 0, 1, 0x80, 0, {}, 7, 0, 0, 0xCA0C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(kSecondBlockTable, kSecondBlockBytes, 1);
        Put8(kSecondBlockTable + 5, 0); // one free block
        Put8(t + kDataBlockCount, 6);   // with the free block: room for 7
        Put16(t + kDataId, 0x120);
        Put16(t + kDataKindId, 0x20);
        Put16(t + kDataPoints, 5);
        Put16(t + kDataBaseMax, 12);
        SetMs8(kMsGridKind, c.gridKind);
        Put8(t + kDataSide, c.side);
        Put8(t + kDataByteD8, c.side == 0 ? 2 : 0); // a party member's plain name
        Put8(t + kDataByteBC, c.state);
        Put8(t + kDataByteBC + 1, 3); // the status byte beside it is no part of the state
        bcBlocks = c.bc;
        KindBlocks(0x22, c.blocks);
        if (!c.draws.empty()) {
            std::vector<ov29generator::Draw> draws;
            for (auto [n, v] : c.draws) draws.push_back({n, v});
            PlantDraws(draws);
        }
        EXPECT_EQ(RunHandler(EffectHandler370_routine, kPassKeepsId), c.result);
        EXPECT_EQ(Logged(), std::vector<u32>{c.text});
        ExpectLoggedForTarget(std::vector<u32>{c.text});
        EXPECT_EQ(CallsTo(kPick).size(), c.picks);
        for (const auto& p : CallsTo(kPick)) EXPECT_EQ(p.r0, 0u) << "column 0";
        ExpectCallsTo(kName, {{0, target, 0}}); // the target named once (slot, entity, flag)
        if (c.result) {
            ExpectCallsTo(kKindChange, {{target, 0x22}}); // (entity, kind)
            EXPECT_EQ(Peek16(t + kDataId), 0x22u) << "the target changed";
            EXPECT_EQ(Peek16(t + kDataKindId), 0x22u) << "its own form";
            EXPECT_EQ(Peek16(t + kDataPoints), 70u + 12u) << "the new kind's points with the target's own";
            EXPECT_EQ(Peek8(target + kEntAnimRequest), 7u);
            EXPECT_EQ(Peek32(kSecond + 0xCD4 + 4), TextRecord(1)) << "the new kind's name as argument 1";
            const auto named = CallsTo(KindNameFormat_routine.address);
            ASSERT_EQ(named.size(), 1u);
            ExpectCallsTo(KindNameFormat_routine.address, {{TextRecord(1), 0x22, 78}});
        } else {
            EXPECT_TRUE(CallsTo(kKindChange).empty());
            EXPECT_EQ(Peek16(t + kDataId), 0x120u);
            EXPECT_EQ(Peek16(t + kDataPoints), 5u);
        }
    }
}

TEST_F(RecordsKindTest, Id385PostsItsRequestAndNeverCountsAsTakingPlace) {
    PlantIds({0x0232CB00, 0x0232CB04});
    Plant32(0x0232CAFC, kModeStatePointerWord);
    Plant32(0x022FBE00, kByteBcTestB);
    Ov29Fake(kByteBcTestB, [this](u32* r) {
        EXPECT_EQ(r[0], Peek8(u + kDataByteBC)) << "the user's byte";
        return bcAllows;
    });
    Plant32(0x022E0A00, kRequestCell);
    Plant32(kRequestCell, kRequest);
    // The real wait for a free message box: the rows shown in one frame (the
    // frame's row display takes every row and goes idle), then up to 240
    // frames while the last lines are read, each frame taking one off the
    // row window's countdown, until it is below 180.
    Ov29Through(kWaitBox, &WaitMessageBoxFree);
    Plant32(0x0234BABC, kKeys);
    Fill(kKeys, 8, 0);
    Ov29Fake(CoTaskYield_routine.address, [this](u32*) {
        Put16(kSecond + kSsRead, Peek16(kSecond + kSsWrite));
        Plant32(kSecond + kSsRowState, kRowsIdle);
        Put16(kSecond + kSsCountdown, Peek16(kSecond + kSsCountdown) - 1);
    });
    const struct {
        const char* name;
        u32 floorEnd, allows;
        std::vector<u32> texts;
        bool posted, waits;
    } cases[] = {
        {"posted", 0, 1, {}, true, false},
        {"posted after the notice", 0, 0, {0xCB04}, true, true},
        {"refused by the floor's end", 1, 1, {0xCB00}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetMs8(kMsExtraFloorEnd, c.floorEnd);
        bcAllows = c.allows;
        PlantDistinct(kRequest, 0x20, 0x385);
        Put16(kSecond + kSsCountdown, 200);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler385_routine, kPassKeepsId), 0u);
        // The request's word and byte, nothing else of it or of the two blocks.
        auto ranges = BlocksButMasks({u, t});
        ranges.push_back({kRequest, kRequest + 0x20});
        watch.ExpectChangesWithin(
            ranges, c.posted ? std::vector{fentest::At32(kRequest + 0x18, 1), fentest::At8(kRequest + 8, 1)}
                             : std::vector<fentest::ChangedBytes>{});
        EXPECT_EQ(Logged(), c.texts);
        ExpectLoggedForTarget(c.texts);
        ExpectCallsTo(kName, {{0, user, 0}}); // (slot, entity, flag)
        ASSERT_EQ(CallsTo(kWaitBox).size(), c.waits ? 1u : 0u);
        if (c.waits) {
            EXPECT_EQ(CallsTo(kWaitBox)[0].r0, 10u);
            EXPECT_EQ(Peek16(kSecond + kSsCountdown), 179u) << "read until the lines had been up long enough";
        }
    }
}

} // namespace
} // namespace handlers_records_kind_test
