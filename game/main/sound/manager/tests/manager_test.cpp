// The manager's parameter block, reports and random words, and its start-up,
// shutdown, pause and resume run over the real heap, worker, tick, channel
// and module routines, with the ARM7 commands read back as the queue records
// the real posters fill.
#include <map>

#include "game/main/sound/tests/sound_fixture.h"

namespace manager_test {
namespace {

using namespace soundtest;

constexpr u32 kParams = kData;
constexpr u32 kClearedBlock = kData + 0x1000, kInitWords = kData + 0x2000, kTickBlock = kData + 0x2100,
              kLevels = kData + 0x2200, kHeapWords = kData + 0x2300;
constexpr u32 kHeader = kData + 0x3000, kEngBlock = kData + 0x4000, kChannels = kData + 0x6000,
              kTableBlock = kData + 0x8000, kAux = kData + 0x9000, kStreamModule = kData + 0x9100,
              kEngList = kData + 0x9200, kSoundThread = kData + 0x9300, kWorkerThread = kData + 0x9400,
              kEngineBlocks = kData + 0xA000;
constexpr u32 kListTail = 0x02310000, kErrorRoutine = 0x02310100, kWarnRoutine = 0x02310200,
              kVeneerTarget = 0x02310300;
constexpr u32 kAlarmPeriodWord = 0x000101AB, kFramePeriodWord = 0x000202CD, kSeed = 0x12345678;
constexpr u32 kChannelMask = 0x0000FFFF, kStopMask = 0x00000001, kAlarmTiming = 0x1234, kAlarmArgument = 0x5678,
              kAlarmHandler = 0x02070FD4;

class SndManagerTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        RecordArm7Queue();
        Zero(kState, 0x1000), Zero(kThreadPart + 3328, 0x1000 - 3328);
        const u32 words[][2] = {
            {0x0206C5FC, kAlarmPeriodWord},
            {0x0206C600, kFramePeriodWord},
            {0x0206C604, kSeed},
            {0x0206C60C, 0x3796AAAA},
            {0x0206C610, kClearedBlock},
            {0x0206C614, kInitWords},
            {0x0206C618, kTickBlock},
            {0x0206C61C, kLevels},
            {0x0206C984, 0x48454144},
            {0x0206C988, kHeapWords},
            {0x0206C850, kListTail},
            {0x0207447C, kHeader},
            {0x020743D0, kHeader},
            {0x02070FCC, kHeader},
            {0x02074480, kEngBlock},
            {0x02074488, kChannelMask},
            {0x020743D4, kChannels},
            {0x020743D8, kTableBlock},
            {0x02070144, kAux},
            {0x02070184, kAux},
            {0x020701A8, kAux},
            {0x020701F0, kAux},
            {0x0207561C, kStreamModule},
            {0x0207571C, kStreamModule},
            {0x020729B4, kEngList},
            {0x02070E94, 0x54485244},
            {0x02070E98, kSoundThread},
            {0x02070E9C, 0x02071014},
            {0x02070F40, kAlarmTiming},
            {0x02070F44, kAlarmArgument},
            {0x02070F48, kAlarmHandler},
            {0x02070FC4, kStopMask},
            {0x0206CE1C, 0x574F524B},
            {0x0206CE20, kWorkerThread},
            {0x0206CE24, SndWorkerMain_routine.address},
            {0x0206CE64, kWorkerThread},
            {0x0206EA14, 0x504F4F4C},
            {0x0206E7C8, 0x00AB0000},
            {0x0206E7D0, 0x1E00},
            {0x0206E7D4, 0x02070000},
        };
        for (const auto& w : words) Wr(w[0], w[1]);
        PlantZero(kAux + tick::kAuxActive, 1); // no effect running: the pause and resume leave it be
        Quiet({SysTickInit_routine.address, SysAlarmSystemInit_routine.address, SndEnvInit_routine.address,
               SndModClearOutputs_routine.address, SndFxThreadStart_routine.address, SndFxThreadStop_routine.address,
               SndSeqTracksReset_routine.address, SndPlayerDestroy_at_02073350_routine.address,
               SysThreadWakeupDirect_routine.address, SysThreadJoin_routine.address, kListTail});
        Fake(SysTickSet_routine.address, [](u32*) {});
        Fake(SysThreadCreate_routine.address, [](u32*) {});
        Fake(SndPlayerCreate_routine.address, [this](u32* r) { r[0] = kEngineBlocks + 0x100 * engineBlocks++; });
    }
    // A parameter block as the sound client fills it.
    void PlantParams(u32 tickSource, u32 lastChannel = 15) {
        Zero(kParams, 64);
        Wr(kParams + params::kHeapBuffer, kHeapBuffer);
        Wr(kParams + params::kHeapSize, kHeapBytes);
        Wr8(kParams + params::kThreadPriority, 4);
        Wr8(kParams + params::kTickSource, tickSource);
        Wr8(kParams + params::kWorkerPriority, workerPriority);
        Wr8(kParams + params::kWorkerPriority + 1, 0x5A); // the unused byte after it, not part of it
        Wr16(kParams + params::kLastChannel, lastChannel);
        Wr16(kParams + params::kPoolPlayers, 3);
        Wr16(kParams + params::kPoolTracks, 4);
        for (u32 i = 0; i < 3; i++) {
            // Words past a halfword, so each is copied whole.
            Wr(kParams + params::kHeapWords + 4 * i, 0x5A6B00A1 + 0x01000000 * i);
            Wr(kParams + params::kInitWords + 4 * i, 0x7C8D00B1 + 0x01000000 * i);
        }
    }
    u32 Init(u32 tickSource, u32 lastChannel = 15) {
        PlantParams(tickSource, lastChannel);
        for (u32 i = 0; i < 0x140; i++) Wr8(kClearedBlock + 1640 + i, 0xEE);
        for (u32 i = 0; i < 0x20; i++) Wr8(kLevels + 60 + i, 0xEE);
        return Run(SndMgrInit_routine.address, {kParams});
    }
    std::vector<u32> Cmd(u32 id, u32 a, u32 b, u32 c, u32 d) { return {id, a, b, c, d}; }
    // Every state field start-up sets is stored at its width: most are small values over cleared
    // memory, where a wider or narrower store leaves the same bytes.
    static void ExpectStartUpWidths(MemoryWatch& watch) {
        std::map<u32, u32> widths;
        for (u32 o : {mgr::kCleared2, mgr::kResumeMask, mgr::kTickPeriod}) widths[kState + o] = 2;
        for (u32 o : {mgr::kErrorCode, mgr::kWarnCode, mgr::kTickCounter, mgr::kTicksPerSecond, mgr::kRandState})
            widths[kState + o] = 4;
        for (u32 o : {mgr::kByte60, mgr::kByte61, mgr::kRunState, mgr::kByte57, mgr::kLevel1659, mgr::kLevel1662,
                      mgr::kLevel1663, mgr::kByte64, mgr::kStarted, mgr::kPaused})
            widths[kState + o] = 1;
        for (u32 o : {mgr::kWord3796, mgr::kWord3784, mgr::kWord3788, mgr::kWord3772, mgr::kWord3776})
            widths[kThreadPart + o] = 4;
        for (u32 o : {mgr::kTickSource, mgr::kThreadPriority, mgr::kByte3792}) widths[kThreadPart + o] = 1;
        widths[kTickBlock + 196] = 2, widths[kTickBlock + 198] = 2;
        watch.ExpectFieldWidths([&widths](u32 address) {
            const auto it = widths.find(address);
            return it == widths.end() ? 0u : it->second;
        });
    }
    u32 engineBlocks = 0;
    u32 workerPriority = 20;
    // The command records and callback slots as the real posters left them (`commands` reads them back).
    static std::vector<ChangedBytes> Posted(MemoryWatch& watch) {
        return watch.AsLeftWithin({{kCmdPool, kCmdSlots + 8 * kCmdSlotSize}});
    }
    // Those and what the real tick stop and channel count leave in the tick header, the engine block and the
    // alarm bytes (their own tests check them); the heap lock puts the interrupt mask back.
    static std::vector<ChangedBytes> TickRestarted(MemoryWatch& watch) {
        const u32 alarms = std::min(mgr::kAlarmStart, mgr::kAlarmStop);
        return Posted(watch) +
               watch.AsLeftWithin({{kHeader, kHeader + 0x100},
                                   {kEngBlock, kEngBlock + 0x1000},
                                   {kState + alarms, kState + alarms + 2}}) +
               std::vector<ChangedBytes>{watch.Kept(kIme, 2)};
    }
};

