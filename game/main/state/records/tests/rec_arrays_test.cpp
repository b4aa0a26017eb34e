// The GameRec arrays: clearing, selection, slot word, capacity, record
// addresses, and the read-only queries over the current array.
#include "game/main/state/tests/state_fixture.h"

namespace rec_arrays_test {
namespace {
using namespace statetest;

u32 gVar49 = 0, gQuery8 = 0, gDerived = 0, gTableA = 0, gTableB = 0;
STATE_DOUBLE(GameVar49Get, gVar49)
STATE_DOUBLE(GameVarQuery8, gQuery8)
STATE_DOUBLE(GameVarDerived49, gDerived)
STATE_DOUBLE(SelWordTableA, gTableA + q[0])
STATE_DOUBLE(SelWordTableB, gTableB + q[0])
STATE_DOUBLE(SlotTarget, 0x1234)
STATE_DOUBLE(ClassVeneerTarget, q[0] >= 100 ? q[0] - 100 : 0x10C) // id 100 + c has class c

class RecArraysTest : public StateTest {
protected:
    static constexpr u32 kSlotTarget = 0x02300000, kArrayTarget = 0x02300100, kClassTarget = 0x02300200;
    void SetUp() override {
        StateTest::SetUp();
        gVar49 = 0xFFFFFFFF, gQuery8 = 1, gDerived = 0, gTableA = 0, gTableB = 0;
        Double(GameVar49Get_routine.address, GameVar49GetDouble);
        Double(GameVarQuery8_routine.address, GameVarQuery8Double);
        Double(GameVarDerived49_routine.address, GameVarDerived49Double);
        Double(SelWordTableA_routine.address, SelWordTableADouble);
        Double(SelWordTableB_routine.address, SelWordTableBDouble);
        Plant32(0x0200ED80, kSlotTarget), Double(kSlotTarget, SlotTargetDouble);
        Plant32(0x0200F38C, kArrayTarget), Double(kArrayTarget, SlotTargetDouble);
        Plant32(0x0200CAF8, kClassTarget), Double(kClassTarget, ClassVeneerTargetDouble);
        Plant32(0x0200ED50, 999999);
    }
    void FillAll(u8 v) {
        for (u32 i = 0; i < 900; i++) nds->ARM9Write8(kState + i, v);
        for (u32 a = 0; a < 3; a++) Plant32(kState + 5012 + 4 * a, 0x11111111 * (a + 1));
    }
    bool AllZero(u32 from, u32 n) {
        for (u32 i = 0; i < n; i++)
            if (Peek8(from + i)) return false;
        return true;
    }
};

TEST_F(RecArraysTest, ClearingAndSelection) {
    // Each clear takes its own array's 50 records (to the last) and slot word; the selection stays.
    FillAll(0x5A);
    Select(2);
    CallChanging(GameRecsClearArray1_routine, {}, {ZerosAt(kState + 300, 300), At32(kState + 5016, 0)});
    CallChanging(GameRecsClearArray2_routine, {}, {ZerosAt(kState + 600, 300), At32(kState + 5020, 0)});

    FillAll(0x5A);
    Select(1);
    CallChanging(GameRecsClearCur_routine, {}, {ZerosAt(kState + 300, 300)}); // slot words stay

    FillAll(0x5A);
    Select(2);
    PlantDistinct(kState + 905, 300); // where a fourth array would lie
    MemoryWatch watch = WatchMemory();
    Call(GameRecsInitAll_routine, {});
    // The three arrays and their slot words, array 0 current; nothing past the third array.
    watch.ExpectChanges(
        {ZerosAt(kState, 900), At32(kState + 900, kState), At8(kState + 904, 0), ZerosAt(kState + 5012, 12)});

    for (u32 n : {2u, 0u, 0x101u}) {
        Put8(kState + 904, 0x5A), Plant32(kState + 900, 0x5A5A5A5A);
        CallChanging(GameRecsSelect_routine, {n},
                     {At8(kState + 904, n & 0xFF), At32(kState + 900, kState + 300 * n)});
    }
}

TEST_F(RecArraysTest, SlotWordFollowsTheSelectionAndIsClamped) {
    Plant32(0x0200ED50, 70000); // a bound past a halfword
    Put8(kState + 905, 0xC3);   // beside the index byte, no part of it
    struct Case {
        u32 array, x, stored;
    } cases[] = {{0, 17, 17},        {1, 70000, 70000},  {2, 70001, 70000},
                 {2, 0xFFFFFFFF, 0}, {1, 0x80000000, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        for (u32 a = 0; a < 3; a++) Plant32(kState + 5012 + 4 * a, 77);
        Select(c.array);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(GameSlotWordSet_routine, {c.x}).r0, c.stored);
        EXPECT_EQ(Call(GameSlotWordGet_routine, {}).r0, c.stored);
        watch.ExpectChanges({At32(kState + 5012 + 4 * c.array, c.stored)}); // the selected array's word only
    }
    // The call hands on x plus the slot word, r1 to r3 unchanged.
    Select(2);
    Plant32(kState + 5020, 0x10028);
    gLog.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(GameSlotWordCall_routine, {2, 5, 6, 7}).r0, 0x1234u);
    EXPECT_EQ(gLog, (std::vector<Event>{{"SlotTarget", 0x1002A, 5, 6, 7}}));
    watch.ExpectUnchanged();
    Plant32(kState + 5020, 0);
    gLog.clear();
    Call(GameSlotWordCall_routine, {2, 5, 6, 7});
    EXPECT_EQ(gLog, (std::vector<Event>{{"SlotTarget", 2, 5, 6, 7}}));
    gLog.clear();
    MemoryWatch hand = WatchMemory();
    Call(GameRecsCall_routine, {9, 9, 6, 7});
    EXPECT_EQ(gLog, (std::vector<Event>{{"SlotTarget", kState + 600, 50, 6, 7}})); // the current array, 50 long
    hand.ExpectUnchanged();
}

TEST_F(RecArraysTest, CapacityAndFull) {
    gTableA = 10, gTableB = 20;
    struct Case {
        u32 var49, query, derived, capacity;
        std::vector<std::string> calls;
    } cases[] = {
        {5, 1, 0, 25, {"GameVar49Get", "SelWordTableB"}},
        {0, 0, 0, 20, {"GameVar49Get", "SelWordTableB"}},
        {0xFFFFFFFF, 0, 3, 0, {"GameVar49Get", "GameVarQuery8"}},
        {0xFFFFFFFF, 1, 3, 13, {"GameVar49Get", "GameVarQuery8", "GameVarDerived49", "SelWordTableA"}},
    };
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases) {
        gVar49 = c.var49, gQuery8 = c.query, gDerived = c.derived;
        gLog.clear();
        EXPECT_EQ(Call(GameRecCapacity_routine, {}).r0, c.capacity);
        EXPECT_EQ(Names(), c.calls);
        if (c.calls.size() > 1) {
            EXPECT_EQ(gLog[1].r0, c.var49 == 0xFFFFFFFF ? 2u : c.var49) << "item 2; the tier";
        }
        if (c.calls.size() > 3) {
            EXPECT_EQ(gLog[3].r0, c.derived) << "the derived tier";
        }
    }
    watch.ExpectUnchanged();
    // Full: the last usable record is used.
    Select(1);
    gVar49 = 0, gTableB = 3;
    PutArray(1, {{1, 0, 1, 1}, {1, 0, 1, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}});
    EXPECT_EQ(Call(GameRecsFull_routine, {}).r0, 0u);
    PutRec(RecAddr(1, 2), {1, 0, 1, 1});
    EXPECT_EQ(Call(GameRecsFull_routine, {}).r0, 1u);
    gTableB = 4 - 3; // capacity 1
    EXPECT_EQ(Call(GameRecsFull_routine, {}).r0, 1u);
    // No usable record at all: full, without reading before the array.
    PutRec(RecAddr(0, 49), {0, 0, 0, 0});
    PutRec(RecAddr(1, 0), {0, 0, 0, 0}); // the first record free: reading it would answer 0
    gVar49 = 0xFFFFFFFF, gQuery8 = 0;
    MemoryWatch full = WatchMemory();
    EXPECT_EQ(Call(GameRecsFull_routine, {}).r0, 1u);
    gVar49 = 0, gTableB = 0xFFFFFFFF; // a negative capacity, as none
    EXPECT_EQ(Call(GameRecsFull_routine, {}).r0, 1u);
    full.ExpectUnchanged();
}

