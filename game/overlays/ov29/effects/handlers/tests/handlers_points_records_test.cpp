// The handlers with logic of their own: the event counters posted with the
// turn's real ambient update, the shared points with the real names and
// log, the carried records' flags and counts with the real name line of a
// definition instance, the +0x30 test run for real in front of a status or
// a mark, and the drain of ids 76 through the real hit, chance, points
// change and anonymous record.
#include "game/overlays/ov29/effects/tests/hit_followup_fixture.h"
#include "game/tests/fixture/guest_string.h"

namespace handlers_points_records_test {
namespace {
using namespace hit_followup_fixture;


class PointsRecordsTest : public HitFollowupFixture {
protected:
    static constexpr u32 kStyle = 0x02284400, kFormat = 0x02284420;

    void SetUp() override {
        HitFollowupFixture::SetUp();
        // The name line of a definition instance: layout 0 ("%s%s", the name
        // text of 8174 + id and no extra text) into text buffer 0.
        Plant32(0x02013738, kStyle);
        Fill(kStyle, 16, 0);
        PlantString(kFormat, "%s%s");
        Plant32(0x02013740, kFormat);
        Plant32(0x02024FE4, kTextRecords);
        Plant32(0x02013AC0, kDefDesc); // the definitions' counts
        Put8(Def(352) + 8, 3);
        Real(DefInstNameToSlot_routine, &DefInstNameToSlot);
    }
    // The record of target slot k (0..3) with flag byte `flags` and id `id`.
    u32 Record(u32 k, u32 flags, u32 id, u32 count = 5) {
        const u32 at = t + kDataObjects + 8 * k;
        Put8(at, flags);
        Put16(at + 4, id);
        Put8(at + 6, count);
        return at;
    }
};

TEST_F(PointsRecordsTest, Ids12And14PostTheGamesValueAndRunTheEventScript) {
    const struct {
        const char* name;
        fen::Routine handler;
        u32 valuePool, modeStatePool, textPool, counter, otherCounter;
    } members[] = {{"12", EffectHandler12_routine, 0x02326120, 0x02326124, 0x02326128, 0xCD42, 0xCD44},
                   {"14", EffectHandler14_routine, 0x0232617C, 0x02326180, 0x02326184, 0xCD44, 0xCD42}};
    // No condition flag raised, no ambient override; the view follows nobody
    // (the leader stands for it).
    SetMs16(kMsCondFlag4, 0);
    SetMs16(kMsCondFlag120, 0);
    SetMs8(kMsEventByteCD5D, 0);
    SetMs32(kMsFollowed, 0);
    for (const auto& m : members) {
        PlantVariable16(m.valuePool, -5);
        Plant32(m.modeStatePool, kModeStatePointerWord);
        // A text id past a halfword: the log call takes the whole word (the
        // log's own lookup reads its halfword).
        Plant32(m.textPool, 0x10000 | (m.textPool & 0xFFFF));
        // The posted counter runs highest: the ambient index becomes its own
        // (4 or 5), a change unless the index was that already.
        const u32 index = (m.counter - kMsEventHalvesCD3A) / 2;
        for (bool changed : {true, false}) {
            SCOPED_TRACE(testing::Message() << m.name << " changed " << changed);
            SetMs8(kMsEventByteCD38, changed ? 0 : index);
            SetMs16(m.counter, 9);
            SetMs16(m.otherCounter, 9);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Handle(m.handler), 1u);
            // Of the event fields, the two counters and the index; the
            // turn's count-off of the others is the update's (its tests see it).
            watch.ExpectChangesWithin(
                {{Ms(0xCD00), Ms(0xCD80)}},
                watch.AsLeftWithin({{Ms(kMsEventHalvesCD3A), Ms(0xCD4A)}, {Ms(0xCD5A), Ms(0xCD5D)}}) +
                    std::vector{fentest::At16(Ms(m.counter), 0xFFFA), fentest::At16(Ms(m.otherCounter), 8),
                                fentest::At8(Ms(kMsEventByteCD38), index)});
            EXPECT_EQ(Ms16(m.counter), 0xFFFAu) << "-5 posted, then a turn counted off";
            EXPECT_EQ(Ms16(m.otherCounter), 8u);
            EXPECT_EQ(Ms8(kMsEventByteCD38), index);
            EXPECT_EQ(Count(AmbientColourFade_routine), changed ? 1u : 0u);
            const auto script = Args(kEventScript);
            ASSERT_EQ(script.size(), 1u);
            EXPECT_EQ((std::vector<u32>{script[0][0], script[0][1], script[0][2]}),
                      (std::vector<u32>{1, 0, kModeStateBlock + 0xCD00}));
            // A change is announced by the fade (text 2629 + the index), an
            // unchanged index by the handler's own text.
            EXPECT_EQ(Logged(), std::vector<u32>{changed ? 2629 + index : m.textPool & 0xFFFF});
            ExpectLogCalls(std::vector<u32>{changed ? 2629 + index : 0x10000 | (m.textPool & 0xFFFF)});
            EXPECT_TRUE(resolves.empty()) << "no hit";
        }
    }
}

TEST_F(PointsRecordsTest, Id21SharesThePointsEvenlyWithinEachMaximum) {
    Plant32(0x02326404, 0x6404);
    const struct {
        s32 userPoints, targetPoints, userMax, targetMax;
        u32 cap;
        s32 userAfter, targetAfter;
        s32 bonus = 1; // of each maximum, the rest of it base
    } cases[] = {
        {7, 0, 40, 40, 999, 3, 3},
        {-3, 0, 40, 40, 999, -1, -1},
        {0, 7, 2, 40, 999, 2, 3},
        {9, 9, 40, 40, 5, 5, 5},
        {30, 11, 40, 40, 999, 20, 20},
        {-7, -8, 40, 40, 999, -7, -7},
        {7, 9, -2, 40, 999, -2, 8},               // the maximum is a signed halfword
        {90, 90, 80, 80, 999, 80, 80, -20},       // a bonus below zero lowers the maximum
        {300, 200, 400, 400, 999, 250, 250},      // halfwords beyond a byte
        {1000, 0, 160, 999, 999, 160, 500},       // the limit over a share of another high byte
        {1000, 0, 160, 999, 999, 160, 500, 0x90}, // a bonus past a signed byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.userPoints << " and " << c.targetPoints);
        Put16(u + kDataPoints, static_cast<u32>(c.userPoints));
        Put16(t + kDataPoints, static_cast<u32>(c.targetPoints));
        // Each maximum its bonus beside the points and the rest as base.
        for (u32 data : {u, t}) Put16(data + kDataBonusMax, static_cast<u32>(c.bonus));
        Put16(u + kDataBaseMax, static_cast<u32>(c.userMax - c.bonus));
        Put16(t + kDataBaseMax, static_cast<u32>(c.targetMax - c.bonus));
        Plant32(0x02326400, c.cap);
        Put8(u + kDataUseMark, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler21_routine), 1u);
        watch.ExpectChangesWithin({{u, u + kDataBytes}, {t, t + kDataBytes}},
                                  {fentest::At16(u + kDataPoints, static_cast<u32>(c.userAfter)),
                                   fentest::At16(t + kDataPoints, static_cast<u32>(c.targetAfter)),
                                   fentest::At8(u + kDataUseMark, 1)});
        EXPECT_EQ(S16(u + kDataPoints), c.userAfter);
        EXPECT_EQ(S16(t + kDataPoints), c.targetAfter);
        EXPECT_EQ(Peek8(u + kDataUseMark), 1u);
        EXPECT_EQ(Logged(), std::vector<u32>{0x6404});
        ExpectLoggedForTarget(std::vector<u32>{0x6404});
        EXPECT_TRUE(resolves.empty());
        ExpectCallsTo(kName, {{0, user, 0}, {1, target, 0}});
    }
    Put8(u + kDataUseMark, 2);
    Handle(EffectHandler21_routine);
    EXPECT_EQ(Peek8(u + kDataUseMark), 2u) << "a mark already made stays";
}

