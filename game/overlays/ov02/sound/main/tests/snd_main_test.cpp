// The sound layer's start-up, frame step and stop-all over the real player
// pool, masks, capture and stream updates; the queue's entries recorded.
#include <gtest/gtest.h>

#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace snd_main_test {
namespace {
using namespace ov02test;
using V = std::vector<u32>;

class Ov2SndMainTest : public Ov2Test {
protected:
    static constexpr u32 kState = 0x02108000, kMasks = 0x02108100, kCtl = 0x02108200, kCap = 0x02108300;
    static constexpr u32 kActive = 0x02105000, kFree = 0x02105010, kPlayers = 0x02105100, kGroups = 0x02105600;
    static constexpr u32 kStrms = 0x02109000, kShared = 0x02106200, kSlots = 0x02106300;
    static constexpr u32 kAddA = 0x02107800, kAddB = 0x02107840, kRoutineA = 0x0210A000, kRoutineB = 0x0210A100;
    static constexpr u32 kHeadA = 0x02107900, kHeadB = 0x02107940;

    void SetUp() override {
        Ov2Test::SetUp();
        Double(HookDivS32_routine.address, [] {
            fentest::SignedDivide(recomp.regs);
            fen::ReturnToLr();
        });
        Plant32(0x0232BD8C, kState), Fill(kState, 48, 0);
        Plant32(0x0232BD90, kRoutineA), Plant32(0x0232BD94, kRoutineB);
        Plant32(0x0232BD98, kState + 16), Plant32(0x0232BD9C, kState + 28);
        for (u32 w : {kSndMasksResetPool, kSndMasksUnlockPool, kSndMasksAlarmPool}) Plant32(w, kMasks);
        for (u32 w : {kCapCtlPoolReset, kCapCtlPoolFrame, kCapCtlPoolStop, kCapCtlPoolPause, kCapCtlPoolResume})
            Plant32(w, kCtl);
        for (u32 w : {kCapPoolFrame, kCapPoolStop, kCapPoolPause, kCapPoolResume}) Plant32(w, kCap);
        Fill(kCtl, 0x80, 0x11), Fill(kMasks, 12, 0xFF);
        for (u32 w : {kSndActivePoolInit, kSndActivePoolFrame, kSndActivePoolPrioInsert, kSndActivePoolAlloc,
                      kSndActivePoolRelease, kSndActivePoolSetPrio})
            Plant32(w, kActive);
        for (u32 w : {kSndFreePoolInit, kSndFreePoolAlloc, kSndFreePoolRelease}) Plant32(w, kFree);
        Plant32(kSndPlayersPoolInit, kPlayers), Plant32(kSndGroupsPoolInit, kGroups);
        Fill(kPlayers, kSndPlayerCount * kSndPlayerBytes, 0);
        Plant32(kStrmArrayPool, kStrms), Fill(kStrms, kStrmCount * kStrmBytes, 0);
        Plant32(0x0207D46C, kShared - 4), Plant32(kShared - 4, kShared), Plant32(kShared + 4, 0);
        Plant32(0x0207D3CC, kSlots), Fill(kSlots, 96, 0);
        // The add wrappers jump to their list routine with the list head and the node.
        Plant32(0x0208261C, kAddA), Plant32(0x02082634, kAddB);
        Plant32(0x02082620, kHeadA), Plant32(0x02082638, kHeadB);
        Plant32(kSndVolumeTablePoolFrame, kShared + 0x100), Fill(kShared + 0x100, 256, 0);
        Plant32(kSndLevelMaxPool, 0);
        Plant32(0x0207C858, 0x0210D000);
        Fake(0x0210D000, [this](u32* r) { events.push_back({0xA6, r[0], r[1], r[2], r[3]}); });
        Fake(kAddA, [this](u32* r) { events.push_back({kAddA, r[0], r[1]}); });
        Fake(kAddB, [this](u32* r) { events.push_back({kAddB, r[0], r[1]}); });
        Fake(SysArm7CmdInit_routine.address, [this](u32*) { events.push_back({0x1417}); });
        Fake(SysArm7CmdPost_routine.address, [this](u32* r) {
            events.push_back({r[0], r[1], r[2], r[3], RecompRead32(r[fen::SP])});
        });
        Fake(SysArm7CmdCurrentTag_routine.address, [this](u32*) {
            events.push_back({0x7A6});
            return 6u;
        });
        Fake(SysArm7CmdFlush_routine.address, [this](u32* r) {
            events.push_back({0xF1, r[0]});
            return 1u;
        });
        Fake(SysArm7CmdTagDone_routine.address, [this](u32* r) {
            events.push_back({0xD0, r[0]});
            return 1u;
        });
        // SysArm7CmdReplyTake (flags): two finished batches, then none.
        Fake(SysArm7CmdWait_routine.address, [this](u32* r) {
            events.push_back({0x7A, r[0]});
            return replies > 0 ? (replies--, 0x02100F00u) : 0u;
        });
    }
    std::vector<V> events;
    u32 replies = 2;
};

TEST_F(Ov2SndMainTest, InitStartsOnceAndBuildsTheRecords) {
    // Distinct, so that the zeros it stores show; the chains' next words are the registration's.
    PlantDistinct(kState, 48, 0x27), PlantZero(kState + 12, 4);
    MemoryWatch watch = WatchMemory();
    Call(Ov2SndInit_routine, {});
    EXPECT_EQ(events, (std::vector<V>{{0x1417}, {kAddA, kHeadA, kState + 16}, {kAddB, kHeadB, kState + 28}}));
    watch.ExpectChangesWithin({{kState, kState + 48}}, {At8(kState, 0xFF), At32(kState + 4, 1), At32(kState + 12, 1),
                                                        At32(kState + 16, kRoutineA), At32(kState + 20, 0),
                                                        At32(kState + 28, kRoutineB), At32(kState + 32, 0)});
    // The started word planted 0: only its store's width shows a halfword store of the 1.
    watch.ExpectFieldWidths([](u32 a) { return a == kState ? 1u : a >= kState + 4 && a < kState + 36 ? 4u : 0u; });
    EXPECT_EQ((V{Peek32(kMasks), Peek32(kMasks + 4), Peek32(kMasks + 8)}), (V{0, 0, 0}));
    EXPECT_EQ((V{Peek32(kCtl + kCapCtlWord0), Peek32(kCtl + kCapCtlActive)}), (V{0, 0}));
    EXPECT_EQ(Peek16(kFree + kListCount), 16u);
    // Again: nothing changes.
    events.clear();
    Call(Ov2SndPlayerAlloc_routine, {5});
    Plant32(kMasks + 8, 0x30);
    CallChanging(Ov2SndInit_routine, {}, {});
    EXPECT_TRUE(events.empty());
    // A started word set only in its upper half is started too.
    Plant32(kState + 12, 0x10000);
    CallChanging(Ov2SndInit_routine, {}, {});
    EXPECT_TRUE(events.empty());
}

TEST_F(Ov2SndMainTest, FrameTakesRepliesRunsTheUpdatesAndSendsOneBatch) {
    Call(Ov2SndInit_routine, {});
    events.clear();
    CallChanging(Ov2SndFrame_routine, {}, {}); // nothing playing: no record changes
    EXPECT_EQ(events, (std::vector<V>{{0x7A, 0}, {0x7A, 0}, {0x7A, 0}, {0xF1, 0}}));
    // A prepared player: its start goes out in the frame's batch.
    const u32 p = Call(Ov2SndPlayerAlloc_routine, {5}).r0;
    Call(Ov2SndGroupInsert_routine, {kGroups, p});
    Call(Ov2SndPlayerPrepare_routine, {p, 0x02200000, 0, 0x02210000});
    Plant32(kShared + 4, 1); // the ARM7 plays it
    events.clear();
    Call(Ov2SndFrame_routine, {});
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0], (V{0x7A, 0}));
    EXPECT_EQ(events[events.size() - 2][0], 3u); // the start command, last before the flush
    EXPECT_EQ(events.back(), (V{0xF1, 0}));
}