TEST_F(RecArraysTest, RecordAddresses) {
    Select(2);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(GameRecAt_routine, {0}).r0, kState + 600);
    EXPECT_EQ(Call(GameRecAt_routine, {49}).r0, kState + 600 + 294);
    EXPECT_EQ(Call(GameRecAt_routine, {0xFFFFFFFF}).r0, 0u);
    EXPECT_EQ(Call(GameRecAt_routine, {0x80000000}).r0, 0u);
    watch.ExpectUnchanged();
}

class RecQueriesTest : public RecArraysTest {
protected:
    void SetUp() override {
        RecArraysTest::SetUp();
        Def16(7, 0), Def16(8, 4), Def16(9, 1);
        Select(1);
        PutArray(0, std::vector<Rec>(50, Rec{1, 0, 1, 7})); // array 0 must not be read
        // clang-format off
        PutArray(1, {
                        {0x01, 2, 3, 7},    // 0
                        {0x09, 0, 5, 7},    // 1
                        {0x10, 0, 4, 8},    // 2 free, bit 4
                        {0x11, 0, 6, 8},    // 3
                        {0x09, 0, 9, 173},  // 4 marked
                        {0x00, 0, 0, 174},  // 5 free
                        {0x01, 0, 9, 174},  // 6
                        {0x03, 1, 2, 112},  // 7 class 12 by the veneer
                        {0x00, 0, 2, 113},  // 8 free, class 13
                        {0x01, 0, 8, -5},   // 9
                    });
        // clang-format on
    }
    // The queries only read.
    u32 Run(const fen::Routine& r, u32 a = 0, u32 b = 0) {
        MemoryWatch watch = WatchMemory();
        const u32 got = Call(r, {a, b}).r0;
        watch.ExpectUnchanged();
        return got;
    }
};