TEST_F(PointsRecordsTest, Id22TurnsBit5OfTheRecordsWithBit4AndDropsItWithout) {
    PlantIds({0x02326548, 0x0232654C});
    const u32 fifth = t + kDataFifthAction;
    // Flags before -> after: present with 4 -> 4 and 5 (the last record
    // too), present with 5 alone -> none, both -> unchanged.
    const u32 a = Record(0, 0x11, 5), b = Record(1, 0x21, 6), c = Record(2, 0x31, 7), d = Record(3, 0x11, 8);
    Put8(fifth, 0x10);
    Put8(t + kDataStatusD2, 1);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler22_routine), 1u);
    // The four records' and the fifth's flags and the +0xD2 end: nothing else
    // of the target's block.
    watch.ExpectChangesWithin({{t, t + kDataBytes}},
                              {fentest::At8(a, 0x31), fentest::At8(b, 0x01), fentest::At8(c, 0x31),
                               fentest::At8(d, 0x31), fentest::At8(fifth, 0x30), fentest::At8(t + kDataStatusD2, 0)});
    EXPECT_EQ(Peek8(a), 0x31u);
    EXPECT_EQ(Peek8(b), 0x01u);
    EXPECT_EQ(Peek8(c), 0x31u);
    EXPECT_EQ(Peek8(d), 0x31u);
    EXPECT_EQ(Peek8(fifth), 0x30u) << "the fifth byte has no bit 0 test";
    EXPECT_EQ(Logged(), (std::vector<u32>{0x6548, 0x6548, 0x6548}));
    ExpectLoggedForTarget(std::vector<u32>{0x6548, 0x6548, 0x6548});
    EXPECT_EQ(Peek8(t + kDataStatusD2), 0u) << "+0xD2 value 1 ended";
    // The names: the record's own, then the stand-in of id 352 for the fifth.
    const auto named = Args(DefInstNameToSlot_routine.address);
    ASSERT_EQ(named.size(), 3u);
    EXPECT_EQ(named[0][1], 0u);
    EXPECT_EQ(named[0][2], a);
    EXPECT_EQ(named[0][3], 0u);
    EXPECT_EQ(named[1][2], d);
    EXPECT_EQ(Peek8(named[2][2]), 5u) << "a fresh instance";
    EXPECT_EQ(Peek16(named[2][2] + 4), 352u);
    EXPECT_EQ(Peek8(named[2][2] + 6), 3u) << "its count from the definition";
    EXPECT_EQ(fentest::GuestString(TextRecord(0)), "T8526") << "the last name in slot 0";
    // Nothing to turn: the other message and 0; +0xD2 stays; a fifth byte
    // with bit 5 alone loses it.
    Put8(fifth, 0x20);
    for (u32 k = 0; k < 4; k++) Record(k, 0x31, 5);
    Record(3, 0x10, 5); // absent: skipped
    Put8(t + kDataStatusD2, 1);
    Forget();
    EXPECT_EQ(Handle(EffectHandler22_routine), 0u);
    EXPECT_EQ(Peek8(fifth), 0x00u);
    EXPECT_EQ(Peek8(d), 0x10u) << "bit 0 clear: skipped";
    EXPECT_EQ(Logged(), std::vector<u32>{0x654C});
    ExpectLoggedForTarget(std::vector<u32>{0x654C});
    EXPECT_EQ(Peek8(t + kDataStatusD2), 1u);
    // A turn with +0xD2 at another value leaves it.
    Record(0, 0x11, 5);
    Put8(t + kDataStatusD2, 2);
    EXPECT_EQ(Handle(EffectHandler22_routine), 1u);
    EXPECT_EQ(Peek8(t + kDataStatusD2), 2u);
    // A fifth byte with bit 0 is the fifth all the same: named through the stand-in.
    for (u32 k = 0; k < 4; k++) Record(k, 0x01, 5);
    Put8(fifth, 0x11);
    Forget();
    EXPECT_EQ(Handle(EffectHandler22_routine), 1u);
    EXPECT_EQ(Peek8(fifth), 0x31u);
    const auto standIn = Args(DefInstNameToSlot_routine.address);
    ASSERT_EQ(standIn.size(), 1u);
    EXPECT_EQ(Peek16(standIn[0][2] + 4), 352u);
}

