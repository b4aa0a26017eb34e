// The sequence-player pool on a real console: the real list routines, the
// real posters and player-parameter write, with the queue's post entry
// recording what reaches it and its tag state standing in for the ARM7.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"
#include "game/declarations/hooks.h"

namespace players_test {
namespace {
using namespace ov02test;
using V = std::vector<u32>;

class Ov2SndPlayersTest : public Ov2Test {
protected:
    static constexpr u32 kActive = 0x02105000, kFree = 0x02105010, kPlayers = 0x02105100, kGroups = 0x02105600;
    static constexpr u32 kTable = 0x02106000, kShared = 0x02106200, kParamTarget = 0x02106400;
    static constexpr u32 kHandles = 0x02106500, kGroupHeaps = 0x02106600;
    static constexpr u32 kLevelMax = 0, kStopLevel = 0xFFFF8000, kRestrict = 0x0000FFF0;

    void SetUp() override {
        Ov2Test::SetUp();
        // The runtime's divider hook, through the kit's own signed division.
        Double(HookDivS32_routine.address, [] {
            fentest::SignedDivide(recomp.regs);
            fen::ReturnToLr();
        });
        for (u32 w : {kSndActivePoolInit, kSndActivePoolFrame, kSndActivePoolPrioInsert, kSndActivePoolAlloc,
                      kSndActivePoolRelease, kSndActivePoolSetPrio})
            Plant32(w, kActive);
        for (u32 w : {kSndFreePoolInit, kSndFreePoolAlloc, kSndFreePoolRelease}) Plant32(w, kFree);
        Plant32(kSndPlayersPoolInit, kPlayers), Plant32(kSndGroupsPoolInit, kGroups);
        Plant32(kSndVolumeTablePoolFrame, kTable);
        for (u32 v = 0; v < 128; v++) Put16(kTable + 2 * v, T(v));
        Plant32(kSndLevelMaxPool, kLevelMax), Plant32(kSndStopLevelPool, kStopLevel);
        Plant32(kSndChannelRestrictPool, kRestrict);
        Fill(kPlayers, kSndPlayerCount * kSndPlayerBytes, 0); // zeroed storage, as the game's
        Fill(kGroups, kSndGroupCount * kSndGroupBytes, 0xEE);
        // The queue's post entry (id, words r1, r2, r3, stack word) and its tags.
        Fake(SysArm7CmdPost_routine.address, [this](u32* r) {
            posts.push_back({r[0], r[1], r[2], r[3], RecompRead32(r[fen::SP])});
        });
        Fake(SysArm7CmdCurrentTag_routine.address, [this](u32*) { return tag; });
        Fake(SysArm7CmdTagDone_routine.address, [this](u32* r) { return r[0] <= doneTag ? 1u : 0u; });
        // The player-parameter writer SysArm7CmdParamForward6 jumps to: (player, offset 6, value, size 2).
        Plant32(0x0207C858, kParamTarget);
        Fake(kParamTarget, [this](u32* r) { posts.push_back({0xA6, r[0], r[1], r[2], r[3]}); });
        // The ARM7's playing bits in the shared area, read by the real status reader
        // through the global its word names.
        Plant32(0x0207D46C, kShared - 4);
        Plant32(kShared - 4, kShared);
        Plant32(kShared + 4, 0);
        Call(Ov2SndPlayerPoolInit_routine, {});
    }
    // Level table: 2v - 260 (T[127] = -6).
    static u32 T(u32 v) { return static_cast<u32>(2 * static_cast<s32>(v) - 260) & 0xFFFF; }
    static u32 P(u32 i) { return kPlayers + i * kSndPlayerBytes; }
    static u32 G(u32 g) { return kGroups + g * kSndGroupBytes; }
    V Members(u32 list) {
        V out;
        for (u32 m = Call(Ov2ListNext_routine, {list, 0}).r0; m != 0 && out.size() < 40;
             m = Call(Ov2ListNext_routine, {list, m}).r0)
            out.push_back(m);
        return out;
    }
    // Allocates, puts in group g and prepares one player.
    u32 Start(u32 priority, u32 g = 0) {
        const u32 p = Call(Ov2SndPlayerAlloc_routine, {priority}).r0;
        EXPECT_NE(p, 0u);
        Call(Ov2SndGroupInsert_routine, {G(g), p});
        Call(Ov2SndPlayerPrepare_routine, {p, 0x02200000, 0x40, 0x02210000});
        return p;
    }
    void Frame() { Call(Ov2SndPlayersFrame_routine, {}); }
    void Playing(u32 bits) { Plant32(kShared + 4, bits); }
    std::vector<V> posts;
    u32 tag = 1, doneTag = 0;
};

TEST_F(Ov2SndPlayersTest, InitPutsEveryPlayerOnTheFreeListAndSetsUpTheGroups) {
    V all;
    for (u32 i = 0; i < kSndPlayerCount; i++) all.push_back(P(i));
    EXPECT_EQ(Members(kFree), all);
    EXPECT_TRUE(Members(kActive).empty());
    for (u32 i = 0; i < kSndPlayerCount; i++) {
        EXPECT_EQ(Peek8(P(i) + kSndPlayerNumber), i);
        EXPECT_EQ(Peek8(P(i) + kSndPlayerStatus), kSndStatusFree);
    }
    EXPECT_EQ(Peek16(kActive + kListLinkOffset), kSndPlayerLink);
    for (u32 g : {0u, 31u}) {
        EXPECT_EQ(Peek16(G(g) + kSndGroupPlayers + kListLinkOffset), kSndPlayerGroupLink);
        EXPECT_EQ(Peek16(G(g) + kSndGroupHeaps + kListLinkOffset), kSndGroupHeapLink);
        EXPECT_EQ(Peek16(G(g) + kSndGroupPlayers + kListCount), 0u);
        EXPECT_EQ(Peek8(G(g) + kSndGroupVolume), 127u);
        EXPECT_EQ(Peek32(G(g) + kSndGroupPlayable), 1u);
        EXPECT_EQ(Peek32(G(g) + kSndGroupChannels), 0u);
    }
    EXPECT_EQ(Peek8(G(31) + 33), 0xEEu); // untouched tail
}

TEST_F(Ov2SndPlayersTest, ActiveListIsAscendingWithNewcomersAfterTheirEquals) {
    const u32 a = Call(Ov2SndPlayerAlloc_routine, {50}).r0;
    const u32 b = Call(Ov2SndPlayerAlloc_routine, {20}).r0;
    const u32 c = Call(Ov2SndPlayerAlloc_routine, {50}).r0;
    const u32 d = Call(Ov2SndPlayerAlloc_routine, {80}).r0;
    EXPECT_EQ((V{a, b, c, d}), (V{P(0), P(1), P(2), P(3)}));
    EXPECT_EQ(Members(kActive), (V{b, a, c, d}));
    EXPECT_EQ(Peek8(c + kSndPlayerPriority), 50u);
    EXPECT_EQ(Members(kFree).size(), 12u);
}

TEST_F(Ov2SndPlayersTest, FullPoolStealsTheOldestOfTheLowestPriority) {
    for (u32 i = 0; i < kSndPlayerCount; i++) Start(i < 2 ? 10 : 40);
    posts.clear();
    // Below the lowest: nothing changes.
    MemoryWatch below = WatchMemory();
    EXPECT_EQ(Call(Ov2SndPlayerAlloc_routine, {9}).r0, 0u);
    below.ExpectUnchanged();
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(Members(kActive).front(), P(0));
    // Equal to the lowest: the older of the two is stopped and taken over.
    EXPECT_EQ(Call(Ov2SndPlayerAlloc_routine, {10}).r0, P(0));
    EXPECT_EQ(posts, (std::vector<V>{{1, 0, 0, posts.empty() ? 0 : posts[0][3], 0}}));
    const V active = Members(kActive);
    EXPECT_EQ((V{active[0], active[1]}), (V{P(1), P(0)}));
    EXPECT_TRUE(Members(G(0)).size() == 15u); // left its group
    EXPECT_EQ(Peek32(P(0) + kSndPlayerGroup), 0u);
}

TEST_F(Ov2SndPlayersTest, PreparePostsTheSequenceAndTheGroupsChannels) {
    Plant32(G(3) + kSndGroupChannels, 0x0FF0);
    Put8(P(0) + kSndPlayerVolume, 5), Put8(P(0) + kSndPlayerVolume2, 6), Put16(P(0) + kSndPlayerLevel, 77);
    tag = 0x55;
    const u32 p = Start(30, 3);
    const u32 q = Start(30, 4); // a group without restriction
    EXPECT_EQ(posts, (std::vector<V>{{2, 0, 0x02200000, 0x40, 0x02210000},
                                     {9, 0, kRestrict, 0x0FF0, 0},
                                     {2, 1, 0x02200000, 0x40, 0x02210000}}));
    for (u32 x : {p, q}) {
        EXPECT_EQ(Peek8(x + kSndPlayerStatus), kSndStatusPlaying);
        EXPECT_EQ(Peek8(x + kSndPlayerStartPending), 1u);
        EXPECT_EQ(Peek8(x + kSndPlayerStarted), 0u);
        EXPECT_EQ(Peek8(x + kSndPlayerByte46), 0u);
        EXPECT_EQ(Peek32(x + kSndPlayerTag), 0x55u);
        EXPECT_EQ(Peek16(x + kSndPlayerSourceKind), 0u);
        EXPECT_EQ(Peek16(x + kSndPlayerLevel), 0u);
        EXPECT_EQ(Peek8(x + kSndPlayerVolume), 127u);
        EXPECT_EQ(Peek8(x + kSndPlayerVolume2), 127u);
        EXPECT_EQ((V{Peek32(x + kSndPlayerFader + kFaderOrigin), Peek32(x + kSndPlayerFader + kFaderTarget),
                     Peek32(x + kSndPlayerFader + kFaderCounter), Peek32(x + kSndPlayerFader + kFaderFrames)}),
                  (V{0, 0x7F00, 0, 1}));
    }
    EXPECT_EQ(Peek32(p + kSndPlayerGroup), G(3));
    EXPECT_EQ(Members(G(3)), (V{p}));
}

// Frame by frame: the start goes out once, the level is sent when it
// changes, and the ARM7's bits count only after the prepare's tag.
TEST_F(Ov2SndPlayersTest, FrameStartsSendsLevelsAndReleasesEndedPlayers) {
    tag = 7;
    const u32 p = Start(30);
    posts.clear();
    Playing(0); // not playing yet, but the prepare is not done
    Frame();
    // Fader 0 -> 0x7F00 in one step: 4 x T[127] = -24.
    EXPECT_EQ(posts, (std::vector<V>{{0xA6, 0, 6, static_cast<u32>(-24), 2}, {3, 0, 0, posts[1][3], 0}}));
    EXPECT_EQ(static_cast<s16>(Peek16(p + kSndPlayerLevel)), -24);
    EXPECT_EQ(Peek8(p + kSndPlayerStartPending), 0u);
    EXPECT_EQ(Peek8(p + kSndPlayerStarted), 0u);
    posts.clear();
    doneTag = 7;
    Playing(1);
    Frame(); // started, playing, nothing changed: nothing sent
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(Peek8(p + kSndPlayerStarted), 1u);
    Put8(p + kSndPlayerVolume, 100); // the handle lowered it: -24 + T[100] - T[127] = -78
    Frame();
    EXPECT_EQ(posts, (std::vector<V>{{0xA6, 0, 6, static_cast<u32>(-78), 2}}));
    posts.clear();
    // The volume byte is unsigned: 0x80 indexes the table past 127.
    Put16(kTable + 2 * 0x80, Peek16(kTable + 2 * 100) - 10);
    Put8(p + kSndPlayerVolume, 0x80);
    Frame();
    EXPECT_EQ(posts, (std::vector<V>{{0xA6, 0, 6, static_cast<u32>(-88), 2}}));
    posts.clear();
    Playing(0xFFFE); // its bit cleared: the sequence ended
    Frame();
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(Peek8(p + kSndPlayerStatus), kSndStatusFree);
    EXPECT_TRUE(Members(kActive).empty());
    EXPECT_EQ(Members(kFree).back(), p);
}

TEST_F(Ov2SndPlayersTest, LevelIsClampedToTheTablesRange) {
    const u32 p = Start(30);
    Plant32(kSndLevelMaxPool, static_cast<u32>(-30));
    Frame(); // -24 above the maximum -30
    EXPECT_EQ(posts.at(1), (V{0xA6, 0, 6, static_cast<u32>(-30), 2}));
    for (u32 v = 0; v < 128; v++) Put16(kTable + 2 * v, static_cast<u32>(-20000));
    posts.clear();
    Frame(); // four times -20000, below -32768
    EXPECT_EQ(posts, (std::vector<V>{{0xA6, 0, 6, 0xFFFF8000, 2}}));
    EXPECT_EQ(Peek16(p + kSndPlayerLevel), 0x8000u);
}

// A one-frame fade stops the player on the next update, and a start still
// pending goes out in the same update.
TEST_F(Ov2SndPlayersTest, OneFrameFadeStopsAtTheNextUpdate) {
    const u32 p = Start(30), q = Start(60);
    posts.clear();
    Call(Ov2SndPlayerStopFade_routine, {q, 1});
    EXPECT_EQ(Peek8(q + kSndPlayerStatus), kSndStatusFading);
    EXPECT_EQ(Members(kActive), (V{q, p})); // priority 0: first
    EXPECT_EQ(Members(G(0)), (V{q, p}));
    EXPECT_EQ(Peek8(q + kSndPlayerPriority), 0u);
    EXPECT_TRUE(posts.empty());
    Frame();
    // q's fader (set before any update, so 0 -> 0 over 1) ends: level 3 x T[127] + T[0] = -278, the
    // stop level, the stop, then its pending start; p starts normally.
    ASSERT_EQ(posts.size(), 6u);
    EXPECT_EQ(posts[0], (V{0xA6, 1, 6, static_cast<u32>(-278), 2}));
    EXPECT_EQ(posts[1], (V{0xA6, 1, 6, kStopLevel, 2}));
    EXPECT_EQ((V{posts[2][0], posts[2][1]}), (V{1, 1}));
    EXPECT_EQ((V{posts[3][0], posts[3][1]}), (V{3, 1}));
    EXPECT_EQ(posts[4], (V{0xA6, 0, 6, static_cast<u32>(-24), 2}));
    EXPECT_EQ((V{posts[5][0], posts[5][1]}), (V{3, 0}));
    EXPECT_EQ(Peek8(q + kSndPlayerStatus), kSndStatusFree);
    EXPECT_EQ(Members(kActive), (V{p}));
}

TEST_F(Ov2SndPlayersTest, StopFadeOfNothingOrNoFramesStopsOrIgnores) {
    const u32 p = Start(30);
    posts.clear();
    MemoryWatch none = WatchMemory();
    Call(Ov2SndPlayerStopFade_routine, {0, 5});
    Call(Ov2SndPlayerStopFade_routine, {P(9), 5}); // free
    none.ExpectUnchanged();                        // nothing stored, not even through the null player
    EXPECT_TRUE(posts.empty());
    Call(Ov2SndPlayerStopFade_routine, {p, 0}); // playing, not fading: no stop level
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0][0], 1u);
    EXPECT_EQ(Peek8(p + kSndPlayerStatus), kSndStatusFree);
}

