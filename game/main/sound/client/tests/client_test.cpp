// The sound client's players and sequences over doubles of the sound
// manager, the file and pool services and the frame wait: the per-frame
// update, the entry points around the state block, players A, B and C with
// their loads, stops and volume changes, stop-all, and the sequence banks.
#include <map>

#include "game/main/sound/tests/client_fixture.h"

namespace client_test {
namespace {

using namespace soundtest;
using namespace client;

class SndClientTest : public ClientTest {};

// The client's state words, handles, banks, buffers and ids are stored at their widths: an idle state of
// 0 over a playing 2, or a small bank over 0, leaves the same bytes from a halfword store.
void ExpectFieldWidths(fentest::MemoryWatch& watch) {
    std::map<u32, u32> fields = {{kClient + kIdA, 2},
                                 {kClient + kVolumeA, 2},
                                 {kClient + kIdB, 2},
                                 {kClient + kVolumeB, 2},
                                 {kClient + kIdC, 2}};
    for (u32 word : {kHandleA, kBankA, kHandleB, kBankB, kHandleC, kBankC, kCActive, kStateA, kSamplesA,
                     kSamplesSizeA, kEventsA, kQueryMaxA, kStateB, kSamplesB, kSamplesSizeB, kStateC})
        fields[kClient + word] = 4;
    for (u32 buffer : {kBankFileA, kSongFileA, kBankFileB, kSongFileB, kBankFileC, kSongFileC})
        fields[kClient + buffer + kBufferData] = fields[kClient + buffer + kBufferSize] = 4;
    watch.ExpectFieldWidths([&fields](u32 address) {
        const auto it = fields.find(address);
        return it == fields.end() ? 0u : it->second;
    });
}

TEST_F(SndClientTest, ValueConversions) {
    struct Case {
        u32 value, volume7;
        s32 pan;
        u32 pan7;
    } cases[] = {{256, 127, 256, 127}, {255, 126, -256, 1}, {128, 63, 0, 64}, {0, 0, 100, 88}, {1, 0, -100, 40}};
    for (const Case& c : cases) {
        EXPECT_EQ(Volume7(c.value), c.volume7) << c.value;
        EXPECT_EQ(Pan7(static_cast<u32>(c.pan)), c.pan7) << c.pan;
    }
    // Frames to ms in a routine: 59 frames are 983 ms.
    PlayingSlot(kHandleA, kStateA, kIdA, 5, 0x10001, kSongFileA);
    Run(SndClientVolumeA_routine.address, {59, 256});
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0], (Block{0x10001, params_block::kVolumeFlag, Word(983, 127), 0, 0}));
    EXPECT_EQ(Rd16(kClient + kVolumeA), 256u);
}

