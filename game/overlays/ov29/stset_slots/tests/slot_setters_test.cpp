// The lowering slot row with its level report, the forwarder and the coin
// toss to the raising row (whose setter has no translation and is checked
// against its contract), and the random marking of a target's records.
// The slot level comes from a test routine behind SlotLevelOf's word (the
// level rule is the ROM's: here 2 plus the raising slots minus the
// lowering ones, within 0 to 4); the rest is real.
#include <algorithm>

#include "game/overlays/ov29/tests/stset_fixture.h"

namespace stset_slot_test {
namespace {
using namespace stset_fixture;

constexpr u32 kLevelRoutine = 0x02300060, kLevelTexts = 0x02278100;
constexpr u32 kLowPools[] = {0x02314AAC, 0x02314AB4};
constexpr u32 kMarkPools[] = {0x02314C20, 0x02314C24, 0x02314C28};
constexpr u32 kLowRate = 0x02314AB0;
constexpr u32 kRaise = SetStatus114_routine.address;

class StatusSlotTest : public StatusSetterFixture {
protected:
    void SetUp() override {
        StatusSetterFixture::SetUp();
        for (u32 p : kLowPools) Plant32(p, p & 0xFFFF);
        for (u32 p : kMarkPools) Plant32(p, p & 0xFFFF);
        Rate(kLowRate, 0, 4, 5);
        Plant32(0x02314AB8, kLevelTexts);
        for (u32 level = 0; level < 5; level++) Put16(kLevelTexts + 2 * level, 0x5100 + level);
        Plant32(0x022FFF58, kLevelRoutine);
        Ov29Fake(kLevelRoutine, [](u32* r) {
            EXPECT_EQ(r[1], 1u) << "SlotLevelOf's weight";
            const u32 d = RecompRead32(r[0] + kEntData);
            s32 level = 2;
            for (u32 i = 0; i < 5; i++)
                level += (RecompRead8(d + 0x114 + i) != 0) - (RecompRead8(d + 0x119 + i) != 0);
            return static_cast<u32>(std::clamp(level, 0, 4));
        });
        // SetStatus114(user, target, weight 1, turns, stacked log flag).
        Ov29Fake(kRaise, [this](u32* r) {
            EXPECT_EQ(r[0], user);
            EXPECT_EQ(r[1], target);
            EXPECT_EQ(r[2], 1u) << "the weight every caller passes";
            raised.push_back({r[3], fen::StackArg(0) & 0xFF});
        });
        user = Actor(4);
        target = Actor(5);
        d = Data(target);
        ForgetCalls();
    }
    u32 user = 0, target = 0, d = 0;
    std::vector<std::pair<u32, u32>> raised; // (turns, log flag)
};

TEST_F(StatusSlotTest, LoweringRowFillsFreeSlotsAndReportsTheLevel) {
    const struct {
        std::vector<u32> slots; // the five bytes +0x119 before
        u32 raising;            // raising slots filled
        u32 count, log;
        std::vector<u32> after;
        std::vector<u32> texts;
        bool reacts;
    } cases[] = {
        {{0, 0, 0, 0, 0}, 0, 1, 1, {5, 0, 0, 0, 0}, {0x5101}, false}, // 2 -> 1
        {{3, 0, 0, 0, 0}, 0, 3, 1, {3, 5, 5, 5, 0}, {0x5100}, true},  // 1 -> 0: the follow-up
        {{3, 3, 3, 0, 0}, 2, 3, 0, {3, 3, 3, 5, 5}, {0x5100}, true},  // two free slots, two draws
        {{0, 0, 0, 0, 0}, 2, 1, 0, {5, 0, 0, 0, 0}, {0x5103}, false}, // 4 -> 3, logged whatever the flag
        {{0, 0, 0, 0, 0}, 0, 0, 1, {0, 0, 0, 0, 0}, {0x4AB4}, false}, // nothing filled: unchanged
        {{0, 0, 0, 0, 0}, 0, 0, 0, {0, 0, 0, 0, 0}, {}, false},
        {{0, 0, 0, 0, 0}, 0, 0xFFFFFFFF, 1, {0, 0, 0, 0, 0}, {0x4AB4}, false}, // a negative count fills none
        {{2, 2, 0, 0, 0}, 0, 1, 1, {2, 2, 0, 0, 0}, {0x4AAC}, false},          // at the bottom already
        {{2, 2, 0, 0, 0}, 0, 1, 0, {2, 2, 0, 0, 0}, {}, false},
    };
    for (const auto& c : cases) {
        for (u32 i = 0; i < 5; i++) Put8(d + kDataBytes119 + i, c.slots[i]);
        for (u32 i = 0; i < 5; i++) Put8(d + 0x114 + i, i < c.raising ? 9 : 0);
        PlantSeed(1);
        Forget();
        Call(SetStatus119_routine, {user, target, c.count, c.log});
        std::vector<u32> after;
        for (u32 i = 0; i < 5; i++) after.push_back(Peek8(d + kDataBytes119 + i));
        EXPECT_EQ(after, c.after) << c.count << " " << c.log;
        const u32 filled = static_cast<u32>(std::count(after.begin(), after.end(), 5u));
        EXPECT_EQ(DrawsTaken(), filled) << "one draw per slot filled";
        EXPECT_EQ(Logged(), c.texts) << c.count << " " << c.log;
        EXPECT_EQ(CallsTo(kReact).size(), c.reacts ? 1u : 0u);
        const bool changed = !c.texts.empty() && (c.texts[0] & 0xFF00) == 0x5100;
        EXPECT_EQ(effects.size(), changed ? 1u : 0u);
        if (changed) {
            EXPECT_EQ(effects[0].second, 394u);
        }
    }
    // A gate refuses: nothing written, nothing logged.
    Put8(d + kDataStatusD5, 2);
    for (u32 i = 0; i < 5; i++) Put8(d + kDataBytes119 + i, 0);
    Forget();
    Call(SetStatus119_routine, {user, target, 2, 1});
    EXPECT_EQ(Peek8(d + kDataBytes119), 0u);
    EXPECT_TRUE(lines.empty());
    ASSERT_EQ(CallsTo(kD5Gate).size(), 1u);
    EXPECT_EQ(CallsTo(kD5Gate)[0].r2, 1u);
}

TEST_F(StatusSlotTest, ForwarderAndCoinToss) {
    Call(StatusSetterForward_routine, {user, target, 7, 0x101});
    Call(StatusSetterForward_routine, {user, target, 0, 0});
    EXPECT_EQ(raised, (std::vector<std::pair<u32, u32>>{{7, 1}, {0, 0}}));

    raised.clear();
    PlantDraws({{100, 50, 99}});
    Forget();
    EXPECT_EQ(Call(SetStatus114Or119_routine, {user, target}).r0, 1u);
    EXPECT_EQ(raised, (std::vector<std::pair<u32, u32>>{{0, 1}})) << "random turns, log flag 1";
    EXPECT_EQ(Peek8(d + kDataBytes119), 0u);

    raised.clear();
    PlantDraws({{100, 0, 49}});
    EXPECT_EQ(Call(SetStatus114Or119_routine, {user, target}).r0, 1u);
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(Peek8(d + kDataBytes119), 5u) << "one lowering slot";
    // Refused inside: still 1.
    Put8(d + kDataStatusD5, 2);
    PlantDraws({{100, 0, 49}});
    EXPECT_EQ(Call(SetStatus114Or119_routine, {user, target}).r0, 1u);
    PlantSeed(1);
    EXPECT_EQ(Call(SetStatus114Or119_routine, {user, 0}).r0, 0u);
    EXPECT_EQ(DrawsTaken(), 0u);
}

TEST_F(StatusSlotTest, MarksOneOfThePresentUnmarkedRecords) {
    const auto record = [&](u32 i) { return d + kDataObjects + 8 * i; };
    const auto put = [&](u32 i, bool present, bool marked, u32 id) {
        Put8(record(i), present ? 1 : 0);
        Put16(record(i) + 2, marked ? 1 : 0);
        Put16(record(i) + 4, id);
    };
    put(0, true, false, 0x111);
    put(1, false, false, 0x222);
    put(2, true, true, 0x333);
    put(3, false, false, 0x444);
    // Check-only with one candidate: 1, nothing written or logged.
    Forget();
    EXPECT_EQ(Call(MarkRandomRecord124_routine, {user, target, 1}).r0, 1u);
    EXPECT_EQ(Peek16(record(0) + 2), 0u);
    EXPECT_TRUE(lines.empty());
    // The only candidate is marked and its id is argument 0.
    PlantSeed(1);
    Forget();
    EXPECT_EQ(Call(MarkRandomRecord124_routine, {user, target, 0}).r0, 1u);
    EXPECT_EQ(Peek16(record(0) + 2), 1u);
    EXPECT_EQ(Peek32(kSecond + 0xCAC), 0x111u);
    EXPECT_EQ(Logged(), std::vector<u32>{0x4C24});
    EXPECT_EQ(CallsTo(kReact).size(), 1u);
    // None left: check-only gives 0; otherwise the not-possible message and 1.
    Forget();
    EXPECT_EQ(Call(MarkRandomRecord124_routine, {user, target, 1}).r0, 0u);
    EXPECT_EQ(Call(MarkRandomRecord124_routine, {user, target, 0}).r0, 1u);
    EXPECT_EQ(Logged(), std::vector<u32>{0x4C28});
    EXPECT_TRUE(CallsTo(kReact).empty());
    // Three candidates: the draw below 3 picks the third.
    put(0, true, false, 0x111);
    put(1, true, false, 0x222);
    put(3, true, false, 0x444);
    PlantDraws({{3, 2}});
    Forget();
    EXPECT_EQ(Call(MarkRandomRecord124_routine, {user, target, 0}).r0, 1u);
    EXPECT_EQ(Peek16(record(3) + 2), 1u);
    EXPECT_EQ(Peek16(record(0) + 2), 0u);
    EXPECT_EQ(Peek32(kSecond + 0xCAC), 0x444u);
    // A null target before any gate; the D5 gate with log flag 1.
    Forget();
    EXPECT_EQ(Call(MarkRandomRecord124_routine, {user, 0, 0}).r0, 0u);
    EXPECT_TRUE(CallsTo(kD5Gate).empty());
    Put8(d + kDataStatusD5, 2);
    EXPECT_EQ(Call(MarkRandomRecord124_routine, {user, target, 0}).r0, 0u);
    ASSERT_EQ(CallsTo(kD5Gate).size(), 1u);
    EXPECT_EQ(CallsTo(kD5Gate)[0].r2, 1u);
    // Bit 8 of a party-side target refuses with its message.
    const u32 party = Actor(0);
    Put8(Data(party) + kDataObjects, 1);
    Put16(Data(party) + kDataObjects + 2, 0);
    Plant32(Data(party) + kDataStatsBits, 1u << 8);
    Forget();
    EXPECT_EQ(Call(MarkRandomRecord124_routine, {user, party, 0}).r0, 0u);
    EXPECT_EQ(Logged(), std::vector<u32>{0x4C20});
    EXPECT_EQ(Peek16(Data(party) + kDataObjects + 2), 0u);
}

} // namespace
} // namespace stset_slot_test