TEST_F(SndManagerTest, ParameterCheckSetsEachFaultBit) {
    struct Case {
        const char* what;
        u32 offset, width, value, bits;
        u32 last = 0x10000;   // above a halfword: the last channel stays as planted
        u32 thread = 0x10000; // the same for the thread's priority byte
    } cases[] = {
        {"valid", 0, 0, 0, 0},
        {"no heap buffer", params::kHeapBuffer, 4, 0, 0x4},
        {"unaligned buffer", params::kHeapBuffer, 4, kHeapBuffer + 8, 0x4},
        {"unaligned size", params::kHeapSize, 4, 0x10004, 0x8},
        {"tick source 2", params::kTickSource, 1, 2, 0x100},
        {"thread priority 3", params::kThreadPriority, 1, 3, 0x200},
        {"thread priority 0x80, unsigned: the worker's 20 not above it", params::kThreadPriority, 1, 0x80, 0x400},
        {"priorities 0x80 and 0x90, both unsigned: in order", params::kWorkerPriority, 1, 0x90, 0, 0x10000, 0x80},
        {"priorities 0xA0 and 0x90, both unsigned: the worker's not above", params::kWorkerPriority, 1, 0x90, 0x400,
         0x10000, 0xA0},
        {"worker not above thread", params::kWorkerPriority, 1, 4, 0x400},
        {"first channel -1", params::kFirstChannel, 2, 0xFFFF, 0x4000},
        {"last channel 16", params::kLastChannel, 2, 16, 0x8000},
        {"first above last", params::kFirstChannel, 2, 1, 0xC000, 0},
        {"no heap size", params::kHeapSize, 4, 0, 0x8},
        {"tick source 1", params::kTickSource, 1, 1, 0},
        // Signed: a last channel of -1 is below the first, not above 15.
        {"last channel -1", params::kLastChannel, 2, 0xFFFF, 0xC000},
        // Both negative and in order: only the first channel is at fault.
        {"channels -2 and -1", params::kFirstChannel, 2, 0xFFFE, 0x4000, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantParams(0);
        if (c.width == 4) Wr(kParams + c.offset, c.value);
        if (c.width == 2) Wr16(kParams + c.offset, c.value);
        if (c.width == 1) Wr8(kParams + c.offset, c.value);
        if (c.last <= 0xFFFF) Wr16(kParams + params::kLastChannel, c.last);
        if (c.thread <= 0xFF) Wr8(kParams + params::kThreadPriority, c.thread);
        // Stale faults and a stale report: the stores of 0 show.
        PlantDistinct(kParams + params::kFaults, 4, 3);
        PlantDistinct(kState + mgr::kErrorCode, 12, 4);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndMgrParamsCheck_routine.address, {kParams}), c.bits);
        std::vector<ChangedBytes> want = {At32(kParams + params::kFaults, c.bits)};
        if (c.bits)
            want.insert(want.end(), {At32(kState + mgr::kErrorCode, err::kBadArgument),
                                     At32(kState + mgr::kErrorDetail, c.bits), At32(kState + mgr::kErrorDetail2, 0)});
        watch.ExpectChanges(want);
        Fresh();
    }
    // Priority 4 with the worker at 5 is the smallest valid pair.
    PlantParams(0);
    Wr8(kParams + params::kWorkerPriority, 5);
    EXPECT_EQ(Run(SndMgrParamsCheck_routine.address, {kParams}), 0u);
}

