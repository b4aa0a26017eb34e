// One-time hints over the real state flags, message box and log: which hints
// are shown, set, logged for the leader; the window screen flag by the game's
// mode; the release of overlay group 34 by the real loaded test; the entity
// test of the menu routines.
#include "game/overlays/ov29/tests/messages_fixture.h"

namespace hints_test {
namespace {
using namespace ov29msgtest;
using Args = std::vector<std::vector<u32>>;

constexpr u32 kFlagBlock = 0x021C8000, kFlagWord = kFlagBlock + 0x94;
constexpr u32 kSevenTarget = 0x021C8800;
constexpr u32 kHint = 0x021C8400, kLeader = 0x021C8500, kModeRecord = 0x021C8600, kGroupSlots = 0x021C8700;
constexpr u32 kHintText = 0x87A0; // past 0x7FFF: an unsigned halfword

class Ov29HintsTest : public Ov29MessagesTest {
protected:
    void SetUp() override {
        Ov29MessagesTest::SetUp();
        UseBoxDoubles();
        // The state flag words, through the flag routines' own words.
        for (u32 pool : {0x0204D2D8u, 0x0204D28Cu}) Plant32(pool, kFlagBlock + 0x200);
        Plant32(kFlagBlock + 0x200, kFlagBlock);
        Plant32(kFlagWord, 0);
        Plant32(0x0234BB4C, kLineSink);
        lines.clear();
        Fake(kLineSink, [this](u32* r) { lines.push_back(fentest::GuestString(r[0])); });
        CacheLeader(kLeader);
        // The routine behind the real fixed-argument veneer's word.
        Plant32(0x022EACC8, kSevenTarget);
        Spy(kSevenTarget);
    }
    std::vector<std::string> lines;
};

TEST_F(Ov29HintsTest, AHintIsShownOnceWhileItsFlagIsClearAndItsTextNotEmpty) {
    struct Case {
        u32 flag, flagWord;
        const char* text;
        u32 log;
        bool shown;
        u32 flagWordAfter;
    } cases[] = {
        {5, 0, "Mind the traps.", 1, true, 1u << 5},
        {5, 0, "Mind the traps.", 0, true, 1u << 5},
        {5, 1u << 5, "Mind the traps.", 1, false, 1u << 5},
        {5, 0, "", 1, false, 0},
        {31, 1u << 31, "Far hint.", 1, true, 1u << 31}, // flags past 30 always read as clear
        // A flag number is a whole word: 0x10005 is no flag 5, neither tested
        // nor set as one.
        {0x10005, 1u << 5, "Far hint.", 1, true, 1u << 5},
        {0x10005, 0, "Far hint.", 0, true, 0},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        printed.clear();
        lines.clear();
        Call(SecondStateInit_routine, {});
        texts[kHintText] = c.text;
        Plant32(kHint, c.flag);
        Put16(kHint + 4, kHintText);
        Plant32(kFlagWord, c.flagWord);
        const std::string what = std::to_string(c.flag) + " '" + c.text + "' log " + std::to_string(c.log);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ShowHintOnce_routine, {kHint, c.log}).r0, c.shown ? 1u : 0u) << what;
        // Of the flag words and the hint, only the hint's flag word, and only
        // when shown (the box, text scratch and log are their own).
        watch.ExpectChangesWithin({{kFlagBlock, kFlagBlock + 0x100}, {kHint, kHint + 8}},
                                  c.shown ? std::vector{fentest::At32(kFlagWord, c.flagWordAfter)}
                                          : std::vector<fentest::ChangedBytes>{});
        EXPECT_EQ(Peek32(kFlagWord), c.flagWordAfter) << what;
        EXPECT_EQ(ArgsOf(kSevenTarget, 1), c.shown ? Args{{7}} : Args{}) << what;
        ASSERT_EQ(printed.size(), c.shown ? 1u : 0u) << what;
        if (c.shown) {
            EXPECT_EQ(printed[0].text, c.text);
            EXPECT_EQ(printed[0].waitBit, 1u) << "a box with the wait flag";
        }
        const bool logged = c.shown && c.log;
        EXPECT_EQ(lines, logged ? std::vector<std::string>{c.text} : std::vector<std::string>{}) << what;
        if (logged) {
            EXPECT_EQ(Peek32(kHolder + kHolderKey), kLeader) << "logged for the party leader";
            EXPECT_EQ(S16At(kSecond + kSsWrite), 0) << "the hint's line is not kept";
        }
    }
}

