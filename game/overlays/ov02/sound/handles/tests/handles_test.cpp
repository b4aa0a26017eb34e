// Handles, groups and sequence start over the real player pool, sound heap,
// archive and bank routines; a small archive in memory, the queue's post
// entry recording.
#include <gtest/gtest.h>

#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace handles_test {
namespace {
using namespace ov02test;
using V = std::vector<u32>;

class Ov2SndHandlesTest : public Ov2Test {
protected:
    static constexpr u32 kActive = 0x02105000, kFree = 0x02105010, kPlayers = 0x02105100, kGroups = 0x02105600;
    static constexpr u32 kTable = 0x02106000, kShared = 0x02106200, kParamTarget = 0x02106400,
                         kParam4Target = 0x02106480, kVeneerTarget = 0x02106500;
    static constexpr u32 kArc = 0x02130000, kCurPtr = 0x02130400, kFiles = 0x02131000, kInfo = 0x02131400;
    static constexpr u32 kSeqArc = 0x02134000, kBank = 0x02135000, kRestrict = 0xFFF0;
    static constexpr u32 kH1 = 0x02136000, kH2 = 0x02136004;

    void SetUp() override {
        Ov2Test::SetUp();
        Double(HookDivS32_routine.address, [] {
            fentest::SignedDivide(recomp.regs);
            fen::ReturnToLr();
        });
        for (u32 w : {kSndActivePoolInit, kSndActivePoolFrame, kSndActivePoolPrioInsert, kSndActivePoolAlloc,
                      kSndActivePoolRelease, kSndActivePoolSetPrio})
            Plant32(w, kActive);
        for (u32 w : {kSndFreePoolInit, kSndFreePoolAlloc, kSndFreePoolRelease}) Plant32(w, kFree);
        for (u32 w : {kSndGroupsPoolInit, kSndGroupsPoolHeapAdd, kSndGroupsPoolAcquire, kSndGroupsPoolHeapBind,
                      kSndGroupsPoolHeapDispose})
            Plant32(w, kGroups);
        Plant32(kSndGroupCountFieldPool, kGroups + kSndGroupPlayable);
        Plant32(kSndGroupChannelsFieldPool, kGroups + kSndGroupChannels);
        Plant32(kSndPlayersPoolInit, kPlayers), Plant32(kSndChannelRestrictPool, kRestrict);
        Fill(kPlayers, kSndPlayerCount * kSndPlayerBytes, 0);
        // The archive: sequence archive 0 (file 0), bank 0 (file 1, no wave archives), groups 0 and 1.
        for (u32 w :
             {kSndArcCurSwap, kSndArcCurGet, kSndArcCurSeqArc, kSndArcCurBank, kSndArcCurWaveArc, kSndArcCurGroup,
              kSndArcCurFileSize, kSndArcCurRead, kSndArcCurFileAddress, kSndArcCurSetAddress})
            Plant32(w, kCurPtr);
        Plant32(kCurPtr, kArc);
        Plant32(0x0232D1F8, 0xFFFF);
        Fill(kArc, 0x100, 0), Fill(kInfo, 0x100, 0);
        Plant32(kArc + kSndArcFiles, kFiles), Plant32(kArc + kSndArcInfo, kInfo);
        Plant32(kFiles + kSndFilesCount, 2);
        Plant32(kFiles + kSndFilesEntries + kSndFileAddress, kSeqArc);
        Plant32(kFiles + kSndFilesEntries + kSndFileEntryBytes + kSndFileAddress, kBank);
        Plant32(kInfo + kSndInfoSeqArcs, 0x20), Plant32(kInfo + 0x20, 1), Plant32(kInfo + 0x24, 0x80);
        Plant32(kInfo + 0x80, 0);
        Plant32(kInfo + kSndInfoBanks, 0x30), Plant32(kInfo + 0x30, 1), Plant32(kInfo + 0x34, 0x90);
        Plant32(kInfo + 0x90, 1);
        for (u32 s = 0; s < 4; s++) Put16(kInfo + 0x94 + 2 * s, 0xFFFF);
        Plant32(kInfo + kSndInfoGroups, 0x40), Plant32(kInfo + 0x40, 2), Plant32(kInfo + 0x44, 0xA0),
            Plant32(kInfo + 0x48, 0xA8);
        Put8(kInfo + 0xA0, 1), Put16(kInfo + 0xA2, 0x80F0), Plant32(kInfo + 0xA4, 0x100); // channel 15 in the mask
        Put8(kInfo + 0xA8, 0), Put16(kInfo + 0xAA, 0), Plant32(kInfo + 0xAC, 0);
        // Sequence archive: data at +0x10040 (an offset past a halfword); 0 plays in group 0 at priority 50, 1 is
        // empty, 2 names an unknown bank (0x100, whose low byte is bank 0), 3 is priority 40 with a parameter past
        // 0x7F and its data past 64 KiB into the archive, 4 plays in group 1.
        Plant32(kSeqArc + kSeqArcData, 0x10040), Plant32(kSeqArc + kSeqArcCount, 5);
        Seq(0, 0x10, 0, 100, 7, 50, 0);
        Seq(1, 0xFFFFFFFF, 0, 0, 0, 0, 0);
        Seq(2, 0x20, 0x100, 100, 7, 60, 0);
        Seq(3, 0x12030, 0, 90, 0x83, 40, 0);
        Seq(4, 0x30, 0, 90, 3, 70, 1);
        Plant32(kBank + 56, 0), Fill(kBank + 24, 32, 0);
        // The queue: posts recorded, the tags done; the parameter writers' jump targets.
        Fake(SysArm7CmdPost_routine.address, [this](u32* r) {
            posts.push_back({r[0], r[1], r[2], r[3], RecompRead32(r[fen::SP])});
        });
        Returns(SysArm7CmdCurrentTag_routine.address, 1);
        Returns(SysArm7CmdFlush_routine.address, 1);
        Returns(SysArm7CmdTagDone_routine.address, 1);
        Plant32(0x0207C858, kParamTarget), Plant32(0x0207C870, kParam4Target);
        Fake(kParamTarget, [this](u32* r) { posts.push_back({0xA6, r[0], r[1], r[2], r[3]}); });
        Fake(kParam4Target, [this](u32* r) { posts.push_back({0xA4, r[0], r[1], r[2], r[3]}); });
        Plant32(0x0232C2F0, kVeneerTarget);
        Fake(kVeneerTarget, [this](u32* r) { veneered.push_back(r[0]); });
        Plant32(kH1, 0), Plant32(kH2, 0);
        // The group-heap disposal routine's word, and the frame heap's hand-over veneer target.
        Plant32(0x0232BF60, Ov2SndGroupHeapDispose_routine.address);
        Plant32(0x02329F80, 0x02106580);
        Fake(0x02106580, [](u32*) {});
        Call(Ov2SndPlayerPoolInit_routine, {});
    }
    void Seq(u32 i, u32 offset, u32 bank, u32 volume, u32 param, u32 priority, u32 group) {
        const u32 e = kSeqArc + kSeqArcEntries + kSeqArcEntryBytes * i;
        Plant32(e, offset), Put16(e + 4, bank), Put8(e + 6, volume), Put8(e + 7, param), Put8(e + 8, priority),
            Put8(e + 9, group);
    }
    static u32 P(u32 i) { return kPlayers + i * kSndPlayerBytes; }
    static u32 G(u32 g) { return kGroups + g * kSndGroupBytes; }
    u32 Start(u32 handle, u32 index) { return Call(Ov2SndStartSeqArc_routine, {handle, 0, index}).r0; }
    V Members(u32 list) {
        V out;
        for (u32 m = Call(Ov2ListNext_routine, {list, 0}).r0; m != 0 && out.size() < 40;
             m = Call(Ov2ListNext_routine, {list, m}).r0)
            out.push_back(m);
        return out;
    }
    // A parent sound heap in the overlay's heap.
    u32 ParentHeap() {
        Plant32(0x02329E48, 0x46524D48);
        CreateHeap();
        const u32 region = Call(Ov2AllocZero_routine, {0x1000, 32}).r0;
        return Call(Ov2SndHeapCreate_routine, {region, 0x1000}).r0;
    }
    std::vector<V> posts;
    V veneered;
};

TEST_F(Ov2SndHandlesTest, GroupFieldsAndTheirSetUpFromTheArchive) {
    // The fields hold something else first, every byte of them.
    for (u32 g : {0u, 1u, 5u, 31u}) PlantDistinct(G(g) + kSndGroupPlayable, 8, g);
    // The count is a word of the argument's low halfword.
    CallChanging(Ov2SndGroupSetCount_routine, {5, 0x12345}, {At32(G(5) + kSndGroupPlayable, 0x2345)});
    CallChanging(Ov2SndGroupSetChannels_routine, {5, 0xABCD1234}, {At32(G(5) + kSndGroupChannels, 0xABCD1234)});
    // A table of all 32 groups, the last one like the first, the others without an entry.
    Plant32(kInfo + kSndInfoGroups, 0x100), Plant32(kInfo + 0x100, kSndGroupCount);
    for (u32 g = 0; g < kSndGroupCount; g++) Plant32(kInfo + 0x104 + 4 * g, g == 1 ? 0xA8 : g % 31 == 0 ? 0xA0 : 0);
    EXPECT_EQ(CallChanging(Ov2SndGroupsSetup_routine, {0},
                           {At32(G(0) + kSndGroupPlayable, 1), At32(G(0) + kSndGroupChannels, 0x80F0),
                            At32(G(1) + kSndGroupPlayable, 0), At32(G(1) + kSndGroupChannels, 0),
                            At32(G(31) + kSndGroupPlayable, 1), At32(G(31) + kSndGroupChannels, 0x80F0)}),
              1u);
    EXPECT_TRUE(Members(G(0) + kSndGroupHeaps).empty());
    // With a parent heap: one sub-heap per playable sequence, inside a block of the parent.
    const u32 parent = ParentHeap();
    // The parent's free memory holds something else, so the block's fields that are set to 0 show.
    const u32 frame = Peek32(parent), low = Peek32(frame + kFrameLow);
    PlantDistinct(low, Peek32(frame + kFrameHigh) - low, 0x35);
    EXPECT_EQ(Call(Ov2SndGroupsSetup_routine, {parent}).r0, 1u);
    const V heaps = Members(G(0) + kSndGroupHeaps);
    ASSERT_EQ(heaps.size(), 1u);
    const u32 b = heaps[0];
    EXPECT_EQ((V{Peek32(b + kSndGroupHeapPlayer), Peek32(b + kSndGroupHeapGroup)}), (V{0, 0}));
    EXPECT_EQ(Peek32(b + kSndGroupHeapHeap), b + kSndGroupHeapBytes);
    EXPECT_EQ(Peek32(b - 32 + kSndBlockSize), 0x100 + kSndGroupHeapBytes);
    EXPECT_EQ(Peek32(b - 32 + kSndBlockDispose), Peek32(0x0232BF60));
    EXPECT_EQ((V{Peek32(b - 32 + kSndBlockData1), Peek32(b - 32 + kSndBlockData2)}), (V{0, 0}))
        << "the disposal's two data words";
    ASSERT_EQ(Members(G(31) + kSndGroupHeaps).size(), 1u);
    // A size too small for a sub-heap: 0. The block stays in the parent with
    // its record begun (the next one up, as far above group 31's as that is
    // above group 0's), and no group lists it.
    const u32 last = Members(G(31) + kSndGroupHeaps)[0], block = last + (last - b);
    Plant32(block + kSndGroupHeapHeap, 0x5A5B5C5D), Plant32(block + kSndGroupHeapPlayer, 0x6A6B6C6D),
        Plant32(block + kSndGroupHeapGroup, 0x7A7B7C7D);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2SndGroupHeapAdd_routine, {3, parent, 8}).r0, 0u);
    watch.ExpectChanges(watch.AsLeftWithin({{parent, parent + 0x1000}}) +
                        std::vector<ChangedBytes>{At32(block + kSndGroupHeapHeap, 0),
                                                  At32(block + kSndGroupHeapPlayer, 0),
                                                  At32(block + kSndGroupHeapGroup, 3)});
    EXPECT_TRUE(Members(G(3) + kSndGroupHeaps).empty());
    // More than the parent holds: no block, 0, nothing written.
    MemoryWatch full = WatchMemory();
    EXPECT_EQ(Call(Ov2SndGroupHeapAdd_routine, {3, parent, 0x2000}).r0, 0u);
    full.ExpectUnchanged();
    EXPECT_TRUE(Members(G(3) + kSndGroupHeaps).empty());
    // A sub-heap size of 0x10000 (a whole word, its low half 0) is asked for, and more than the
    // parent holds ends the set-up with 0.
    Plant32(kInfo + 0xA4, 0x10000);
    EXPECT_EQ(Call(Ov2SndGroupsSetup_routine, {parent}).r0, 0u);
}