TEST_F(SndManagerTest, ParameterCheckRefusesANullOrUnalignedBlockWithoutWritingIt) {
    for (u32 block : {0u, kParams + 2}) {
        PlantDistinct(kParams, 64, 5);
        PlantDistinct(kState + mgr::kErrorCode, 12, 6);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndMgrParamsCheck_routine.address, {block}), params::kNoBlock);
        watch.ExpectChanges({At32(kState + mgr::kErrorCode, err::kBadArgument), At32(kState + mgr::kErrorDetail, 0),
                             At32(kState + mgr::kErrorDetail2, 0)});
        Fresh();
    }
}

TEST_F(SndManagerTest, SettersStoreOrRefuseANullBlock) {
    const u32 neg3 = static_cast<u32>(-3), neg1 = static_cast<u32>(-1);
    struct Case {
        const char* what;
        u32 setter, a, b;
        std::vector<ChangedBytes> changes;
    } cases[] = {
        {"heap",
         SndMgrParamsSetHeap_routine.address,
         0x1230,
         0x4560,
         {At32(kParams + params::kHeapBuffer, 0x1230), At32(kParams + params::kHeapSize, 0x4560)}},
        {"tick",
         SndMgrParamsSetTick_routine.address,
         1,
         0x109,
         {At8(kParams + params::kThreadPriority, 9), At8(kParams + params::kTickSource, 1)}},
        {"channels",
         SndMgrParamsSetChannels_routine.address,
         2,
         0x10007,
         {At16(kParams + params::kFirstChannel, 2), At16(kParams + params::kLastChannel, 7)}},
        // A negative first channel is 0, a negative last 15; 0 itself stays.
        {"negative channels",
         SndMgrParamsSetChannels_routine.address,
         neg3,
         neg1,
         {At16(kParams + params::kFirstChannel, 0), At16(kParams + params::kLastChannel, 15)}},
        {"channels at 0",
         SndMgrParamsSetChannels_routine.address,
         0,
         0,
         {At16(kParams + params::kFirstChannel, 0), At16(kParams + params::kLastChannel, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantDistinct(kParams, 64, 7);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(c.setter, {kParams, c.a, c.b}), 0u);
        watch.ExpectChanges(c.changes);
        Fresh();
    }
    // A null block: a reported bad argument, the block untouched.
    for (u32 setter : {SndMgrParamsSetHeap_routine.address, SndMgrParamsSetTick_routine.address,
                       SndMgrParamsSetChannels_routine.address}) {
        SCOPED_TRACE(setter);
        PlantDistinct(kState + mgr::kErrorCode, 12, 9);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(setter, {0, 1, 2}), err::kBadArgument);
        watch.ExpectChanges({At32(kState + mgr::kErrorCode, err::kBadArgument), At32(kState + mgr::kErrorDetail, 0),
                             At32(kState + mgr::kErrorDetail2, 0)});
        Fresh();
    }
}

TEST_F(SndManagerTest, ReportsRecordAndCallTheGamesRoutine) {
    struct Case {
        u32 report, fields, routineField, argumentPool, routine;
    } cases[] = {
        {SndMgrEntryA_routine.address, mgr::kErrorCode, mgr::kErrorRoutine, 0x0206C884, kErrorRoutine},
        {SndMgrWarn_routine.address, mgr::kWarnCode, mgr::kWarnRoutine, 0x0206C8C0, kWarnRoutine},
    };
    Fake(kErrorRoutine, [](u32* r) { r[0] = 0x77; });
    Fake(kWarnRoutine, [](u32* r) { r[0] = 0x88; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        Wr(c.argumentPool, 0xC0DE);
        Wr(kState + c.routineField, 0);
        PlantDistinct(kState + c.fields, 12, c.fields);
        MemoryWatch quiet = WatchMemory();
        Run(c.report, {static_cast<u32>(-24), 5, 6});
        quiet.ExpectChanges({At32(kState + c.fields, static_cast<u32>(-24)), At32(kState + c.fields + 4, 5),
                             At32(kState + c.fields + 8, 6)});
        EXPECT_TRUE(CallsTo(c.routine).empty()) << "no routine set: only recorded";
        Wr(kState + c.routineField, c.routine);
        MemoryWatch told = WatchMemory();
        EXPECT_EQ(Run(c.report, {static_cast<u32>(-65), 7, 8}), c.routine == kErrorRoutine ? 0x77u : 0x88u);
        told.ExpectChanges({At32(kState + c.fields, static_cast<u32>(-65)), At32(kState + c.fields + 4, 7),
                            At32(kState + c.fields + 8, 8)});
        // (code, 0, the game's argument word, 0): the details stay in the record.
        ExpectCallsTo(c.routine, {{static_cast<u32>(-65), 0, 0xC0DE, 0}});
    }
}

TEST_F(SndManagerTest, RandomWordsFollowTheShiftXorStep) {
    Wr(0x0206C918, 0x7FFFFFFF);
    Wr(kState + mgr::kRandState, 1);
    EXPECT_EQ(RunChanging(SndRandNext_routine.address, {}, {At32(kState + mgr::kRandState, 0x00020005)}),
              0x00020005u);
    for (u32 i = 0, x = 0x00020005; i < 200; i++) {
        x ^= x << 17;
        x ^= static_cast<u32>(static_cast<s32>(x) >> 15);
        // The whole state word (the result drops its top bit) and nothing else.
        ASSERT_EQ(RunChanging(SndRandNext_routine.address, {}, {At32(kState + mgr::kRandState, x)}), x & 0x7FFFFFFF)
            << i;
    }
}

TEST_F(SndManagerTest, PauseStateAnswersOnlyAfterStartUp) {
    PlantDistinct(kState + mgr::kErrorCode, 12, 8);
    MemoryWatch before = WatchMemory();
    EXPECT_EQ(Run(SndMgrPauseState_routine.address, {}), err::kNotStarted);
    before.ExpectChanges({At32(kState + mgr::kErrorCode, err::kNotStarted), At32(kState + mgr::kErrorDetail, 0),
                          At32(kState + mgr::kErrorDetail2, 0)});
    // Both bytes are signed: any started byte counts, the paused one comes back sign-extended.
    for (u32 paused : {0u, 1u, 0xFFu}) {
        SCOPED_TRACE(paused);
        Wr8(kState + mgr::kStarted, 0x80);
        Wr8(kState + mgr::kPaused, paused);
        MemoryWatch after = WatchMemory();
        EXPECT_EQ(Run(SndMgrPauseState_routine.address, {}), static_cast<u32>(static_cast<fen::s8>(paused)));
        after.ExpectUnchanged();
    }
}

TEST_F(SndManagerTest, SmallRoutinesReachedByAddress) {
    EXPECT_EQ(RunChanging(SndNullHandlerA_routine.address, {5}, {}), 0u);
    EXPECT_EQ(RunChanging(SndNullHandlerB_routine.address, {5}, {}), 0u);
    Wr(0x0206C9B4, kVeneerTarget), Wr(0x0206C9B8, 0x8765ABCD);
    Fake(kVeneerTarget, [](u32*) {});
    RunChanging(SndVeneer6c9a8_routine.address, {0x80010001, 0xFFFF8002, 3, 0x80000004}, {});
    const auto calls = CallsTo(kVeneerTarget);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].r0, 0x80010001u);
    EXPECT_EQ(calls[0].r1, 0xFFFF8002u);
    EXPECT_EQ(calls[0].r2, 0x8765ABCDu) << "the whole pool word";
    EXPECT_EQ(calls[0].r3, 0x80000004u) << "left as the caller had it";
    EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "a tail call returns to the veneer's caller";
}