TEST_F(SndClientTest, UpdateReleasesEndedPlayersAndResumesAAndBAfterC) {
    struct Case {
        const char* what;
        u32 cActive, stateA, stateB, stateC, dedA, dedB, dedC;
        bool releasedA, releasedB, releasedC, resumedA, resumedB;
    } cases[] = {
        {"A ended, B playing", 0, 2, 2, 0, 0, 1, 0, true, false, false, false, false},
        {"B ended, A unknown to the manager", 0, 2, 2, 0, static_cast<u32>(-66), 0, 0, false, true, false, false,
         false},
        {"C busy: A and B left even if ended", 1, 2, 2, 2, 0, 0, 1, false, false, false, false, false},
        {"C ended over A, B idle", 1, 2, 0, 2, 0, 0, 0, false, false, true, true, false},
        {"C ended over A and B", 1, 2, 2, 2, 1, 1, 0, false, false, true, true, true},
        {"C still loading", 1, 2, 2, 1, 0, 0, 0, false, false, false, false, false},
        // A flag of any other value does nothing, one whose low halfword is 1 too.
        {"a flag word of 0x10001", 0x00010001, 2, 2, 2, 0, 0, 0, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Idle();
        plays.clear(), freed.clear(), callLog.calls.clear();
        Wr(kClient + kCActive, c.cActive);
        const u32 stateFields[3] = {kStateA, kStateB, kStateC}, states[3] = {c.stateA, c.stateB, c.stateC};
        const u32 handles[3] = {0x10001, 0x10002, 0x10003}, handleFields[3] = {kHandleA, kHandleB, kHandleC};
        const u32 files[3] = {kSongFileA, kSongFileB, kSongFileC}, idFields[3] = {kIdA, kIdB, kIdC};
        for (u32 i = 0; i < 3; i++) {
            if (states[i] != 0)
                PlayingSlot(handleFields[i], stateFields[i], idFields[i], 7 + i, handles[i], files[i]);
            Wr(kClient + stateFields[i], states[i]);
        }
        Wr16(kClient + kVolumeA, 200), Wr16(kClient + kVolumeB, 100);
        dedicatedState = {{0x10001, c.dedA}, {0x10002, c.dedB}, {0x10003, c.dedC}};
        const bool released[3] = {c.releasedA, c.releasedB, c.releasedC};
        {
            // A released slot goes idle with its idle id; C's end clears the active word.
            std::vector<ChangedBytes> rows;
            for (u32 i = 0; i < 3; i++)
                if (released[i])
                    rows.insert(rows.end(), {At32(kClient + stateFields[i], 0),
                                             At16(kClient + idFields[i], i == 2 ? kIdleC : kNoSong)});
            if (c.releasedC) rows.push_back(At32(kClient + kCActive, 0));
            MemoryWatch watch = WatchMemory();
            Run(SndClientUpdate_routine.address, {});
            watch.ExpectChanges(rows);
        }
        // Asked: A and B's players while C is not active, else C's; closed: the released ones, A, B, C.
        std::vector<ArgList> asked, closed;
        if (c.cActive == 0) {
            for (u32 i = 0; i < 2; i++)
                if (states[i] == kPlaying) asked.push_back({handles[i]});
        } else if (c.cActive == 1 && c.stateC == kPlaying) {
            asked.push_back({handles[2]});
        }
        for (u32 i = 0; i < 3; i++)
            if (released[i]) closed.push_back({handles[i]});
        ExpectCallsTo(SndDedicatedState_routine.address, asked);
        ExpectCallsTo(SndDedicatedClose_routine.address, closed);
        for (u32 i = 0; i < 3; i++) {
            EXPECT_EQ(Rd(kClient + stateFields[i]), released[i] ? 0u : states[i]) << i;
            EXPECT_EQ(Rd16(kClient + idFields[i]), released[i] ? (i == 2 ? kIdleC : kNoSong)
                                                               : (states[i] ? 7 + i
                                                                  : i == 2  ? kIdleC
                                                                            : kNoSong))
                << i;
        }
        std::vector<Block> resumed;
        if (c.resumedA) resumed.push_back({0x10001, params_block::kVolumeFlag, Word(1000, Volume7(200)), 0, 0});
        if (c.resumedB) resumed.push_back({0x10002, params_block::kVolumeFlag, Word(1000, Volume7(100)), 0, 0});
        EXPECT_EQ(plays, resumed) << "restart flag 0: on from where they were held";
        EXPECT_EQ(Rd(kClient + kCActive), c.releasedC ? 0u : c.cActive);
        EXPECT_EQ(CallsTo(SndDedicatedClose_routine.address).size(),
                  static_cast<size_t>(c.releasedA + c.releasedB + c.releasedC));
        Fresh();
    }
}

TEST_F(SndClientTest, EntryPointsAroundTheStateBlock) {
    // Whole unsigned halfwords, the volumes beside them different.
    Wr16(kClient + kIdA, 0x8105), Wr16(kClient + kIdB, 0x8206), Wr16(kClient + kIdC, 0x8307);
    Wr16(kClient + kVolumeA, 0x4321), Wr16(kClient + kVolumeB, 0x5432);
    EXPECT_EQ(RunChanging(SndClientIdA_routine.address, {}, {}), 0x8105u);
    EXPECT_EQ(RunChanging(SndClientIdB_routine.address, {}, {}), 0x8206u);
    EXPECT_EQ(RunChanging(SndClientIdC_routine.address, {}, {}), 0x8307u);
    // Events of A: 1 while idle without taking one; then the count, taken
    // while above 0 (signed: a negative count takes none).
    struct E {
        u32 state, events, result, left;
    } events[] = {{kIdle, 3, 1, 3},
                  {kPlaying, 3, 1, 2},
                  {kPlaying, 1, 1, 0},
                  {kPlaying, 0, 0, 0},
                  {kPlaying, static_cast<u32>(-1), 0, static_cast<u32>(-1)},
                  {kPlaying, 0x10001, 1, 0x10000}, // a whole word, taken and stored back
                  {kPlaying, 0x10000, 1, 0xFFFF}}; // the borrow through the high halfword stored too
    for (const E& e : events) {
        SCOPED_TRACE(static_cast<s32>(e.events));
        Wr(kClient + kStateA, e.state), Wr(kClient + kEventsA, e.events);
        callLog.calls.clear();
        EXPECT_EQ(RunChanging(SndClientEventTakeA_routine.address, {},
                              e.left == e.events ? std::vector<ChangedBytes>{}
                                                 : std::vector<ChangedBytes>{At32(kClient + kEventsA, e.left)}),
                  e.result);
        ExpectCallList({{PrioMutexLock_routine.address, {kMutex}}, {PrioMutexUnlock_routine.address, {kMutex}}});
    }
    // The query maximum: a new signed maximum only.
    Wr(kClient + kHandleA, 0x10001);
    Wr(kClient + kQueryMaxA, static_cast<u32>(-5));
    struct Q {
        u32 value, result, max;
    } queries[] = {{static_cast<u32>(-6), 0, static_cast<u32>(-5)},
                   {3, 1, 3},
                   {3, 0, 3},
                   {4, 1, 4},
                   {0x12345, 1, 0x12345}, // counters are whole words, read and kept as such
                   {0x10000, 0, 0x12345}};
    for (const Q& q : queries) {
        SCOPED_TRACE(static_cast<s32>(q.value));
        queryValue = q.value;
        callLog.calls.clear();
        EXPECT_EQ(RunChanging(SndClientQueryMaxA_routine.address, {},
                              q.result ? std::vector<ChangedBytes>{At32(kClient + kQueryMaxA, q.max)}
                                       : std::vector<ChangedBytes>{}),
                  q.result);
        // (handle, the minimum track counter query, the word it fills on the stack)
        ASSERT_EQ(CallsTo(SndPlayerQuery_routine.address).size(), 1u);
        const fentest::Call query = CallsTo(SndPlayerQuery_routine.address)[0];
        EXPECT_EQ(query.r0, 0x10001u);
        EXPECT_EQ(query.r1, 10u);
        EXPECT_EQ(query.r2, query.sp) << "the result word is the routine's own stack slot";
        ExpectCallList({{PrioMutexLock_routine.address, {kMutex}},
                        {SndPlayerQuery_routine.address, {0x10001, 10, query.r2}},
                        {PrioMutexUnlock_routine.address, {kMutex}}});
    }
    Wr(kClient + kStateA, kIdle);
    queryValue = 100;
    callLog.calls.clear();
    EXPECT_EQ(RunChanging(SndClientQueryMaxA_routine.address, {}, {}), 0u) << "A idle";
    ExpectCallList({{PrioMutexLock_routine.address, {kMutex}}, {PrioMutexUnlock_routine.address, {kMutex}}});
    // Suspend and resume: the manager and the ARM7 command in mirrored order.
    callLog.calls.clear();
    commands.clear();
    {
        MemoryWatch watch = WatchMemory();
        Run(SndClientSuspend_routine.address, {});
        Run(SndClientResume_routine.address, {});
        watch.ExpectChanges(watch.AsLeftWithin({{kCmdPool, kCmdSlots + 8 * kCmdSlotSize}})); // the commands only
    }
    EXPECT_EQ(commands, (std::vector<std::vector<u32>>{{27, kCommand27, 0, 0, 0}, {26, kCommand26, 0, 0, 0}}));
    const auto order = CallOrder();
    const auto at = [&](u32 a) { return std::find(order.begin(), order.end(), a) - order.begin(); };
    EXPECT_LT(at(SndMgrPause_routine.address), at(SysArm7CmdChain_routine.address));
    ExpectCallsTo(SndMgrPause_routine, {{}});
    ExpectCallsTo(SndMgrResume_routine, {{0}});
    ExpectCallsTo(PrioMutexLock_routine, {{kMutex}, {kMutex}});
    ExpectCallsTo(PrioMutexUnlock_routine, {{kMutex}, {kMutex}});
    // Block get: the word at +4 of the named record.
    Wr(kData + 0x1714, 0x0213B10C);
    EXPECT_EQ(RunChanging(SndClientBlockGet_routine.address, {}, {}), 0x0213B10Cu);
    // Shutdown once, keeping the mutex.
    keepsMutex = true;
    PlantZero(kData + 0x1700, 1); // not shut down yet
    callLog.calls.clear();
    RunChanging(SndClientShutdown_routine.address, {}, {At8(kData + 0x1700, 1)});
    ExpectCallList({{PrioMutexLock_routine.address, {kMutex}}, {SndMgrShutdown_routine.address, {}}});
    callLog.calls.clear();
    RunChanging(SndClientShutdown_routine.address, {}, {});
    ExpectCallList({});
    EXPECT_EQ(held, 1);
}

TEST_F(SndClientTest, PlayALoadsTheFilesAndSamplesAndStartsTheSong) {
    // B plays id 5: it gives the id up first; A held id 9: stopped and released.
    PlayingSlot(kHandleB, kStateB, kIdB, 5, 0x10008, kSongFileB);
    PlayingSlot(kHandleA, kStateA, kIdA, 9, 0x10009, kSongFileA);
    dedicatedState = {{0x10008, 0}, {0x10009, 0}};
    Wr(kClient + kEventsA, 4), Wr(kClient + kQueryMaxA, 4);
    // Bank ids whose high halves the unregister leaves off; each slot's bank file and samples their own blocks.
    Wr(kClient + kBankB, 0x00170023), Wr(kClient + kBankA, 0x00180024);
    Wr(kClient + kBankFileB, kBlocks + 0xE000), Wr(kClient + kSamplesB, kBlocks + 0xD000);
    Wr(kClient + kBankFileA, kBlocks + 0xC000), Wr(kClient + kSamplesA, kBlocks + 0xB000);
    busyFrames = 3;
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Run(SndClientPlayA_routine.address, {5, 30, 256});
    // The files and samples in their blocks (the loaders' own), B given up, A's slot filled.
    watch.ExpectChanges(
        watch.AsLeftWithin({{kBlocks, kBlocks + 0x3000}}) +
        std::vector<ChangedBytes>{
            At16(kClient + kIdB, kNoSong), At32(kClient + kStateB, kIdle), At32(kClient + kHandleA, 0x10001),
            At32(kClient + kBankA, 0x21), At32(kClient + kBankFileA, kBlocks), At32(kClient + kBankFileA + 4, 0x41),
            At32(kClient + kSamplesA, kBlocks + 0x2000), At32(kClient + kSamplesSizeA, 0x300),
            At32(kClient + kSongFileA, kBlocks + 0x1000), At32(kClient + kSongFileA + 4, 0x42),
            At32(kClient + kEventsA, 0), At32(kClient + kQueryMaxA, 0), At32(kClient + kStateA, kPlaying),
            At16(kClient + kIdA, 5), At16(kClient + kVolumeA, 256)});
    ExpectFieldWidths(watch);
    EXPECT_EQ(Rd16(kClient + kIdB), kNoSong);
    EXPECT_EQ(Rd(kClient + kStateB), kIdle);
    EXPECT_EQ(CallsTo(SndDedicatedClose_routine.address).size(), 2u) << "B's and A's old players";
    // B stopped at once and released first, then A: each one's own handle, bank (as a halfword) and blocks
    // (song, bank file, samples).
    ExpectCallsTo(SndDedicatedStop_routine.address, {{0x10008, 0}, {0x10009, 0}});
    ExpectCallsTo(SndDedicatedState_routine.address, {{0x10008}, {0x10009}});
    ExpectCallsTo(SndDedicatedClose_routine.address, {{0x10008}, {0x10009}});
    ExpectCallsTo(SndInstBankUnregister_routine.address, {{0x23}, {0x24}});
    EXPECT_EQ(freed, (std::vector<u32>{kBlocks + 0xF000, kBlocks + 0xE000, kBlocks + 0xD000, kBlocks + 0xF000,
                                       kBlocks + 0xC000, kBlocks + 0xB000}));
    EXPECT_EQ(paths, (std::vector<std::string>{"a/bank5", "a/song5"}));
    EXPECT_EQ(Rd(kClient + kBankFileA), kBlocks);
    EXPECT_EQ(Rd(kClient + kBankFileA + kBufferSize), 0x41u);
    EXPECT_EQ(Rd(kClient + kSongFileA), kBlocks + 0x1000);
    ExpectCallsTo(SndInstBankRegister_routine.address, {{kBlocks, 0, 0}});
    // (pool, size, mode 2): each file at its length, then the samples at the size the bank gives.
    ExpectCallsTo(HeapAlloc_routine.address, {{kPool, 0x41, 2}, {kPool, 0x42, 2}, {kPool, 0x300, 2}});
    EXPECT_EQ(Rd(kClient + kBankA), 0x21u);
    EXPECT_EQ(Rd(kClient + kSamplesSizeA), 0x300u);
    EXPECT_EQ(Rd(kClient + kSamplesA), kBlocks + 0x2000);
    // Sized first, then the samples go to the buffer.
    ExpectCallsTo(SndInstBankLoad_routine.address, {{0x21, 0}, {0x21, kBlocks + 0x2000}});
    EXPECT_EQ(frames, 1 + 4) << "one frame, then one a frame until the worker is done";
    ExpectCallsTo(SndDedicatedOpen_routine.address, {{kBlocks + 0x1000}});
    ExpectCallsTo(SndDedicatedSetHandler_routine.address, {{0x10001, kHandler, 0}}); // the opened handle
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0], (Block{0x10001, params_block::kVolumeFlag, Word(500, 127), 0, 1}));
    EXPECT_EQ(Rd(kClient + kStateA), kPlaying);
    EXPECT_EQ(Rd16(kClient + kIdA), 5u);
    EXPECT_EQ(Rd16(kClient + kVolumeA), 256u);
    EXPECT_EQ(Rd(kClient + kEventsA) | Rd(kClient + kQueryMaxA), 0u);

    // B loads through the other loader (mode word), fade-in 0 sets the volume at once.
    paths.clear(), plays.clear();
    MemoryWatch watchB = WatchMemory();
    Run(SndClientPlayB_routine.address, {7, 0, 128});
    ExpectFieldWidths(watchB);
    EXPECT_EQ(paths, (std::vector<std::string>{"b/bank7", "b/song7"}));
    EXPECT_EQ(plays[0].volume, Word(0, 63));
    ASSERT_FALSE(CallsTo(HeapAlloc_routine.address).empty());
    EXPECT_EQ(CallsTo(HeapAlloc_routine.address).back().r2, 2u) << "the samples in mode 2";

    // Ids 0 and 202 leave the slot idle after releasing its song.
    dedicatedState[0x10001] = 0;
    for (u32 id : {202u, 0u}) {
        paths.clear();
        Run(SndClientPlayA_routine.address, {id, 0, 256});
        EXPECT_EQ(Rd(kClient + kStateA), kIdle);
        EXPECT_EQ(Rd16(kClient + kIdA), kNoSong);
        EXPECT_TRUE(paths.empty());
    }
}