TEST_F(Ov2SndHandlesTest, StartBindsAPlayerPreparesAndSetsTheStartValues) {
    const u32 parent = ParentHeap();
    ASSERT_EQ(Call(Ov2SndGroupsSetup_routine, {parent}).r0, 1u);
    const u32 sub = Members(G(0) + kSndGroupHeaps)[0];
    const u32 p = P(0);
    // Every field the start sets holds something else first.
    PlantDistinct(p, kSndPlayerGroupLink, 1),
        PlantDistinct(p + kSndPlayerFader, kSndPlayerNumber - kSndPlayerFader, 2);
    PlantDistinct(p + kSndPlayerLevel, kSndPlayerBytes - kSndPlayerLevel, 3);
    Plant32(sub + kSndGroupHeapPlayer, 0x5A5B5C5D);
    // Archive 1 names the same file, so that the source's id and index differ.
    Plant32(kInfo + 0x20, 2), Plant32(kInfo + 0x28, 0x80);
    MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Call(Ov2SndStartSeqArc_routine, {kH1, 1, 3}).r0, 1u);
    // The sub-heap's clear and the lists' links are the real callees' (their tests check them).
    std::vector<std::pair<u32, u32>> own{{parent, parent + 0x1000}, {kActive, kActive + 12}, {kFree, kFree + 12}};
    for (u32 i = 0; i < kSndPlayerCount; i++) own.push_back({P(i) + kSndPlayerGroupLink, P(i) + kSndPlayerLink + 8});
    for (u32 g = 0; g < kSndGroupCount; g++) own.push_back({G(g), G(g) + kSndGroupHeaps + 12});
    watch.ExpectChanges(watch.AsLeftWithin(own) +
                        std::vector<ChangedBytes>{At32(kH1, p),
                                                  At32(p + kSndPlayerHandle, kH1),
                                                  At32(p + kSndPlayerGroup, G(0)),
                                                  At32(p + kSndPlayerGroupHeap, sub),
                                                  At32(sub + kSndGroupHeapPlayer, p),
                                                  At8(p + kSndPlayerPriority, 40),
                                                  At32(p + kSndPlayerFader + kFaderOrigin, 0),
                                                  At32(p + kSndPlayerFader + kFaderTarget, kSndFaderFull),
                                                  At32(p + kSndPlayerFader + kFaderCounter, 0),
                                                  At32(p + kSndPlayerFader + kFaderFrames, 1),
                                                  At8(p + kSndPlayerStatus, kSndStatusPlaying),
                                                  At8(p + kSndPlayerStarted, 0),
                                                  At8(p + kSndPlayerByte46, 0),
                                                  At8(p + kSndPlayerStartPending, 1),
                                                  At32(p + kSndPlayerTag, 1),
                                                  At16(p + kSndPlayerSourceKind, kSndSourceSeqArc),
                                                  At16(p + kSndPlayerSourceId, 1),
                                                  At16(p + kSndPlayerSourceIndex, 3),
                                                  At16(p + kSndPlayerLevel, 0),
                                                  At8(p + kSndPlayerVolume, 90),
                                                  At8(p + kSndPlayerVolume2, kSndVolumeMax)});
    EXPECT_EQ(posts,
              (std::vector<V>{
                  {2, 0, kSeqArc + 0x10040, 0x12030, kBank}, {9, 0, kRestrict, 0x80F0, 0}, {0xA4, 0, 4, 0x83, 1}}));
    EXPECT_TRUE(Members(G(0) + kSndGroupHeaps).empty());
    EXPECT_EQ(Members(G(0)), (V{p}));
}