TEST_F(SndManagerTest, StartUpFillsTheStateAndStartsTheTickThreadsAndPool) {
    workerPriority = 0x90; // a priority byte past 0x7F reaches the worker's thread unsigned
    Wr16(kAux + tick::kAuxWork, 0xA5A5), Wr16(kAux + tick::kAuxCounter, 0x5A5A); // stale aux work
    // Stale state words that start-up sets whole.
    Wr16(kState + mgr::kCleared2, 0xA5A5);
    for (u32 o : {mgr::kErrorCode, mgr::kWarnCode, mgr::kTickCounter, mgr::kTicksPerSecond})
        Wr(kState + o, 0xA5A5A5A5);
    for (u32 o = 0; o < 16; o += 4) Wr(kState + mgr::kCleared1820 + o, 0xA5A5A5A5);
    // The words just past the cleared run and past the three copied init words are not theirs.
    Wr(kState + mgr::kCleared1820 + 16, 0xC1C2C3C4), Wr(kInitWords + 12, 0xD1D2D3D4);
    Wr(kParams + params::kInitWords + 12, 0xE1E2E3E4);
    for (u32 o : {mgr::kWord3784, mgr::kWord3788, mgr::kWord3772, mgr::kWord3776}) Wr(kThreadPart + o, 0xA5A5A5A5);
    Wr8(kThreadPart + mgr::kByte3792, 0xA5);
    // A last channel below the 16 the count is capped at: the count is exactly one more.
    {
        MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Init(0, 9), 0u);
        ExpectStartUpWidths(watch);
    }
    EXPECT_EQ(Rd16(kState + mgr::kCleared2), 0u);
    for (u32 o : {mgr::kErrorCode, mgr::kWarnCode, mgr::kTickCounter}) EXPECT_EQ(Rd(kState + o), 0u) << o;
    for (u32 o = 0; o < 16; o += 4) EXPECT_EQ(Rd(kState + mgr::kCleared1820 + o), 0u) << o;
    EXPECT_EQ(Rd(kState + mgr::kCleared1820 + 16), 0xC1C2C3C4u);
    EXPECT_EQ(Rd(kInitWords + 12), 0xD1D2D3D4u);
    for (u32 o : {mgr::kWord3784, mgr::kWord3772, mgr::kWord3776}) EXPECT_EQ(Rd(kThreadPart + o), 0u) << o;
    EXPECT_EQ(Rd8(kThreadPart + mgr::kByte3792), 0u);
    // The aux module cleared and its effect thread started.
    EXPECT_EQ(Rd16(kAux + tick::kAuxWork), 0u);
    EXPECT_EQ(Rd16(kAux + tick::kAuxCounter), 0u);
    ExpectCallsTo(SndFxThreadStart_routine.address, {{}});
    EXPECT_EQ(Rd8(kState + mgr::kStarted), 1u);
    EXPECT_EQ(Rd8(kState + mgr::kPaused), 0u);
    EXPECT_EQ(Rd8(kState + mgr::kRunState), mgr::kRunning);
    EXPECT_EQ(Rd8(kState + mgr::kByte57), 2u);
    EXPECT_EQ(Rd8(kState + mgr::kByte60), 0xFFu);
    EXPECT_EQ(Rd8(kState + mgr::kByte61), 1u);
    EXPECT_EQ(Rd16(kState + mgr::kResumeMask), 0x0FFFu);
    EXPECT_EQ(Rd16(kState + mgr::kTickPeriod), 0x01ABu) << "the word's low half";
    EXPECT_EQ(Rd(kState + mgr::kTicksPerSecond), 100u);
    EXPECT_EQ(Rd(kState + mgr::kRandState), kSeed);
    EXPECT_EQ(Rd8(kThreadPart + mgr::kTickSource), 0u);
    EXPECT_EQ(Rd(kThreadPart + mgr::kWord3796), 0x3796AAAAu);
    EXPECT_EQ(Rd8(kThreadPart + mgr::kThreadPriority), 4u);
    EXPECT_EQ(Rd8(kState + mgr::kLevel1659), 100u);
    EXPECT_EQ(Rd8(kState + mgr::kLevel1662), 64u);
    EXPECT_EQ(Rd8(kState + mgr::kLevel1663), 127u);
    EXPECT_EQ(Rd(kThreadPart + mgr::kWord3788), 1u);
    for (u32 i = 0; i < 128; i++) ASSERT_EQ(Rd8(kClearedBlock + 1652 + i), 0u) << i;
    EXPECT_EQ(Rd8(kClearedBlock + 1651), 0xEEu);
    EXPECT_EQ(Rd8(kClearedBlock + 1780), 0xEEu);
    for (u32 i = 0; i < 15; i++) ASSERT_EQ(Rd8(kLevels + 64 + i), 127u) << i;
    EXPECT_EQ(Rd8(kLevels + 79), 0xEEu);
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(Rd(kInitWords + 4 * i), 0x7C8D00B1 + 0x01000000 * i);
        EXPECT_EQ(Rd(kHeapWords + 4 * i), 0x5A6B00A1 + 0x01000000 * i);
    }
    EXPECT_EQ(Rd16(kTickBlock + 196), 0xFFFFu);
    EXPECT_EQ(Rd16(kTickBlock + 198), 0x01ABu);
    EXPECT_EQ(Rd(kState + mgr::kHeapStart), kHeapBuffer);
    EXPECT_EQ(Rd(kState + mgr::kHeapEnd), kHeapBuffer + kHeapBytes);
    EXPECT_EQ(Rd16(kHeader + tick::kHeaderChannels), 10u) << "last channel 9 + 1";
    EXPECT_EQ(Rd(kStreamModule + tick::kModuleReady), 1u);
    // Both threads take their stacks from the top of the heap.
    const auto threads = CallsTo(SysThreadCreate_routine.address);
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0].r0, kSoundThread);
    EXPECT_EQ(threads[0].r1, 0x02071014u);
    EXPECT_EQ(threads[0].r3, kHeapBuffer + kHeapBytes);
    EXPECT_EQ(threads[0].stack[1], 4u);
    EXPECT_EQ(threads[1].r0, kWorkerThread);
    EXPECT_EQ(threads[1].r1, SndWorkerMain_routine.address);
    EXPECT_EQ(threads[1].r3, kHeapBuffer + kHeapBytes - 2048 - 16);
    EXPECT_EQ(threads[1].stack[1], 0x90u);
    for (const fentest::Call& t : threads) {
        EXPECT_EQ(t.r2, 0u) << "argument";
        EXPECT_EQ(t.stack[0], 2048u) << "stack size";
    }
    // The pool: three players of four tracks.
    EXPECT_EQ(Rd8(kState + mgr::kPoolPlayers), 3u);
    EXPECT_EQ(Rd8(kState + mgr::kPoolTracks), 4u);
    u32 players = 0;
    std::vector<std::vector<u32>> pooled;
    for (u32 p = Rd(kState + mgr::kPooled); p != 0; p = Rd(p + player::kNext), players++) {
        EXPECT_EQ(Rd8(p + player::kCapacity), 4u);
        pooled.push_back({p});
    }
    EXPECT_EQ(players, 3u);
    // Each player's engine block: (the capacity as engine value, the owner value with the pool tag's low
    // byte, that byte); then its track slots reset, player by player in list order.
    ExpectCallsTo(SndPlayerCreate_routine.address,
                  {{4, 0x00AB004C, 0x4C}, {4, 0x00AB004C, 0x4C}, {4, 0x00AB004C, 0x4C}});
    ExpectCallsTo(SndSeqTracksReset_routine.address, pooled);
    // The channel count, then the alarm tick, through the command queue.
    EXPECT_EQ(commands, (std::vector<std::vector<u32>>{Cmd(12, 0, 0, 0, 0),
                                                       Cmd(13, kChannelMask, kChannelMask, kChannelMask, 0),
                                                       Cmd(18, 0, kAlarmTiming, kAlarmTiming, 2),
                                                       Cmd(12, 0, 0, 1, 0),
                                                       {kFlushMark, 1},
                                                       {kWaitMark, 1}}));
    EXPECT_EQ(Rd(kCmdSlots + 0), kAlarmHandler) << "alarm 0's handler armed on the ARM9 side";
    EXPECT_EQ(Rd(kCmdSlots + 4), kAlarmArgument);
    ASSERT_FALSE(CallOrder().empty());
    EXPECT_EQ(CallOrder().front(), SysTickInit_routine.address);
    const auto tickSet = CallsTo(SysTickSet_routine.address);
    ASSERT_EQ(tickSet.size(), 1u);
    EXPECT_EQ(tickSet[0].r0 | tickSet[0].r1, 0u);
}

