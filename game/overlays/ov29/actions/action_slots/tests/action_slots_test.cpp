// The action slots and the held record: counts and the random pick over the
// slots in use (the real draw), the held id's table entry, the tile byte, the
// use of the slot that holds an id (slot 0 made when asked), the two checks
// before a record is used, and the report of what a target holds. The slot
// uses run on the real effect resolution (effect_drivers_fixture.h), the
// dispatch answering by its contract.
#include "game/overlays/ov29/effect_drivers/tests/effect_drivers_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"
#include "game/overlays/ov29/tests/record_watch.h"

namespace action_slots_test {
namespace {
using namespace effect_drivers_fixture;
using fentest::At16;
using fentest::At8;

constexpr u32 kArgRecord = ShowMessageArg_routine.address, kTile = AmbientIndexFor_routine.address,
              kPreset = PresetAction21_routine.address;
constexpr u32 kHeldTable = 0x021A7000, kByteTable = 0x021A7100, kExclusions = 0x021A7200;
constexpr u32 kRec16Block = 0x021A7300, kRec16Table = 0x021A7400, kGlobalCell = 0x021A7280;
// The routine behind GameStateVeneerC's word: a test address.
constexpr u32 kStateCheck = 0x02311300;
// The text pool words hold their id with a high halfword the text lookup
// leaves out: only the log's argument shows a halfword read.
constexpr u32 kIdHigh = 0x00010000;
constexpr u32 Sent(u32 pool) { return kIdHigh | Id(pool); }

class ActionSlotsTest : public EffectDriversFixture {
protected:
    void SetUp() override {
        EffectDriversFixture::SetUp();
        for (u32 pool : {0x0231D52Cu, 0x0231D530u, 0x0231B190u, 0x0231B18Cu}) Plant32(pool, Sent(pool));
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
        Plant32(0x0231AF08, kHeldTable);
        Plant32(0x0231AF20, kByteTable);
        Plant32(0x0231E9EC, kExclusions);
        // ShowMessageArg (slot, record) for real, recorded.
        UseTextEntries();
        Ov29Through(kArgRecord, &ShowMessageArg);
        // AmbientIndexFor (entity or 0): the mode's action-tile code.
        Ov29Through(kTile, &AmbientIndexFor);
        // The global entity behind GlobalEntityIfPresent's word: none.
        Plant32(0x0232E83C, kGlobalCell);
        Plant32(kGlobalCell, 0);
        Ov29Through(kPreset, &PresetAction21);
        Plant32(0x0200EB60, kStateCheck);
        Ov29Fake(kStateCheck, [this](u32*) { return stateAllows; });
        // Every record id falls back to record 85 of the 16-byte table.
        Plant32(0x0200E860, 0);
        Plant32(0x0200E824, kRec16Block);
        Plant32(kRec16Block + 4, kRec16Table);
        Fill(kRec16Table, 16 * 90, 0);
        // The kind table's pool of KindDefHalves60Copy.
        Plant32(0x02052B24, kKindPointer);
        user = Healthy(1);
        target = Stand(6, 12, 10);
        // The target's four action records empty, its +0xBD and +0x104 states
        // clear; the floor's turns go on (+0x08) and its flag +0x0F is 0.
        PlantZero(Data(target) + kDataObjects, 4 * 8);
        Put8(Data(target) + kDataStatusBD, 0);
        Put8(Data(target) + kDataByte104, 0);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsFloorFlag00F, 0);
        CacheLeader(target); // the slot uses' messages are the leader's to see
        UseSlotEffects(target);
        for (u32 id : {40u, 55u, 77u}) SelfDef(id);
        Forget();
    }
    void Slot(u32 entity, u32 i, u32 flags, u32 id, u32 uses = 0) {
        const u32 s = Data(entity) + 0x124 + 8 * i;
        Put8(s, flags);
        Put16(s + 4, id);
        Put8(s + 6, uses);
    }
    u32 stateAllows = 1;
    u32 user = 0, target = 0;
};

TEST_F(ActionSlotsTest, SlotsInUseAreCountedAndOneIdIsPickedAtRandom) {
    EXPECT_EQ(CallChanging(CountUsedActionSlots_routine, {target}, {}), 0u);
    EXPECT_EQ(CallChanging(RandomUsedActionSlotId_routine, {target}, {}), 0u);
    EXPECT_EQ(DrawsTaken(), 0u) << "no draw without a slot in use";
    Slot(target, 0, 1, 11);
    Slot(target, 1, 2, 22);    // bit 0 clear: not in use
    Slot(target, 2, 3, 0x121); // an id past a byte
    Slot(target, 3, 1, 0);
    EXPECT_EQ(CallChanging(CountUsedActionSlots_routine, {target}, {}), 3u);
    const u32 ids[] = {11, 0x121, 0};
    for (u32 k = 0; k < 3; k++) {
        PlantDraws({Draw{3, k}});
        // The generator's state as its draw leaves it, nothing else.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(RandomUsedActionSlotId_routine, {target}).r0, ids[k]) << k;
        watch.ExpectChanges(watch.AsLeftWithin({{ov29generator::kState, ov29generator::kStreams + 0x100}}));
    }
}

TEST_F(ActionSlotsTest, TheHeldIdsEntryIsFoundInTheTableUpToItsEnd) {
    // A key past a byte before one of its low byte: the keys are whole halfwords.
    const s16 keys[] = {5, -3, 0x109, 9, 0, 12};
    for (u32 i = 0; i < 6; i++) Put16(kHeldTable + 6 * i, static_cast<u16>(keys[i]));
    const struct {
        u32 held, entry;
    } cases[] = {{5, kHeldTable}, {0xFFFD, kHeldTable + 6}, {0x109, kHeldTable + 12}, {9, kHeldTable + 18}, {12, 0},
                 {0, 0}};
    for (const auto& c : cases) {
        Put16(Data(target) + 0x66, c.held);
        EXPECT_EQ(CallChanging(HeldRecordTableEntry_routine, {target}, {}), c.entry) << c.held;
    }
    Put16(Data(target) + 0x66, 5);
    Plant32(target + kEntKind, 2);
    EXPECT_EQ(CallChanging(HeldRecordTableEntry_routine, {target}, {}), 0u) << "only kind 1";
}

TEST_F(ActionSlotsTest, TheTileByteIsReadAtTheTileCode) {
    Put8(kByteTable + 4, 0xA5); // an unsigned byte
    SetMs8(kMsEventByteCD38, 4);
    EXPECT_EQ(CallChanging(ActionTileByteLookup_routine, {target}, {}), 0xA5u);
    ASSERT_EQ(CallsTo(kTile).size(), 1u);
    EXPECT_EQ(CallsTo(kTile)[0].r0, target);
}

TEST_F(ActionSlotsTest, TheSlotHoldingTheIdIsUsedAndSlot0MadeWhenAsked) {
    const auto use = [this](u32 id, u32 create) {
        Forget();
        dispatched.clear();
        Call(UseActionSlotById_routine, {target, id, create});
    };
    Slot(target, 0, 1, 40, 1);
    Slot(target, 2, 1, 77, 1);
    use(77, 1);
    EXPECT_EQ(DispatchedIds(), std::vector<u32>{77});
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].list, std::vector<u32>{target}) << "the user's own effect";
    EXPECT_EQ(Peek16(Data(target) + 0x126), 0u) << "slot 0 not used";
    EXPECT_TRUE(CallsTo(kPreset).empty());
    // Slot 0 holding the id is not made again.
    use(40, 1);
    EXPECT_TRUE(CallsTo(kPreset).empty());

    Slot(target, 3, 1, 88, 1); // the last slot
    use(88, 0);
    EXPECT_EQ(DispatchedIds(), std::vector<u32>{88});

    // No slot holds 55: no slot entry is used, slot 0 stays as it was.
    use(55, 0);
    EXPECT_TRUE(dispatched.empty());
    EXPECT_EQ(Peek16(Data(target) + 0x128), 40u);

    // Slot 0 made over what it held (every byte of it its own), then used:
    // its five fields written, then the slot use marks it the one used (flag
    // bit 4, state 8) and takes the mark off slot 3; the action record preset
    // to 21 with its bytes +2, +4 and +10 cleared.
    PlantDistinct(Data(target) + kDataObjects, 8, 3);
    Slot(target, 0, 0x21, 0x0128, 3); // an id with a high byte
    PlantDistinct(Data(target) + kDataAction, 0x18, 4);
    Put16(Data(target) + kDataAction, 9);
    ov29watch::RecordWatch slots(*nds, {{Data(target) + kDataAction, 0x18}, {Data(target) + kDataObjects, 4 * 8}});
    use(55, 1);
    EXPECT_EQ(DispatchedIds(), std::vector<u32>{55});
    const u32 slot0 = Data(target) + kDataObjects, action = Data(target) + kDataAction;
    slots.ExpectChanges({{slot0, {0x11, slots.Before(slot0 + 1), 8, 0, 55, 0, 1, 0}},
                         At8(slot0 + 3 * 8, 0x01),
                         At16(action, 21),
                         At8(action + 2, 0),
                         At8(action + 4, 0),
                         At8(action + 10, 0)});

    Plant32(target + kEntKind, 3);
    use(55, 1);
    EXPECT_TRUE(dispatched.empty());
    EXPECT_TRUE(lines.empty());
}

