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
        Insert(g, p);
        Call(Ov2SndPlayerPrepare_routine, {p, 0x02200000, 0x40, 0x02210000});
        return p;
    }
    // Puts p in group g: by priority, and the player names its group.
    void Insert(u32 g, u32 p) {
        MemoryWatch watch = WatchMemory();
        Call(Ov2SndGroupInsert_routine, {G(g), p});
        watch.ExpectChanges(std::vector<ChangedBytes>{At32(p + kSndPlayerGroup, G(g))} + watch.AsLeftWithin(Links()));
    }
    void Frame() { Call(Ov2SndPlayersFrame_routine, {}); }
    void SetPrio(u32 p, u32 priority, const std::vector<ChangedBytes>& rows) {
        MemoryWatch watch = WatchMemory();
        Call(Ov2SndPlayerSetPrio_routine, {p, priority});
        watch.ExpectChanges(rows + watch.AsLeftWithin(Links()));
    }
    static std::vector<ChangedBytes> EmptyList(u32 list, u32 link) {
        return {At32(list + kListFirst, 0), At32(list + kListLast, 0), At16(list + kListCount, 0),
                At16(list + kListLinkOffset, link)};
    }
    // The list headers and links the real list routines keep (their own
    // tests check them; the members are checked by walking the lists).
    static std::vector<std::pair<u32, u32>> Links() {
        std::vector<std::pair<u32, u32>> out{{kActive, kActive + 12}, {kFree, kFree + 12}};
        for (u32 i = 0; i < kSndPlayerCount; i++)
            out.push_back({P(i) + kSndPlayerGroupLink, P(i) + kSndPlayerLink + 8});
        for (u32 g = 0; g < kSndGroupCount; g++) out.push_back({G(g), G(g) + kSndGroupHeaps + 12});
        for (u32 h : {kGroupHeaps, kGroupHeaps + kSndGroupHeapBytes})
            out.push_back({h + kSndGroupHeapLink, h + kSndGroupHeapLink + 8});
        return out;
    }
    // One frame update whose own stores are `rows`, the lists' links as left.
    void FrameChanging(const std::vector<ChangedBytes>& rows) {
        MemoryWatch watch = WatchMemory();
        Frame();
        watch.ExpectChanges(rows + watch.AsLeftWithin(Links()));
    }
    void Playing(u32 bits) { Plant32(kShared + 4, bits); }
    std::vector<V> posts;
    u32 tag = 1, doneTag = 0;
};

TEST_F(Ov2SndPlayersTest, InitPutsEveryPlayerOnTheFreeListAndSetsUpTheGroups) {
    // Over storage that holds something else: every field the init sets shows.
    PlantDistinct(kActive, 12, 1), PlantDistinct(kFree, 12, 2);
    PlantDistinct(kPlayers, kSndPlayerCount * kSndPlayerBytes, 3);
    PlantDistinct(kGroups, kSndGroupCount * kSndGroupBytes, 4);
    std::vector<ChangedBytes> rows = EmptyList(kActive, kSndPlayerLink);
    rows = rows + std::vector<ChangedBytes>{At32(kFree + kListFirst, P(0)), At32(kFree + kListLast, P(15)),
                                            At16(kFree + kListCount, kSndPlayerCount),
                                            At16(kFree + kListLinkOffset, kSndPlayerLink)};
    for (u32 i = 0; i < kSndPlayerCount; i++)
        rows = rows + std::vector<ChangedBytes>{
                          At8(P(i) + kSndPlayerStatus, kSndStatusFree), At8(P(i) + kSndPlayerNumber, i),
                          At32(P(i) + kSndPlayerLink + kLinkPrev, i > 0 ? P(i - 1) : 0),
                          At32(P(i) + kSndPlayerLink + kLinkNext, i + 1 < kSndPlayerCount ? P(i + 1) : 0)};
    for (u32 g = 0; g < kSndGroupCount; g++)
        rows = rows + EmptyList(G(g) + kSndGroupPlayers, kSndPlayerGroupLink) +
               EmptyList(G(g) + kSndGroupHeaps, kSndGroupHeapLink) +
               std::vector<ChangedBytes>{At8(G(g) + kSndGroupVolume, kSndVolumeMax),
                                         At32(G(g) + kSndGroupPlayable, 1), At32(G(g) + kSndGroupChannels, 0)};
    CallChanging(Ov2SndPlayerPoolInit_routine, {}, rows);
    V all;
    for (u32 i = 0; i < kSndPlayerCount; i++) all.push_back(P(i));
    EXPECT_EQ(Members(kFree), all);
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
    // Priority bytes above 0x7F: the stored byte is unsigned, the request signed.
    for (u32 i = 0; i < kSndPlayerCount; i++) Start(i < 2 ? 0xC0 : 0xF0);
    posts.clear();
    // Below the lowest, a negative priority too (compared signed): nothing changes.
    for (u32 priority : {0xBFu, 0x50u, ~0u}) {
        MemoryWatch below = WatchMemory();
        EXPECT_EQ(Call(Ov2SndPlayerAlloc_routine, {priority}).r0, 0u) << priority;
        below.ExpectUnchanged();
    }
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(Members(kActive).front(), P(0));
    // Equal to the lowest: the older of the two is stopped and taken over.
    EXPECT_EQ(Call(Ov2SndPlayerAlloc_routine, {0xC0}).r0, P(0));
    EXPECT_EQ(posts, (std::vector<V>{{1, 0, 0, posts.empty() ? 0 : posts[0][3], 0}}));
    const V active = Members(kActive);
    EXPECT_EQ((V{active[0], active[1]}), (V{P(1), P(0)}));
    EXPECT_TRUE(Members(G(0)).size() == 15u); // left its group
    EXPECT_EQ(Peek32(P(0) + kSndPlayerGroup), 0u);
}