TEST_F(PointsRecordsTest, Id35EmptiesTheCountsOfTheRecordsWithBits0And4) {
    // Text ids past a halfword: the log call takes the pool's whole word (the
    // log's own lookup reads its halfword).
    Plant32(0x023268B4, 0x168B4);
    Plant32(0x023268B8, 0x268B8);
    const u32 a = Record(0, 0x11, 5), b = Record(1, 0x01, 6), c = Record(2, 0x10, 7), d = Record(3, 0x31, 8);
    Put8(t + kDataFifthAction, 0x11);
    Put8(t + kDataFifthAction + 6, 4);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler35_routine), 1u);
    watch.ExpectChangesWithin({{t, t + kDataBytes}}, {fentest::At8(a + 6, 0), fentest::At8(d + 6, 0)});
    EXPECT_EQ(Peek8(a + 6), 0u);
    EXPECT_EQ(Peek8(b + 6), 5u);
    EXPECT_EQ(Peek8(c + 6), 5u);
    EXPECT_EQ(Peek8(d + 6), 0u);
    EXPECT_EQ(Peek8(t + kDataFifthAction + 6), 4u) << "the fifth record is not looked at";
    EXPECT_EQ(Logged(), std::vector<u32>{0x68B4});
    ExpectLoggedForTarget(std::vector<u32>{0x168B4});
    ExpectCallsTo(kName, {{1, target, 0}});
    for (u32 k = 0; k < 4; k++) Record(k, 0x01, 5);
    EXPECT_EQ(Handle(EffectHandler35_routine), 0u);
    EXPECT_EQ(Logged(), std::vector<u32>{0x68B8});
    ExpectLoggedForTarget(std::vector<u32>{0x268B8});
}