TEST_F(Ov2SndHandlesTest, FullGroupDisplacesOnlyForEqualOrHigherPriority) {
    Call(Ov2SndGroupsSetup_routine, {0});
    ASSERT_EQ(Start(kH1, 0), 1u); // priority 50
    posts.clear();
    EXPECT_EQ(Start(kH2, 3), 0u); // 40: refused, the old one plays on
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(Peek32(kH1), P(0));
    EXPECT_EQ(Peek32(kH2), 0u);
    ASSERT_EQ(Start(kH2, 0), 1u); // 50: the old one is stopped, its handle let go
    EXPECT_EQ((V{posts[0][0], posts[0][1]}), (V{1, 0}));
    EXPECT_EQ(Peek32(kH1), 0u);
    EXPECT_EQ(Peek32(kH2), P(1));
    EXPECT_EQ(Members(G(0)), (V{P(1)}));
    EXPECT_EQ(Start(kH1, 4), 0u); // group 1 takes no sequence at all
    EXPECT_EQ(Peek32(kH1), 0u);
    // Priorities are whole bytes: 200 displaces 50, and 50 then cannot displace 200.
    Seq(3, 0x30, 0, 90, 3, 200, 0);
    ASSERT_EQ(Start(kH1, 3), 1u);
    EXPECT_EQ(Peek32(kH2), 0u);
    const u32 high = Peek32(kH1);
    EXPECT_EQ(Peek8(high + kSndPlayerPriority), 200u);
    EXPECT_EQ(Start(kH2, 0), 0u);
    EXPECT_EQ(Peek32(kH1), high);
    EXPECT_EQ(Peek32(kH2), 0u);
    EXPECT_EQ(Members(G(0)), (V{high}));
    // The group byte right after the priority is not part of it: in group 1 (given room for one),
    // 40 still cannot displace 50.
    Call(Ov2SndGroupSetCount_routine, {1, 1});
    Seq(0, 0x10, 0, 100, 7, 50, 1), Seq(3, 0x12030, 0, 90, 0x83, 40, 1);
    ASSERT_EQ(Start(kH2, 0), 1u);
    const u32 first = Peek32(kH2);
    EXPECT_EQ(Peek8(first + kSndPlayerPriority), 50u);
    posts.clear();
    EXPECT_EQ(Start(kH1, 3), 0u);
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(Peek32(kH2), first);
    EXPECT_EQ(Members(G(1)), (V{first}));
}

