// Member summaries, stat bonuses and the list window count.
#include "game/main/roster/tests/roster_fixture.h"

namespace summary_test {
namespace {
using namespace rostertest;
using namespace roster;

constexpr u32 kKind = 0x11E; // past a byte: kinds are halfwords
constexpr u32 kBlockOut = kData + 0x300, kGameRec = kData + 0x320, kConstants = kData + 0x340;

class SummaryTest : public RosterTest {
protected:
    void SetUp() override {
        RosterTest::SetUp();
        PlantIdTables();
        KindByte(kKind, kKindRow, 1);
        PlantRow(1, {56, 255});
        KindByte(kKind, kKindBytes20, 7), KindByte(kKind, kKindBytes20 + 1, 8);
        KindByte(kKind, kKindBytes24, 111), KindByte(kKind, kKindBytes24 + 1, 3);
        Fake(GameStatsBlock_routine.address, [this](u32* r) {
            PlantBytes(r[0], statBytes);
            statsArgs = {r[1], r[2], r[3]};
        });
        Returns(GameStatsBlockSum76_routine.address, 10);
        // The member's record comes from the real lookup; its calls are recorded.
        MarkPassThrough(StateBlockEntryAt_routine.address);
        Spy(StateBlockEntryAt_routine.address, [](u32*) { StateBlockEntryAt(); });
        Fake(IdIn428ToLimit_routine.address, [](u32* r) { return r[0] >= 428 && r[0] <= 500 ? 1u : 0u; });
        // V26, V50, V40, V37, V41, Vrange, V56.
        const s16 values[] = {1, 2, 3, 4, 5, 10, -7};
        for (u32 i = 0; i < 7; i++)
            Put16(kConstants + 2 * i, static_cast<u16>(values[i])), Plant32(0x0205B338 + 4 * i, kConstants + 2 * i);
    }
    std::vector<u32> statsArgs;
    std::vector<u8> statBytes = {1, 2, 3, 4};
    // A summary call changes its 119 bytes (checked field by field after it) and, for a record it builds, the
    // generator's state; nothing else.
    template <class Run>
    void Summarise(Run&& run, u32 sum) {
        MemoryWatch watch = WatchMemory();
        run();
        watch.ExpectChanges(watch.AsLeftWithin({{sum, sum + 119}, {kRandState, kRandState + 4}}));
    }
    // The stats built into a block in the caller's frame (kind, the two bytes), then summed from that block.
    void ExpectStatsBuiltInTheFrame(u32 a, u32 b) {
        const auto built = CallsTo(GameStatsBlock_routine.address);
        ASSERT_EQ(built.size(), 1u);
        const u32 block = built[0].r0;
        EXPECT_LE(block + 24, CallChecks().outerSp);
        EXPECT_GT(block, CallChecks().outerSp - 0x200);
        ExpectCallsTo(GameStatsBlock_routine, {{block, kKind, a, b}});
        ExpectCallsTo(GameStatsBlockSum76_routine, {{block}});
    }
};

TEST_F(SummaryTest, StatBonusesFromKindHeldGameRecAndIdSet) {
    struct Case {
        u32 flags;
        s32 id;
        u32 rec, skip;
        s32 threshold;
        std::vector<s32> bonuses;
    } cases[] = {
        {1, 26, kGameRec, 0, 0, {10, 2, 2, 3, 4}},  {1, 50, kGameRec, 0, 0, {10, 3, 4, 3, 4}},
        {1, 40, kGameRec, 0, 0, {10, 1, 5, 3, 4}},  {1, 37, kGameRec, 0, 0, {10, 1, 2, 7, 4}},
        {1, 41, kGameRec, 0, 0, {10, 1, 2, 3, 9}},  {1, 430, kGameRec, 0, 0, {10, 11, 12, 13, 14}},
        {9, 50, kGameRec, 0, 0, {10, 1, 2, 3, 4}},  {0, 50, kGameRec, 0, 0, {10, 1, 2, 3, 4}},
        {1, 50, kGameRec, 1, 0, {10, 1, 2, 3, 4}},  {1, 50, 0, 0, 0, {10, 1, 2, 3, 4}},
        {1, 26, kGameRec, 0, 168, {3, 2, 2, 3, 4}}, // id 56 reached: b0 += V56
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " flags " << c.flags);
        Put8(kGameRec, c.flags), Put16(kGameRec + 4, static_cast<u32>(c.id));
        Fill(kBlockOut, 10, 0xEE);
        MemoryWatch watch = WatchMemory();
        Call(StatBonusCompute_routine, {kBlockOut, kKind, c.rec, static_cast<u32>(c.threshold)}, {c.skip});
        std::vector<ChangedBytes> effect;
        for (u32 i = 0; i < 5; i++) effect.push_back(At16(kBlockOut + 2 * i, static_cast<u32>(c.bonuses[i])));
        watch.ExpectChanges(effect); // the five halfwords alone
    }
    EXPECT_EQ(statsArgs, (std::vector<u32>{kKind, 7, 8}));

