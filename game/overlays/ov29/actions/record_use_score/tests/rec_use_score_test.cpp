// The record-use score by record id over one entity's fields, flags and its
// neighbour in state 1, the neighbour test itself, and the three small
// routines beside them. The neighbour test, the relation code, the status
// predicates, the leader test, the kind table and definition readers and the
// numbers held as thousands are the real routines; the slots' full count,
// which no translated routine serves yet, is doubled to its contract.
#include <functional>
#include <map>

#include "game/overlays/ov29/tests/move_fixture.h"

namespace rec_use_score_test {
namespace {
using namespace move_fixture;

constexpr u32 kSpecialId = 200, kRecord = 0x02242000, kVeneerTarget = 0x02242100;
constexpr u32 kFullCount = DefInstCountS16_routine.address;
constexpr u32 kA = 1, kB = 2;

class RecUseScoreTest : public MoveFixture {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
        Plant32(0x0231E8E8, kSpecialId);
        Plant32(0x0231E8EC, 999);
        Plant32(0x0231E98C, kSteps);
        Plant32(0x0231EA14, kVeneerTarget);
        Ov29Double(kVeneerTarget);
        // The slots' full counts by the real DefInstCount: slot i holds
        // definition 50 + i, whose base count the test sets; the first
        // adjustment global (flag bit 8) is -1.
        Ov29Through(kFullCount, &DefInstCountS16);
        Put16(PlantPool(0x02013AC4, 4), 0xFFFF);
        e = Placed(5, 10, 10);
        d = Data(e);
        Forget();
    }
    // An actor standing on (x, y) whose relation code comes from its side
    // alone: not marked, kept, out of play, held or hidden.
    u32 Placed(u32 slot, s32 x, s32 y) {
        const u32 actor = Stand(slot, x, y);
        for (u32 field : {kDataByte08, kDataKeep, kDataByteBC, kDataStatusC4, kDataHidden})
            PlantZero(Data(actor) + field, 1);
        return actor;
    }
    // A neighbour of the other side (state 1 toward the entity) or none.
    void Neighbour(bool on) {
        Plant32(Tile(11, 10) + kTrOccupant, 0);
        if (on) Placed(2, 11, 10);
    }
    u32 Score(s32 id, u32 flags) {
        Put16(kRecord + 4, static_cast<u32>(id));
        return CallChanging(RecUseScore_routine, {e, kRecord, flags}, {}); // a score: nothing stored
    }
    u32 Slot(u32 i) { return d + kDataObjects + 8 * i; }

