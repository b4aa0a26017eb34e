// The raising slot row with its level report (the level by the real level
// routine: here the raising slots minus the lowering ones), the forwarder
// and the coin toss between the two rows, and the random marking of a
// target's records; all of it real.
#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_setter_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace slot_setters_test {
namespace {
using namespace status_setter_fixture;

constexpr u32 kMarkPools[] = {0x02314C20, 0x02314C24, 0x02314C28};
constexpr u32 kRaisePools[] = {0x02314930, 0x02314934};
using ov29log::InPools;
using ov29log::kIdHigh;
// The id the log is handed for text `text`: a pool's whole word, or a literal id.
u32 Sent(u32 text) { return InPools(kMarkPools, text) || InPools(kRaisePools, text) ? kIdHigh | text : text; }
constexpr u32 kRaiseRate = 0x0231492C, kLevelTexts = 0x02278100, kLevelBits = 0x02278200,
              kLevelRecordCell = 0x02278300, kLevelRecord = 0x02279000;
constexpr u32 kRaiseEffect = 300;
constexpr u32 kRaise = SetStatus114_routine.address, kLower = SetStatus119_routine.address;

class StatusSlotTest : public StatusSetterFixture {
protected:
    // Fresh actors: in no other status group, holding no condition.
    u32 Actor(u32 slot) {
        const u32 e = FreshActor(slot), fresh = Data(e);
        Put16(fresh + kDataId, 0);
        return e;
    }
    void SetUp() override {
        StatusSetterFixture::SetUp();
        // No button held: ending a run waits for no direction to be let go.
        Plant32(0x022F3088, 0x023FA000);
        PlantZero(0x023FA000, 2);
        shownOfRecordsOnly = true;
        for (u32 p : kMarkPools) Plant32(p, kIdHigh | (p & 0xFFFF));
        for (u32 p : kRaisePools) Plant32(p, kIdHigh | (p & 0xFFFF));
        Rate(kRaiseRate, 0, 4, 5);
        // The lowering row's words: its texts, a fixed two turns, its level
        // texts, its effect and the level routine behind its veneer.
        PlantIds({0x02314AAC, 0x02314AB4});
        Rate(0x02314AB0, 1, 2, 3);
        Plant32(0x02314AB8, kLevelTexts);
        Plant32(0x022E4568, 394);
        Plant32(0x022FFF58, UpdateEntityLevel110_routine.address);
        Plant32(0x02314938, kLevelTexts);
        // Text ids past 0x7FFF: unsigned halfwords.
        for (u32 level = 0; level < 5; level++) Put16(kLevelTexts + 2 * level, 0xD100 + level);
        Plant32(0x022E4518, kRaiseEffect);
        // The level routine's words: no level bits, kinds no entity has, a
        // cleared record.
        PlantLevelWords(kLevelBits, 1100, 1101, kLevelRecordCell, kLevelRecord);
        // SetStatus114(user, target, weight 1, turns, stacked log flag), run
        // for real.
        Ov29Through(kRaise, &SetStatus114, [this](u32* r) {
            EXPECT_EQ(r[0], user);
            if (r[1] != 0) {
                EXPECT_EQ(r[1], target);
            }
            EXPECT_EQ(r[2], 1u) << "the weight every caller passes";
            raised.push_back({r[3], fen::StackArg(0) & 0xFF});
        });
        // SetStatus119(user, target, slots to fill, log flag), run for real.
        Ov29Through(kLower, &SetStatus119, [this](u32* r) {
            EXPECT_EQ(r[0], user);
            EXPECT_EQ(r[1], target);
            lowered.push_back({r[2], r[3]});
        });
        Ov29Through(RefreshStatusMask_routine.address, &RefreshStatusMask); // recorded: whose mask
        Ov29Through(StreamRandChance_routine.address, &StreamRandChance);
        user = Actor(4);
        target = Actor(5);
        d = Data(target);
        ForgetCalls();
    }
    // Every id logged through LogMessageIfSeen2 for (user, target or `on`), in order.
    void ExpectLog2(const std::vector<u32>& ids, u32 on = 0) {
        std::vector<u32> sent;
        for (u32 id : ids) sent.push_back(Sent(id));
        ov29log::ExpectLog2Calls(sent, user, on != 0 ? on : target);
    }
    u32 user = 0, target = 0, d = 0;
    std::vector<std::pair<u32, u32>> raised;  // (turns, log flag)
    std::vector<std::pair<u32, u32>> lowered; // (slots, log flag)
};

TEST_F(StatusSlotTest, RaisingRowFillsTheFirstFreeSlotAndReportsTheLevel) {
    const struct {
        std::vector<u32> slots; // the five bytes +0x114 before
        u32 lowering;           // lowering slots filled
        u32 turns, log;
        std::vector<u32> after;
        std::vector<u32> texts;
        u32 draws;
    } cases[] = {
        {{0, 0, 0, 0, 0}, 0, 7, 0, {7, 0, 0, 0, 0}, {0xD101}, 0},     // 0 -> 1, logged whatever the flag
        {{3, 3, 0, 0, 0}, 0, 7, 1, {3, 3, 7, 0, 0}, {0xD103}, 0},     // the first free slot
        {{3, 0, 0, 0, 0}, 0, 0, 0, {3, 5, 0, 0, 0}, {0xD102}, 1},     // turns drawn: 4, plus one
        {{1, 1, 1, 1, 0}, 0, 7, 1, {1, 1, 1, 1, 0}, {0x4930}, 0},     // at the top: no slot
        {{1, 1, 1, 1, 0}, 0, 0, 0, {1, 1, 1, 1, 0}, {}, 1},           // drawn before the level test
        {{1, 1, 1, 1, 1}, 2, 7, 0, {1, 1, 1, 1, 1}, {0x4934}, 0},     // a full row: unchanged
        {{1, 1, 1, 1, 0}, 2, 7, 0, {1, 1, 1, 1, 7}, {0xD103}, 0},     // the last slot
        {{0, 0, 0, 0, 0}, 3, 7, 0, {7, 0, 0, 0, 0}, {0x4934}, 0},     // still level 0
        {{0, 0, 0, 0, 0}, 0, 0x107, 0, {7, 0, 0, 0, 0}, {0xD101}, 0}, // the low byte of the turns
    };
    for (const auto& c : cases) {
        for (u32 i = 0; i < 5; i++) Put8(d + kDataBytes114 + i, c.slots[i]);
        for (u32 i = 0; i < 5; i++) Put8(d + kDataBytes119 + i, i < c.lowering ? 9 : 0);
        // The flags the report sets lie between bytes of their own.
        PlantBytes(d + 0x100, {0x61, 0, 0x62});
        PlantBytes(d + 0x151, {0x63, 9, 0x64});
        PlantSeed(1);
        Forget();
        ov29watch::MemoryRecordWatch watch(*nds, {{target, kGridEntityBytes}, {d, kDataBytes}});
        Call(SetStatus114_routine, {user, target, 1, c.turns}, {c.log});
        {
            const bool set = !c.texts.empty() && (c.texts[0] & 0xFF00) == 0xD100;
            std::vector<fentest::ChangedBytes> want = {
                fentest::At32(d + kDataStatusMask, Peek32(d + kDataStatusMask)),
                fentest::At32(d + kDataStatusMask + 4, Peek32(d + kDataStatusMask + 4)),
                {d + kDataBytes114, std::vector<u8>(c.after.begin(), c.after.end())},
                // the level as the real level routine leaves it
                fentest::At32(d + kDataLevel110, Peek32(d + kDataLevel110))};
            if (set) {
                want.push_back(fentest::At8(d + 0x101, 1));
                want.push_back(fentest::At8(d + 0x152, 0));
            }
            watch.ExpectChanges(want);
            // The mask taken as left: rebuilt for the target on every path.
            ExpectCallsTo(RefreshStatusMask_routine, {{target}});
        }
        std::vector<u32> after;
        for (u32 i = 0; i < 5; i++) after.push_back(Peek8(d + kDataBytes114 + i));
        EXPECT_EQ(after, c.after) << c.turns << " " << c.log;
        EXPECT_EQ(Logged(), c.texts) << c.turns << " " << c.log;
        ExpectLog2(c.texts);
        EXPECT_EQ(DrawsTaken(), c.draws);
        // A turn count of 0 drawn from (target, the raising's rate record, adjust 0).
        ExpectCallsTo(StreamRandChance_routine.address, std::vector<fentest::ArgList>(c.draws, {target, kRates, 0}));
        const bool changed = !c.texts.empty() && (c.texts[0] & 0xFF00) == 0xD100;
        using Shown = std::vector<std::pair<u32, u32>>;
        EXPECT_EQ(effects, (changed ? Shown{{target, kRaiseEffect}} : Shown{}));
        EXPECT_EQ(Peek8(d + 0x101), changed ? 1u : 0u);
        EXPECT_EQ(Peek8(d + 0x152), changed ? 0u : 9u);
    }
    // A full row beside a lowering row whose first byte is free: that byte
    // is not a slot of this row.
    {
        const std::vector<u32> lowering = {0, 9, 9, 0, 0};
        for (u32 i = 0; i < 5; i++) Put8(d + kDataBytes114 + i, 1);
        for (u32 i = 0; i < 5; i++) Put8(d + kDataBytes119 + i, lowering[i]);
        PlantSeed(1);
        Forget();
        Call(SetStatus114_routine, {user, target, 1, 7}, {0});
        std::vector<u32> after;
        for (u32 i = 0; i < 5; i++) after.push_back(Peek8(d + kDataBytes119 + i));
        EXPECT_EQ(after, lowering);
        EXPECT_EQ(Logged(), std::vector<u32>{0x4934});
    }
    // A missing target: nothing drawn or logged.
    PlantSeed(1);
    Forget();
    fentest::MemoryWatch watch = WatchMemory();
    Call(SetStatus114_routine, {user, 0, 1, 0}, {1});
    watch.ExpectUnchanged();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(DrawsTaken(), 0u);
}

TEST_F(StatusSlotTest, ForwarderAndCoinToss) {
    // Nothing of their own: the setters' slot bytes on the target, the log,
    // the naming and the generator are the callees' (their tests check them).
    const auto theirs = [&](fentest::MemoryWatch& watch) {
        std::vector<std::pair<u32, u32>> ranges = ov29services::TextScratchRanges();
        const std::vector<std::pair<u32, u32>> more = {{d, d + kDataBytes},
                                                       {target, target + kGridEntityBytes},
                                                       {kHolder, kHolder + 0x100},
                                                       {kSecond, kSecond + 0x2000},
                                                       {kTextRecords, kTextRecords + 8 * 128},
                                                       {Ms(kMsHalf1D8), Ms(kMsHalf1DA) + 2},
                                                       {Ms(kMsByte78B), Ms(kMsByte78C) + 1},
                                                       {ov29generator::kState, ov29generator::kState + 0x40}};
        ranges.insert(ranges.end(), more.begin(), more.end());
        return watch.AsLeftWithin(ranges);
    };
    const auto calling = [&](const fen::Routine& routine, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 out = Call(routine, args).r0;
        watch.ExpectChanges(theirs(watch));
        return out;
    };
    calling(StatusSetterForward_routine, {user, target, 7, 0x101});
    calling(StatusSetterForward_routine, {user, target, 0, 0});
    EXPECT_EQ(raised, (std::vector<std::pair<u32, u32>>{{7, 1}, {0, 0}}));
    EXPECT_EQ(Peek8(d + kDataBytes114), 7u);
    EXPECT_EQ(Peek8(d + kDataBytes114 + 1), 5u) << "the drawn 4, plus one";

    raised.clear();
    PlantDraws({{100, 50, 99}});
    Forget();
    EXPECT_EQ(calling(SetStatus114Or119_routine, {user, target}), 1u);
    EXPECT_EQ(raised, (std::vector<std::pair<u32, u32>>{{0, 1}})) << "random turns, log flag 1";
    EXPECT_TRUE(lowered.empty());

    raised.clear();
    PlantDraws({{100, 0, 49}});
    EXPECT_EQ(calling(SetStatus114Or119_routine, {user, target}), 1u);
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(lowered, (std::vector<std::pair<u32, u32>>{{1, 1}})) << "one slot, log flag 1";
    EXPECT_EQ(Peek8(d + kDataBytes119), 3u) << "the lowering row's first slot: the drawn 2, plus one";
    PlantSeed(1);
    EXPECT_EQ(CallChanging(SetStatus114Or119_routine, {user, 0}, {}), 0u);
    EXPECT_EQ(DrawsTaken(), 0u);
}

TEST_F(StatusSlotTest, MarksOneOfThePresentUnmarkedRecords) {
    const auto record = [&](u32 i) { return d + kDataObjects + 8 * i; };
    // The mark is bit 0 of a halfword whose other bits stay.
    const auto put = [&](u32 i, bool present, bool marked, u32 id) {
        Put8(record(i), present ? 0x41 : 0x40);
        Put16(record(i) + 2, marked ? 0x2201 : 0x2200);
        Put16(record(i) + 4, id);
    };
    // The call's whole effect on the target's records and the second
    // state's word +0xCAC (the log keeps scratch of its own).
    const auto call = [&](u32 t, u32 check, const std::vector<fentest::ChangedBytes>& rows) {
        Forget();
        fentest::MemoryWatch watch(*nds);
        const u32 result = Call(MarkRandomRecord124_routine, {user, t, check}).r0;
        std::vector<std::pair<u32, u32>> ranges = {{kSecond + 0xCAC, kSecond + 0xCB0}};
        if (t != 0) {
            ranges.push_back({t, t + kGridEntityBytes});
            ranges.push_back({Data(t), Data(t) + kDataBytes});
        }
        watch.ExpectChangesWithin(ranges, rows);
        // The mark set in its whole halfword.
        watch.ExpectFieldWidths([&](u32 a) {
            for (u32 i = 0; i < 4; i++)
                if (a == record(i) + 2) return 2u;
            return 0u;
        });
        return result;
    };
    Plant32(kSecond + 0xCAC, 0x5A5A5A5A);
    put(0, true, false, 0x111);
    put(1, false, false, 0x222);
    put(2, true, true, 0x333);
    put(3, false, false, 0x444);
    put(4, true, false, 0x555); // a live-looking entry just past the four: no candidate
    // Check-only with one candidate: 1, nothing written or logged.
    EXPECT_EQ(call(target, 1, {}), 1u);
    EXPECT_TRUE(lines.empty());
    // The only candidate is marked and its id is argument 0.
    PlantSeed(1);
    EXPECT_EQ(call(target, 0, {fentest::At16(record(0) + 2, 0x2201), fentest::At32(kSecond + 0xCAC, 0x111)}), 1u);
    EXPECT_EQ(Logged(), std::vector<u32>{0x4C24});
    ExpectLog2(std::vector<u32>{0x4C24});
    ExpectCallsTo(kReact, {{user, target}});
    // None left: check-only gives 0; otherwise the not-possible message and 1.
    EXPECT_EQ(call(target, 1, {}), 0u);
    EXPECT_EQ(call(target, 0, {}), 1u);
    EXPECT_EQ(Logged(), std::vector<u32>{0x4C28});
    ExpectLog2(std::vector<u32>{0x4C28});
    EXPECT_TRUE(CallsTo(kReact).empty());
    // Three candidates, the last record among them: the draw below 3 picks
    // the third.
    put(0, true, false, 0x111);
    put(1, true, false, 0x222);
    put(3, true, false, 0x444);
    PlantDraws({{3, 2}});
    EXPECT_EQ(call(target, 0, {fentest::At16(record(3) + 2, 0x2201), fentest::At32(kSecond + 0xCAC, 0x444)}), 1u);
    // A null target before any gate; the D5 gate with log flag 1.
    EXPECT_EQ(call(0, 0, {}), 0u);
    EXPECT_TRUE(CallsTo(kD5Gate).empty());
    Put8(d + kDataStatusD5, 2);
    EXPECT_EQ(call(target, 0, {}), 0u);
    ExpectCallsTo(kD5Gate, {{user, target, 1}}); // (user, target, log flag)
    // Bit 8 of a party-side target refuses with its message, in the
    // check-only form too.
    const u32 party = Actor(0);
    Put8(Data(party) + kDataObjects, 1);
    Put16(Data(party) + kDataObjects + 2, 0);
    Plant32(Data(party) + kDataStatsBits, 1u << 8);
    EXPECT_EQ(call(party, 1, {}), 0u);
    EXPECT_EQ(Logged(), std::vector<u32>{0x4C20});
    ExpectLog2(std::vector<u32>{0x4C20}, party);
    EXPECT_EQ(call(party, 0, {}), 0u);
    EXPECT_EQ(Logged(), std::vector<u32>{0x4C20});
    ExpectLog2(std::vector<u32>{0x4C20}, party);
}

} // namespace
} // namespace slot_setters_test