TEST_F(PointsRecordsTest, Id47SetsBFValue1OrMarksTheTargetOnceByItsCounterTest) {
    // Text ids past a halfword, logged by their halfword.
    Plant32(0x02326BB8, 0x16BB8);
    Plant32(0x02326BBC, 0x26BBC);
    const struct {
        const char* name;
        bool userIgnores, targetHas72;
        s32 counter;
        u32 marked;
        bool status;
        std::vector<u32> messages;
        u32 markAfter;
    } cases[] = {
        {"the user's condition 107", true, true, 2, 0, true, {}, 0},
        {"no condition 72", false, false, 2, 0, true, {}, 0},
        {"counter 2", false, true, 2, 0, false, {0x6BB8}, 1},
        {"counter 9", false, true, 9, 0, false, {0x6BB8}, 1},
        {"counter 1", false, true, 1, 0, false, {0x6BBC}, 1},
        {"counter -3", false, true, -3, 0, false, {0x6BBC}, 1},
        {"already marked", false, true, 2, 4, false, {}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Condition(user, 107, c.userIgnores);
        Condition(target, 72, c.targetHas72);
        Put16(t + kDataCounter30, static_cast<u32>(c.counter));
        Put8(t + kDataQueuedMark, c.marked);
        Put8(t + kDataStatusBF, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler47_routine), 1u);
        // Of both blocks only the target's status or its mark, stored when
        // it was 0.
        std::vector<fentest::ChangedBytes> rows;
        if (c.status) rows.push_back(fentest::At8(t + kDataStatusBF, 1));
        if (c.markAfter != c.marked) rows.push_back(fentest::At8(t + kDataQueuedMark, c.markAfter));
        ExpectBlocks(watch, rows);
        const std::vector<std::vector<u32>> status = {{user, target, 0, 1, 0}};
        ExpectCallsTo(kBFB, c.status ? status : std::vector<std::vector<u32>>{});
        EXPECT_EQ(Logged(), c.messages);
        std::vector<u32> whole;
        for (u32 id : c.messages) whole.push_back(id == 0x6BB8 ? 0x16BB8 : 0x26BBC);
        ExpectLoggedForTarget(whole);
        ExpectCallsTo(kName, c.messages.empty() ? std::vector<fentest::ArgList>{}
                                                : std::vector<fentest::ArgList>{{1, target, 0}});
        // TargetHalfword30Test(user, target), asked once in every case.
        ExpectCallsTo(TargetHalfword30Test_routine.address, {{user, target}});
    }
}

