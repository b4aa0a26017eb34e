// Record boosts over the real clamp, kind-table and slot-definition routines;
// the random draws are scripted.
#include <algorithm>
#include <array>
#include <map>

#include "game/main/state/tests/save_fakes.h"

namespace rec_boosts_test {
namespace {

using namespace state3test;

constexpr u32 kRecord = 0x02176000, kPairOut = 0x02176100, kAmountOut = 0x02176200, kIdOut = 0x02176300;
constexpr u32 kBonusTable = 0x02177000, kMaskTable = 0x02177800;
constexpr u32 kAmount = 0x02177900, kBonus136 = 0x02177904, kAmount136 = 0x02177908;
constexpr u32 kAmountCells = 0x02177A00, kChance = 0x02177B00;

class RecBoostsTest : public State3Test {
protected:
    static constexpr u32 kKindCell = 0x02178000, kKinds = 0x021C0000, kKindBytes = 68;
    static constexpr u32 kDefDesc = 0x02178100, kDefRecs = 0x021A0000;
    void SetUp() override {
        State3Test::SetUp();
        PlantDistinct(kRecord, 64, 3);
        Plant32(0x02011AAC, kBonusTable), Plant32(0x02011AA8, kAmount), Plant32(0x02011AA0, kBonus136);
        Plant32(0x02011AA4, kAmount136), Plant32(0x02011AB0, 600), Plant32(0x02011AB4, kMaskTable);
        Put16(kAmount, 5), Put16(kBonus136, 20), Put16(kAmount136, 2);
        // Masks with a high byte of their own: it travels into the pair whole.
        for (u32 i = 0; i < 4; i++) Put16(kMaskTable + 2 * i, std::array<u32, 4>{0x8001, 2, 0x8004, 8}[i]);
        Plant32(0x02052A20, kKindCell), Plant32(kKindCell, kKinds);
        Plant32(gamestate::kDefDescPool, kDefDesc), Plant32(kDefDesc + gamestate::kDefDescRecords, kDefRecs);
        Fake<KindBaseForm_routine.address>([](u32* r) { return r[0] >= 600 ? r[0] - 600 : r[0]; });
    }
    // The kind's two type bytes (+20, +21 of its entry).
    void TypeBytes(u32 kind, u8 t0, u8 t1) {
        Put8(kKinds + kKindBytes * kind + 20, t0);
        Put8(kKinds + kKindBytes * kind + 21, t1);
    }
    // Bonus table row t, column c = id - 118.
    void Bonus(u32 row, u32 column, s16 v) { Put16(kBonusTable + 36 * row + 2 * column, static_cast<u16>(v)); }
    // The definition of slot id `id`: halfword +0 and the maximum byte +14.
    void SlotDef(u32 id, s16 half0, u8 max) {
        Put16(kDefRecs + gamestate::kDefRecBytes * id, static_cast<u16>(half0));
        Put8(kDefRecs + gamestate::kDefRecBytes * id + 14, max);
    }
};

struct BoostCase {
    const char* what;
    u32 id;
    s16 bonus0, bonus1; // the table entries of the kind's two type bytes
    s16 value;
    u32 wantCategory;
    s16 wantValue;
};

// The flag is set: the value and the category only, no draw, no byte field.
TEST_F(RecBoostsTest, ValueGainAndCategory) {
    TypeBytes(0x14D, 3, 5); // a kind past a byte; kind 0x4D's bytes would pick other rows
    TypeBytes(0x4D, 7, 7);
    const BoostCase cases[] = {
        {"entries past a byte, the first larger", 120, 0x0105, 9, 100, 0, 100 + 0x105},
        {"entries past a byte, the second larger", 120, 9, 0x0105, 100, 0, 100 + 0x105},
        {"a negative old value", 120, 9, 4, -5, 0, 4},
        {"the larger entry counts", 120, 9, 4, 100, 0, 109},
        {"the larger of two negatives", 120, -9, -4, 100, 3, 96},
        {"a positive beside a negative", 125, 5, -3, 100, 1, 105},
        {"both 0", 120, 0, 0, 100, 3, 100},
        {"8 is category 1", 125, -2, 8, 100, 1, 108},
        {"5 is category 1", 125, 5, 5, 100, 1, 105},
        {"4 is category 2", 135, 4, 1, 100, 2, 104},
        {"3 is category 2", 119, 3, 3, 100, 2, 103},
        {"2 is category 3", 119, 2, 2, 100, 3, 102},
        {"up to the maximum", 130, 10, 0, 590, 0, 600},
        {"capped at the maximum, category from the gain", 130, 50, 0, 590, 0, 600},
        {"a value above the maximum drops to it", 130, 0, 0, 900, 3, 600},
        {"down to 1", 121, -9, -30, 10, 3, 1},
        {"below 1 stores 1", 121, -20, -30, 10, 3, 1},
        {"the gain wraps at 16 bits", 122, 100, 0, 32700, 3, 1},
        {"id 136: the fixed bonus", 136, 0, 0, 100, 0, 120},
        {"only the id's low halfword counts", 0xFFFF0078, 6, 0, 100, 1, 106},
    };
    for (const BoostCase& c : cases) {
        Bonus(3, (c.id & 0xFFFF) - 118, c.bonus0);
        Bonus(5, (c.id & 0xFFFF) - 118, c.bonus1);
        Put16(kRecord + 4, 0x14D);
        Put16(kRecord + 8, static_cast<u16>(c.value));
        MemoryWatch watch = WatchMemory();
        Call(RecBoostByIdA_routine, {kRecord, c.id, 0x101, kPairOut});
        watch.ExpectChanges({At16(kRecord + 8, static_cast<u16>(c.wantValue)), At16(kPairOut, c.wantCategory),
                             At16(kPairOut + 2, 0)});
        // Store by store, each a halfword: the pair cleared, the raw sum, each clamp, the category.
        const s32 bonus = (c.id & 0xFFFF) == 136 ? 20 : std::max(c.bonus0, c.bonus1);
        const u32 sum = static_cast<u32>(c.value + bonus) & 0xFFFF;
        std::vector<BusStore> stores = {{kPairOut, 2, 0}, {kPairOut + 2, 2, 0}, {kRecord + 8, 2, sum}};
        s32 now = static_cast<s16>(sum);
        if (now < 1) stores.push_back({kRecord + 8, 2, 1}), now = 1;
        if (now > 600) stores.push_back({kRecord + 8, 2, 600});
        stores.push_back({kPairOut, 2, c.wantCategory});
        watch.ExpectStores(stores);
        if (HasFailure()) FAIL() << c.what;
    }
    ExpectCallsTo(Rand16BelowAlt_routine, {});
}

TEST_F(RecBoostsTest, IdsOutsideTheRangeChangeNothing) {
    Put16(kRecord + 4, 77);
    for (u32 id : {118u, 137u, 0u, 0xFFFFu}) {
        Plant32(kPairOut, 0xFFFFFFFF);
        Plant32(kPairOut + 4, 0x5A5A5A5A); // beside the pair: no store reaches it
        MemoryWatch watch = WatchMemory();
        Call(RecBoostByIdA_routine, {kRecord, id, 0, kPairOut});
        watch.ExpectChanges({At32(kPairOut, 0)});
        if (HasFailure()) FAIL() << id;
    }
    ExpectCallsTo(Rand16BelowAlt_routine, {});
}

TEST_F(RecBoostsTest, ByteFieldsChosenAtRandom) {
    TypeBytes(77, 3, 3);
    Bonus(3, 2, 10); // id 120: category 0
    Bonus(3, 3, 1);  // id 121: category 3
    // clang-format off
    struct Case {
        const char* what;
        u32 id;
        std::vector<u32> draws, bounds;
        std::array<u8, 4> before, after;
        u32 mask;
        s16 amount = 5;
        u16 secondMask = 2; // the table's second entry
    } cases[] = {
        {"category 0, roll 10: all four", 120, {10}, {16}, {10, 255, 20, 254}, {15, 255, 25, 255}, 0b1101},
        {"category 0, other roll: one from the table", 120, {9, 2}, {16, 4}, {10, 10, 10, 10}, {10, 10, 15, 10},
         0x8004},
        {"category 3: the table only", 121, {3}, {4}, {10, 10, 10, 10}, {10, 10, 10, 15}, 0b1000},
        {"the table's first mask", 121, {0}, {4}, {10, 10, 10, 10}, {15, 10, 10, 10}, 0x8001},
        {"a chosen field at 255 drops out", 121, {0}, {4}, {255, 10, 10, 10}, {255, 10, 10, 10}, 0x8000},
        {"an amount past a byte", 121, {0}, {4}, {10, 10, 10, 10}, {255, 10, 10, 10}, 0x8001, 0x105},
        {"a negative amount", 121, {0}, {4}, {10, 10, 10, 10}, {5, 10, 10, 10}, 0x8001, -5},
        {"a mask bit past the four fields", 121, {1}, {4}, {10, 10, 10, 10}, {10, 15, 10, 10}, 0x12, 5, 0x12},
    };
    // clang-format on
    // The byte routine at each of its two addresses, recorded: A for the first two fields, B for the others.
    Through(RecBytePutA_routine.address, &RecBytePutA);
    Through(RecBytePutA_at_02055020_routine.address, &RecBytePutA);
    for (const Case& c : cases) {
        Script<Rand16BelowAlt_routine.address>(c.draws);
        state2test::calls.clear();
        callLog.calls.clear();
        for (u32 i = 0; i < 4; i++) Put8(kRecord + 12 + i, c.before[i]);
        Put16(kAmount, static_cast<u16>(c.amount));
        Put16(kMaskTable + 2, c.secondMask);
        Put16(kRecord + 4, 77);
        Put16(kRecord + 8, 100);
        MemoryWatch watch = WatchMemory();
        Call(RecBoostByIdA_routine, {kRecord, c.id, 0x100, kPairOut});
        std::vector<ChangedBytes> want = {At16(kRecord + 8, c.id == 120 ? 110 : 101),
                                          At16(kPairOut, c.id == 120 ? 0 : 3), At16(kPairOut + 2, c.mask)};
        for (u32 i = 0; i < 4; i++) want.push_back(At8(kRecord + 12 + i, c.after[i]));
        watch.ExpectChanges(want);
        // The pair's two fields are halfwords in every store, the mask's drop-outs too (their high byte kept).
        watch.ExpectFieldWidths([](u32 a) { return a >= kPairOut && a < kPairOut + 4 ? 2u : 0u; });
        std::vector<ArgList> bounds;
        for (u32 b : c.bounds) bounds.push_back({b});
        ExpectCallsTo(Rand16BelowAlt_routine, bounds);
        // (field, signed amount) for each raised field.
        std::vector<ArgList> viaA, viaB;
        for (u32 i = 0; i < 4; i++)
            if (c.mask >> i & 1) (i < 2 ? viaA : viaB).push_back({kRecord + 12 + i, static_cast<u32>(s32{c.amount})});
        ExpectCallsTo(RecBytePutA_routine, viaA);
        ExpectCallsTo(RecBytePutA_at_02055020_routine, viaB);
        if (HasFailure()) FAIL() << c.what;
    }
}

TEST_F(RecBoostsTest, LayoutBReadsItsOwnFields) {
    TypeBytes(88, 1, 1);
    Bonus(1, 18, 6); // id 136 uses the fixed bonus instead
    Put16(kRecord + 12, 88);
    Put16(kRecord + 6, 40);
    // Id 136's bonus and byte amount are signed halfwords, used whole.
    for (auto [bonus, amount, value, bytes] :
         {std::tuple{20, 2, 60, 102}, {0x110, 0xFFFD, 40 + 0x110, 97}, {20, 0x102, 60, 255}}) {
        SCOPED_TRACE(bonus);
        Put16(kBonus136, bonus), Put16(kAmount136, amount);
        Put16(kRecord + 6, 40);
        for (u32 i = 0; i < 4; i++) Put8(kRecord + 18 + i, 100);
        Script<Rand16BelowAlt_routine.address>({10});
        state2test::calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(RecBoostByIdB_routine, {kRecord, 136, 0, kPairOut});
        watch.ExpectChanges({At16(kRecord + 6, value), At8(kRecord + 18, bytes), At8(kRecord + 19, bytes),
                             At8(kRecord + 20, bytes), At8(kRecord + 21, bytes), At16(kPairOut, 0),
                             At16(kPairOut + 2, 15)});
        ExpectCallsTo(Rand16BelowAlt_routine, {{16}});
    }
    // Id 120 gains from the kind's type bytes: kind 88's row, not that of the
    // value 40 read as a kind.
    TypeBytes(40, 2, 2);
    Bonus(1, 2, 7);
    Bonus(2, 2, 3);
    Put16(kRecord + 6, 40);
    Plant32(kPairOut, 0xFFFFFFFF);
    state2test::calls.clear();
    MemoryWatch gain = WatchMemory();
    Call(RecBoostByIdB_routine, {kRecord, 120, 0x101, kPairOut});
    gain.ExpectChanges({At16(kRecord + 6, 47), At16(kPairOut, 1), At16(kPairOut + 2, 0)});
    ExpectCallsTo(Rand16BelowAlt_routine, {});
}

struct FixedCase {
    const char* what;
    fen::Routine routine;
    u32 field;
    bool half;
    u32 pool; // the amount's cell pool word, 0 for the fixed 10
    s16 amount, before, after;
    s32 result;
};

TEST_F(RecBoostsTest, FixedBoostsReportAmountAndRealChange) {
    const FixedCase cases[] = {
        {"half 10 A", RecBoostHalf10A_routine, 10, true, 0x020115B8, 7, 500, 507, 7},
        {"half 10 A down below 1", RecBoostHalf10A_routine, 10, true, 0x020115B8, -7, 5, 1, -4},
        {"half 10 A from a negative value", RecBoostHalf10A_routine, 10, true, 0x020115B8, 7, -5, 2, 7},
        {"half 10 A by an amount past a byte", RecBoostHalf10A_routine, 10, true, 0x020115B8, 0x107, 500, 763, 0x107},
        {"half 10 B at the top", RecBoostHalf10B_routine, 10, true, 0x020115F4, 7, 999, 999, 0},
        {"byte 12", RecBoostByte12_routine, 12, false, 0x02011744, 30, 240, 255, 15},
        {"byte 13 down", RecBoostByte13_routine, 13, false, 0x02011780, -30, 20, 1, -19},
        {"byte 14 at 255", RecBoostByte14_routine, 14, false, 0x020117BC, 5, 255, 255, 0},
        {"byte 15", RecBoostByte15_routine, 15, false, 0x020117F8, 5, 1, 6, 5},
        {"half 8 by 10", RecBoostHalf8By10_routine, 8, true, 0, 10, 995, 999, 4},
    };
    u32 cell = kAmountCells;
    for (const FixedCase& c : cases) {
        if (c.pool) {
            Plant32(c.pool, cell);
            Put16(cell, static_cast<u16>(c.amount));
            cell += 4;
        }
        for (u32 out : {kAmountOut, 0u}) {
            if (c.half)
                Put16(kRecord + c.field, static_cast<u16>(c.before));
            else
                Put8(kRecord + c.field, static_cast<u8>(c.before));
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(static_cast<s32>(Call(c.routine, {kRecord, out}).r0), c.result) << c.what;
            std::vector<ChangedBytes> want = {c.half ? At16(kRecord + c.field, static_cast<u16>(c.after))
                                                     : At8(kRecord + c.field, static_cast<u8>(c.after))};
            if (out) want.push_back(At32(kAmountOut, static_cast<u32>(static_cast<s32>(c.amount))));
            watch.ExpectChanges(want);
            if (HasFailure()) FAIL() << c.what << (out ? "" : ", no amount word");
        }
    }
}

TEST_F(RecBoostsTest, Half8IfKindOnlyForTheTwoBaseKinds) {
    const struct {
        u32 kind;
        s16 after;
        u32 amount;
        s32 result;
    } cases[] = {
        {480, 510, 10, 10}, {185, 510, 10, 10}, {1080, 510, 10, 10},
        {481, 500, 0, 0},   {0, 500, 0, 0},     {0xFFFF, 500, 0, 0}, // kind -1, asked about sign-extended
    };
    for (auto c : cases) {
        Put16(kRecord + 4, c.kind);
        Put16(kRecord + 8, 500);
        state2test::calls.clear();
        EXPECT_EQ(CallChanging(RecKindIs480Or185_routine, {kRecord}, {}), c.amount ? 1u : 0u) << c.kind;
        ExpectCallsTo(KindBaseForm_routine, {{static_cast<u32>(static_cast<s32>(static_cast<s16>(c.kind)))}});
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(RecBoostHalf8IfKind_routine, {kRecord, kAmountOut}).r0), c.result) << c.kind;
        watch.ExpectChanges({At16(kRecord + 8, static_cast<u16>(c.after)), At32(kAmountOut, c.amount)});
        if (HasFailure()) FAIL() << c.kind;
    }
    Put16(kRecord + 4, 12);
    PlantZero(kRecord + 8, 2);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(RecBoostHalf8IfKind_routine, {kRecord, 0}).r0, 0u);
    watch.ExpectUnchanged();    // nothing is added, not even the clamp to 1
    Put16(kRecord + 8, 0xFFFB); // -5 before and after: no change
    EXPECT_EQ(CallChanging(RecBoostHalf8IfKind_routine, {kRecord, 0}, {}), 0u);
}

