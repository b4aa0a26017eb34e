// The entries into the Thumb protocol library over the real heap, copy
// routines and settings build with its slot commit. The library's session and
// worker (whose state and thread are the library's own), overlay 0's settings
// writer and the thread sleep after the worker's start are doubles per their
// contracts.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace library_entries_test {
namespace {
using namespace ov02test;

class Ov2LibraryEntriesTest : public Ov2Test {
protected:
    static constexpr u32 kGlobal = 0x021000E0, kWorkerGlobal = 0x021000E8, kSettingsGlobal = 0x021000EC;
    static constexpr u32 kName = 0x02101000, kHwAddress = 0x02101020, kSettings = 0x02108000;
    static constexpr u32 kAllocFn = 0x0232DD6D, kFreeFn = 0x0232DD7D, kCallback = 0x02334001;

    void SetUp() override {
        Ov2Test::SetUp();
        CreateHeap();
        for (u32 pool : {0x023387D8u, 0x02338830u, 0x02338894u}) Plant32(pool, kGlobal);
        Plant32(0x02338834, kGlobal + 4);
        Plant32(0x023387DC, kName), PlantString(kName, "NINTENDO-DSi");
        Plant32(0x023387E0, kAllocFn), Plant32(0x023387E4, kFreeFn);
        for (u32 pool : {0x0233943Cu, 0x02339528u}) Plant32(pool, kWorkerGlobal);
        Plant32(0x0233946C, kWorkerGlobal);
        Plant32(0x02339440, kFreeFn), Plant32(0x02339444, kCallback), Plant32(0x02339448, kAllocFn);
        for (u32 pool : {0x02347C08u, 0x02347D18u}) Plant32(pool, kSettingsGlobal);
        Plant32(kSettingsGlobal, kSettings);
        // SysFixedBytes6Copy's source and copy routine.
        Plant32(0x0207BA04, kHwAddress), Plant32(0x0207BA00, SysByteCopy_routine.address);
        PlantBytes(kHwAddress, {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56});
        // The settings build writes the edit copy into its slot and commits it: overlay 0's writer
        // records the slots flagged.
        for (u32 pool : {kSettingsBuildPool, kSettingsResetPool}) Plant32(pool, kSettingsGlobal);
        Fake(SvcAuxSettingsWriteMarked_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSettings);
            std::vector<u32> slots;
            for (u32 k = 0; k < 4; k++)
                if (RecompRead32(r[1] + 4 * k) != 0) slots.push_back(k);
            written.push_back(slots);
        });
    }
    // The edit copy the build ran on (empty when no build ran), and the slot it went into.
    std::vector<u8> Built() { return written.empty() ? std::vector<u8>{} : Bytes(kSettings + 1024, 256); }
    static constexpr u32 kEdit = kSettings + 1024, kSlot1 = kSettings + 256;
    u32 Request() { return Peek32(kGlobal + 4); }
    // A worker result with the given key code and status, name and keys from a pattern.
    void PlantResult(u32 at, u32 code, u32 status) {
        for (u32 i = 0; i < 232; i++) Put8(at + i, 0x40 + i % 61);
        Plant32(at + kSetupKeyCode, code), Plant32(at + kSetupStatus, status);
    }
    std::vector<std::vector<u32>> written;
};

TEST_F(Ov2LibraryEntriesTest, RequestCarriesTheIdentityParametersAndHardwareAddress) {
    Ov2Fake(TlibSessionStartA_routine.address, [](u32*) { return 0u; });
    Put8(kGlobal, 1);
    MemoryWatch watch = WatchMemory();
    Call(Ov2TlibRequestStart_routine, {});
    const u32 q = Request();
    ASSERT_NE(q, 0u);
    ExpectAllocation(q, 0x26C, 4);
    // The whole request: kind, identity block, parameters and hardware address over zeros.
    std::vector<u8> request(0x26C, 0);
    const auto put = [&](u32 at, const std::vector<u8>& bytes) {
        std::copy(bytes.begin(), bytes.end(), &request[at]);
    };
    put(0, {3, 0, 5, 0, 12, 0}), put(6, {'N', 'I', 'N', 'T', 'E', 'N', 'D', 'O', '-', 'D', 'S', 'i'});
    put(262, {1, 0, 0xFF, 0xFF, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF}), put(272, {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56});
    watch.ExpectChanges(std::vector<ChangedBytes>{At8(kGlobal, 0), At32(kGlobal + 4, q), {q, request}} +
                        HeapBookkeeping());
    // The kind, then the identity block, then the parameters, each a halfword.
    std::vector<std::vector<u32>> halves = {{q, 2, 3}};
    for (u32 at = 2; at < 272; at += 2) halves.push_back({q + at, 2, request[at] | u32{request[at + 1]} << 8});
    std::vector<std::vector<u32>> stored = StoresIn(watch, q, q + 272);
    // Past the allocation's own zeroing, a run of zero words.
    const auto zeroing = std::find_if(stored.begin(), stored.end(),
                                      [](const std::vector<u32>& st) { return st[1] != 4 || st[2] != 0; });
    EXPECT_EQ(std::vector<std::vector<u32>>(zeroing, stored.end()), halves);
    ExpectCallsTo(TlibSessionStartA_routine.address, {{kAllocFn, kFreeFn}});
}