TEST_F(PointsRecordsTest, Id76ReturnsHalfTheHitToTheUserOrTurnsItBack) {
    Plant32(0x02326404, 0x6404);
    const struct {
        const char* name;
        s32 dealt;
        bool statBit, userBypass, targetCondition;
        u32 userSide;
        bool turned;
        u32 amount;
    } cases[] = {
        {"10 gives 5", 10, false, false, false, 0, false, 5},
        {"1 gives 1", 1, false, false, false, 0, false, 1},
        {"-4 gives 1", -4, false, false, false, 0, false, 1},
        {"doubled by the stat bit", 10, true, false, false, 0, false, 10},
        {"no doubling on side 1", 10, true, false, false, 1, false, 5},
        {"turned back by condition 58", 10, false, false, true, 0, true, 5},
        {"turned back, not doubled", 10, true, false, true, 0, true, 5},
        {"the user's condition 83 also turns it", 10, false, true, false, 0, true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        amount = c.dealt;
        Plant32(u + kDataStatsBits + 8, c.statBit ? 1u << (87 - 64) : 0);
        Condition(user, 83, c.userBypass);
        Condition(target, 58, c.targetCondition);
        Put8(u + kDataSide, c.userSide);
        Put16(u + kDataPoints, 20);
        Put8(u + kDataUseMark, 0);
        PlantHitMarks();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler76_routine, 0x6), 1u);
        // The hit's marks, the user's mark and, unless turned back, its
        // points; nothing else of either block.
        std::vector<fentest::ChangedBytes> rows = HitMarks(true) + std::vector{fentest::At8(u + kDataUseMark, 1)};
        if (!c.turned) rows.push_back(fentest::At16(u + kDataPoints, 20 + c.amount));
        ExpectBlocks(watch, rows);
        // The user's chance at percent 0 after the hit.
        ExpectCallsTo(EffectChanceOnUser_routine, {{user, 0}});
        if (c.turned) {
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].args, (std::vector<u32>{user, c.amount, 13, 569}));
            ExpectCallsTo(AdjustEntityPoints_routine, {});
        } else {
            EXPECT_TRUE(records.empty());
            // Current points only, the maximum left alone, with the message.
            ExpectCallsTo(AdjustEntityPoints_routine, {{user, user, c.amount, 0, 1}});
        }
    }
    // On itself the user's own condition 58 decides, 83 is not asked.
    Condition(user, 83, true);
    Condition(target, 58, false);
    Put8(u + kDataSide, 0);
    Plant32(u + kDataStatsBits + 8, 0);
    amount = 10;
    for (bool own : {false, true}) {
        Condition(user, 58, own);
        Put16(u + kDataPoints, 20);
        losses.clear();
        records.clear();
        Forget();
        resolves.clear();
        applies.clear();
        EXPECT_EQ(CallWith(EffectHandler76_routine.address, {user, user, entry, 0}).r0, 1u);
        EXPECT_EQ(records.size(), own ? 1u : 0u);
        EXPECT_EQ(S16(u + kDataPoints), own ? 20 : 25);
        for (const auto& call : CallsTo(kConditionTest)) EXPECT_NE(call.r1, 83u);
    }
    // A user whose kind word holds kind 1 in its low half only: its
    // condition 83 does not count.
    Condition(user, 58, false);
    Plant32(user + kEntKind, 0x10000 | kKindActor);
    Put16(u + kDataPoints, 20);
    records.clear();
    EXPECT_EQ(Handle(EffectHandler76_routine, 0x6), 1u);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(S16(u + kDataPoints), 25);
    Plant32(user + kEntKind, kKindActor);
    // A miss: 0, no mark, nothing returned.
    hit = false;
    Condition(user, 58, false);
    Put16(u + kDataPoints, 20);
    Put8(u + kDataUseMark, 0);
    EXPECT_EQ(Handle(EffectHandler76_routine), 0u);
    EXPECT_EQ(S16(u + kDataPoints), 20);
    EXPECT_EQ(Peek8(u + kDataUseMark), 0u);
    EXPECT_TRUE(records.empty());
}

} // namespace
} // namespace handlers_points_records_test