TEST_F(Ov2SndPlayersTest, PreparePostsTheSequenceAndTheGroupsChannels) {
    Plant32(G(3) + kSndGroupChannels, 0x0FF0);
    const u32 p = Call(Ov2SndPlayerAlloc_routine, {30}).r0, q = Call(Ov2SndPlayerAlloc_routine, {30}).r0;
    Insert(3, p), Insert(4, q); // group 4 without restriction
    for (u32 x : {p, q}) {
        // The fields the reset and the prepare set hold something else first.
        PlantDistinct(x + kSndPlayerFader, kSndPlayerNumber - kSndPlayerFader, x);
        PlantDistinct(x + kSndPlayerLevel, kSndPlayerBytes - kSndPlayerLevel, x + 1);
        tag = 0xA5B6C7D8 ^ x;
        MemoryWatch watch = WatchMemory();
        Call(Ov2SndPlayerPrepare_routine, {x, 0x02200000, 0x40, 0x02210000});
        watch.ExpectChanges(
            {At32(x + kSndPlayerFader + kFaderOrigin, 0), At32(x + kSndPlayerFader + kFaderTarget, 0x7F00),
             At32(x + kSndPlayerFader + kFaderCounter, 0), At32(x + kSndPlayerFader + kFaderFrames, 1),
             At8(x + kSndPlayerStatus, kSndStatusPlaying), At8(x + kSndPlayerStarted, 0),
             At8(x + kSndPlayerByte46, 0), At8(x + kSndPlayerStartPending, 1), At32(x + kSndPlayerTag, tag),
             At16(x + kSndPlayerSourceKind, 0), At16(x + kSndPlayerLevel, 0),
             At8(x + kSndPlayerVolume, kSndVolumeMax), At8(x + kSndPlayerVolume2, kSndVolumeMax)});
    }
    EXPECT_EQ(posts, (std::vector<V>{{2, 0, 0x02200000, 0x40, 0x02210000},
                                     {9, 0, kRestrict, 0x0FF0, 0},
                                     {2, 1, 0x02200000, 0x40, 0x02210000}}));
    EXPECT_EQ(Members(G(3)), (V{p}));
}