TEST_F(Ov2LibraryEntriesTest, LibraryThatRefusesToStartStopsTheSystem) {
    Ov2Fake(TlibSessionStartA_routine.address, [](u32*) { return static_cast<u32>(-3); });
    EXPECT_FALSE(Finishes(Ov2TlibRequestStart_routine.address, {}));
}

TEST_F(Ov2LibraryEntriesTest, StepAnswersFromTheLibraryAndItsState) {
    const u32 q = Call(Ov2AllocZero_routine, {0x26C, 4}).r0;
    Plant32(kGlobal + 4, q);
    // The state byte's neighbours hold their own values, so a read beside it answers otherwise.
    Put8(q + 277, 0xA1), Put8(q + 279, 0x3C);
    struct Case {
        u32 step, state, answer, done;
    };
    const Case cases[] = {{0, 0, 1, 1}, {0, 7, 1, 1}, {5, 0, 2, 0}, {5, 1, 0, 0},  {5, 2, 2, 0},     {5, 3, 0, 0},
                          {5, 4, 0, 0}, {5, 5, 0, 0}, {5, 6, 2, 0}, {5, 15, 2, 0}, {~0u, 0xFF, 2, 0}};
    for (const Case& c : cases) {
        Put8(kGlobal, 0);
        Put8(q + 278, c.state);
        ForgetCalls();
        Ov2Fake(TlibMessageStep_routine.address, [&](u32*) { return c.step; });
        EXPECT_EQ(CallChanging(Ov2TlibStep_routine, {},
                               c.done ? std::vector<ChangedBytes>{At8(kGlobal, 1)} : std::vector<ChangedBytes>{}),
                  c.answer)
            << c.step << " " << c.state;
        ExpectCallsTo(TlibMessageStep_routine.address, {{q}});
    }
}

TEST_F(Ov2LibraryEntriesTest, EndImportsOnlyACleanFinishedExchangeWhenAsked) {
    struct Case {
        u32 import, state, done;
        bool imported;
    };
    for (const Case& c : {Case{1, 0, 1, true}, Case{0, 0, 1, false}, Case{1, 2, 1, false}, Case{1, 0, 0, false}}) {
        const u32 q = Call(Ov2AllocZero_routine, {0x26C, 4}).r0;
        Plant32(kGlobal + 4, q);
        Put8(kGlobal, c.done);
        Put8(q + 278, c.state);
        Ov2Double(TlibSessionClose_routine.address);
        // The exchange result behind the request: its name (+113) reads "peer".
        PlantString(q + 279 + 113, "peer");
        Fill(kEdit, 256, 0), Put8(kEdit + kWorkSlot, 1);
        ForgetCalls(), written.clear();
        MemoryWatch watch = WatchMemory();
        Call(Ov2TlibRequestEnd_routine, {c.import});
        // The request freed and its word cleared; an import's work record (below) and the slots and
        // heap as the builder and the free left them.
        watch.ExpectChanges(
            watch.AsLeftWithin({{kSettings, kSettings + 1024}, {kArena, kArena + kArenaBytes}}) +
            (c.imported ? std::vector{ChangedBytes{kEdit, Bytes(kEdit, 256)}} : std::vector<ChangedBytes>{}) +
            std::vector{At32(kGlobal + 4, 0)});
        EXPECT_EQ(String(kEdit + kWorkName, 8), c.imported ? "peer" : "") << "the result imported";
        EXPECT_EQ(written.size(), c.imported ? 1u : 0u) << "and slot 1 committed";
        EXPECT_EQ(CallOrder().front(), TlibSessionClose_routine.address & ~1u) << "the session closed first";
        EXPECT_EQ(Request(), 0u);
        EXPECT_TRUE(Blocks(kArena + kHeapUsedList).empty());
    }
}