TEST_F(ActionSlotsTest, AMarkedRecordIsRefusedFirstThenTheIdClassUnderF3) {
    const u32 record = kScratch;
    const struct {
        u32 flags, f3, recordClass, result;
        std::vector<u32> texts;
    } cases[] = {
        {0x08, 1, 2, 0, {Id(0x0231D52C)}}, // marked: refused before the class
        {0x00, 1, 2, 0, {Id(0x0231D530)}},
        {0x00, 1, 3, 0, {Id(0x0231D530)}},
        {0x00, 1, 4, 1, {}},
        {0x00, 0, 2, 1, {}},
        {0x01, 2, 3, 1, {}},
    };
    Ov29Through(FormatEntityName_routine.address, &FormatEntityName); // recorded: which slot names whom
    for (const auto& c : cases) {
        Plant32(record, c.flags);
        Put16(record + 4, 300);
        Put8(Data(target) + 0xF3, c.f3);
        Put8(kRec16Table + 16 * 85 + 4, c.recordClass);
        Forget();
        // A check: nothing of the target or the record stored (a refusal's
        // line is the log's).
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(RecordUseAllowedCheck_routine, {target, record}).r0, c.result) << c.flags << " " << c.f3;
        if (c.texts.empty())
            watch.ExpectUnchanged();
        else
            watch.ExpectChangesWithin({{target, target + kGridEntityBytes},
                                       {Data(target), Data(target) + kDataBytes},
                                       {record, record + 8}},
                                      {});
        EXPECT_EQ(Logged(), c.texts) << c.flags << " " << c.f3;
        // The whole pool word, about the target.
        std::vector<u32> sent;
        for (u32 t : c.texts) sent.push_back(kIdHigh | t);
        ov29log::ExpectLogCalls(sent, target, target);
        EXPECT_EQ(CallsTo(kArgRecord).size(), c.flags == 0x08 ? 1u : 0u);
        // A class refusal names the target in slot 0 first.
        const bool byClass = c.texts == std::vector<u32>{Id(0x0231D530)};
        ExpectCallsTo(FormatEntityName_routine,
                      byClass ? std::vector<fentest::ArgList>{{0, target, 0}} : std::vector<fentest::ArgList>{});
    }
    ASSERT_EQ(CallsTo(kArgRecord).size(), 0u);
    Plant32(record, 0x08);
    Forget();
    Call(RecordUseAllowedCheck_routine, {target, record});
    EXPECT_EQ(CallsTo(kArgRecord)[0].r0, 0u);
    EXPECT_EQ(CallsTo(kArgRecord)[0].r1, record);
}