TEST_F(SndClientTest, StopsWaitForLoadsAndPlayers) {
    // A fade: the slot stays playing for the update.
    PlayingSlot(kHandleA, kStateA, kIdA, 5, 0x10001, kSongFileA);
    Run(SndClientStopA_routine.address, {30});
    ExpectCallsTo(SndDedicatedStop_routine.address, {{0x10001, 500}}); // A's handle, 30 frames as ms
    EXPECT_EQ(Rd(kClient + kStateA), kPlaying);
    // Fade 0 while loading: waits for the load, then for the player, then releases.
    Wr(kClient + kStateA, kLoading);
    Wr(kClient + kBankA, 0x00120034), Wr(kClient + kBankFileA, kBlocks + 0xD000),
        Wr(kClient + kSamplesA, kBlocks + 0xC000);
    dedicatedState[0x10001] = 1;
    onFrame = [&](int n) {
        if (n == 2) Wr(kClient + kStateA, kPlaying);
        if (n == 4) dedicatedState[0x10001] = 0;
    };
    callLog.calls.clear();
    Run(SndClientStopA_routine.address, {0});
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(Rd(kClient + kStateA), kIdle);
    EXPECT_EQ(Rd16(kClient + kIdA), kNoSong);
    EXPECT_EQ(freed, (std::vector<u32>{kBlocks + 0xF000, kBlocks + 0xD000, kBlocks + 0xC000}))
        << "song, bank and sample blocks";
    // Stopped at once, asked after the stop and after each of the two frames, then released.
    ExpectCallsTo(SndDedicatedStop_routine.address, {{0x10001, 0}});
    ExpectCallsTo(SndDedicatedState_routine.address, {{0x10001}, {0x10001}, {0x10001}});
    ExpectCallsTo(SndDedicatedClose_routine.address, {{0x10001}});
    ExpectCallsTo(SndInstBankUnregister_routine.address, {{0x34}});
    // A player the manager does not know (its open failed) has nothing to wait for.
    onFrame = nullptr, frames = 0;
    PlayingSlot(kHandleB, kStateB, kIdB, 6, static_cast<u32>(-73), kSongFileB);
    dedicatedState[static_cast<u32>(-73)] = static_cast<u32>(-66);
    callLog.calls.clear();
    Run(SndClientStopB_routine.address, {0});
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(Rd(kClient + kStateB), kIdle);
    ExpectCallsTo(SndDedicatedStop_routine.address, {{static_cast<u32>(-73), 0}});
    ExpectCallsTo(SndDedicatedState_routine.address, {{static_cast<u32>(-73)}});
    ExpectCallsTo(SndDedicatedClose_routine.address, {{static_cast<u32>(-73)}});
    // An idle slot: nothing.
    callLog.calls.clear();
    Run(SndClientStopA_routine.address, {0});
    EXPECT_TRUE(CallsTo(SndDedicatedStop_routine.address).empty());
    // While C is active even a fade waits and releases.
    PlayingSlot(kHandleA, kStateA, kIdA, 5, 0x10001, kSongFileA);
    Wr(kClient + kCActive, 1);
    Run(SndClientStopA_routine.address, {30});
    EXPECT_EQ(Rd(kClient + kStateA), kIdle);
}

TEST_F(SndClientTest, VolumeWhileCIsActiveOnlyKeepsTheVolume) {
    PlayingSlot(kHandleB, kStateB, kIdB, 5, 0x10002, kSongFileB);
    Wr(kClient + kCActive, 1);
    Wr16(kClient + kVolumeB, 0x1234);
    RunChanging(SndClientVolumeB_routine.address, {60, 64}, {At16(kClient + kVolumeB, 64)});
    EXPECT_TRUE(params.empty());
    // The resume after C fades to it.
    PlayingSlot(kHandleC, kStateC, kIdC, 3, 0x10003, kSongFileC);
    dedicatedState[0x10003] = 0;
    Run(SndClientUpdate_routine.address, {});
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0], (Block{0x10002, params_block::kVolumeFlag, Word(1000, Volume7(64)), 0, 0}));
    // Idle: nothing at all.
    Wr(kClient + kStateA, kIdle);
    Wr16(kClient + kVolumeA, 9);
    RunChanging(SndClientVolumeA_routine.address, {60, 64}, {});
}

