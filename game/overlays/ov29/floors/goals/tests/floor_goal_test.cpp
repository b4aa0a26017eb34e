// The floor-goal block: its type tests and getters over blocks of every kind
// (hand-written tables), the reset's exact footprint, the kind lists built at
// set-up, the event bytes, and the two walks over the goal's creature kinds
// with the main program's kind table behind them.
#include "game/main/roster/layout.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/party_goal_fixture.h"

namespace floor_goal_test {
namespace {
using namespace party_goal_fixture;

class Ov29FloorGoalTest : public PartyGoalTest {
protected:
    // A query's answer, and its whole effect: nothing stored.
    u32 Ask(const fen::Routine& routine, std::initializer_list<u32> args = {}) {
        return CallChanging(routine, args, {});
    }
};

TEST_F(Ov29FloorGoalTest, TypeTestsAnswerOnlyForAnActiveGoalOfThatTypeAndSubtype) {
    struct Case {
        u32 active, type, subtype;
        u32 is9, is0, is3s2, is10s7, is9s1, is10s5or9s2, is9to11, is11s1to5, is11s5;
    } cases[] = {
        {0, 9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {1, 9, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0},
        {2, 9, 2, 1, 0, 0, 0, 0, 1, 1, 0, 0},
        {1, 10, 7, 0, 0, 0, 1, 0, 0, 1, 0, 0},
        {1, 10, 5, 0, 0, 0, 0, 0, 1, 1, 0, 0},
        {1, 3, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0},
        {1, 11, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
        {1, 11, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0},
        {1, 11, 5, 0, 0, 0, 0, 0, 0, 1, 1, 1},
        {1, 11, 6, 0, 0, 0, 0, 0, 0, 1, 0, 0},
        {1, 11, 255, 0, 0, 0, 0, 0, 0, 1, 0, 0},
        {0, 11, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {1, 12, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        // Bytes of 0x80 and up: any non-zero active byte, a type of no family.
        {0x81, 9, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0},
        {1, 0x89, 0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.active << "/" << c.type << "/" << c.subtype);
        SetGoal(c.active, c.type, c.subtype);
        EXPECT_EQ(Ask(ModeFloorKindIs_routine, {9}), c.is9);
        EXPECT_EQ(Ask(ModeFloorKindIs_routine, {0}), c.is0);
        EXPECT_EQ(Ask(FloorGoalIs_routine, {c.type, c.subtype}), c.active ? 1u : 0u);
        EXPECT_EQ(Ask(FloorGoalIs_routine, {c.type, c.subtype + 1}), 0u);
        EXPECT_EQ(Ask(FloorGoalIs3Sub2_routine), c.is3s2);
        EXPECT_EQ(Ask(FloorGoalIs10Sub7_routine), c.is10s7);
        EXPECT_EQ(Ask(FloorGoalIs9Sub1_routine), c.is9s1);
        EXPECT_EQ(Ask(FloorGoalIs10Sub5Or9Sub2_routine), c.is10s5or9s2);
        EXPECT_EQ(Ask(FloorGoalIsKind9To11_routine), c.is9to11);
        EXPECT_EQ(Ask(FloorGoalIs11Sub1To5_routine), c.is11s1to5);
        EXPECT_EQ(Ask(FloorGoalIs11Sub5_routine), c.is11s5);
    }
}

TEST_F(Ov29FloorGoalTest, GettersGiveTheirFieldsOnlyWhileTheGoalIsActiveAndOfTheirType) {
    Put16(Goal() + kFgTargetId, 0xFFD6);   // -42
    Put16(Goal() + kFgKind7Value, 0x8123); // -32477
    Put16(Goal() + kFgSecondId, 0x8001);   // -32767
    Put16(Goal() + kFgKindList, 0xFF00);   // -256
    Put16(Goal() + kFgKindList + 2, 17);
    Put16(Goal() + kFgKindList + 4, 0xFFFF);
    Put8(Goal() + kFgFlag16, 3);
    Put8(Goal() + kFgPending, 0x89); // a u8
    struct Case {
        u32 active, type, subtype;
        u32 target, wants, second, kind7, pending, flag776;
    } cases[] = {
        {0, 1, 0, 0, 0, 0, 0, 0, 0},
        {0, 7, 0, 0, 0, 0, 0, 0, 0},
        {1, 1, 0, 0xFFFFFFD6, 1, 0, 0, 0x89, 1},
        {1, 4, 0, 0xFFFFFFD6, 1, 0, 0, 0x89, 1},
        {1, 9, 1, 0xFFFFFFD6, 0, 0, 0, 0x89, 1},
        {1, 7, 0, 0xFFFFFFD6, 0, 0, 0xFFFF8123, 0x89, 1},
        {1, 3, 1, 0xFFFFFFD6, 1, 0xFFFF8001, 0, 0x89, 1},
        {1, 3, 2, 0xFFFFFFD6, 1, 0, 0, 0x89, 1},
        {1, 12, 4, 0xFFFFFFD6, 1, 0xFFFF8001, 0, 0x89, 1},
        {0x80, 1, 0, 0xFFFFFFD6, 1, 0, 0, 0x89, 1}, // the active byte as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.active << "/" << c.type << "/" << c.subtype);
        SetGoal(c.active, c.type, c.subtype);
        EXPECT_EQ(Ask(FloorGoalActive_routine), c.active);
        EXPECT_EQ(Ask(FloorGoalTargetId_routine), c.target);
        EXPECT_EQ(Ask(FloorGoalWantsTarget_routine), c.wants);
        EXPECT_EQ(Ask(FloorGoalSecondId_routine), c.second);
        EXPECT_EQ(Ask(FloorGoalKind7Value_routine), c.kind7);
        EXPECT_EQ(Ask(FloorGoalPending_routine), c.pending);
        EXPECT_EQ(Ask(ModeFloorFlag776_routine), c.flag776);
        // The kind list is read whatever the block says.
        EXPECT_EQ(Ask(FloorGoalFirstKind_routine), 0xFFFFFF00u);
        EXPECT_EQ(Ask(FloorGoalKindAfter_routine, {0}), 17u);
        EXPECT_EQ(Ask(FloorGoalKindAfter_routine, {1}), 0xFFFFFFFFu);
    }
    SetGoal(1, 1, 0);
    Put16(Goal() + kFgTargetId, 0);
    EXPECT_EQ(Ask(FloorGoalWantsTarget_routine), 0u) << "no target to want";
    Put8(Goal() + kFgFlag16, 0);
    EXPECT_EQ(Ask(ModeFloorFlag776_routine), 0u);
}

TEST_F(Ov29FloorGoalTest, OnlyTheTypesWithCreatureKindsHaveAKindList) {
    EXPECT_EQ(Ask(ModeSub760Ptr_routine), Ms(0x760));
    const u32 other = kData;
    for (u32 type = 0; type <= 15; type++) {
        const bool listed = type <= 2 || (type >= 7 && type <= 11);
        for (u32 active : {0u, 1u, 0x80u}) {
            Put8(other + kFgActive, active), Put8(other + kFgType, type);
            SetGoal(active, type, 0);
            const u32 expected = active && listed ? 1 : 0;
            EXPECT_EQ(Ask(FloorGoalHasKindList_routine, {other}), expected) << type << "/" << active;
            EXPECT_EQ(Ask(ModeDataSub760Op_routine), expected) << type << "/" << active;
        }
    }
}

TEST_F(Ov29FloorGoalTest, EventBytesAtTheStartOfTheStateBlock) {
    Plant32(0x023496AC, kModeStatePointerWord); // the pool word of the second byte's setter
    // Each setter: one byte, the value's low one, at its offset.
    const struct {
        const fen::Routine* setter;
        u32 value, at;
    } setters[] = {{&ModeGoalEventSet_routine, 0x1FF, Ms(1)},
                   {&ModeByte2Set_routine, 0x302, Ms(2)},
                   {&ModeByte3Set_routine, 0x7, Ms(3)},
                   {&FloorGoalPendingSet_routine, 0x101, Goal() + kFgPending}};
    for (const auto& c : setters) {
        fentest::MemoryWatch watch = WatchMemory();
        Call(*c.setter, {c.value});
        watch.ExpectStores({{c.at, 1, c.value & 0xFF}});
    }
    EXPECT_EQ(Ask(ModeByte2Get_routine), 2u);
    EXPECT_EQ(Ask(ModeByte3Get_routine), 7u);
    SetMs8(2, 0x82);
    SetMs8(3, 0x93);
    EXPECT_EQ(Ask(ModeByte2Get_routine), 0x82u) << "unsigned";
    EXPECT_EQ(Ask(ModeByte3Get_routine), 0x93u) << "unsigned";
}

TEST_F(Ov29FloorGoalTest, ResetClearsTheFlagsIdsAndKindsButKeepsTypeSubtypeEntryAndByte19) {
    PlantDistinct(kData, 0x24, 0x61);
    fentest::MemoryWatch watch = WatchMemory();
    Call(FloorGoalReset_routine, {kData});
    // Every byte of the block but the kept ones cleared, nothing past its end.
    std::vector<fentest::ChangedBytes> cleared;
    for (u32 at = 0; at < 0x1D; at++)
        if (at != 0x01 && at != 0x02 && at != 0x03 && at != 0x19) cleared.push_back(fentest::At8(kData + at, 0));
    watch.ExpectChanges(cleared);
    EXPECT_EQ(watch.Stores().size(), 16u) << "seven byte stores and nine halfword stores";
}

TEST_F(Ov29FloorGoalTest, KindListsReplaceTheListWithTheNonzeroKindsUpToTheMaximum) {
    constexpr u32 kSource = kData + 0x100;
    struct Case {
        bool set; // FloorGoalSetKinds (with `first`), else FloorGoalAppendKinds
        s32 first;
        bool source;
        s32 a, b, maximum;
        std::vector<s32> list; // the three entries after the call (0x5555 untouched)
        s32 count;
    } cases[] = {
        {false, 0, true, 3, 4, 2, {3, 4, 0x5555}, 2},
        {false, 0, true, 3, 4, 1, {3, 0x5555, 0x5555}, 1},
        {false, 0, true, 0, -9, 2, {-9, 0x5555, 0x5555}, 1},
        {false, 0, true, 3, 4, 0, {0x5555, 0x5555, 0x5555}, 0},
        {false, 0, true, 3, 4, -1, {0x5555, 0x5555, 0x5555}, 0},
        {false, 0, true, 0, 0, 2, {0x5555, 0x5555, 0x5555}, 0},
        {true, 7, true, 3, 4, 3, {7, 3, 4}, 3},
        {true, 7, true, 0, 4, 3, {7, 4, 0x5555}, 2},
        {true, 7, true, 3, 4, 2, {7, 3, 0x5555}, 2},
        {true, 7, true, 3, 4, 0, {7, 0x5555, 0x5555}, 1},
        {true, 7, true, 3, 4, -1, {7, 0x5555, 0x5555}, 1}, // a signed maximum below the first kind
        {true, 0, false, 3, 4, 3, {0, 0x5555, 0x5555}, 1},
        // Kinds beyond a byte, copied whole.
        {false, 0, true, 0x123, 4, 2, {0x123, 4, 0x5555}, 2},
        {true, 0x150, true, 0, 0x1C8, 3, {0x150, 0x1C8, 0x5555}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.set << " " << c.a << "," << c.b << " max " << c.maximum);
        for (u32 i = 0; i < 3; i++) Put16(Goal() + kFgKindList + 2 * i, 0x5555);
        Put16(Goal() + kFgKindCount, 0x5555);
        Put16(kSource, static_cast<u32>(c.a)), Put16(kSource + 2, static_cast<u32>(c.b));
        const u32 source = c.source ? kSource : 0;
        fentest::MemoryWatch watch = WatchMemory();
        if (c.set)
            Call(FloorGoalSetKinds_routine, {Goal(), static_cast<u32>(c.first), source, static_cast<u32>(c.maximum)});
        else
            Call(FloorGoalAppendKinds_routine, {Goal(), source, static_cast<u32>(c.maximum)});
        // The list's three entries and the count, no other byte.
        std::vector<fentest::ChangedBytes> rows{fentest::At16(Goal() + kFgKindCount, static_cast<u32>(c.count))};
        for (u32 i = 0; i < 3; i++)
            rows.push_back(fentest::At16(Goal() + kFgKindList + 2 * i, static_cast<u32>(c.list[i])));
        watch.ExpectChanges(rows);
    }
}

// The kind data sizes come from the main program's kind pair table (the
// kind's byte times 512, the kind taken modulo 600). Each kind is prepared
// through the real group loader, whose groups none of these kinds is in, and
// the real one-kind load over the kind table (kind k's file 0x1000 + k), the
// mode's resource table and the pack dispatch to the entry size (every file
// 0x40 bytes); the resource load itself reads the game's packs and is a
// recording double handing out handles.
TEST_F(Ov29FloorGoalTest, TheGoalsCreatureKindsAreSummedOrPreparedWhenItsTypeHasThem) {
    constexpr u32 kPairTable = kData + 0x200;
    Plant32(0x02052838, kPairTable);
    for (u32 kind : {5u, 6u, 8u}) Put8(kPairTable + 2 * kind, kind); // size 512 * kind
    Put8(kPairTable + 2 * 2, 1);                                     // kind 602 folds to 2
    Put8(kPairTable + 2 * 389, 3);                                   // a goal kind past a byte's sign bit
    // The loader's groups and ranges: far from the kinds here.
    Plant32(0x022F7748, 0x10000 - 900);
    Plant32(0x022F7750, 900);
    Plant32(0x022F7754, 0x10000 - 910);
    Plant32(0x022F7760, 920);
    Plant32(0x022F7764, 0x10000 - 930);
    Ov29Through(LoadKindResourceGroup_routine.address, &LoadKindResourceGroup);
    constexpr u32 kKindTableCell = kData + 0x1000, kRecordTableVar = kData + 0x1010, kPackVar = kData + 0x1020,
                  kPackRecords = kData + 0x1100, kPackRows = kData + 0x2000, kKindTable = 0x02250000;
    for (u32 pool : entity_grid_fixture::kKindTablePools) Plant32(pool, kKindTableCell);
    Plant32(kKindTableCell, kKindTable);
    Fill(kKindTable, roster::kKindEntrySize * 1210, 0);
    for (u32 kind : {2u, 5u, 6u, 8u, 389u, 602u})
        Put16(kKindTable + roster::kKindEntrySize * kind + 16, 0x1000 + kind);
    Plant32(0x02054AD0, 0x10000 - 1100); // the own-buffer pair far from these kinds
    Plant32(0x022F75C8, kMsHalves19914);
    Fill(Ms(kMsHalves19914), 2 * 1210, 0);
    Plant32(0x022F75D0, kRecordTableVar);
    Plant32(kRecordTableVar, kData + 0x1040);
    Plant32(0x0200C354, kPackVar);
    Plant32(kPackVar, kPackRecords);
    Plant32(0x0200C358, PackEntrySize_routine.address);
    Plant32(kPackRecords, kPackRows - 8 * 0x1000);
    for (u32 k = 0; k < 0x700; k++) Plant32(kPackRows + 8 * k + 4, 0x40);
    u32 handle = 0x100;
    Fake(Res56LoadEx_routine.address, [&](u32*) { return ++handle; });
    Ov29Through(LoadKindResource_routine.address, &LoadKindResource);
    struct Case {
        u32 type;
        s32 kind;
        std::vector<s32> list;
        s32 count;
        u32 sum;
        std::vector<u32> prepared;
    } cases[] = {
        {1, 5, {6, 0, 8}, 3, 512 * 19, {5, 6, 8}},
        {1, 389, {6, 0, 8}, 3, 512 * 17, {389, 6, 8}},
        {8, 0, {6, 602, 8}, 2, 512 * 7, {6, 602}},
        {11, 5, {6, 8, 8}, 0, 512 * 5, {5}},
        {2, 5, {6, 8, 8}, -1, 512 * 5, {5}},
        {2, 5, {6, 0, 8}, -253, 512 * 5, {5}}, // 0xFF03: the whole halfword, not its low byte 3
        {3, 5, {6, 8, 8}, 3, 0, {}},
        {12, 5, {6, 8, 8}, 3, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ForgetCalls();
        SetGoal(1, c.type, 0);
        Put16(Goal() + kFgKind, static_cast<u32>(c.kind));
        for (u32 i = 0; i < 3; i++) Put16(Goal() + kFgKindList + 2 * i, static_cast<u32>(c.list[i]));
        Put16(Goal() + kFgKindCount, static_cast<u32>(c.count));
        EXPECT_EQ(Ask(FloorGoalKindWeightSum_routine), c.sum);
        {
            // Each prepared kind's handle (checked below) and the loads'
            // running total of resource bytes: nothing else.
            fentest::MemoryWatch watch = WatchMemory();
            Call(FloorGoalKindsApply_routine, {});
            watch.ExpectChanges(watch.AsLeftWithin(
                {{Ms(kMsHalves19914), Ms(kMsHalves19914) + 2 * 1210}, {Ms(kMsWord2CB0C), Ms(kMsWord2CB0C) + 4}}));
        }
        // Each kind through the group loader (kind, 1: always handled), in the walk's order.
        std::vector<fentest::ArgList> grouped;
        for (u32 kind : c.prepared) grouped.push_back({kind, 1});
        ExpectCallsTo(LoadKindResourceGroup_routine, grouped);
        std::vector<u32> prepared;
        for (const fentest::Call& call : CallsTo(LoadKindResource_routine.address)) prepared.push_back(call.r0);
        EXPECT_EQ(prepared, c.prepared);
        std::vector<u32> files;
        for (const fentest::Call& call : CallsTo(Res56LoadEx_routine.address)) files.push_back(call.r2 - 0x1000);
        EXPECT_EQ(files, c.prepared) << "each kind's file loaded once";
        for (u32 kind : c.prepared) EXPECT_NE(Peek16(Ms(kMsHalves19914) + 2 * kind), 0u) << kind << " has its handle";
        Fill(Ms(kMsHalves19914), 2 * 1210, 0);
    }
    // Negative kinds reach the group loader as whole words; their resources
    // would come from before the tables, so the one-kind load only records.
    Spy(LoadKindResource_routine.address);
    ForgetCalls();
    SetGoal(1, 1, 0);
    Put16(Goal() + kFgKind, 0xFFFE);
    for (u32 i = 0; i < 3; i++) Put16(Goal() + kFgKindList + 2 * i, 0xFFFD - 2 * i);
    Put16(Goal() + kFgKindCount, 2);
    Call(FloorGoalKindsApply_routine, {});
    ExpectCallsTo(LoadKindResourceGroup_routine, {{0xFFFFFFFE, 1}, {0xFFFFFFFD, 1}, {0xFFFFFFFB, 1}});
    SetGoal(0, 1, 0);
    EXPECT_EQ(Ask(FloorGoalKindWeightSum_routine), 0u) << "no goal, no kinds";
}

} // namespace
} // namespace floor_goal_test