TEST_F(Ov2SndPlayersTest, SetPrioResortsInTheGroupAndTheActiveList) {
    const u32 a = Start(10, 2), b = Start(20, 2), c = Start(30, 2), x = Start(25, 5);
    Call(Ov2SndPlayerSetPrio_routine, {a, 25});
    EXPECT_EQ(Members(G(2)), (V{b, a, c}));
    EXPECT_EQ(Members(kActive), (V{b, x, a, c})); // after its equal
    EXPECT_EQ(Peek32(a + kSndPlayerGroup), G(2));
    // Out of any group: only the active list.
    Call(Ov2SndPlayerRelease_routine, {x});
    const u32 y = Call(Ov2SndPlayerAlloc_routine, {5}).r0;
    Call(Ov2SndPlayerSetPrio_routine, {y, 40});
    EXPECT_EQ(Members(kActive), (V{b, a, c, y}));
    EXPECT_EQ(Peek32(y + kSndPlayerGroup), 0u);
}

TEST_F(Ov2SndPlayersTest, ReleaseUnbindsHandleGroupAndGroupHeap) {
    const u32 p = Start(30, 1);
    const u32 h1 = kGroupHeaps, h2 = kGroupHeaps + kSndGroupHeapBytes;
    Call(Ov2ListAppend_routine, {G(1) + kSndGroupHeaps, h1});
    Plant32(h2 + kSndGroupHeapPlayer, p);
    Plant32(p + kSndPlayerGroupHeap, h2);
    Plant32(kHandles, p);
    Plant32(p + kSndPlayerHandle, kHandles);
    Call(Ov2SndPlayerRelease_routine, {p});
    EXPECT_EQ(Peek32(kHandles), 0u);
    EXPECT_EQ(Peek32(p + kSndPlayerHandle), 0u);
    EXPECT_EQ(Peek32(p + kSndPlayerGroup), 0u);
    EXPECT_EQ(Peek32(p + kSndPlayerGroupHeap), 0u);
    EXPECT_EQ(Members(G(1) + kSndGroupHeaps), (V{h1, h2}));
    EXPECT_EQ(Peek32(h2 + kSndGroupHeapPlayer), 0u);
    EXPECT_TRUE(Members(G(1)).empty());
    EXPECT_EQ(Members(kFree).back(), p);
    EXPECT_EQ(Peek8(p + kSndPlayerStatus), kSndStatusFree);
}

} // namespace
} // namespace players_test