    Put8(kGameRec, 1), Put16(kGameRec + 4, 50);
    PlantBytes(kData + 0x400 + 57, {10, 250, 0, 1});
    MemoryWatch watch = WatchMemory();
    Call(StatBonusApply_routine, {kData + 0x400, kKind, kGameRec, 0}, {0});
    watch.ExpectChanges({{kData + 0x400 + 57, {13, 254, 3, 5}}}); // byte stores wrap; nothing else

    // Stat bytes past the sign bit, a stat sum and constants past a byte, ids past a byte and past 0x7FFF:
    // the block's bytes add unsigned, the ids and constants are signed halfwords, every bonus a halfword.
    statBytes = {0x81, 0x92, 0xA3, 0xFF};
    Returns(GameStatsBlockSum76_routine.address, 0x1F3);
    const s16 wide[] = {0x123, 0x234, -0x101, 0x345, 0x456, 0x567, 0x1BC}; // V26 V50 V40 V37 V41 Vrange V56
    for (u32 i = 0; i < 7; i++) Put16(kConstants + 2 * i, static_cast<u16>(wide[i]));
    // Id 50 in the range too, so that its b1 and b2 take two constants.
    Fake(IdIn428ToLimit_routine.address, [](u32* r) { return r[0] == 50 || r[0] == 430 ? 1u : 0u; });
    struct Wide {
        u32 id;
        s32 threshold;
        std::vector<u32> bonuses;
    } wideCases[] = {
        {50, 168, {0x3AF, 0x81C, 0x82D, 0x60A, 0x666}}, // V50 twice with Vrange; id 56 reached: + V56
        {40, 0, {0x1F3, 0x81, 0xFF91, 0xA3, 0xFF}},     // a negative V40
        {26, 0, {0x1F3, 0x1A4, 0x92, 0xA3, 0xFF}},      // V26
        {0x11A, 0, {0x1F3, 0x81, 0x92, 0xA3, 0xFF}},    // 26 in its low byte only
        {0xFFE6, 0, {0x1F3, 0x81, 0x92, 0xA3, 0xFF}},   // -26
        {430, 0, {0x1F3, 0x5E8, 0x5F9, 0x60A, 0x666}},  // Vrange alone
    };
    for (const Wide& c : wideCases) {
        SCOPED_TRACE(testing::Message() << "wide id " << c.id);
        Put8(kGameRec, 1), Put16(kGameRec + 4, c.id);
        Fill(kBlockOut, 10, 0xEE);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(StatBonusCompute_routine, {kBlockOut, kKind, kGameRec, static_cast<u32>(c.threshold)}, {0});
        std::vector<ChangedBytes> effect;
        for (u32 i = 0; i < 5; i++) effect.push_back(At16(kBlockOut + 2 * i, c.bonuses[i]));
        watch.ExpectChanges(effect);
        ASSERT_EQ(CallsTo(GameStatsBlock_routine.address).size(), 1u);
        const u32 block = CallsTo(GameStatsBlock_routine.address)[0].r0;
        // The range test sees the id as the signed halfword it is.
        ExpectCallList({{GameStatsBlock_routine.address, {block, kKind, 7, 8}},
                        {GameStatsBlockSum76_routine.address, {block}},
                        {IdIn428ToLimit_routine.address, {static_cast<u32>(static_cast<s16>(c.id))}}});
    }
    // A negative stat sum (its G is a signed halfword) is b0's halfword alone; b1 still starts from 0.
    Returns(GameStatsBlockSum76_routine.address, 0xFFFFFFF6);
    Put8(kGameRec, 1), Put16(kGameRec + 4, 26);
    Fill(kBlockOut, 10, 0xEE);
    MemoryWatch negative = WatchMemory();
    Call(StatBonusCompute_routine, {kBlockOut, kKind, kGameRec, 0}, {0});
    negative.ExpectStores({{kBlockOut, 2, 0},
                           {kBlockOut + 2, 2, 0},
                           {kBlockOut + 4, 2, 0},
                           {kBlockOut + 6, 2, 0},
                           {kBlockOut + 8, 2, 0},
                           {kBlockOut, 2, 0xFFF6},
                           {kBlockOut + 2, 2, 0x81},
                           {kBlockOut + 4, 2, 0x92},
                           {kBlockOut + 6, 2, 0xA3},
                           {kBlockOut + 8, 2, 0xFF},
                           {kBlockOut + 2, 2, 0x81 + 0x123}});
}

TEST_F(SummaryTest, SummaryOfAMemberOutsideTheTeamBuildsItsRecordOnTheStack) {
    Returns(RosterSlotIndex_routine.address, 0xFFFFFFFF);
    Returns(RosterMemberIsSelected_routine.address, 1);
    Returns(RosterTeamSelectedIs_routine.address, 0);
    Returns(Num1000FromShort_routine.address, 100);
    Returns(DefInstByte8_routine.address, 0);
    Fake(RosterNameForwardA_routine.address, [this](u32* r) { PlantString(r[0], String(r[1] + kMemName, 10)); });
    Plant32(0x0205B004, 500);
    Plant32(0x02054020, kData + 0x600);
    const u32 m = Member(12), sum = kData + 0x800;
    Fill(m, kMemberSize, 0);
    // The stat (+10) is 0x173, past a byte.
    PlantBytes(m,
               {1, 6, 0x21, 0x22, 0x1E, 0x01, 0x31, 0x32, 7, 0, 0x73, 0x01, 40, 41, 42, 43, 0x44, 0x33, 0x22, 0x11});
    PlantString(m + kMemName, "Corvina");
    Fill(sum, 120, 0xEE);
    Summarise([&] { Call(RosterMemberSummary_routine, {sum, 12}); }, sum);
    // The successor state is asked for by game variable query 6; the selected flag is member 12's (the record's
    // fill asks too); the name from the record's member, 78 bytes at most; the stats built into a block of the
    // frame and summed from it.
    ExpectCallsTo(GameVarQuery8_routine, {{6}});
    ExpectCallsTo(RosterSlotIndex_routine, {{12}});
    ExpectCallsTo(RosterMemberIsSelected_routine, {{12}, {12}});
    ExpectCallsTo(StateBlockEntryAt_routine, {{12}});
    ExpectCallsTo(RosterNameForwardA_routine, {{sum + 2, m, 78}});
    ExpectStatsBuiltInTheFrame(7, 8);
    EXPECT_EQ(Peek16(sum), kKind);
    EXPECT_EQ(String(sum + 2), "Corvina");
    EXPECT_EQ(Bytes(sum + 22, 6), (std::vector<u8>{7, 8, 111, 3, 0x21, 0x22}));
    EXPECT_EQ(Peek32(sum + 36), 0x173u + 10);
    EXPECT_EQ(Peek32(sum + 40), 0x173u + 10);
    EXPECT_EQ(Peek32(sum + 44), 6u);
    EXPECT_EQ(Peek32(sum + 48), 0x11223344u);
    EXPECT_EQ(Bytes(sum + 52, 4), (std::vector<u8>{40, 41, 42, 43}));
    EXPECT_EQ(Peek8(sum + 56), 1u) << "selected, from the roster's answer";
    EXPECT_EQ(Bytes(sum + 57, 4), (std::vector<u8>{1, 2, 3, 4})) << "type byte 111: no held-GameRec bonus";
    EXPECT_EQ(statsArgs, (std::vector<u32>{kKind, 7, 8})) << "the bonuses are the summary kind's";
    EXPECT_EQ(PeekS16(sum + 62), 7);
    EXPECT_EQ(Bytes(sum + 66, 4), (std::vector<u8>{0x31, 0x32, 3, 0})) << "successor state 3 without query 6";
    Returns(GameVarQuery8_routine.address, 1);
    Returns(KindSuccessorState_routine.address, 2);
    Summarise([&] { Call(RosterMemberSummary_routine, {sum, 12}); }, sum);
    EXPECT_EQ(Peek8(sum + 68), 2u) << "with query 6: the member's successor state";
    ExpectCallsTo(KindSuccessorState_routine, {{m}});
    Returns(GameVarQuery8_routine.address, 0);
    EXPECT_EQ(Bytes(sum + 88, 31), std::vector<u8>(31, 0));
    EXPECT_EQ(Peek8(sum + 119), 0xEEu);

    Returns(RosterSlotIndex_routine.address, 2);
    const u32 rec = kData + 0x900;
    Fill(rec, kTeamRecSize, 0);
    Put16(rec + kRecMember, 12), Put16(rec + kRecKind, kKind), Put16(rec + kRecHalf14, 0xFFF0);
    Returns(StateRecord104At_routine.address, rec);
    Summarise([&] { Call(RosterMemberSummary_routine, {sum, 12}); }, sum);
    ExpectCallsTo(StateRecord104At_routine, {{2}}); // the member's slot
    EXPECT_EQ(static_cast<s32>(Peek32(sum + 36)), -6) << "-16 + 10, no lower bound";

    Fake(RosterMemberIndexOf_routine.address, [](u32* r) { return (r[0] - kBlock) / kMemberSize; });
    const size_t from = callLog.calls.size();
    Summarise([&] { Call(RosterMemberSummaryAt_routine, {sum, Member(12)}); }, sum);
    ExpectCallsTo(RosterMemberIndexOf_routine, {{Member(12)}}, from);
    ASSERT_FALSE(CallsTo(RosterSlotIndex_routine.address).empty());
    EXPECT_EQ(CallsTo(RosterSlotIndex_routine.address).back().r0, 12u);
}

// A team record straight into the builder: every field of the summary, the
// held GameRec's bonus (no type byte 111 here) and a selected flag of 2.
TEST_F(SummaryTest, BuildFillsEveryFieldFromTheTeamRecord) {
    std::vector<u32> nameArgs;
    Fake(RosterNameForwardA_routine.address, [&](u32* r) {
        nameArgs = {r[1], r[2]};
        PlantString(r[0], "Nessa");
    });
    Plant32(0x0205B004, 500);
    KindByte(kKind, kKindBytes24, 5);
    // A member index past a byte (of 555): the record's member is looked up whole.
    const u32 m = Member(0x104), rec = kData + 0x900, sum = kData + 0x800;
    PlantDistinct(m, kMemberSize, 4); // bytes +6 and +7 beside fields of their own
    Put8(m + kMemByte6, 0x61), Put8(m + kMemByte7, 0x62);
    for (u32 i = 0; i < kTeamRecSize; i++) Put8(rec + i, 0x40 + i);
    Put16(rec + kRecMember, 0x104), Put16(rec + kRecKind, kKind), Put16(rec + kRecHalf14, 0xFFF0);
    Put16(rec + kRecHalf6, 168);                                 // the threshold: id 56 is in the set, b0 += V56
    PlantBytes(rec + kRecGameRec, {1, 0x7F, 0x80, 0x81, 50, 0}); // in use, id 50: b1 and b2 += V50
    Fill(sum, 120, 0xEE);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(RosterSummaryBuild_routine, {sum, rec, 2});
    // Nothing outside the summary changes; its bytes are checked one by one below, each field stored at its width.
    watch.ExpectChanges({{sum, Bytes(sum, 120)}});
    watch.ExpectFieldWidths([sum](u32 a) -> u32 {
        if (a < sum || a >= sum + 119) return 0;
        const u32 off = a - sum;
        if (off == 0 || off == 62 || (off >= 28 && off < 34)) return 2;
        if (off >= 36 && off < 52) return 4;
        if (off >= 72 && off < 84) return 4;
        if (off >= 2 && off < 22) return 0; // the name, the name copy's
        return 1;
    });
    ExpectCallsTo(StateBlockEntryAt_routine, {{0x104}});
    // The stats built into a block of the frame and summed from it; the successor state asked for by query 6.
    ExpectStatsBuiltInTheFrame(7, 8);
    ExpectCallsTo(GameVarQuery8_routine, {{6}});
    ExpectCallsTo(RosterNameForwardA_routine, {{sum + 2, m, 78}});
    ExpectCallsTo(IdIn428ToLimit_routine, {{50}}); // the held GameRec's id
    EXPECT_EQ(statsArgs, (std::vector<u32>{kKind, 7, 8}));
    EXPECT_EQ(Peek16(sum), kKind);
    EXPECT_EQ(String(sum + 2), "Nessa");
    EXPECT_EQ(Bytes(sum + 22, 14), (std::vector<u8>{7, 8, 5, 3, 0x43, 0x44, 1, 0x7F, 0x80, 0x81, 50, 0, 0xEE, 0xEE}));
    EXPECT_EQ(static_cast<s32>(Peek32(sum + 36)), -13) << "-16 + b0 (10 - 7)";
    EXPECT_EQ(static_cast<s32>(Peek32(sum + 40)), -13);
    EXPECT_EQ(Peek32(sum + 44), 0x42u);
    EXPECT_EQ(Peek32(sum + 48), 0x5B5A5958u);
    EXPECT_EQ(Bytes(sum + 52, 10), (std::vector<u8>{0x52, 0x53, 0x54, 0x55, 2, 3, 4, 3, 4, 0xEE}));
    EXPECT_EQ(PeekS16(sum + 62), 168);
    EXPECT_EQ(Bytes(sum + 64, 8), (std::vector<u8>{0xEE, 0xEE, 0x61, 0x62, 3, 0, 0xEE, 0xEE}));
    std::vector<u8> idSet;
    for (u32 i = 0; i < 12; i++) idSet.push_back(static_cast<u8>(0x40 + kRecIdSet + i));
    EXPECT_EQ(Bytes(sum + 72, 12), idSet);
    EXPECT_EQ(Peek8(sum + 84), 0x40u + kRecByte88);
    EXPECT_EQ(Bytes(sum + 86, 2), (std::vector<u8>{0xEE, 0xEE})) << "the window start is the callers'";
    EXPECT_EQ(Bytes(sum + 88, 31), std::vector<u8>(31, 0));
    EXPECT_EQ(Peek8(sum + 119), 0xEEu);

    // The sum is capped at the pool constant.
    Put16(rec + kRecHalf14, 499);
    Call(RosterSummaryBuild_routine, {sum, rec, 0});
    EXPECT_EQ(Peek32(sum + 36), 500u);
    EXPECT_EQ(Peek32(sum + 40), 500u);
    EXPECT_EQ(Peek8(sum + 56), 0u);
    // A negative bonus lowers the stat (V56 = -17: b0 = -7); a threshold with bit 15 set is negative.
    Put16(kConstants + 12, static_cast<u16>(-17));
    Put16(rec + kRecHalf14, 100);
    Call(RosterSummaryBuild_routine, {sum, rec, 0});
    EXPECT_EQ(static_cast<s32>(Peek32(sum + 36)), 93);
    Put16(rec + kRecHalf6, 0xFF00);
    Call(RosterSummaryBuild_routine, {sum, rec, 0});
    EXPECT_EQ(static_cast<s32>(Peek32(sum + 36)), 110) << "id 56 not reached";

    // A bonus past a byte lifts a negative stat above zero: both words are stored whole. Byte +2 past the
    // sign bit is kept unsigned.
    Returns(GameStatsBlockSum76_routine.address, 0x1F3);
    Put16(kConstants + 12, static_cast<u16>(-7));
    Put16(rec + kRecHalf14, 0xFFF0), Put16(rec + kRecHalf6, 168), Put8(rec + kRecByte2, 0xC2);
    Call(RosterSummaryBuild_routine, {sum, rec, 0});
    EXPECT_EQ(Peek32(sum + 36), 0x1DCu) << "-16 + 0x1F3 - 7";
    EXPECT_EQ(Peek32(sum + 40), 0x1DCu);
    EXPECT_EQ(Peek32(sum + 44), 0xC2u);

    // A kind below 0 (and below -0x80) goes to the kind look-ups and the bonus computation sign-extended.
    Fake(KindDefByte20At_routine.address, [](u32* r) { return 7 + r[1]; });
    Fake(KindDefByte24At_routine.address, [](u32* r) { return 0x20 + r[1]; });
    Fake(StatBonusCompute_routine.address, [this](u32* r) { PlantZero(r[0], 10); });
    Put16(rec + kRecKind, 0xFF70);
    callLog.calls.clear();
    Call(RosterSummaryBuild_routine, {sum, rec, 0});
    const auto bonus = CallsTo(StatBonusCompute_routine.address);
    ASSERT_EQ(bonus.size(), 1u);
    EXPECT_LE(bonus[0].r0 + 10, CallChecks().outerSp);
    EXPECT_GT(bonus[0].r0, CallChecks().outerSp - 0x200);
    ExpectCallsTo(KindDefByte20At_routine, {{0xFFFFFF70, 0}, {0xFFFFFF70, 1}});
    ExpectCallsTo(KindDefByte24At_routine, {{0xFFFFFF70, 0}, {0xFFFFFF70, 1}});
    // (block, kind, the record's GameRec, s16 +62, skip: no byte 111 among +24 and +25)
    ExpectCallsTo(StatBonusCompute_routine, {{bonus[0].r0, 0xFFFFFF70, rec + kRecGameRec, 168, 0}});
    EXPECT_EQ(Peek16(sum), 0xFF70u);
    EXPECT_EQ(Bytes(sum + 22, 4), (std::vector<u8>{7, 8, 0x20, 0x21}));

    // A record of no member (-1) asks for member -1 as a whole word: the entry look-up answers 0 for it.
    Put16(rec + kRecMember, 0xFFFF);
    callLog.calls.clear();
    Call(RosterSummaryBuild_routine, {sum, rec, 0});
    ExpectCallsTo(StateBlockEntryAt_routine, {{0xFFFFFFFF}});
    ExpectCallsTo(RosterNameForwardA_routine, {{sum + 2, 0, 78}});
}

TEST_F(SummaryTest, ListWindowCountAndTypeByte111) {
    const u32 sum = kData + 0x800;
    Fill(sum + 88, 31, 1);
    struct Case {
        s32 start;
        u32 count;
    } cases[] = {{0, 9}, {25, 5}, {-3, 6}, {29, 1}, {30, 0}, {-9, 0}, {0x100, 0}}; // 0x100: a halfword start
    for (const Case& c : cases) {
        Put16(sum + 86, static_cast<u32>(c.start));
        EXPECT_EQ(CallChanging(SummaryListCountVisible_routine, {sum}, {}), c.count) << c.start;
    }
    Put8(sum + 88 + 3, 0);
    Put16(sum + 86, 0);
    EXPECT_EQ(CallChanging(SummaryListCountVisible_routine, {sum}, {}), 8u);

    struct Byte {
        u8 b24, b25, b69;
        u32 result;
    } bytes[] = {{111, 0, 0, 1}, {0, 111, 0, 1}, {110, 112, 0, 0}, {111, 111, 1, 0}};
    for (const Byte& b : bytes) {
        Put8(sum + 24, b.b24), Put8(sum + 25, b.b25), Put8(sum + 69, b.b69);
        EXPECT_EQ(CallChanging(SummaryHasKindByte111_routine, {sum}, {}), b.result);
    }
}

} // namespace
} // namespace summary_test