TEST_F(SndClientTest, PlayerCHoldsAAndBAndIsReplaced) {
    PlayingSlot(kHandleA, kStateA, kIdA, 5, 0x10009, kSongFileA);
    Wr16(kClient + kIdC, 0x5A5A);     // an old id, replaced
    Wr16(kClient + kIdC + 2, 0x5A5B); // beside it: kept
    MemoryWatch watch = WatchMemory();
    Run(SndClientPlayC_routine.address, {20, 60, 256});
    // The two files' data in their blocks (the loaders' own), then C's slot: handle, bank, the two
    // file buffers, active and playing, id 0.
    watch.ExpectChanges(watch.AsLeftWithin({{kBlocks, kBlocks + 0x2000}}) +
                        std::vector<ChangedBytes>{
                            At32(kClient + kHandleC, 0x10001), At32(kClient + kBankC, 0x21),
                            At32(kClient + kBankFileC, kBlocks), At32(kClient + kBankFileC + 4, 0x41),
                            At32(kClient + kSongFileC, kBlocks + 0x1000), At32(kClient + kSongFileC + 4, 0x42),
                            At32(kClient + kCActive, 1), At32(kClient + kStateC, kPlaying), At16(kClient + kIdC, 0)});
    ExpectFieldWidths(watch);
    EXPECT_EQ(paths, (std::vector<std::string>{"c/bank0", "c/song"})) << "ids above 13 play id 0";
    ExpectCallsTo(SndDedicatedStop_routine.address, {{0x10009, 0}}); // A stopped at once
    EXPECT_EQ(Rd(kClient + kStateA), kPlaying) << "A keeps its slot";
    EXPECT_EQ(Rd16(kClient + kIdA), 5u);
    EXPECT_EQ(Rd(kClient + kCActive), 1u);
    EXPECT_EQ(Rd(kClient + kStateC), kPlaying);
    EXPECT_EQ(Rd16(kClient + kIdC), 0u);
    EXPECT_EQ(Rd(kClient + kBankC), 0x21u);
    EXPECT_TRUE(CallsTo(SndInstBankLoad_routine.address).empty()) << "no samples for C";
    ExpectCallsTo(SndInstBankRegister_routine.address, {{kBlocks, 0, 0}}); // C's bank file data
    ExpectCallsTo(SndDedicatedOpen_routine.address, {{kBlocks + 0x1000}}); // and its song file data
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0], (Block{0x10001, params_block::kVolumeFlag, Word(1000, 127), 0, 1}));
    const u32 firstC = plays[0].handle;

    // Stop C with 60 frames: a fade; the update ends it later (nothing of the state block changes).
    RunChanging(SndClientStopC_routine.address, {60}, {});
    ExpectCallsTo(SndDedicatedStop_routine.address, {{0x10009, 0}, {firstC, 1000}});
    EXPECT_EQ(Rd(kClient + kStateC), kPlaying);

    // A second C: the first is stopped, waited for and released; A stays held.
    callLog.calls.clear(), plays.clear(), paths.clear();
    onFrame = [&](int) { dedicatedState[firstC] = 0; };
    Run(SndClientPlayC_routine.address, {4, 0, 128});
    EXPECT_EQ(frames, 1);
    // Asked while it plays, then once more after the frame; released with its bank's low halfword and
    // both of its files (song, then bank) freed.
    ExpectCallsTo(SndDedicatedState_routine.address, {{firstC}, {firstC}});
    ExpectCallsTo(SndDedicatedClose_routine.address, {{firstC}});
    ExpectCallsTo(SndInstBankUnregister_routine.address, {{0x21}});
    EXPECT_EQ(freed, (std::vector<u32>{kBlocks + 0x1000, kBlocks}));
    EXPECT_EQ(paths, (std::vector<std::string>{"c/bank4", "c/song"}));
    // The new files in the next two blocks: the bank registered from the first, the player opened on the second.
    ExpectCallsTo(SndInstBankRegister_routine.address, {{kBlocks + 0x2000, 0, 0}});
    ExpectCallsTo(SndDedicatedOpen_routine.address, {{kBlocks + 0x3000}});
    EXPECT_EQ(Rd16(kClient + kIdC), 4u);
    EXPECT_EQ(Rd(kClient + kCActive), 1u);
    ExpectCallsTo(SndDedicatedStop_routine.address, {{firstC, 0}}); // A not stopped again

    // A C whose player could not be opened has nothing to wait for.
    Wr(kClient + kHandleC, static_cast<u32>(-73));
    dedicatedState[static_cast<u32>(-73)] = static_cast<u32>(-66);
    frames = 0, onFrame = nullptr;
    Run(SndClientPlayC_routine.address, {5, 0, 128});
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(Rd16(kClient + kIdC), 5u);
    EXPECT_EQ(Rd(kClient + kStateC), kPlaying);

    // No C under way, A still loading: the hold waits out A's load, then B's if B loads too (a B
    // already playing is not waited for), then stops both.
    struct HoldCase {
        const char* what;
        bool bLoading;
        int frames;
    } holds[] = {{"A loading, B playing", false, 1}, {"A and B both loading", true, 2}};
    for (const HoldCase& h : holds) {
        SCOPED_TRACE(h.what);
        Idle();
        callLog.calls.clear(), plays.clear(), paths.clear(), blocks = 0, opens = 0, banks = 0;
        PlayingSlot(kHandleA, kStateA, kIdA, 5, 0x10009, kSongFileA);
        PlayingSlot(kHandleB, kStateB, kIdB, 6, 0x1000A, kSongFileB);
        Wr(kClient + kStateA, kLoading);
        if (h.bLoading) Wr(kClient + kStateB, kLoading);
        frames = 0;
        onFrame = [&](int n) {
            if (n == 1) Wr(kClient + kStateA, kPlaying);
            if (n == 2) Wr(kClient + kStateB, kPlaying);
        };
        // A refused bank registration (-72) is kept as the bank word it is, whole.
        Fake(SndInstBankRegister_routine.address, [](u32* r) { r[0] = static_cast<u32>(-72); });
        Through(SndClientFileLoad_routine.address, &SndClientFileLoad);
        MemoryWatch watchHold = WatchMemory();
        Run(SndClientPlayC_routine.address, {7, 0, 128});
        std::vector<ChangedBytes> rows = {At32(kClient + kHandleC, 0x10001),
                                          At32(kClient + kBankC, static_cast<u32>(-72)),
                                          At32(kClient + kBankFileC, kBlocks),
                                          At32(kClient + kBankFileC + 4, 0x41),
                                          At32(kClient + kSongFileC, kBlocks + 0x1000),
                                          At32(kClient + kSongFileC + 4, 0x42),
                                          At32(kClient + kCActive, 1),
                                          At32(kClient + kStateC, kPlaying),
                                          At16(kClient + kIdC, 7),
                                          At32(kClient + kStateA, kPlaying)}; // the test's own
        if (h.bLoading) rows.push_back(At32(kClient + kStateB, kPlaying));
        watchHold.ExpectChanges(watchHold.AsLeftWithin({{kBlocks, kBlocks + 0x2000}}) + rows);
        ExpectFieldWidths(watchHold);
        EXPECT_EQ(frames, h.frames) << "one frame for each load waited out";
        // (buffer, path): the bank file, then the song file, both from the one 128-byte path buffer
        // on the frame (six saved registers, then the parameter block's 24 bytes below it).
        const u32 path = kStackTop - 24 - (24 + 128) + 24;
        ExpectCallsTo(SndClientFileLoad_routine.address,
                      {{kClient + kBankFileC, path}, {kClient + kSongFileC, path}});
        ExpectCallsTo(SndDedicatedStop_routine.address, {{0x10009, 0}, {0x1000A, 0}});
        EXPECT_EQ(paths, (std::vector<std::string>{"c/bank7", "c/song"}));
    }
}

// Stop C fades out only a C song that is active and playing, its fade the ms of the frames kept
// as a halfword; nothing of the state block changes.
TEST_F(SndClientTest, StopCFadesOnlyAnActivePlayingC) {
    struct Case {
        u32 cActive, stateC, frames;
        bool stops;
        u32 ms;
    } cases[] = {
        {1, kPlaying, 60, true, 1000}, {1, kPlaying, 4000, true, 66666 & 0xFFFF},
        {1, kPlaying, 1, true, 16},    {1, kPlaying, 0, true, 0},
        {1, kLoading, 60, false, 0},   {1, kIdle, 60, false, 0},
        {0, kPlaying, 60, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cActive << " " << c.stateC << " " << c.frames);
        Wr(kClient + kHandleC, 0x00010003), Wr(kClient + kCActive, c.cActive), Wr(kClient + kStateC, c.stateC);
        callLog.calls.clear();
        RunChanging(SndClientStopC_routine.address, {c.frames}, {});
        std::vector<CallRow> want = {{PrioMutexLock_routine.address, {kMutex}}};
        if (c.stops)
            want.insert(want.end(), {{HookDivS32_routine.address, {c.frames * 1000, 60}}, // ms of the frames
                                     {SndDedicatedStop_routine.address, {0x00010003, c.ms}}});
        want.push_back({PrioMutexUnlock_routine.address, {kMutex}});
        ExpectCallList(want);
    }
}