TEST_F(Ov2SndHandlesTest, RestartOnABoundHandleLeavesTheOldPlayerPlaying) {
    Call(Ov2SndGroupsSetup_routine, {0});
    Call(Ov2SndGroupSetCount_routine, {0, 2});
    ASSERT_EQ(Start(kH1, 0), 1u);
    ASSERT_EQ(Start(kH1, 3), 1u);
    EXPECT_EQ(Peek32(kH1), P(1));
    EXPECT_EQ(Peek32(P(0) + kSndPlayerHandle), 0u);
    EXPECT_EQ(Peek8(P(0) + kSndPlayerStatus), kSndStatusPlaying);
    EXPECT_EQ(Members(G(0)), (V{P(1), P(0)}));
}

TEST_F(Ov2SndHandlesTest, UnknownOrEmptySequencesAndFailedBanks) {
    Call(Ov2SndGroupsSetup_routine, {0});
    EXPECT_EQ(Start(kH1, 1), 0u);                                   // empty slot
    EXPECT_EQ(Start(kH1, 5), 0u);                                   // past the count
    EXPECT_EQ(Call(Ov2SndStartSeqArc_routine, {kH1, 1, 0}).r0, 0u); // unknown archive
    // A negative index and the last entry: looked up, nothing stored.
    EXPECT_EQ(CallChanging(Ov2SndSeqArcEntryAt_routine, {kSeqArc, 0xFFFFFFFF}, {}), 0u);
    EXPECT_EQ(CallChanging(Ov2SndSeqArcEntryAt_routine, {kSeqArc, 3}, {}), kSeqArc + kSeqArcEntries + 36);
    // A count with the top bit set is unsigned: a negative index is still refused on its own.
    Plant32(kSeqArc + kSeqArcCount, 0xFFFFFFFF);
    for (u32 index : {0xFFFFFFFFu, 0x80000000u})
        EXPECT_EQ(Call(Ov2SndSeqArcEntryAt_routine, {kSeqArc, index}).r0, 0u) << std::hex << index;
    EXPECT_EQ(Call(Ov2SndSeqArcEntryAt_routine, {kSeqArc, 3}).r0, kSeqArc + kSeqArcEntries + 36);
    Plant32(kSeqArc + kSeqArcCount, 5);
    EXPECT_TRUE(posts.empty());
    // Not in memory: nothing starts.
    Plant32(kFiles + kSndFilesEntries + kSndFileAddress, 0);
    EXPECT_EQ(Start(kH1, 0), 0u);
    Plant32(kFiles + kSndFilesEntries + kSndFileAddress, kSeqArc);
    // The archive's file id is a word: 0x10000 is no file here, not file 0.
    Plant32(kInfo + 0x80, 0x00010000);
    MemoryWatch farFile = WatchMemory();
    EXPECT_EQ(Start(kH1, 0), 0u);
    farFile.ExpectUnchanged();
    Plant32(kInfo + 0x80, 0);
    // A bank that does not load: the player acquired goes to the veneer.
    EXPECT_EQ(Start(kH1, 2), 0u);
    EXPECT_EQ(veneered, (V{P(0)}));
    EXPECT_TRUE(posts.empty());
}