TEST_F(Ov2SndPlayersTest, ResetClearsTheFlagsAndMovesTheFaderToFullInOneFrame) {
    // The fader's initialisation has no result: r0 to r3 come back spoilt, so the set names its fader
    // anew rather than by what the initialisation left.
    MarkPassThrough(Ov2SndFaderInit_routine.address);
    Spy(Ov2SndFaderInit_routine.address, [](u32* r) { RunRealSpoilt(r, &Ov2SndFaderInit, 0xD0DE0000); });
    Through(Ov2SndFaderSet_routine.address, &Ov2SndFaderSet);
    // Every byte of the record holds something else, the fader mid-move.
    const u32 p = P(5);
    PlantDistinct(p, kSndPlayerBytes, 7);
    Plant32(p + kSndPlayerFader + kFaderOrigin, 0x1200), Plant32(p + kSndPlayerFader + kFaderTarget, 0x3400);
    Plant32(p + kSndPlayerFader + kFaderCounter, 3), Plant32(p + kSndPlayerFader + kFaderFrames, 6);
    ForgetCalls();
    MemoryWatch watch = WatchMemory();
    Call(Ov2SndPlayerReset_routine, {p});
    watch.ExpectChanges(
        {At32(p + kSndPlayerFader + kFaderOrigin, 0), At32(p + kSndPlayerFader + kFaderTarget, 0x7F00),
         At32(p + kSndPlayerFader + kFaderCounter, 0), At32(p + kSndPlayerFader + kFaderFrames, 1),
         At8(p + kSndPlayerStarted, 0), At8(p + kSndPlayerByte46, 0), At8(p + kSndPlayerStartPending, 0),
         At16(p + kSndPlayerSourceKind, 0), At16(p + kSndPlayerLevel, 0), At8(p + kSndPlayerVolume, kSndVolumeMax),
         At8(p + kSndPlayerVolume2, kSndVolumeMax)});
    ExpectCallList({{Ov2SndFaderInit_routine.address, {p + kSndPlayerFader}},
                    {Ov2SndFaderSet_routine.address, {p + kSndPlayerFader, kSndFaderFull, 1}}});
}

// Frame by frame: the start goes out once, the level is sent when it
// changes, and the ARM7's bits count only after the prepare's tag.
TEST_F(Ov2SndPlayersTest, FrameStartsSendsLevelsAndReleasesEndedPlayers) {
    tag = 0x10007; // a tag past a halfword
    const u32 p = Start(30);
    posts.clear();
    Playing(0); // not playing yet, but the prepare is not done
    const u32 counter = p + kSndPlayerFader + kFaderCounter;
    ForgetCalls();
    FrameChanging(
        {At32(counter, 1), At16(p + kSndPlayerLevel, static_cast<u32>(-24)), At8(p + kSndPlayerStartPending, 0)});
    ExpectCallsTo(SysArm7CmdTagDone_routine, {{0x10007}}); // the prepare's own tag, whole
    // Fader 0 -> 0x7F00 in one step: 4 x T[127] = -24.
    EXPECT_EQ(posts, (std::vector<V>{{0xA6, 0, 6, static_cast<u32>(-24), 2}, {3, 0, 0, posts[1][3], 0}}));
    EXPECT_EQ(static_cast<s16>(Peek16(p + kSndPlayerLevel)), -24);
    EXPECT_EQ(Peek8(p + kSndPlayerStartPending), 0u);
    EXPECT_EQ(Peek8(p + kSndPlayerStarted), 0u);
    posts.clear();
    doneTag = 0x10007;
    Playing(1);
    FrameChanging({At8(p + kSndPlayerStarted, 1)}); // started, playing, nothing changed: nothing sent
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(Peek8(p + kSndPlayerStarted), 1u);
    Put8(p + kSndPlayerVolume, 100); // the handle lowered it: -24 + T[100] - T[127] = -78
    FrameChanging({At16(p + kSndPlayerLevel, static_cast<u32>(-78))});
    EXPECT_EQ(posts, (std::vector<V>{{0xA6, 0, 6, static_cast<u32>(-78), 2}}));
    posts.clear();
    // The volume byte is unsigned: 0x80 indexes the table past 127.
    Put16(kTable + 2 * 0x80, Peek16(kTable + 2 * 100) - 10);
    Put8(p + kSndPlayerVolume, 0x80);
    FrameChanging({At16(p + kSndPlayerLevel, static_cast<u32>(-88))});
    EXPECT_EQ(posts, (std::vector<V>{{0xA6, 0, 6, static_cast<u32>(-88), 2}}));
    posts.clear();
    Playing(0xFFFE); // its bit cleared: the sequence ended
    FrameChanging({At32(p + kSndPlayerGroup, 0), At8(p + kSndPlayerStatus, kSndStatusFree)});
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(Peek8(p + kSndPlayerStatus), kSndStatusFree);
    EXPECT_TRUE(Members(kActive).empty());
    EXPECT_EQ(Members(kFree).back(), p);
}