// A's and B's releases: nothing when the slot's song buffer is empty; else its player closed, its
// bank's low halfword unregistered, then song, bank and samples freed to the pool, all read from its
// own slot (the other slot's fields differ).
TEST_F(SndClientTest, ReleaseAAndBCloseTheirPlayerAndFreeTheirThreeBlocks) {
    struct Slot {
        u32 handle, bank, songFile, bankFile, samples;
    };
    const Slot a{kHandleA, kBankA, kSongFileA, kBankFileA, kSamplesA},
        b{kHandleB, kBankB, kSongFileB, kBankFileB, kSamplesB};
    for (const Slot& s : {a, b}) {
        const u32 k = s.handle == kHandleA ? 0 : 0x01000000;
        Wr(kClient + s.handle, 0x00010051 + k), Wr(kClient + s.bank, 0x00120034 + k);
        Wr(kClient + s.songFile, 0x02330000 + k), Wr(kClient + s.bankFile, 0x02340000 + k);
        Wr(kClient + s.samples, 0x02350000 + k);
    }
    Quiet({SndDedicatedClose_routine.address, SndInstBankUnregister_routine.address, HeapFree_routine.address});
    struct Case {
        u32 routine, songFile, k;
    } cases[] = {{SndClientReleaseA_routine.address, kSongFileA, 0},
                 {SndClientReleaseB_routine.address, kSongFileB, 0x01000000}};
    for (const Case& c : cases) {
        for (u32 empty : {1u, 0u}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.routine << " " << empty);
            callLog.calls.clear();
            Fake(FileBufferIsEmpty_routine.address, [empty](u32* r) { r[0] = empty; });
            RunChanging(c.routine, {}, {}); // the state block is the caller's to reset
            std::vector<CallRow> want = {{FileBufferIsEmpty_routine.address, {kClient + c.songFile}}};
            if (!empty)
                want.insert(want.end(), {{SndDedicatedClose_routine.address, {0x00010051 + c.k}},
                                         {SndInstBankUnregister_routine.address, {0x34}},
                                         {HeapFree_routine.address, {kPool, 0x02330000 + c.k}},
                                         {HeapFree_routine.address, {kPool, 0x02340000 + c.k}},
                                         {HeapFree_routine.address, {kPool, 0x02350000 + c.k}}});
            ExpectCallList(want);
        }
    }
}