TEST_F(SndManagerTest, TheFrameTickPostsNoAlarmCommands) {
    Wr(kState + mgr::kTicksPerSecond, 0xA5A5A5A5); // stale: set whole
    {
        MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Init(1), 0u);
        ExpectStartUpWidths(watch);
    }
    EXPECT_EQ(Rd16(kState + mgr::kTickPeriod), 0x02CDu);
    EXPECT_EQ(Rd(kState + mgr::kTicksPerSecond), 60u);
    EXPECT_EQ(Rd8(kThreadPart + mgr::kTickSource), 1u);
    EXPECT_EQ(commands, (std::vector<std::vector<u32>>{Cmd(12, 0, 0, 0, 0),
                                                       Cmd(13, kChannelMask, kChannelMask, kChannelMask, 0)}));
    commands.clear();
    EXPECT_EQ(Run(SndMgrPause_routine.address, {}), 0u);
    EXPECT_EQ(commands, (std::vector<std::vector<u32>>{Cmd(13, kStopMask, 0, 1, 0),
                                                       {kFlushMark, 1},
                                                       {kWaitMark, 1},
                                                       Cmd(12, 0, 0, 0, 0),
                                                       Cmd(13, kChannelMask, kChannelMask, kChannelMask, 0)}));
    commands.clear();
    EXPECT_EQ(Run(SndMgrResume_routine.address, {0}), 0u);
    EXPECT_TRUE(commands.empty()) << "nothing to restart with the frame tick";
}