TEST_F(Ov2LibraryEntriesTest, ExchangeResultFillsTheWorkRecord) {
    constexpr u32 kSource = 0x02102000;
    for (u32 i = 0; i < 160; i++) Put8(kSource + i, 0x80 + i);
    Fill(kSettings + 1024, 256, 0xEE), Put8(kEdit + kWorkSlot, 1);
    MemoryWatch watch = WatchMemory();
    Call(Ov2SettingsImportA_routine, {kSource});
    const auto built = Built();
    ASSERT_EQ(built.size(), 256u) << "the settings builder ran on the filled record";
    std::vector<u8> want(256, 0);
    const auto put = [&](u32 at, u32 from, u32 n) {
        for (u32 i = 0; i < n; i++) want[at + i] = static_cast<u8>(0x80 + from + i);
    };
    for (u32 k = 0; k < 4; k++) put(209 + 5 * k, 6 * k, 5), put(128 + 16 * k, 57 + 14 * k, 13);
    put(96, 24, 32), put(64, 113, 32);
    want[230] = 2, want[231] = 1, want[245] = 1, want[246] = 1;
    want[239] = 0xEE, want[244] = 1; // kept, and everything from +247 on
    for (u32 i = 247; i < 256; i++) want[i] = 0xEE;
    EXPECT_EQ(built, want);
    // The work record as built (the source only read); the settings' slots and the heap as the
    // builder and the marked write left them.
    watch.ExpectChanges(watch.AsLeftWithin({{kSettings, kSettings + 1024}, {kArena, kArena + kArenaBytes}}) +
                        std::vector{ChangedBytes{kEdit, want}});
    EXPECT_EQ(StoresIn(watch, kEdit + kWorkKeyKind, kEdit + kWorkStatus + 1),
              (std::vector<std::vector<u32>>{
                  {kEdit + kWorkKeyKind, 1, 2}, {kEdit + kWorkKeyKind, 1, 2}, {kEdit + kWorkStatus, 1, 1}}))
        << "the key kind and the status, a byte each";
    EXPECT_EQ(Bytes(kSlot1 + 64, 64), Bytes(kEdit + 64, 64)) << "names and keys written into slot 1";
    EXPECT_EQ(Peek32(kSlot1 + kSlotAddress), 0u) << "the address automatic";
}

TEST_F(Ov2LibraryEntriesTest, WorkerResultImportsTheKeysOfItsLength) {
    constexpr u32 kResult = 0x02102000;
    struct Case {
        u32 code, keyBytes, kind;
    };
    // The code is a whole word: one whose low half alone reads 2 is no code.
    for (const Case& c :
         {Case{0, 0, 0}, Case{1, 5, 1}, Case{2, 13, 2}, Case{3, 16, 3}, Case{9, 0, 0}, Case{0x10002, 0, 0}}) {
        PlantResult(kResult, c.code, 1);
        const std::vector<u8> result = Bytes(kResult, 232);
        Fill(kSettings + 1024, 256, 0xEE), Put8(kEdit + kWorkSlot, 1);
        written.clear();
        MemoryWatch watch = WatchMemory();
        Call(Ov2SettingsImportB_routine, {kResult});
        const auto built = Built();
        ASSERT_EQ(built.size(), 256u);
        std::vector<u8> want(256, 0);
        for (u32 i = 0; i < 32; i++) want[64 + i] = Peek8(kResult + i);
        for (u32 k = 0; k < 4; k++)
            for (u32 i = 0; i < c.keyBytes; i++) want[128 + 16 * k + i] = Peek8(kResult + 40 + 32 * k + i);
        want[230] = static_cast<u8>(c.kind), want[231] = 2, want[245] = 1, want[246] = 1;
        want[239] = 0xEE, want[244] = 1;
        for (u32 i = 247; i < 256; i++) want[i] = 0xEE;
        EXPECT_EQ(built, want) << "key code " << c.code;
        // The result only read: the work record as built, the slots and heap as the builder left them.
        watch.ExpectChanges(watch.AsLeftWithin({{kSettings, kSettings + 1024}, {kArena, kArena + kArenaBytes}}) +
                            std::vector{ChangedBytes{kEdit, want}});
        EXPECT_EQ(StoresIn(watch, kEdit + kWorkKeyKind, kEdit + kWorkStatus + 1),
                  (std::vector<std::vector<u32>>{{kEdit + kWorkKeyKind, 1, c.kind},
                                                 {kEdit + kWorkKeyKind, 1, c.kind},
                                                 {kEdit + kWorkStatus, 1, 2}}))
            << "the key kind and the status, a byte each";
    }
}