// Both loaders read a whole file into a block of the pool: the size and the block stored in the
// buffer, the allocation from the pool record's handle with the loader's mode, the read's result
// handed back whole. The file object lies in the loader's own frame, the same one for every call.
TEST_F(SndClientTest, FileLoadersReadTheWholeFileIntoAPoolBlock) {
    constexpr u32 kOtherRecord = kData + 0x1380, kOtherPool = 0x02120099, kBuffer = kData + 0x1800,
                  kPath = kData + 0x1840, kSize = 0x00012344, kBlock = 0x02310000;
    Wr(kOtherRecord + 4, kOtherPool);
    Wr(0x02019400, kOtherRecord), Wr(0x02019404, 3);
    String(kPath, "x/file");
    Fake(FileGetLength_routine.address, [](u32* r) { r[0] = kSize; });
    Fake(HeapAlloc_routine.address, [](u32* r) { r[0] = kBlock; });
    Fake(FileReadExact_routine.address, [](u32* r) { r[0] = 0x80012345; });
    struct Case {
        u32 routine, pool, mode;
    } cases[] = {{SndClientFileLoad_routine.address, kPool, 2},
                 {SndClientFileLoadMode_routine.address, kOtherPool, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        PlantDistinct(kBuffer, 8, 3);
        callLog.calls.clear(), paths.clear();
        EXPECT_EQ(RunChanging(c.routine, {kBuffer, kPath}, {At32(kBuffer, kBlock), At32(kBuffer + 4, kSize)}),
                  0x80012345u);
        EXPECT_EQ(paths, (std::vector<std::string>{"x/file"}));
        const auto init = CallsTo(FileInitVeneer_routine.address);
        ASSERT_EQ(init.size(), 1u);
        const u32 file = init[0].r0;
        EXPECT_GE(file, init[0].sp) << "the file object is in the loader's own frame";
        EXPECT_LT(file, init[0].sp + 0x100);
        ExpectCallList({{FileAccessBegin_routine.address, {}},
                        {FileInitVeneer_routine.address, {file}},
                        {FileOpenRetry_routine.address, {file, kPath}},
                        {FileGetLength_routine.address, {file}},
                        {HeapAlloc_routine.address, {c.pool, kSize, c.mode}},
                        {FileReadExact_routine.address, {file, kBlock, kSize}},
                        {FileCloseChecked_routine.address, {file}},
                        {FileAccessEnd_routine.address, {}}});
    }
}

TEST_F(SndClientTest, ReleaseCClosesItsPlayerAndFreesBothFilesUnlessNoneIsLoaded) {
    Wr(kClient + client::kHandleC, 0x51), Wr(kClient + client::kBankC, 0x00120034);
    Wr(kClient + client::kSongFileC, 0x02330000), Wr(kClient + client::kBankFileC, 0x02340000);
    Quiet({SndDedicatedClose_routine.address, SndInstBankUnregister_routine.address, HeapFree_routine.address});
    for (u32 empty : {1u, 0u}) {
        SCOPED_TRACE(empty);
        callLog.calls.clear();
        Fake(FileBufferIsEmpty_routine.address, [empty](u32* r) { r[0] = empty; });
        RunChanging(SndClientReleaseC_routine.address, {}, {}); // the state block is the caller's to reset
        std::vector<CallRow> want = {{FileBufferIsEmpty_routine.address, {kClient + client::kSongFileC}}};
        if (!empty)
            want.insert(want.end(), {{SndDedicatedClose_routine.address, {0x51}},
                                     {SndInstBankUnregister_routine.address, {0x34}}, // the bank's low halfword
                                     {HeapFree_routine.address, {kPool, 0x02330000}},
                                     {HeapFree_routine.address, {kPool, 0x02340000}}});
        ExpectCallList(want);
    }
}

TEST_F(SndClientTest, StopAllEndsCThenAAndBThenTheSequences) {
    PlayingSlot(kHandleA, kStateA, kIdA, 5, 0x10001, kSongFileA);
    PlayingSlot(kHandleC, kStateC, kIdC, 3, 0x10003, kSongFileC);
    Wr(kClient + kCActive, 1);
    Wr16(kClient + kIdC + 2, 0x5A5A), Wr16(kClient + kIdA + 2, 0x5A5B); // beside the ids: kept
    dedicatedState = {{0x10001, 1}, {0x10003, 1}};
    onFrame = [&](int n) {
        if (n == 2) dedicatedState[0x10003] = 0;
    };
    // C ended and released, the hold on A and B dropped; A is not ended yet: the update releases it.
    {
        MemoryWatch watch = WatchMemory();
        Run(SndClientStopAll_routine.address, {});
        watch.ExpectChanges({fentest::At32(kClient + kStateC, kIdle), fentest::At16(kClient + kIdC, kIdleC),
                             fentest::At32(kClient + kCActive, 0)});
        ExpectFieldWidths(watch);
    }
    EXPECT_EQ(frames, 2) << "waits for C only: B is idle, so one pass over A and B";
    // (handle, fade 0): C first, then A.
    ExpectCallsTo(SndDedicatedStop_routine.address, {{0x10003, 0}, {0x10001, 0}});
    ExpectCallsTo(SndSongStopAll_routine.address, {{0}}); // every pooled song at once, no fade
    // A player that already ended is released in the pass.
    dedicatedState[0x10001] = 0;
    {
        MemoryWatch watch = WatchMemory();
        Run(SndClientStopAll_routine.address, {});
        ExpectFieldWidths(watch);
    }
    EXPECT_EQ(Rd(kClient + kStateA), kIdle);
    EXPECT_EQ(Rd16(kClient + kIdA), kNoSong);
    EXPECT_EQ(Rd16(kClient + kIdA + 2), 0x5A5Bu);

    // C still loading, A and B both playing: the wait for C's load, then passes over A and B until
    // one of them ends (B, on the second pass); A stays stopped in state 2 for the update.
    Idle();
    callLog.calls.clear(), freed.clear(), frames = 0;
    PlayingSlot(kHandleA, kStateA, kIdA, 5, 0x10001, kSongFileA);
    PlayingSlot(kHandleB, kStateB, kIdB, 6, 0x10002, kSongFileB);
    PlayingSlot(kHandleC, kStateC, kIdC, 3, 0x10003, kSongFileC);
    Wr(kClient + kStateC, kLoading), Wr(kClient + kCActive, 1);
    Wr(kClient + kBankC, 0x00120034), Wr(kClient + kBankB, 0x00560078);
    Wr(kClient + kSongFileB, kBlocks + 0xB000), Wr(kClient + kBankFileB, kBlocks + 0xD000);
    Wr(kClient + kSamplesB, kBlocks + 0xC000), Wr(kClient + kBankFileC, kBlocks + 0xE000);
    dedicatedState = {{0x10001, 1}, {0x10002, 1}, {0x10003, 1}};
    onFrame = [&](int n) {
        if (n == 1) Wr(kClient + kStateC, kPlaying); // the load ends
        if (n == 2) dedicatedState[0x10003] = 0;
        if (n == 3) dedicatedState[0x10002] = 0;
    };
    {
        MemoryWatch watch = WatchMemory();
        Run(SndClientStopAll_routine.address, {});
        watch.ExpectChanges({fentest::At32(kClient + kStateC, kIdle), fentest::At16(kClient + kIdC, kIdleC),
                             fentest::At32(kClient + kCActive, 0), fentest::At32(kClient + kStateB, kIdle),
                             fentest::At16(kClient + kIdB, kNoSong)});
        ExpectFieldWidths(watch);
    }
    EXPECT_EQ(frames, 3) << "C's load, C's player, then one more pass over A and B";
    ExpectCallsTo(SndDedicatedStop_routine.address,
                  {{0x10003, 0}, {0x10001, 0}, {0x10002, 0}, {0x10001, 0}, {0x10002, 0}});
    ExpectCallsTo(SndDedicatedState_routine.address,
                  {{0x10003}, {0x10003}, {0x10003}, {0x10001}, {0x10002}, {0x10001}, {0x10002}});
    ExpectCallsTo(SndDedicatedClose_routine.address, {{0x10003}, {0x10002}}); // C and B released, A not
    ExpectCallsTo(SndInstBankUnregister_routine.address, {{0x34}, {0x78}});
    EXPECT_EQ(freed, (std::vector<u32>{kBlocks + 0xF000, kBlocks + 0xE000, kBlocks + 0xB000, kBlocks + 0xD000,
                                       kBlocks + 0xC000}))
        << "C's song and bank, then B's song, bank and samples";
    ExpectCallsTo(SndSongStopAll_routine.address, {{0}});
    EXPECT_EQ(Rd(kClient + kStateA), kPlaying);
    EXPECT_EQ(Rd16(kClient + kIdA), 5u);

    // C's player answers a negative playing byte (0x80, sign-extended) or 0, stopped already: nothing to
    // stop or wait for, C is released at once; A and B idle end the loop on its first pass.
    for (u32 state : {0xFFFFFF80u, 0u}) {
        SCOPED_TRACE(state);
        Idle();
        callLog.calls.clear(), freed.clear(), frames = 0, onFrame = nullptr;
        PlayingSlot(kHandleC, kStateC, kIdC, 3, 0x10003, kSongFileC);
        Wr(kClient + kCActive, 1), Wr(kClient + kBankC, 0x00120034), Wr(kClient + kBankFileC, kBlocks + 0xE000);
        dedicatedState = {{0x10003, state}};
        {
            MemoryWatch watch = WatchMemory();
            Run(SndClientStopAll_routine.address, {});
            watch.ExpectChanges({fentest::At32(kClient + kStateC, kIdle), fentest::At16(kClient + kIdC, kIdleC),
                                 fentest::At32(kClient + kCActive, 0)});
        }
        EXPECT_EQ(frames, 0);
        ExpectCallsTo(SndDedicatedState_routine.address, {{0x10003}});
        EXPECT_TRUE(CallsTo(SndDedicatedStop_routine.address).empty());
        ExpectCallsTo(SndDedicatedClose_routine.address, {{0x10003}});
        ExpectCallsTo(SndInstBankUnregister_routine.address, {{0x34}});
        EXPECT_EQ(freed, (std::vector<u32>{kBlocks + 0xF000, kBlocks + 0xE000}));
        ExpectCallsTo(SndSongStopAll_routine.address, {{0}});
    }

    // A and B both playing on handles the manager does not know (-66, a player that never opened): each
    // is released in the first pass, so the loop ends without a frame's wait instead of never.
    Idle();
    callLog.calls.clear(), freed.clear(), frames = 0;
    PlayingSlot(kHandleA, kStateA, kIdA, 5, 0x10001, kSongFileA);
    PlayingSlot(kHandleB, kStateB, kIdB, 6, 0x10002, kSongFileB);
    dedicatedState = {{0x10001, static_cast<u32>(-66)}, {0x10002, static_cast<u32>(-66)}};
    {
        MemoryWatch watch = WatchMemory();
        Run(SndClientStopAll_routine.address, {});
        watch.ExpectChanges({fentest::At32(kClient + kStateA, kIdle), fentest::At16(kClient + kIdA, kNoSong),
                             fentest::At32(kClient + kStateB, kIdle), fentest::At16(kClient + kIdB, kNoSong)});
        ExpectFieldWidths(watch);
    }
    EXPECT_EQ(frames, 0);
    ExpectCallsTo(SndDedicatedStop_routine.address, {{0x10001, 0}, {0x10002, 0}});
    ExpectCallsTo(SndDedicatedState_routine.address, {{0x10001}, {0x10002}});
    ExpectCallsTo(SndDedicatedClose_routine.address, {{0x10001}, {0x10002}});

    // A still loading is not idle: the passes go on, a frame apart, until B ends; A is left loading.
    Idle();
    callLog.calls.clear(), freed.clear(), frames = 0;
    Wr(kClient + kStateA, kLoading);
    PlayingSlot(kHandleB, kStateB, kIdB, 6, 0x10002, kSongFileB);
    dedicatedState = {{0x10002, 1}};
    onFrame = [&](int n) {
        if (n == 1) dedicatedState[0x10002] = 0;
    };
    {
        MemoryWatch watch = WatchMemory();
        Run(SndClientStopAll_routine.address, {});
        watch.ExpectChanges({fentest::At32(kClient + kStateB, kIdle), fentest::At16(kClient + kIdB, kNoSong)});
        ExpectFieldWidths(watch);
    }
    EXPECT_EQ(frames, 1);
    ExpectCallsTo(SndDedicatedStop_routine.address, {{0x10002, 0}, {0x10002, 0}});
    ExpectCallsTo(SndDedicatedState_routine.address, {{0x10002}, {0x10002}});
    ExpectCallsTo(SndDedicatedClose_routine.address, {{0x10002}});
    EXPECT_EQ(Rd(kClient + kStateA), kLoading);
}

// The loaded bank's release: each of its instrument banks unregistered by its id's low halfword and its
// file freed, up to the count and not past it; then the song bank's slot and file; the count cleared and
// the loaded id reset. A count of 0 or below (signed) releases nothing.
TEST_F(SndClientTest, SeqBankReleaseFreesEachInstrumentBankUpToTheCount) {
    for (u32 i = 0; i < kMaxSeqInstBanks; i++) {
        Wr(kClient + kSeqInstBanks + 4 * i, 0x00AB8001 + i);
        Wr(kClient + kSeqInstFiles + 8 * i, 0x02340000 + 0x100 * i), Wr(kClient + kSeqInstFiles + 8 * i + 4, 0x40);
    }
    Wr(kClient + kSeqSlot, 0x00120034), Wr(kClient + kSeqBankFile, 0x02330000);
    Quiet({SndInstBankUnregister_routine.address, SndBankUnregister_routine.address, HeapFree_routine.address});
    for (u32 count : {2u, 4u, 1u, 0u, 0xFFFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(count);
        Wr(kClient + kSeqInstCount, count), Wr16(kClient + kSeqLoaded, 0x0705);
        callLog.calls.clear();
        const bool releases = static_cast<s32>(count) > 0;
        std::vector<ChangedBytes> changes;
        if (releases) changes = {At32(kClient + kSeqInstCount, 0), At16(kClient + kSeqLoaded, kNoSequence)};
        RunChanging(SndSeqBankRelease_routine.address, {}, changes);
        std::vector<CallRow> want;
        for (u32 i = 0; releases && i < count; i++)
            want.insert(want.end(), {{SndInstBankUnregister_routine.address, {0x8001 + i}},
                                     {HeapFree_routine.address, {kPool, 0x02340000 + 0x100 * i}}});
        if (releases)
            want.insert(want.end(), {{SndBankUnregister_routine.address, {0x34}},
                                     {HeapFree_routine.address, {kPool, 0x02330000}}});
        ExpectCallList(want);
    }
}

TEST_F(SndClientTest, ResidentSequencesPlayOnTheirBanks) {
    // Under the client's mutex; the parameter block lies in the routine's own frame (its fields read by the double).
    const auto locked = [](std::vector<CallRow> inner) {
        inner.insert(inner.begin(), {PrioMutexLock_routine.address, {kMutex}});
        inner.push_back({PrioMutexUnlock_routine.address, {kMutex}});
        return inner;
    };
    const auto block = [this](u32 callee) {
        const fentest::Call c = CallsTo(callee).back();
        EXPECT_TRUE(c.r2 >= c.sp && c.r2 < kStackTop) << "the block on the caller's stack";
        return c.r2;
    };
    constexpr u32 kDivision = 0x0208FEA4; // frames x 1000 / 60
    Wr(kClient + kHandle3F, 0x5555), Wr(kClient + kHandle01, 0x6666);
    callLog.calls.clear();
    RunChanging(SndSeqPlay_routine.address, {0x3F05, 256}, {At32(kClient + kHandle3F, (5u << 16) + kSongSlot3F)});
    ExpectCallList(
        locked({{SndSongPlay_routine.address, {(5u << 16) + kSongSlot3F, 0, block(SndSongPlay_routine.address)}}}));
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0], (Block{(5u << 16) + kSongSlot3F, params_block::kVolumeFlag, Word(0, 127), 0, 0}));
    EXPECT_EQ(Rd(kClient + kHandle3F), (5u << 16) + kSongSlot3F);
    callLog.calls.clear();
    RunChanging(SndSeqPlayEx_routine.address, {0x0102, 60, 128, static_cast<u32>(-100)},
                {At32(kClient + kHandle01, (2u << 16) + kSongSlot01)});
    ExpectCallList(
        locked({{kDivision, {60 * 1000, 60}},
                {SndSongPlay_routine.address, {(2u << 16) + kSongSlot01, 0, block(SndSongPlay_routine.address)}}}));
    EXPECT_EQ(plays[1], (Block{(2u << 16) + kSongSlot01, params_block::kVolumeFlag | params_block::kPanFlag,
                               Word(1000, 63), Word(0, 40), 0}));
    EXPECT_EQ(Rd(kClient + kHandle01), (2u << 16) + kSongSlot01);
    callLog.calls.clear();
    RunChanging(SndSeqPlay_routine.address, {0x0100, 256}, {});
    ExpectCallList(locked({}));
    EXPECT_EQ(plays.size(), 2u) << "index 0 plays nothing";
    EXPECT_EQ(Rd(kClient + kSeqState), 0u) << "the loadable bank untouched";
    // Volume, pan and stop by the group's handle base.
    Wr(kClient + kSeqSlot, kLoadedSlot);
    callLog.calls.clear();
    RunChanging(SndSeqVolume_routine.address, {0x0507, 30, 256}, {});
    const u32 volumeBlock = block(SndSongSetParams_routine.address);
    RunChanging(SndSeqPan_routine.address, {0x3F01, 0, 256}, {});
    std::vector<CallRow> both =
        locked({{kDivision, {30 * 1000, 60}},
                {SndSongSetParams_routine.address, {(7u << 16) + kLoadedSlot, 0, volumeBlock}}});
    const std::vector<CallRow> pan = locked(
        {{kDivision, {0, 60}},
         {SndSongSetParams_routine.address, {(1u << 16) + kSongSlot3F, 0, block(SndSongSetParams_routine.address)}}});
    both.insert(both.end(), pan.begin(), pan.end());
    ExpectCallList(both);
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0], (Block{(7u << 16) + kLoadedSlot, params_block::kVolumeFlag, Word(500, 127), 0, 0}));
    EXPECT_EQ(params[1].handle, (1u << 16) + kSongSlot3F);
    EXPECT_EQ(params[1].flags, params_block::kPanFlag);
    EXPECT_EQ(params[1].pan, Word(0, 127));
    callLog.calls.clear();
    RunChanging(SndSeqStop_routine.address, {0x0203, 30}, {});
    ExpectCallList(
        locked({{kDivision, {30 * 1000, 60}}, {SndSongStop_routine.address, {(3u << 16) + kLoadedSlot, 0, 500}}}));
    const auto stop = CallsTo(SndSongStop_routine.address);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ((std::vector<u32>{stop[0].r0, stop[0].r1, stop[0].r2}),
              (std::vector<u32>{(3u << 16) + kLoadedSlot, 0, 500}));
    callLog.calls.clear();
    RunChanging(SndSeqStop_routine.address, {kNoSequence, 60}, {});
    ExpectCallList(locked({{SndSongStopAll_routine.address, {0}}}));
    ASSERT_FALSE(CallsTo(SndSongStopAll_routine.address).empty());
    EXPECT_EQ(CallsTo(SndSongStopAll_routine.address).back().r0, 0u);
    // Resident ids and the playing query.
    for (u32 id : {0x3F00u, 0x3F7Fu, 0x0100u, 0x01FFu})
        EXPECT_EQ(RunChanging(SndSeqIdIsResident_routine.address, {id}, {}), 1u);
    for (u32 id : {0x0000u, 0x0200u, 0x3E01u, 0x4001u})
        EXPECT_EQ(RunChanging(SndSeqIdIsResident_routine.address, {id}, {}), 0u);
    EXPECT_EQ(RunChanging(SndSeqIsPlaying_routine.address, {0x3F02}, {}), 0u);
    playState = 1;
    EXPECT_EQ(RunChanging(SndSeqIsPlaying_routine.address, {0x0102}, {}), 1u);
    ASSERT_FALSE(CallsTo(SndPlayStateByHandle_routine.address).empty());
    EXPECT_EQ(CallsTo(SndPlayStateByHandle_routine.address).back().r0, kSongSlot01);
    EXPECT_EQ(CallsTo(SndPlayStateByHandle_routine.address).back().r1, 2u) << "the index as the tag";
    playState = 0;
    EXPECT_EQ(Run(SndSeqIsPlaying_routine.address, {0x0102}), 0u);
    // A player unknown to the manager (-66) does not play; the query under the mutex, whole.
    playState = static_cast<u32>(-66);
    callLog.calls.clear();
    EXPECT_EQ(RunChanging(SndSeqIsPlaying_routine.address, {0x0102}, {}), 0u);
    ExpectCallList({{PrioMutexLock_routine.address, {kMutex}},
                    {SndPlayStateByHandle_routine.address, {kSongSlot01, 2}}, // (handle, tag)
                    {PrioMutexUnlock_routine.address, {kMutex}}});
    // A loadable id plays while it is the one asked for, compared as the unsigned halfword.
    Wr16(kClient + kSeqRequested, 0x8304);
    EXPECT_EQ(RunChanging(SndSeqIsPlaying_routine.address, {0x8304}, {}), 1u);
    EXPECT_EQ(RunChanging(SndSeqIsPlaying_routine.address, {0x8305}, {}), 0u);
}