TEST_F(SndManagerTest, PauseAndResumeWithTheAlarmTick) {
    ASSERT_EQ(Init(0), 0u);
    commands.clear();
    callLog.calls.clear();
    EXPECT_EQ(RunChanging(SndMgrResume_routine.address, {0}, {}), 0u);
    ExpectCallList({});
    EXPECT_TRUE(commands.empty()) << "resume while running changes nothing";
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndMgrPause_routine.address, {}), 0u);
        watch.ExpectChanges(
            std::vector<ChangedBytes>{At8(kState + mgr::kPaused, 1), At8(kState + mgr::kRunState, mgr::kHeld)} +
            TickRestarted(watch));
    }
    EXPECT_EQ(Rd8(kState + mgr::kPaused), 1u);
    EXPECT_EQ(Rd8(kState + mgr::kRunState), mgr::kHeld);
    EXPECT_EQ(commands, (std::vector<std::vector<u32>>{Cmd(13, kStopMask, 0, 1, 0),
                                                       Cmd(18, 0, 0, 0, 4),
                                                       {kFlushMark, 1},
                                                       {kWaitMark, 1},
                                                       Cmd(12, 0, 0, 0, 0),
                                                       Cmd(13, kChannelMask, kChannelMask, kChannelMask, 0)}));
    EXPECT_EQ(Rd16(kHeader + tick::kHeaderChannels), 16u) << "the pause keeps the channel count";
    // The stopped alarm's callback slot holds no routine and no argument.
    EXPECT_EQ(Rd(kCmdSlots + 0), 0u);
    EXPECT_EQ(Rd(kCmdSlots + 4), 0u);
    commands.clear();
    EXPECT_EQ(RunChanging(SndMgrPause_routine.address, {}, {}), 0u);
    EXPECT_TRUE(commands.empty()) << "a second pause is a no-op";
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndMgrResume_routine.address, {0}), 0u);
        watch.ExpectChanges(
            std::vector<ChangedBytes>{At8(kState + mgr::kPaused, 0), At8(kState + mgr::kRunState, mgr::kRunning)} +
            TickRestarted(watch));
    }
    EXPECT_EQ(Rd8(kState + mgr::kPaused), 0u);
    EXPECT_EQ(Rd8(kState + mgr::kRunState), mgr::kRunning);
    EXPECT_EQ(commands,
              (std::vector<std::vector<u32>>{
                  Cmd(18, 0, kAlarmTiming, kAlarmTiming, 6), Cmd(12, 0, 0, 1, 0), {kFlushMark, 1}, {kWaitMark, 1}}));
    EXPECT_EQ(Rd(kCmdSlots + 0), kAlarmHandler) << "the resumed alarm's handler armed again";
    EXPECT_EQ(Rd(kCmdSlots + 4), kAlarmArgument);
    // A held player at the head of each list is released, with a volume fade over 100 ms.
    const u32 held[2] = {kData + 0xB000, kData + 0xB100};
    for (u32 p : held) {
        Zero(p, 0xA8);
        Wr8(p + player::kHeld, 1);
    }
    Wr(held[0] + player::kNext, 0);
    Wr(held[1] + player::kNext, Rd(kState + mgr::kPooled));
    Wr(kState + mgr::kDedicated, held[0]);
    Wr(kState + mgr::kPooled, held[1]);
    Wr16(kState + mgr::kResumeMask, 0);
    EXPECT_EQ(Run(SndMgrPause_routine.address, {}), 0u);
    EXPECT_EQ(Run(SndMgrResume_routine.address, {100}), 0u);
    for (u32 p : held) {
        EXPECT_EQ(Rd8(p + player::kHeld), 0u) << std::hex << p;
        EXPECT_EQ(Rd8(p + player::kEngineRunning), 1u) << std::hex << p;
        EXPECT_EQ(Rd8(p + player::kFadeBits) & player::kFadeVolume, player::kFadeVolume) << std::hex << p;
    }
    // The resume mask's low nibble gives the dedicated list's mode, its second nibble the pooled list's.
    Through(SndPlayerListResume_routine.address, &SndPlayerListResume);
    Through(SndPlayerListPause_routine.address, &SndPlayerListPause);
    Through(SndStreamPauseAll_routine.address, &SndStreamPauseAll);
    Through(SndStreamResumeAll_routine.address, &SndStreamResumeAll);
    struct {
        u32 mask, dedicated, pooled;
    } masks[] = {{0x0001, 1, 0}, {0x0008, 1, 0}, {0x0010, 0, 1}, {0x0080, 0, 1}, {0x0F00, 0, 0}, {0x0FFF, 1, 1}};
    for (const auto& m : masks) {
        SCOPED_TRACE(m.mask);
        Wr16(kState + mgr::kResumeMask, m.mask);
        callLog.calls.clear();
        EXPECT_EQ(Run(SndMgrPause_routine.address, {}), 0u);
        // Each list from its head; the streams with 0.
        ExpectCallsTo(SndPlayerListPause_routine, {{held[0]}, {held[1]}});
        ExpectCallsTo(SndStreamPauseAll_routine, {{0}});
        callLog.calls.clear();
        EXPECT_EQ(Run(SndMgrResume_routine.address, {7}), 0u);
        ExpectCallsTo(SndPlayerListResume_routine, {{held[0], 7, m.dedicated}, {held[1], 7, m.pooled}});
        ExpectCallsTo(SndStreamResumeAll_routine, {{7}}); // the fade
    }
}