TEST_F(Ov2SndPlayersTest, LevelIsClampedToTheTablesRange) {
    const u32 p = Start(30);
    Plant32(kSndLevelMaxPool, static_cast<u32>(-30));
    FrameChanging({At32(p + kSndPlayerFader + kFaderCounter, 1), At16(p + kSndPlayerLevel, static_cast<u32>(-30)),
                   At8(p + kSndPlayerStartPending, 0)}); // -24 above the maximum -30
    EXPECT_EQ(posts.at(1), (V{0xA6, 0, 6, static_cast<u32>(-30), 2}));
    for (u32 v = 0; v < 128; v++) Put16(kTable + 2 * v, static_cast<u32>(-20000));
    posts.clear();
    FrameChanging({At16(p + kSndPlayerLevel, 0x8000)}); // four times -20000, below -32768
    EXPECT_EQ(posts, (std::vector<V>{{0xA6, 0, 6, 0xFFFF8000, 2}}));
    EXPECT_EQ(Peek16(p + kSndPlayerLevel), 0x8000u);
}

// A one-frame fade stops the player on the next update, and a start still
// pending goes out in the same update.
TEST_F(Ov2SndPlayersTest, OneFrameFadeStopsAtTheNextUpdate) {
    const u32 p = Start(30), q = Start(60);
    posts.clear();
    // The started byte beside the status holds something through the fade, so a status stored wider
    // shows; it is put back before the update.
    Put8(q + kSndPlayerStarted, 0xA5);
    MemoryWatch fade = WatchMemory();
    Call(Ov2SndPlayerStopFade_routine, {q, 1});
    fade.ExpectChanges(std::vector<ChangedBytes>{
                           At32(q + kSndPlayerFader + kFaderOrigin, 0), At32(q + kSndPlayerFader + kFaderTarget, 0),
                           At32(q + kSndPlayerFader + kFaderCounter, 0), At32(q + kSndPlayerFader + kFaderFrames, 1),
                           At32(q + kSndPlayerGroup, G(0)), At8(q + kSndPlayerPriority, 0),
                           At8(q + kSndPlayerStatus, kSndStatusFading)} +
                       fade.AsLeftWithin(Links()));
    EXPECT_EQ(Peek8(q + kSndPlayerStatus), kSndStatusFading);
    Put8(q + kSndPlayerStarted, 0);
    EXPECT_EQ(Members(kActive), (V{q, p})); // priority 0: first
    EXPECT_EQ(Members(G(0)), (V{q, p}));
    EXPECT_EQ(Peek8(q + kSndPlayerPriority), 0u);
    EXPECT_TRUE(posts.empty());
    FrameChanging({At32(q + kSndPlayerFader + kFaderCounter, 1), At16(q + kSndPlayerLevel, static_cast<u32>(-278)),
                   At32(q + kSndPlayerGroup, 0), At8(q + kSndPlayerStatus, kSndStatusFree),
                   At8(q + kSndPlayerStartPending, 0), At32(p + kSndPlayerFader + kFaderCounter, 1),
                   At16(p + kSndPlayerLevel, static_cast<u32>(-24)), At8(p + kSndPlayerStartPending, 0)});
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
    SetPrio(a, 25, {At8(a + kSndPlayerPriority, 25), At32(a + kSndPlayerGroup, G(2))});
    EXPECT_EQ(Members(G(2)), (V{b, a, c}));
    EXPECT_EQ(Members(kActive), (V{b, x, a, c})); // after its equal
    EXPECT_EQ(Peek32(a + kSndPlayerGroup), G(2));
    // Out of any group: only the active list.
    Call(Ov2SndPlayerRelease_routine, {x});
    const u32 y = Call(Ov2SndPlayerAlloc_routine, {5}).r0;
    SetPrio(y, 40, {At8(y + kSndPlayerPriority, 40)});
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
    MemoryWatch watch = WatchMemory();
    Call(Ov2SndPlayerRelease_routine, {p});
    watch.ExpectChanges(std::vector<ChangedBytes>{At32(kHandles, 0), At32(p + kSndPlayerHandle, 0),
                                                  At32(p + kSndPlayerGroup, 0), At32(p + kSndPlayerGroupHeap, 0),
                                                  At32(h2 + kSndGroupHeapPlayer, 0),
                                                  At8(p + kSndPlayerStatus, kSndStatusFree)} +
                        watch.AsLeftWithin(Links()));
    EXPECT_EQ(Members(G(1) + kSndGroupHeaps), (V{h1, h2}));
    EXPECT_EQ(Peek32(h2 + kSndGroupHeapPlayer), 0u);
    EXPECT_TRUE(Members(G(1)).empty());
    EXPECT_EQ(Members(kFree).back(), p);
    EXPECT_EQ(Peek8(p + kSndPlayerStatus), kSndStatusFree);
}

} // namespace
} // namespace players_test