TEST_F(RecQueriesTest, CountsAndSums) {
    EXPECT_EQ(Run(GameRecCountUsed_routine), 7u);
    EXPECT_EQ(Run(GameRecCountId_routine, 7), 2u);
    EXPECT_EQ(Run(GameRecCountId_routine, 174), 2u) << "free records count too";
    EXPECT_EQ(Run(GameRecCountId_routine, 0), 40u) << "cleared records hold id 0";
    EXPECT_EQ(Run(GameRecCountId_routine, static_cast<u32>(-5)), 1u);
    EXPECT_EQ(Run(GameRecCountId_routine, 0xFFFB), 0u);
    EXPECT_EQ(Run(GameRecSumId_routine, 7), 8u) << "class 0: the values";
    EXPECT_EQ(Run(GameRecSumId_routine, 8), 2u) << "class 4: one per record";
    EXPECT_EQ(Run(GameRecSumId_routine, 1000), 0u);
    EXPECT_EQ(Run(GameRecSumId_routine, static_cast<u32>(-5)), 1u) << "-5 falls back to record 85, class 4";
    EXPECT_EQ(Run(GameRecSumId_routine, 0xFFFB), 0u) << "the id is read sign-extended";
    EXPECT_EQ(Run(GameRecsCountBit3_routine, 0x5A), 2u) << "counted from 0, not from a stale r0";
    // The walks reach the last record.
    PutRec(RecAddr(1, 49), {0x09, 0, 0x8005, 9}); // a count with its top bit set adds unsigned
    EXPECT_EQ(Run(GameRecCountUsed_routine), 8u);
    EXPECT_EQ(Run(GameRecCountId_routine, 9), 1u);
    EXPECT_EQ(Run(GameRecSumId_routine, 9), 0x8005u);
    EXPECT_EQ(Run(GameRecsCountBit3_routine, 0x5A), 3u);
    EXPECT_EQ(Run(GameRecHasId_routine, 9), 1u);
    EXPECT_EQ(Run(GameRecFindId_routine, 9), 49u);
}