TEST_F(SndManagerTest, LifecycleRefusals) {
    PlantDistinct(kState + mgr::kErrorCode, 12, 4);
    callLog.calls.clear();
    EXPECT_EQ(RunChanging(SndMgrShutdown_routine.address, {0}, {}), err::kNotStarted)
        << "shutdown before start-up is not reported";
    ExpectCallList({});
    EXPECT_EQ(RunChanging(SndMgrPause_routine.address, {0},
                          {At32(kState + mgr::kErrorCode, err::kNotStarted), At32(kState + mgr::kErrorDetail, 0),
                           At32(kState + mgr::kErrorDetail2, 0)}),
              err::kNotStarted);
    ExpectCallList({});
    EXPECT_EQ(Rd(kState + mgr::kErrorCode), err::kNotStarted);
    ASSERT_EQ(Init(0), 0u);
    Wr8(kState + mgr::kPaused, 1); // started and paused: the byte beside the started flag
    const std::vector<u8> before = [&] {
        std::vector<u8> v;
        for (u32 i = 0; i < 0x1000; i++) v.push_back(static_cast<u8>(Rd8(kState + i)));
        return v;
    }();
    commands.clear();
    PlantDistinct(kState + mgr::kErrorCode, 12, 5);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndMgrInit_routine.address, {kParams}), err::kStarted);
        watch.ExpectChanges({At32(kState + mgr::kErrorCode, err::kStarted), At32(kState + mgr::kErrorDetail, 0),
                             At32(kState + mgr::kErrorDetail2, 0)});
    }
    EXPECT_TRUE(commands.empty());
    for (u32 i = 0; i < 0x1000; i++) {
        if (i >= mgr::kErrorCode && i < mgr::kErrorCode + 12) continue;
        ASSERT_EQ(Rd8(kState + i), before[i]) << "a second start-up changes only the error fields: +" << i;
    }
    EXPECT_EQ(Rd(kState + mgr::kErrorCode), err::kStarted);
    // A bad block is refused as -30 with the fault bits.
    Wr8(kState + mgr::kStarted, 0);
    Wr8(kParams + params::kTickSource, 5);
    PlantDistinct(kState + mgr::kErrorCode, 12, 6);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndMgrInit_routine.address, {kParams}), err::kBadParams);
        // The block's fault word too.
        watch.ExpectChanges(
            {At32(kParams + params::kFaults, params::kBadTickSource), At32(kState + mgr::kErrorCode, err::kBadParams),
             At32(kState + mgr::kErrorDetail, params::kBadTickSource), At32(kState + mgr::kErrorDetail2, 0)});
    }
    EXPECT_EQ(Rd(kState + mgr::kErrorCode), err::kBadParams);
    EXPECT_EQ(Rd(kState + mgr::kErrorDetail), params::kBadTickSource);
}