TEST_F(Ov2LibraryEntriesTest, WorkerStartsOnAHighBlockAndIsWaitedFor) {
    Ov2Fake(TlibWorkerStart_routine.address, [](u32*) { return 1u; });
    Spy(SysThreadSleep_routine.address);
    MemoryWatch watch = WatchMemory();
    Call(Ov2SetupWorkerStart_routine, {});
    const u32 block = Peek32(kWorkerGlobal);
    ASSERT_EQ(Blocks(kArena + kHeapUsedList).size(), 1u);
    EXPECT_EQ(Blocks(kArena + kHeapUsedList)[0].header, block - 16);
    ExpectAllocation(block, 12, -4); // from the high end
    watch.ExpectChanges(std::vector<ChangedBytes>{At32(kWorkerGlobal, block), ZerosAt(block, 12)} +
                        HeapBookkeeping());
    ExpectCallsTo(TlibWorkerStart_routine.address, {{15, 4, kCallback, kAllocFn, kFreeFn, 2048}});
    ExpectCallsTo(SysThreadSleep_routine, {{10}});
    Ov2Fake(TlibWorkerStop_routine.address, [](u32*) { return 1u; });
    const std::vector<u32> earlier = HeapHeaders();
    MemoryWatch wait = WatchMemory();
    Call(Ov2SetupWorkerWait_routine, {});
    EXPECT_TRUE(Blocks(kArena + kHeapUsedList).empty());
    wait.ExpectChanges(std::vector<ChangedBytes>{At32(kWorkerGlobal, 0)} + HeapBookkeeping(kArena, earlier));
}

TEST_F(Ov2LibraryEntriesTest, WorkerFailuresStopTheSystem) {
    Ov2Fake(TlibWorkerStart_routine.address, [](u32*) { return 0u; });
    EXPECT_FALSE(Finishes(Ov2SetupWorkerStart_routine.address, {}));
    Ov2Fake(TlibWorkerStop_routine.address, [](u32*) { return 2u; });
    EXPECT_FALSE(Finishes(Ov2SetupWorkerWait_routine.address, {}));
    Ov2Fake(TlibWorkerResultCopy_routine.address, [](u32*) { return 0u; });
    EXPECT_FALSE(Finishes(Ov2SetupWorkerImport_routine.address, {}));
}

TEST_F(Ov2LibraryEntriesTest, PollReportsTheWorkersStage) {
    constexpr u32 kBlock = 0x02102000;
    Plant32(kWorkerGlobal, kBlock);
    u32 code = 0, status = 1;
    Ov2Fake(TlibWorkerResultCopy_routine.address, [&](u32* r) {
        PlantResult(r[0], code, status);
        return 1u;
    });
    struct Case {
        u32 state, code, status, answer;
    };
    const Case cases[] = {
        {0, 0, 1, 0}, {1, 0, 1, 0}, {2, 0, 1, 1},       {3, 0, 1, 0},      {4, 0, 1, 2},
        {5, 0, 1, 0}, {6, 0, 1, 3}, {6, 3, 1, 3},       {6, 4, 1, 5},      {6, 2, 0, 5},
        {6, 2, 2, 5}, {7, 0, 1, 4}, {6, 0x10003, 1, 5}, {6, 2, 0x10001, 5}}; // code and status are whole words
    for (const Case& c : cases) {
        Plant32(kBlock, c.state);
        code = c.code, status = c.status;
        // The result lands in the routine's own frame only.
        EXPECT_EQ(CallChanging(Ov2SetupWorkerPoll_routine, {}, {}), c.answer) << c.state << " " << c.code;
    }
}

TEST_F(Ov2LibraryEntriesTest, ImportCopiesTheResultThenFillsTheRecord) {
    Ov2Fake(TlibWorkerResultCopy_routine.address, [this](u32* r) {
        PlantResult(r[0], 1, 1);
        return 1u;
    });
    Fill(kEdit, 256, 0xEE), Put8(kEdit + kWorkSlot, 1);
    MemoryWatch watch = WatchMemory();
    Call(Ov2SetupWorkerImport_routine, {});
    // The result copied into the caller's frame; the work record built from it (below), the slots
    // and heap as the builder left them.
    watch.ExpectChanges(watch.AsLeftWithin({{kSettings, kSettings + 1024}, {kArena, kArena + kArenaBytes}}) +
                        std::vector{ChangedBytes{kEdit, Bytes(kEdit, 256)}});
    const auto built = Built();
    ASSERT_EQ(built.size(), 256u);
    EXPECT_EQ(built[230], 1u);
    EXPECT_EQ(built[231], 2u);
    EXPECT_EQ(built[64], 0x40u);
}

} // namespace
} // namespace library_entries_test