// The kind query is the real one: the roster's member 0, when in use, has
// its kind id handed to the routine behind ForwardKindA's word (a double).
TEST_F(Ov29HintsTest, TheWindowScreenFlagFollowsTheGamesMode) {
    Plant32(0x0204AFCC, kModeRecord);
    constexpr u32 kRosterCell = 0x021C9000, kMember0 = 0x021C9040, kKindTarget = 0x021C9100;
    constexpr u32 kMemberKind = 0x1A5;
    Plant32(0x02055794, kRosterCell);
    Plant32(kRosterCell, kMember0);
    Put16(kMember0 + 4, kMemberKind);
    Plant32(0x02054768, kKindTarget);
    u32 kind = 0;
    Fake(kKindTarget, [&](u32*) { return kind; });
    // The real flag setters: one byte per screen.
    constexpr u32 kScreenFlags = kHint + 0x80;
    Plant32(0x02027A7C, kScreenFlags);
    struct Case {
        u32 mode, inUse, kind;
        bool asked;
        u32 flag;
    } cases[] = {{3, 1, 1, false, 2}, {1, 1, 1, true, 0},    {0, 1, 0, true, 1},
                 {4, 1, 2, true, 1},  {0x83, 1, 1, true, 0}, {0, 0, 2, false, 0}}; // no member 0: as kind 1
    for (const Case& c : cases) {
        ForgetCalls();
        Put8(kModeRecord, c.mode);
        Put8(kMember0, c.inUse);
        kind = c.kind;
        Put8(kScreenFlags, 0x5A);
        Put8(kScreenFlags + 1, 0xA5);
        SCOPED_TRACE(c.mode);
        // Both screens' flag bytes, nothing else.
        CallChanging(SetWindowScreenFlagByMode_routine, {},
                     {fentest::At8(kScreenFlags, c.flag), fentest::At8(kScreenFlags + 1, c.flag)});
        EXPECT_EQ(ArgsOf(kKindTarget, 1), c.asked ? Args{{kMemberKind}} : Args{});
    }
}

TEST_F(Ov29HintsTest, Group34IsReleasedOnlyWhileLoaded) {
    Plant32(0x020040A0, kGroupSlots);
    // The group's release unloads the overlay through the card's file system.
    Spy(IdDispatch37B_routine.address);
    struct Case {
        u32 level2, level3;
        bool released;
    } cases[] = {{14, 34, true}, {14, 33, false}, {13, 34, false}, {0x10E, 34, false}, {14, 0x122, false}};
    for (const Case& c : cases) {
        ForgetCalls();
        Plant32(kGroupSlots + 4, c.level2);
        Plant32(kGroupSlots, c.level3);
        CallChanging(IdDispatch34Pair_routine, {}, {});
        EXPECT_EQ(ArgsOf(IdDispatch37B_routine.address, 1), c.released ? Args{{34}} : Args{}) << c.level3;
    }
}

TEST_F(Ov29HintsTest, AnEntityIsARecordWithANonZeroKindWord) {
    struct Case {
        u32 record, kind, result;
    } cases[] = {{0, 1, 0}, {kLeader, 0, 0}, {kLeader, 1, 1}, {kLeader, 6, 1}, {kLeader, 0x80000000, 1}};
    for (const Case& c : cases) {
        Plant32(kLeader, c.kind);
        EXPECT_EQ(CallChanging(EntityExists_at_0234DDD0_routine, {c.record}, {}), c.result) << c.kind;
    }
}

} // namespace
} // namespace hints_test