TEST_F(SndManagerTest, ShutdownStopsTheWorkerTickAndThreadAndForgetsTheHeap) {
    ASSERT_EQ(Init(0), 0u);
    commands.clear();
    callLog.calls.clear();
    // Stale fields the shutdown clears: their stores of 0 show, and their widths.
    Wr(kState + mgr::kTickCounter, 0x10099), Wr(kState + mgr::kErrorCode, 0x11111111);
    Wr(kState + mgr::kWarnCode, 0x22222222), Wr16(kState + mgr::kCleared2, 0x3333), Wr8(kState + mgr::kPaused, 1);
    Through(SndMgrStopAll_routine.address, &SndMgrStopAll);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndMgrShutdown_routine.address, {0}), 0u);
        const std::map<u32, u32> widths = {{kState + mgr::kStarted, 1},     {kState + mgr::kPaused, 1},
                                           {kState + mgr::kTickCounter, 4}, {kState + mgr::kErrorCode, 4},
                                           {kState + mgr::kWarnCode, 4},    {kState + mgr::kCleared2, 2}};
        watch.ExpectFieldWidths([&widths](u32 address) {
            const auto it = widths.find(address);
            return it == widths.end() ? 0u : it->second;
        });
    }
    ExpectCallsTo(SndMgrStopAll_routine, {{0}}); // at once
    EXPECT_EQ(Rd8(kState + mgr::kStarted), 0u);
    EXPECT_EQ(Rd8(kState + mgr::kPaused), 0u);
    EXPECT_EQ(Rd(kState + mgr::kTickCounter), 0u);
    EXPECT_EQ(Rd(kState + mgr::kErrorCode), 0u);
    EXPECT_EQ(Rd(kState + mgr::kWarnCode), 0u);
    EXPECT_EQ(Rd16(kState + mgr::kCleared2), 0u);
    EXPECT_EQ(Rd(kState + mgr::kHeapStart), 0u);
    EXPECT_EQ(Rd8(kThreadPart + mgr::kWorkerQuit), 1u);
    EXPECT_EQ(Rd8(kThreadPart + mgr::kThreadRunning), 0u);
    EXPECT_EQ(Rd(kState + mgr::kPooled), 0u);
    EXPECT_EQ(commands, (std::vector<std::vector<u32>>{
                            Cmd(13, kStopMask, 0, 1, 0), Cmd(18, 0, 0, 0, 4), {kFlushMark, 1}, {kWaitMark, 1}}));
    // Worker first (woken and joined), then the sound thread.
    ExpectCallsTo(SysThreadJoin_routine.address, {{kWorkerThread}, {kSoundThread}});
    EXPECT_EQ(CallsTo(SndFxThreadStop_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(kListTail).size(), 1u);
}


TEST_F(SndManagerTest, StopAllAndListsReset) {
    Quiet({SndDedicatedStopAll_routine.address, SndSongStopAll_routine.address, SndStreamStopAll_routine.address});
    RunChanging(SndMgrStopAll_routine.address, {90}, {});
    ExpectCallList({{SndDedicatedStopAll_routine.address, {90}},
                    {SndSongStopAll_routine.address, {90}},
                    {SndStreamStopAll_routine.address, {90}}});

    for (u32 o = mgr::kListWords - 4; o <= mgr::kSongBanks + 4; o += 4) Wr(kState + o, 0xABCD0000 + o);
    Wr(kThreadPart + mgr::kSampleFiles, 0xABCD1234);
    Fake(kListTail, [](u32* r) { r[0] = 0x66; });
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(SndMgrListsReset_routine.address, {}), 0x66u) << "the tail-called routine's result";
    // The list words up to the song banks' and the sample files' head, nothing beside them.
    watch.ExpectChanges({ZerosAt(kState + mgr::kListWords, mgr::kSongBanks + 4 - mgr::kListWords),
                         ZerosAt(kThreadPart + mgr::kSampleFiles, 4)});
    ASSERT_FALSE(CallsTo(kListTail).empty());
    EXPECT_EQ(CallsTo(kListTail).back().lr, fentest::kTestReturn) << "it returns to the caller";
}

} // namespace
} // namespace manager_test