TEST_F(Ov2SndHandlesTest, HandleOperations) {
    Call(Ov2SndGroupsSetup_routine, {0});
    // Unbound: nothing happens.
    MemoryWatch unbound = WatchMemory();
    Call(Ov2SndHandleSetVolume_routine, {kH2, 5});
    Call(Ov2SndHandleSetByteParam_routine, {kH2, 5});
    Call(Ov2SndHandleSetTrackParam_routine, {kH2, 3, 5});
    Call(Ov2SndHandleSetSource_routine, {kH2, 3, 5});
    Call(Ov2SndHandleDetach_routine, {kH2});
    unbound.ExpectUnchanged();
    EXPECT_TRUE(posts.empty());
    ASSERT_EQ(Start(kH1, 0), 1u);
    posts.clear();
    MemoryWatch volume = WatchMemory();
    Call(Ov2SndHandleSetVolume_routine, {kH1, 0x1FF});
    volume.ExpectChanges({At8(P(0) + kSndPlayerVolume, 0xFF)}); // a byte
    MemoryWatch track = WatchMemory();
    Call(Ov2SndHandleSetTrackParam_routine, {kH1, 0x8001, 0x44});
    track.ExpectUnchanged(); // a command to the ARM7 only
    // Stale halfwords under the source, so a byte store leaves its upper byte.
    Put16(P(0) + kSndPlayerSourceKind, 0xA5A5), Put16(P(0) + kSndPlayerSourceId, 0x5A5A),
        Put16(P(0) + kSndPlayerSourceIndex, 0xC3C3);
    MemoryWatch source = WatchMemory();
    Call(Ov2SndHandleSetSource_routine, {kH1, 0x10003, 0x20004});
    // The three source halfwords the arguments give, nothing else.
    source.ExpectChanges({At16(P(0) + kSndPlayerSourceKind, 2), At16(P(0) + kSndPlayerSourceId, 3),
                          At16(P(0) + kSndPlayerSourceIndex, 4)});
    EXPECT_EQ(posts, (std::vector<V>{{7, 2u << 24, 0x8001, 12, 0x44}}));
    // The veneer passes the player on, bound or not.
    Plant32(0x0232BF74, kVeneerTarget);
    CallChanging(Ov2SndHandleVeneer2bf68_routine, {kH1}, {}); // the player handed on, nothing stored
    EXPECT_EQ(veneered, (V{P(0)}));
    MemoryWatch detach = WatchMemory();
    Call(Ov2SndHandleDetach_routine, {kH1});
    detach.ExpectChanges({At32(kH1, 0), At32(P(0) + kSndPlayerHandle, 0)});
    Plant32(kH2, 0x02105155); // a player's address: the whole word cleared
    MemoryWatch init = WatchMemory();
    Call(Ov2SndHandleInit_routine, {kH2});
    init.ExpectChanges({At32(kH2, 0)});
}