TEST_F(ActionSlotsTest, RecordIdsIn69To138PassUnlessExcludedOrRefusedByTheState) {
    const u16 list[] = {80, 100, 130, 0}; // 130 past a signed byte
    for (u32 i = 0; i < 4; i++) Put16(kExclusions + 2 * i, list[i]);
    const struct {
        u32 id, allows, result;
    } cases[] = {{69, 1, 1}, {138, 1, 1}, {68, 1, 0},  {139, 1, 0}, {0xFFFFFFB0, 1, 0},
                 {80, 1, 0}, {100, 1, 0}, {130, 1, 0}, {99, 1, 1},  {99, 0, 0}};
    for (const auto& c : cases) {
        stateAllows = c.allows;
        EXPECT_EQ(CallChanging(RecordIdInRangeCheck_routine, {c.id}, {}), c.result) << c.id << " " << c.allows;
    }
}

TEST_F(ActionSlotsTest, ATargetOfAnotherSideIsReportedToASideZeroUser) {
    const u32 t = Data(target);
    Put16(t + kDataId, 4);
    // Held record: its own report.
    Put16(t + 0x66, 70);
    fentest::MemoryWatch watch = WatchMemory();
    Call(ReportTargetHeldRecord_routine, {user, target});
    // Neither entity changed (the report's line and effect are the log's and the effect's).
    watch.ExpectChangesWithin({{user, user + kGridEntityBytes},
                               {target, target + kGridEntityBytes},
                               {Data(user), Data(user) + kDataBytes},
                               {t, t + kDataBytes}},
                              {});
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x0231B190)});
    ov29log::ExpectLogCalls({Sent(0x0231B190)}, user, target);
    EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{user, 4}}));
    EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{1, t}}));
    ASSERT_EQ(CallsTo(kArgRecord).size(), 1u);
    EXPECT_EQ(CallsTo(kArgRecord)[0].r0, 2u);
    EXPECT_EQ(CallsTo(kArgRecord)[0].r1, t + 0x62);

    // No held record: the kind's third or fourth value decides; a kind past
    // a byte, its low byte past 0x7F.
    Put16(t + 0x66, 0);
    constexpr u32 kKind = 0x184;
    Put16(t + kDataId, kKind);
    Fill(kKinds + 68 * kKind, 68, 0);
    const struct {
        s16 third, fourth;
        bool reported;
    } kinds[] = {{0, 0, false},   {-2, 0, false},   {1, 0, true},     {0, 3, true},
                 {0x80, 0, true}, {0, 0x100, true}, {0, -0x80, false}}; // whole halfwords
    for (const auto& k : kinds) {
        Put16(kKinds + 68 * kKind + 60 + 4, static_cast<u16>(k.third));
        Put16(kKinds + 68 * kKind + 60 + 6, static_cast<u16>(k.fourth));
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        Call(ReportTargetHeldRecord_routine, {user, target});
        if (!k.reported) watch.ExpectUnchanged();
        EXPECT_EQ(Logged(), k.reported ? std::vector<u32>{Id(0x0231B18C)} : std::vector<u32>{}) << k.third;
        ov29log::ExpectLogCalls(k.reported ? std::vector<u32>{Sent(0x0231B18C)} : std::vector<u32>{}, user, target);
    }

    // Never for a user off side 0, a target of side 0, or the global entity.
    Put16(t + 0x66, 70);
    const struct {
        u32 u, t, global;
    } silent[] = {{target, target, 0}, {user, Healthy(2), 0}, {user, target, target}, {user, 0, 0}, {0, target, 0}};
    for (const auto& s : silent) {
        Plant32(kGlobalCell, s.global);
        Forget();
        CallChanging(ReportTargetHeldRecord_routine, {s.u, s.t}, {});
        EXPECT_TRUE(lines.empty());
        EXPECT_TRUE(effects.empty());
    }
}

} // namespace
} // namespace action_slots_test