TEST_F(RecQueriesTest, ExistenceTests) {
    // clang-format off
    struct Case {
        const fen::Routine* routine;
        u32 a, b, result;
    } cases[] = {
        {&GameRecHasId_routine, 8, 0, 1},         {&GameRecHasId_routine, 0, 0, 1},
        {&GameRecHasId_routine, 11, 0, 0},        {&GameRecHasIdFlags_routine, 8, 0x10, 1},
        {&GameRecHasId_routine, static_cast<u32>(-5), 0, 1}, {&GameRecHasId_routine, 0xFFFB, 0, 0},
        {&GameRecHasIdFlags_routine, static_cast<u32>(-5), 0x01, 1},
        {&GameRecHasIdFlags_routine, 0xFFFB, 0x01, 0},
        {&GameRecHasIdFlags_routine, 7, 0x10, 0}, {&GameRecHasIdFlags_routine, 7, 0x08, 1},
        {&GameRecHasValue12to14_routine, 2, 0, 1}, {&GameRecHasValue12to14_routine, 9, 0, 0},
        {&GameRecHasValue12to14_routine, 0x10002, 0, 0}, // the value is compared in full
        {&GameRecHas173Unmarked_routine, 0, 0, 1}, {&GameRecHasIdNotIn178Set_routine, 0, 0, 1},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(Run(*c.routine, c.a, c.b), c.result) << std::hex << c.routine->address << " " << c.a;
    // The flags byte is unsigned: bit 7 set shows no bits above it to a wide mask.
    PutRec(RecAddr(1, 9), {0x81, 0, 8, -5});
    EXPECT_EQ(Run(GameRecHasIdFlags_routine, static_cast<u32>(-5), 0xFFFFFF00), 0u);
    EXPECT_EQ(Run(GameRecHasIdFlags_routine, static_cast<u32>(-5), 0x80), 1u);
    PutRec(RecAddr(1, 9), {0x01, 0, 8, -5});
    PutRec(RecAddr(1, 50), {0x01, 0, 0, 333}); // the record just past the array is not one of it
    EXPECT_EQ(Run(GameRecHasId_routine, 333), 0u);
    // Classes 12 to 14 by the veneer, used or not, the value unsigned; 11 and 15 lie outside.
    const struct {
        s32 id;
        u32 value, result;
    } classed[] = {{114, 0x8002, 1}, {111, 0x8002, 0}, {115, 0x8002, 0}, {113, 0x8002, 1}};
    for (auto c : classed) {
        PutRec(RecAddr(1, 8), {0x00, 0, 0x8002, c.id});
        EXPECT_EQ(Run(GameRecHasValue12to14_routine, c.value), c.result) << c.id;
    }
    PutRec(RecAddr(1, 8), {0x00, 0, 2, 113});
    // Used and unmarked, but of ids 172 and 175.
    PutRec(RecAddr(1, 5), {0x01, 0, 0, 172});
    PutRec(RecAddr(1, 6), {0x01, 0, 9, 175});
    EXPECT_EQ(Run(GameRecHas173Unmarked_routine), 0u);
    PutRec(RecAddr(1, 5), {0x00, 0, 0, 174});
    // Only the marked 173 and a free 174 left: no unmarked record.
    PutRec(RecAddr(1, 6), {0x09, 0, 9, 174});
    EXPECT_EQ(Run(GameRecHas173Unmarked_routine), 0u);
    // Records of 0, 178, 183, 187 only.
    PutArray(1, {{1, 0, 1, 178}, {1, 0, 1, 183}, {1, 0, 1, 187}, {0, 0, 1, 5}});
    for (u32 i = 4; i < 10; i++) PutRec(RecAddr(1, i), {0, 0, 0, 0});
    EXPECT_EQ(Run(GameRecHasIdNotIn178Set_routine), 0u);
}

TEST_F(RecQueriesTest, OtherFreeRecord) {
    PutArray(1, {{0x01, 0, 5, 7}, {0x01, 4, 5, 8}});
    for (u32 i = 2; i < 10; i++) PutRec(RecAddr(1, i), {0, 0, 0, 0});
    PutRec(kScratch, {0x01, 0, 5, 7});
    EXPECT_EQ(Run(GameRecHasOtherFree_routine, kScratch), 0u) << "rec is the only unowned record";
    PutRec(kScratch, {0x00, 0, 5, 7});
    EXPECT_EQ(Run(GameRecHasOtherFree_routine, kScratch), 1u) << "a free rec differs in bit 0";
    PutRec(kScratch, {0x09, 0, 5, 7});
    EXPECT_EQ(Run(GameRecHasOtherFree_routine, kScratch), 0u) << "mask 1 ignores bit 3";
}

TEST_F(RecQueriesTest, SearchesReturnIndices) {
    EXPECT_EQ(Run(GameRecIndexOf_routine, RecAddr(1, 9)), 9u);
    EXPECT_EQ(Run(GameRecIndexOf_routine, RecAddr(1, 9) + 2), 0xFFFFFFFFu);
    EXPECT_EQ(Run(GameRecIndexOf_routine, RecAddr(0, 9)), 0xFFFFFFFFu);
    PutRec(kScratch, {0x19, 0, 9, 173}); // bit 4 is not compared
    EXPECT_EQ(Run(GameRecFindEqual_routine, kScratch), 4u);
    PutRec(kScratch, {0x01, 0, 9, 173}); // bit 3 is
    EXPECT_EQ(Run(GameRecFindEqual_routine, kScratch), 0xFFFFFFFFu);
    PutRec(kScratch, {0x00, 0, 0, 174}); // free records never match
    EXPECT_EQ(Run(GameRecFindEqual_routine, kScratch), 0xFFFFFFFFu);
    EXPECT_EQ(Run(GameRecFindBit4_routine), 3u);
    struct Case {
        std::vector<Rec> recs;
        s32 id;
        u32 index;
    } finds[] = {
        {{{1, 2, 1, 7}, {1, 0, 1, 7}}, 7, 1},
        {{{1, 2, 1, 7}, {1, 3, 1, 7}}, 7, 0},
        {{{0, 0, 1, 7}}, 7, 0}, // used or not
        {{{1, 2, 1, 7}}, 8, 0xFFFFFFFF},
        {{{0, 0, 0, 0}, {1, 0, 1, -1}}, 0, 0xFFFFFFFF}, // id 0 is never searched for, as itself or as -1
        {{{1, 2, 1, 7}, {1, 0, 1, -5}}, -5, 1},
        {{{1, 0, 1, -5}}, 0xFFFB, 0xFFFFFFFF}, // the id is read sign-extended
    };
    for (const Case& c : finds) {
        for (u32 i = 0; i < 50; i++) PutRec(RecAddr(1, i), i < c.recs.size() ? c.recs[i] : Rec{0, 0, 0, 0});
        EXPECT_EQ(Run(GameRecFindId_routine, static_cast<u32>(c.id)), c.index) << c.id;
    }
    // The second mark: the array's last record is searched, the record after it (the next array's first) not.
    for (u32 i = 0; i < 50; i++) PutRec(RecAddr(1, i), {0x01, 0, 0, 0});
    PutRec(RecAddr(2, 0), {0x11, 0, 0, 0});
    EXPECT_EQ(Run(GameRecFindBit4_routine), 0xFFFFFFFFu);
    PutRec(RecAddr(1, 49), {0x11, 0, 0, 0});
    EXPECT_EQ(Run(GameRecFindBit4_routine), 49u);
}

TEST_F(RecQueriesTest, CopyOut) {
    const struct {
        u32 index, result;
        Rec want;
    } cases[] = {
        {3, 1, {0x11, 0, 6, 8}},
        {7, 1, {0x03, 1, 2, 112}},          // the owner goes along with the flags
        {20, 1, {0x01, 0, 0x8123, 0x177}},  // the value and the id past a byte
        {0x10009, 1, {0x01, 0, 8, 0xFFFB}}, // the index is taken to 16 bits
        {0xFFFF, 1, {1, 0, 1, 7}},          // signed: the record before the array, array 0's last
        {2, 0, {0, 0, 0, 0}},               // free: cleared out
    };
    PutRec(RecAddr(1, 20), {0x01, 0, 0x8123, 0x177});
    for (const auto& c : cases) {
        PlantDistinct(kScratch, 8);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(GameRecCopyOut_routine, {c.index, kScratch}).r0, c.result) << c.index;
        watch.ExpectChanges({At8(kScratch, c.want.flags), At8(kScratch + 1, c.want.owner),
                             At16(kScratch + 2, c.want.value), At16(kScratch + 4, static_cast<u32>(c.want.id))});
    }
}

} // namespace
} // namespace rec_arrays_test