// Clearing the parent heap destroys each sub-heap: a bound one lets go of its
// player, a free one leaves its group's list.
TEST_F(Ov2SndHandlesTest, ParentHeapClearDisposesTheGroupHeaps) {
    const u32 parent = ParentHeap();
    Call(Ov2SndGroupSetCount_routine, {0, 2});
    Put8(kInfo + 0xA0, 2); // two playable, two sub-heaps
    ASSERT_EQ(Call(Ov2SndGroupsSetup_routine, {parent}).r0, 1u);
    ASSERT_EQ(Start(kH1, 0), 1u);
    ASSERT_EQ(Members(G(0) + kSndGroupHeaps).size(), 1u);
    Call(Ov2SndHeapClear_routine, {parent});
    EXPECT_EQ(Peek32(P(0) + kSndPlayerGroupHeap), 0u);
    EXPECT_TRUE(Members(G(0) + kSndGroupHeaps).empty());
    EXPECT_EQ(Peek16(G(0) + kSndGroupHeaps + kListCount), 0u) << "a record bound to a player is not listed";
    // A record without a heap is left as it is, with its player's link.
    constexpr u32 kRecord = 0x02107000;
    Fill(kRecord, kSndGroupHeapBytes, 0);
    Plant32(kRecord + kSndGroupHeapPlayer, P(1)), Plant32(P(1) + kSndPlayerGroupHeap, kRecord);
    MemoryWatch watch = WatchMemory();
    Call(Ov2SndGroupHeapDispose_routine, {kRecord});
    watch.ExpectUnchanged();
}