TEST_F(Ov2SndMainTest, StopAllPausesTheCaptureStopsEverythingAndWaits) {
    Call(Ov2SndInit_routine, {});
    events.clear();
    CallChanging(Ov2SndStopAllSync_routine, {}, {}); // no capture running: commands only
    EXPECT_EQ(events, (std::vector<V>{{13, 0, 0, 0, 0}, {0x7A6}, {0xF1, 1}, {0xD0, 6}}));
    // With a capture running, its pause comes first.
    Plant32(kCtl + kCapCtlActive, 1), Fill(kCap, 0x60, 0);
    Plant32(kCap + kCapChannels, 0x30), Plant32(kCap + kCapAlarm, 0xFFFFFFFF);
    events.clear();
    Call(Ov2SndStopAllSync_routine, {});
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0], (V{13, 0x30, 0, 0, 0}));
    EXPECT_EQ(events[4], (V{13, 0, 0, 0, 0}));
}

TEST_F(Ov2SndMainTest, EffectIdStartsOnTheSoundBlocksHandle) {
    constexpr u32 kBlockGlobal = 0x0210B000, kBlock = 0x0210B100, kTarget = 0x0210C000;
    Plant32(0x023480FC, kBlockGlobal), Plant32(kBlockGlobal, kBlock), Plant32(kBlock + 148, 0x5555);
    Plant32(0x02348100, kTarget);
    Returns(kTarget, 1);
    EXPECT_EQ(CallChanging(Ov2ObjectField148_routine, {0x80000009}, {}), 1u);
    ExpectCallsTo(kTarget, {{kBlock + 148, 0, 0x80000009}});
}

} // namespace
} // namespace snd_main_test