struct LevelCase {
    const char* what;
    u32 roll;
    u32 firstUsed; // 4: none
    s16 defHalf0;
    u8 max, before, after;
    u32 result, amount;
};

TEST_F(RecBoostsTest, SlotLevelUp) {
    Plant32(0x02011708, kChance);
    Put16(kChance, 30);
    const LevelCase cases[] = {
        {"a roll below the chance gives 3", 29, 0, 1, 50, 10, 13, 3, 3},
        {"a roll at the chance gives 1", 30, 0, 1, 50, 10, 11, 1, 1},
        {"slots 0 and 1 unused", 99, 2, 1, 50, 10, 11, 1, 1},
        {"definition halfword 0: no change, still reported", 0, 1, 0, 50, 10, 10, 0, 3},
        {"a negative definition halfword counts as set", 0, 1, -1, 50, 10, 13, 3, 3},
        {"above the maximum: set to it", 50, 0, 1, 20, 40, 20, 1, 1},
        {"reaching the maximum", 50, 0, 1, 20, 19, 20, 1, 1},
        {"at the maximum: no change", 50, 0, 1, 20, 20, 20, 0, 1},
        {"at a maximum past 127: no change", 50, 0, 1, 200, 200, 200, 0, 1},
        {"254 + 3 wraps to 1", 0, 3, 1, 200, 254, 1, 3, 3},
        {"254 + 3 against a maximum of 1", 0, 3, 1, 1, 254, 1, 3, 3},
        {"the last slot", 0, 3, 1, 50, 10, 13, 3, 3},
        {"no used slot", 0, 4, 1, 50, 10, 10, 0, 0},
    };
    for (const LevelCase& c : cases) {
        for (u32 j = 0; j < 4; j++) {
            const u32 s = kRecord + 34 + 6 * j;
            Put8(s, j == c.firstUsed ? 0x03 : (j > c.firstUsed ? 0x01 : 0x02));
            Put16(s + 2, 700 + j);
            Put8(s + 4, j == c.firstUsed ? c.before : 77);
            SlotDef(700 + j, j == c.firstUsed ? c.defHalf0 : 1, j == c.firstUsed ? c.max : 200);
        }
        Script<Rand16Below_routine.address>({c.roll});
        state2test::calls.clear();
        Put16(kIdOut, 0x5A5A), Plant32(kAmountOut, 0xA5A5A5A5); // the outputs hold no answer yet
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(RecSlotLevelUp_routine, {kRecord, kIdOut, kAmountOut}).r0, c.result) << c.what;
        std::vector<ChangedBytes> want = {At16(kIdOut, c.firstUsed < 4 ? 700 + c.firstUsed : 0),
                                          At32(kAmountOut, c.amount)};
        if (c.firstUsed < 4) want.push_back(At8(kRecord + 34 + 6 * c.firstUsed + 4, c.after));
        watch.ExpectChanges(want);
        ExpectCallsTo(Rand16Below_routine, {{100}});
        if (HasFailure()) FAIL() << c.what;
    }
    Script<Rand16Below_routine.address>({0});
    MemoryWatch watch = WatchMemory();
    Call(RecSlotLevelUp_routine, {kRecord, 0, 0}); // no outputs asked for
    watch.ExpectUnchanged();
    // The chance is a signed halfword used whole: 272 lets a roll of 99 through, -1 none.
    for (auto [chance, amount] : {std::pair{0x110u, 3u}, {0xFFFFu, 1u}}) {
        SCOPED_TRACE(chance);
        Put16(kChance, chance);
        Put8(kRecord + 34 + 6 * 3, 0x03), Put8(kRecord + 34 + 6 * 3 + 4, 10); // the last slot used
        Script<Rand16Below_routine.address>({chance == 0x110 ? 99u : 0u});
        Plant32(kAmountOut, 0xA5A5A5A5);
        Call(RecSlotLevelUp_routine, {kRecord, 0, kAmountOut});
        EXPECT_EQ(Peek32(kAmountOut), amount);
    }
}

} // namespace
} // namespace rec_boosts_test