// Each refusal leaves before touching a player: nothing stored, the handle left unbound.
TEST_F(Ov2SndHandlesTest, AcquireAndHeapBindRefuseWithNothingChanged) {
    Call(Ov2SndGroupsSetup_routine, {0});
    // A playable count of 0: the full group has no player to displace, even for the top priority.
    Plant32(G(0) + kSndGroupPlayable, 0);
    const size_t before = fentest::callLog.calls.size();
    MemoryWatch none = WatchMemory();
    EXPECT_EQ(Call(Ov2SndPlayerAcquire_routine, {kH1, 0, 255}).r0, 0u);
    none.ExpectUnchanged();
    ExpectCallsTo(Ov2SndPlayerAlloc_routine.address, {}, before);
    Plant32(G(0) + kSndGroupPlayable, 1);
    // No player free for the priority.
    Returns(Ov2SndPlayerAlloc_routine.address, 0);
    const size_t from = fentest::callLog.calls.size();
    MemoryWatch noPlayer = WatchMemory();
    EXPECT_EQ(Call(Ov2SndPlayerAcquire_routine, {kH1, 0, 51}).r0, 0u);
    noPlayer.ExpectUnchanged();
    ExpectCallsTo(Ov2SndPlayerAlloc_routine.address, {{51}}, from);
    // A group with no sub-heap: the list ops recorded (running for real), so the rows without a remove
    // or a clear say something.
    Through(Ov2ListNext_routine.address, &Ov2ListNext);
    Through(Ov2ListRemove_routine.address, &Ov2ListRemove);
    Through(Ov2SndHeapClear_routine.address, &Ov2SndHeapClear);
    const size_t bindFrom = fentest::callLog.calls.size();
    MemoryWatch noHeap = WatchMemory();
    EXPECT_EQ(Call(Ov2SndGroupHeapBind_routine, {0, P(0)}).r0, 0u);
    noHeap.ExpectUnchanged();
    // (list, after): the sub-heap list asked from its start, nothing taken off it or cleared.
    ExpectCallsTo(Ov2ListNext_routine.address, {{G(0) + kSndGroupHeaps, 0}}, bindFrom);
    ExpectCallsTo(Ov2ListRemove_routine.address, {}, bindFrom);
    ExpectCallsTo(Ov2SndHeapClear_routine.address, {}, bindFrom);
}

} // namespace
} // namespace handles_test