    // Slot i's definition with full count `full` (-1: base 0 with the -1 adjustment).
    void FullCount(u32 i, u32 full) {
        const u32 id = 50 + i;
        Put16(Slot(i) + 4, id);
        const bool minusOne = full == 0xFFFFFFFF;
        Put16(Slot(i) + 2, minusOne ? 0x100 : 0);
        Put8(kDefRecs + gamestate::kDefRecBytes * id + 8, minusOne ? 0 : full);
    }
    u32 e = 0, d = 0;
};

TEST_F(RecUseScoreTest, ScoresById) {
    struct Case {
        const char* what;
        s32 id;
        u32 flags;
        std::function<void()> set;
        bool n;
        u32 score;
    } cases[] = {
        {"1 with A", 1, kA, nullptr, false, 70},
        {"10 without A", 10, 0, nullptr, true, 0},
        {"94 with A", 94, kA | kB, nullptr, false, 70},
        {"168 with A", 168, kA, nullptr, false, 80},
        {"168 without A", 168, 0, nullptr, false, 0},
        {"20", 20, 0, nullptr, false, 40},
        {"34, A, 0.001", 34, kA, [this] { Put16(d + 0x148, 1); }, false, 50},
        {"34, A, 0", 34, kA, nullptr, false, 0},
        {"34, A, 0.256", 34, kA, [this] { Put16(d + 0x148, 0x100); }, false, 50}, // the thousandths' whole halfword
        {"34 without A", 34, 0, [this] { Put16(d + 0x146, 5); }, false, 0},
        {"48 with A", 48, kA, nullptr, false, 50},
        {"69 without a status", 69, 0, nullptr, false, 0},
        {"70 at a quarter, A", 70, kA, [this] { Put16(d + 0x10, 10); }, true, 50},
        {"70 at a quarter, N", 70, 0, [this] { Put16(d + 0x10, 10); }, true, 100},
        {"71 at a quarter", 71, 0, [this] { Put16(d + 0x10, 10); }, false, 50},
        {"70 one above a quarter", 70, 0, [this] { Put16(d + 0x10, 11); }, true, 0},
        {"70 at the maximum", 70, 0, [this] { Put16(d + 0x10, 40); }, true, 0},
        {"70 at a maximum of 0", 70, 0,
         [this] {
             Put16(d + 0x10, 0);
             Put16(d + 0x12, 0);
             Put16(d + 0x16, 0);
         },
         false, 0},
        {"70 under a negative bonus: a quarter of 3 is 0", 70, 0,
         [this] {
             Put16(d + 0x10, 1);
             Put16(d + 0x12, 0xFFF0);
             Put16(d + 0x16, 19);
         },
         false, 0},
        {"70 under a negative base: a quarter of 3 is 0", 70, 0,
         [this] {
             Put16(d + 0x10, 1);
             Put16(d + 0x12, 19);
             Put16(d + 0x16, 0xFFF0);
         },
         false, 0},
        {"70 below 0", 70, 0, [this] { Put16(d + 0x10, 0xFFFF); }, false, 50},
        {"70 under a maximum of 160 + 160: 70 is below its quarter", 70, 0,
         [this] {
             Put16(d + 0x10, 70);
             Put16(d + 0x12, 0xA0);
             Put16(d + 0x16, 0xA0);
         },
         false, 50},
        {"70 with the cap at 30: 7 scores", 70, 0,
         [this] {
             Put16(d + 0x10, 7);
             Plant32(0x0231E8EC, 30);
         },
         false, 50},
        {"70 with the cap at 30: 8 does not", 70, 0,
         [this] {
             Put16(d + 0x10, 8);
             Plant32(0x0231E8EC, 30);
         },
         false, 0},
        {"72 hidden (+0xF1 3)", 72, 0, [this] { Put8(d + 0xF1, 3); }, true, 0},
        {"72, N", 72, 0, nullptr, true, 80},
        {"72", 72, 0, nullptr, false, 5},
        {"74 passing the leader test", 74, 0, [this] { Put8(d + 0xF1, 1); }, true, 0},
        {"74, N", 74, 0, nullptr, true, 80},
        {"74", 74, 0, nullptr, false, 5},
        {"75 at level 2", 75, 0, [this] { Put8(d + 0x0A, 2); }, false, 80},
        {"75 at level 1", 75, 0, [this] { Put8(d + 0x0A, 1); }, false, 0},
        {"76 with +0xF1 2", 76, 0, [this] { Put8(d + 0xF1, 2); }, true, 0},
        {"76, N", 76, 0, nullptr, true, 80},
        {"76", 76, 0, nullptr, false, 5},
        {"77 with A", 77, kA, nullptr, false, 0},
        {"77, N", 77, 0, nullptr, true, 10},
        {"77", 77, 0, nullptr, false, 100},
        {"78 with +0xBF 1", 78, 0, [this] { Put8(d + 0xBF, 1); }, false, 50},
        {"79 with 0.5", 79, 0, [this] { Put16(d + 0x148, 500); }, false, 50},
        {"80 at 4", 80, 0, [this] { Plant32(d + 0x110, 4); }, true, 0},
        {"80 at 3, N", 80, 0, [this] { Plant32(d + 0x110, 3); }, true, 80},
        {"80 at -1", 80, 0, [this] { Plant32(d + 0x110, 0xFFFFFFFF); }, false, 5},
        {"81 with +0xBF 3, N", 81, 0, [this] { Put8(d + 0xBF, 3); }, true, 100},
        {"81 with +0xBF 2", 81, 0, [this] { Put8(d + 0xBF, 2); }, false, 50},
        {"81 without", 81, 0, nullptr, true, 0},
        {"82 with +0xBF 4", 82, 0, [this] { Put8(d + 0xBF, 4); }, false, 30},
        {"82 with +0xBF 4, N", 82, 0, [this] { Put8(d + 0xBF, 4); }, true, 80},
        {"83 with +0xD0 2", 83, 0, [this] { Put8(d + 0xD0, 2); }, true, 0},
        {"83", 83, 0, nullptr, false, 15},
        {"83, N", 83, 0, nullptr, true, 80},
        {"84 with +0xBD 5", 84, 0, [this] { Put8(d + 0xBD, 5); }, true, 0},
        {"84 with +0xBD 2", 84, 0, [this] { Put8(d + 0xBD, 2); }, false, 5},
        {"84 with +0xBD 2, N", 84, 0, [this] { Put8(d + 0xBD, 2); }, true, 80},
        {"86 B at 19", 86, kB, [this] { Put16(d + 0x10, 19); }, true, 100},
        {"86 B at 19, not N", 86, kB, [this] { Put16(d + 0x10, 19); }, false, 50},
        {"86 A B at 19", 86, kA | kB, [this] { Put16(d + 0x10, 19); }, true, 50},
        {"86 B at 20", 86, kB, [this] { Put16(d + 0x10, 20); }, true, 0},
        {"86 B at the maximum of 19", 86, kB,
         [this] {
             Put16(d + 0x10, 19);
             Put16(d + 0x12, 0);
             Put16(d + 0x16, 19);
         },
         true, 0},
        {"86 without B, N", 86, kA, nullptr, true, 40},
        {"86 without B", 86, kA, nullptr, false, 5},
        {"87", 87, 0, nullptr, false, 30},
        {"87, N", 87, 0, nullptr, true, 80},
        {"88", 88, 0, nullptr, false, 80},
        {"89 at 98", 89, 0, [this] { Put8(d + 0x0A, 98); }, false, 80},
        {"89 at 99", 89, 0, [this] { Put8(d + 0x0A, 99); }, false, 0},
        {"90 with +0xBD 2", 90, 0, [this] { Put8(d + 0xBD, 2); }, false, 0},
        {"90", 90, 0, nullptr, true, 5},
        {"91 with +0xC4 6", 91, 0, [this] { Put8(d + 0xC4, 6); }, true, 0},
        {"91, N", 91, 0, nullptr, true, 80},
        {"91", 91, 0, nullptr, false, 5},
        {"96 at 19", 96, 0, [this] { Put16(d + 0x26, 19); }, false, 80},
        {"96 at -5", 96, 0, [this] { Put16(d + 0x26, 0xFFFB); }, false, 80},
        {"96 at 20", 96, 0, [this] { Put16(d + 0x26, 20); }, false, 0},
        {"96 at 0x113, its low byte 19", 96, 0, [this] { Put16(d + 0x26, 0x113); }, false, 0},
        {"97 with +0xEF 1", 97, 0, [this] { Put8(d + 0xEF, 1); }, false, 0},
        {"97", 97, 0, nullptr, false, 80},
        {"100 at 249", 100, 0, [this] { Put8(d + 0x1A, 249); }, false, 100},
        {"100 at 250", 100, 0, [this] { Put8(d + 0x1A, 250); }, false, 0},
        {"101 at 250", 101, 0, [this] { Put8(d + 0x1B, 250); }, false, 0},
        {"102 at 250", 102, 0, [this] { Put8(d + 0x1C, 250); }, false, 0},
        {"108 at 250", 108, 0, [this] { Put8(d + 0x1D, 250); }, false, 0},
        {"108 at 0", 108, 0, nullptr, false, 100},
        {"104 with +0xF1 4", 104, kA, [this] { Put8(d + 0xF1, 4); }, false, 0},
        {"104 with A", 104, kA, nullptr, false, 80},
        {"106 kind byte 4, N", 106, 0, [this] { Put8(kKinds + 22, 4); }, true, 10},
        {"106 kind byte 0", 106, 0, nullptr, false, 100},
        {"106 kind byte 3", 106, 0, [this] { Put8(kKinds + 22, 3); }, false, 0},
        {"106 with +0xEF 4", 106, 0, [this] { Put8(d + 0xEF, 4); }, false, 0},
        {"106 of kind 0x105, its byte 3 (kind 5's 0)", 106, 0,
         [this] {
             Put16(d + kDataId, 0x105);
             Put8(kKinds + kKindEntryBytes * 0x105 + 22, 3);
             Put8(kKinds + kKindEntryBytes * 5 + 22, 0);
         },
         false, 0},
        {"109 at 9.000", 109, 0, [this] { Put16(d + 0x146, 9); }, false, 100},
        {"110 at 9.001", 110, 0,
         [this] {
             Put16(d + 0x146, 9);
             Put16(d + 0x148, 1);
         },
         false, 0},
        {"111", 111, 0, nullptr, true, 30},
        {"112 at 265.000, its low byte 9", 112, 0, [this] { Put16(d + 0x146, 0x109); }, false, 0},
        {"118 on side 1", 118, 0, nullptr, false, 0},
        {"118 on side 0", 118, 0, [this] { Put8(d + 6, 0); }, false, 100},
        {"137 as 480", 137, 0, [this] { Put16(d + 4, 480); }, false, 100},
        {"137 as 185 with A", 137, kA, [this] { Put16(d + 4, 185); }, false, 70},
        {"137 as 1", 137, kA, nullptr, false, 0},
        {"167 with +0xD5 9", 167, 0, [this] { Put8(d + 0xD5, 9); }, true, 0},
        {"167, N", 167, 0, nullptr, true, 80},
        {"167", 167, 0, nullptr, false, 0},
        {"the pool's id", kSpecialId, 0, nullptr, false, 20},
        {"the pool's id with A", kSpecialId, kA, nullptr, false, 0},
        {"0", 0, kA, nullptr, true, 0},
        {"-5", -5, kA, nullptr, true, 0},
        {"150", 150, kA, nullptr, true, 0},
        {"169", 169, 0, nullptr, true, 0},
        {"257, whose low byte is 1", 0x101, kA, nullptr, false, 0},
        // The id compares signed against 168: a negative pool id never matches.
        {"-256 as a negative pool id", -256, 0, [this] { Plant32(0x0231E8E8, 0xFFFFFF00); }, false, 0},
    };
    for (const auto& c : cases) {
        Fill(ActorData(5), kDataBytes, 0);
        e = Placed(5, 10, 10);
        d = Data(e);
        Put16(d + 0x26, 0);
        Plant32(0x0231E8EC, 999);
        Put8(kKinds + 22, 0);
        Neighbour(c.n);
        if (c.set) c.set();
        EXPECT_EQ(Score(c.id, c.flags), c.score) << c.what;
    }
}

TEST_F(RecUseScoreTest, SlotSumOfIds99And116) {
    struct SlotState {
        u32 used, count, full;
    };
    struct Case {
        const char* what;
        std::vector<SlotState> slots;
        u32 score;
    } cases[] = {
        {"four spent slots: 144 cut to 99", {{1, 0, 3}, {1, 0, 3}, {1, 0, 3}, {1, 0, 3}}, 99},
        // The sums next to the cap (each a multiple of 6): 96 stays, 102 is cut.
        {"96 stays", {{1, 0, 3}, {1, 0, 0}, {1, 0, 0}, {0, 0, 3}}, 96},
        {"102 cut to 99", {{1, 0, 3}, {1, 0, 3}, {1, 0, 0}, {0, 0, 3}}, 99},
        {"one slot not full", {{1, 2, 3}, {0, 0, 3}, {0, 0, 3}, {0, 0, 3}}, 6},
        {"one spent slot with no full count", {{1, 0, 0}, {0, 0, 3}, {0, 0, 3}, {0, 0, 3}}, 30},
        {"full slots and unused ones", {{1, 3, 3}, {0, 0, 3}, {1, 5, 5}, {0, 0, 0}}, 0},
        {"a full count of -1", {{1, 255, 0xFFFFFFFF}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 6},
    };
    for (const auto& c : cases) {
        for (u32 i = 0; i < 4; i++) {
            Put8(Slot(i), c.slots[i].used);
            Put8(Slot(i) + 6, c.slots[i].count);
            FullCount(i, c.slots[i].full);
        }
        Put16(d + 4, 1);
        EXPECT_EQ(Score(99, 0), c.score) << c.what;
        EXPECT_EQ(Score(116, 0), 0u) << c.what;
        Put16(d + 4, 292);
        EXPECT_EQ(Score(116, 0), c.score) << c.what;
        Put16(d + 4, 892);
        EXPECT_EQ(Score(116, 0), c.score) << c.what;
    }
}

TEST_F(RecUseScoreTest, NeighbourInState1) {
    const auto n = [&] { return CallChanging(NeighbourInState1_routine, {e}, {}); };
    // Off the diagonal, so that each neighbour tile is the entity's x and y
    // each plus its own step; every one of the eight is asked, the last too.
    Plant32(Tile(10, 10) + kTrOccupant, 0);
    e = Placed(5, 20, 13);
    EXPECT_EQ(n(), 0u) << "no neighbours";
    for (const auto& [dx, dy] : {std::pair{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}}) {
        Placed(2, 20 + dx, 13 + dy);
        EXPECT_EQ(n(), 1u) << dx << "," << dy;
        Plant32(Tile(20 + dx, 13 + dy) + kTrOccupant, 0);
    }
    const u32 same = Placed(7, 19, 12); // the same side: state 0
    EXPECT_EQ(n(), 0u);
    Plant32(same + kEntKind, kKindFree);
    Put8(Data(same) + kDataSide, 0); // would be state 1, but its record is free
    EXPECT_EQ(n(), 0u) << "records of kind 0 do not count";
    Plant32(same + kEntKind, 0x00010000);
    EXPECT_EQ(n(), 1u) << "a kind word whose low halfword alone is 0 is no free record";
    Plant32(same + kEntKind, kKindFree);
    Placed(2, 21, 14);
    EXPECT_EQ(n(), 1u);
    Plant32(Tile(21, 14) + kTrOccupant, 0);
    Placed(3, 22, 13); // two tiles away
    EXPECT_EQ(n(), 0u);
    // At the grid's corner the tiles outside read as the default tile.
    Plant32(Tile(20, 13) + kTrOccupant, 0);
    e = Placed(5, 0, 0);
    Plant32(kDefaultTile + kTrOccupant, Placed(2, 30, 30));
    EXPECT_EQ(n(), 1u);
}

TEST_F(RecUseScoreTest, SmallRoutines) {
    for (const auto& [v, want] : {std::pair<u32, u32>{0, 0}, {1, 1}, {0x80000000, 1}, {0xFFFFFFFF, 1}})
        EXPECT_EQ(CallChanging(NonZeroToBool_routine, {v}, {}), want) << v;
    Put8(kDefRecs + 26 * 5 + 3, 7);
    Put8(kDefRecs + 26 * 6 + 3, 0);
    EXPECT_EQ(CallChanging(DefByteAt3IsSet_routine, {5}, {}), 1u);
    EXPECT_EQ(CallChanging(DefByteAt3IsSet_routine, {6}, {}), 0u);
    CallChanging(SlotEntryInitVeneer_routine, {0x1234, 0x02243000, 77}, {}); // a tail jump: the target's alone
    const auto calls = CallsTo(kVeneerTarget);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::make_pair(calls[0].r0, calls[0].r1), std::make_pair(0x02243000u, 77u));
}

} // namespace
} // namespace rec_use_score_test