// Resident ids, index 0 and the bank already loaded: nothing loads, nothing changes.
TEST_F(SndClientTest, BankLoadLeavesResidentIdsAndTheLoadedBankAlone) {
    Wr16(kClient + kSeqLoaded, 0x0304);
    for (const auto& [id, want] :
         std::vector<std::pair<u32, u32>>{{0x3F05, 0}, {0x0105, 0}, {0x0200, 0}, {0x0304, 1}}) {
        callLog.calls.clear();
        EXPECT_EQ(RunChanging(SndSeqBankLoad_routine.address, {id}, {}), want) << id;
        ExpectCallList({});
    }
    // A loaded id past a halfword's sign is the same id, unsigned.
    Wr16(kClient + kSeqLoaded, 0x8304);
    callLog.calls.clear();
    EXPECT_EQ(RunChanging(SndSeqBankLoad_routine.address, {0x8304}, {}), 1u);
    ExpectCallList({});
}

TEST_F(SndClientTest, LoadableBanksAreLoadedReplacedAndReleased) {
    entryList = {0x11, 0x12};
    Through(SndClientFileLoadMode_routine.address, &SndClientFileLoadMode);
    Run(SndSeqPlay_routine.address, {0x0203, 256});
    // The play's frame (seven saved registers, a 24-byte parameter block), then the bank load's (six
    // saved registers, then four halfwords of list and a 256-byte path).
    const u32 loadSp = kStackTop - 28 - 24 - 24 - 264, listAt = loadSp, path = loadSp + 8;
    // (buffer, path): the song bank's file, then each instrument bank's own buffer, from the one path buffer.
    ExpectCallsTo(
        SndClientFileLoadMode_routine.address,
        {{kClient + kSeqBankFile, path}, {kClient + kSeqInstFiles, path}, {kClient + kSeqInstFiles + 8, path}});
    EXPECT_EQ(paths, (std::vector<std::string>{"seq/grp2", "seq/inst17", "seq/inst18"}));
    EXPECT_EQ(Rd(kClient + kSeqState), kPlaying);
    EXPECT_EQ(Rd16(kClient + kSeqRequested), 0x0203u);
    EXPECT_EQ(Rd16(kClient + kSeqLoaded), 0x0203u);
    EXPECT_EQ(Rd(kClient + kSeqSlot), kLoadedSlot);
    EXPECT_EQ(Rd(kClient + kSeqInstCount), 2u);
    EXPECT_EQ(Rd(kClient + kSeqInstBanks), 0x21u);
    EXPECT_EQ(Rd(kClient + kSeqInstBanks + 4), 0x22u);
    // The song bank and each instrument bank registered from its own buffer's
    // data, the instrument banks with no destination.
    ExpectCallsTo(SndBankRegister_routine.address, {{Rd(kClient + kSeqBankFile + kBufferData)}});
    ExpectCallsTo(SndInstBankRegister_routine.address, {{Rd(kClient + kSeqInstFiles + kBufferData), 0, 0},
                                                        {Rd(kClient + kSeqInstFiles + 8 + kBufferData), 0, 0}});
    EXPECT_EQ(Rd(kClient + kSeqHandle), (3u << 16) + kLoadedSlot);
    // (handle, list, four entries at most): the halfwords on the load's own frame.
    ExpectCallsTo(SndBankEntryList_routine.address, {{(3u << 16) + kLoadedSlot, listAt, 4}});
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].handle, (3u << 16) + kLoadedSlot);
    EXPECT_EQ(Run(SndSeqIsPlaying_routine.address, {0x0203}), 1u);

    // The same id again: the song is stopped and waited for, the bank stays.
    paths.clear();
    playState = 1;
    onFrame = [&](int) { playState = 0; };
    Run(SndSeqPlay_routine.address, {0x0203, 256});
    EXPECT_EQ(frames, 1);
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(plays.size(), 2u);

    // Another group: the old bank released first, each instrument bank by the low halfword of its word.
    freed.clear();
    Wr(kClient + kSeqInstBanks, 0x5A5A0021), Wr(kClient + kSeqInstBanks + 4, 0xA5A50022);
    entryList = {0x20};
    Run(SndSeqPlay_routine.address, {0x0401, 256});
    EXPECT_EQ(paths, (std::vector<std::string>{"seq/grp4", "seq/inst32"}));
    ExpectCallsTo(SndInstBankUnregister_routine.address, {{0x21}, {0x22}});
    EXPECT_EQ(freed.size(), 3u) << "two instrument bank files and the song bank file";
    EXPECT_EQ(Rd16(kClient + kSeqLoaded), 0x0401u);

    // A loaded id whose halfword is a resident group's number (0x003F: group 0) is
    // still a loaded bank: replacing it releases it.
    entryList = {0x13};
    Run(SndSeqPlay_routine.address, {0x003F, 256});
    ASSERT_EQ(Rd16(kClient + kSeqLoaded), 0x003Fu);
    const u32 bankOf3F = Rd(kClient + kSeqInstBanks) & 0xFFFF;
    freed.clear(), callLog.calls.clear();
    entryList = {0x20};
    Run(SndSeqPlay_routine.address, {0x0401, 256});
    ExpectCallsTo(SndInstBankUnregister_routine.address, {{bankOf3F}});
    EXPECT_EQ(freed.size(), 2u) << "the instrument bank file and the song bank file";
    EXPECT_EQ(Rd16(kClient + kSeqLoaded), 0x0401u);

    // The poll releases the bank once the song has ended.
    // (handle, tag 0): the last play's, group 4's song 1 on the loaded slot, each poll.
    const u32 seqHandle = (1u << 16) + kLoadedSlot;
    playState = 1;
    callLog.calls.clear();
    RunChanging(SndSeqBankPoll_routine.address, {}, {});
    EXPECT_EQ(Rd(kClient + kSeqState), kPlaying);
    ExpectCallsTo(SndPlayStateByHandle_routine.address, {{seqHandle, 0}});
    playState = 0;
    callLog.calls.clear();
    // Ended: the bank released (count, loaded id) and the slot idle with no request.
    RunChanging(SndSeqBankPoll_routine.address, {},
                {At32(kClient + kSeqState, kIdle), At16(kClient + kSeqRequested, kNoSequence),
                 At16(kClient + kSeqLoaded, kNoSequence), At32(kClient + kSeqInstCount, 0)});
    ExpectCallsTo(SndPlayStateByHandle_routine.address, {{seqHandle, 0}});
    EXPECT_EQ(Rd(kClient + kSeqState), kIdle);
    EXPECT_EQ(Rd16(kClient + kSeqRequested), kNoSequence);
    EXPECT_EQ(Rd16(kClient + kSeqLoaded), kNoSequence);
    EXPECT_EQ(Rd(kClient + kSeqInstCount), 0u);

    // A bank whose entry lists no instrument bank (or the list call fails).
    // The failing list follows a refused registration: its negative slot is kept whole, in the song
    // id too, and given back as a halfword.
    for (u32 result : {0u, err::kNoEntryLists}) {
        const u32 slot = result == 0 ? kLoadedSlot : static_cast<u32>(-24);
        Fake(SndBankRegister_routine.address, [slot](u32* r) { r[0] = slot; });
        entryList.clear(), entryListResult = result, freed.clear(), plays.clear();
        callLog.calls.clear();
        Run(SndSeqPlay_routine.address, {0x0205, 256});
        EXPECT_EQ(Rd(kClient + kSeqState), kIdle);
        EXPECT_EQ(Rd16(kClient + kSeqRequested), kNoSequence);
        EXPECT_EQ(Rd16(kClient + kSeqLoaded), kNoSequence);
        EXPECT_EQ(Rd(kClient + kSeqSlot), slot);
        EXPECT_EQ(Rd(kClient + kSeqHandle), (5u << 16) + slot);
        const auto lists = CallsTo(SndBankEntryList_routine.address);
        ASSERT_EQ(lists.size(), 1u);
        ExpectCallsTo(SndBankEntryList_routine.address, {{(5u << 16) + slot, lists[0].r1, 4}});
        ExpectCallsTo(SndBankUnregister_routine.address, {{slot & 0xFFFF}});
        EXPECT_EQ(freed, (std::vector<u32>{Rd(kClient + kSeqBankFile + kBufferData)})) << "the song bank file";
        EXPECT_TRUE(plays.empty());
    }
    Fake(SndBankRegister_routine.address, [](u32* r) { r[0] = kLoadedSlot; });
    // More entries than four: only four banks are loaded.
    entryListResult = 0;
    entryList = {1, 2, 3, 4, 5, 6};
    paths.clear();
    Wr(kClient + kSeqHandle + 4, 0x5A5A5A5A);
    Run(SndSeqPlay_routine.address, {0x0206, 256});
    EXPECT_EQ(paths.size(), 5u);
    EXPECT_EQ(Rd(kClient + kSeqInstCount), 4u);
    EXPECT_EQ(Rd(kClient + kSeqHandle + 4), 0x5A5A5A5Au) << "nothing past the state block";
    // An instrument bank's number is the low byte of its halfword, unsigned.
    entryList = {0x1181, 0x12FE};
    paths.clear();
    Run(SndSeqPlay_routine.address, {0x0701, 256});
    EXPECT_EQ(paths, (std::vector<std::string>{"seq/grp2", "seq/inst129", "seq/inst254"}));
}

} // namespace
} // namespace client_test
