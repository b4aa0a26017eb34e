// Backup-memory access against a card-library double over a host array: the
// page arithmetic and word-sum checksums against host sums, the four tries
// with the lock, id and priority balanced around each request, the header
// area's state codes, the start-up probe, and the backup tool's passes.
#include <random>

#include "game/main/prompts/tests/save_fixture.h"

namespace backup_test {
namespace {

using namespace promptstest;

constexpr u32 kBuffer = 0x02200000, kPageWord = 0x021F0000, kOut = 0x021F0010;

class BackupTest : public SaveTest {
protected:
    // The template's state code ends as a word store and its two progress bytes as byte stores (after the
    // reset's own clearing): the second byte is stored right after the first, so a halfword store of the
    // first shows only in its width.
    void ExpectHeaderWidths(MemoryWatch& watch, u32 header = kHeaderBlock) {
        std::vector<u32> last(3, 0);
        for (const BusStore& st : watch.Stores()) {
            if (st.address == header + 40) last[0] = st.width;
            if (st.address == header + 44) last[1] = st.width;
            if (st.address == header + 45) last[2] = st.width;
        }
        EXPECT_EQ(last, (std::vector<u32>{4, 1, 1})) << "the code's, then each progress byte's store width";
    }
    // The 48 bytes of a header (live template or heap copy): word 0, the
    // game's signature and version, a state code and the two progress bytes.
    std::vector<ChangedBytes> HeaderRows(u32 at, u32 word0, u32 code, u32 a, u32 b) {
        const std::string text = kSignatureText;
        return {At32(at, word0),         {at + 4, std::vector<u8>(text.begin(), text.end())},
                At32(at + 36, kVersion), At32(at + 40, code),
                At8(at + 44, a),         At8(at + 45, b),
                ZerosAt(at + 46, 2)};
    }
    void FillBuffer(u32 size, u32 seed) {
        std::mt19937 rng(seed);
        for (u32 i = 0; i < size; i++) Put8(kBuffer + i, rng());
    }
    u32 HostSum(u32 size) { return WordSum(Bytes(kBuffer, size < 4 ? 4 : size), 0, size); }
};

TEST_F(BackupTest, ChecksumCoversTheWholeWordsAfterWordZero) {
    for (u32 size : {0u, 4u, 7u, 8u, 11u, 12u, 256u, 1021u}) {
        FillBuffer(size + 8, size);
        const u32 want = size < 8 ? 0 : HostSum(size);
        SCOPED_TRACE(size);
        {
            MemoryWatch watch = WatchMemory();
            Call(SaveChecksumStamp_routine, {kBuffer, size});
            watch.ExpectChanges({At32(kBuffer, want)}); // word 0 alone
        }
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SaveChecksumVerify_routine, {kBuffer, size}).r0, 0u);
        watch.ExpectUnchanged();
        if (size >= 8) {
            Put8(kBuffer + 4 * (size / 4) - 1, Peek8(kBuffer + 4 * (size / 4) - 1) ^ 1);
            EXPECT_EQ(Call(SaveChecksumVerify_routine, {kBuffer, size}).r0, 1u) << size;
        }
    }
    // The bytes past the last whole word are not covered.
    FillBuffer(16, 9);
    Call(SaveChecksumStamp_routine, {kBuffer, 14});
    Put8(kBuffer + 13, Peek8(kBuffer + 13) + 1);
    EXPECT_EQ(Call(SaveChecksumVerify_routine, {kBuffer, 14}).r0, 0u);
}

TEST_F(BackupTest, CheckedBlocksAdvanceThePageWordByThePagesTouched) {
    struct Case {
        u32 size, pages;
    } cases[] = {{0, 0}, {1, 1}, {256, 1}, {257, 2}, {46684, 183}, {51200, 200}};
    for (const Case& c : cases) {
        FillBuffer(c.size, c.size);
        Plant32(kPageWord, 3);
        requests.clear();
        SCOPED_TRACE(c.size);
        const u32 stamp = c.size < 8 ? 0 : HostSum(c.size);
        {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(BackupWriteChecked_routine, {kPageWord, kBuffer, c.size}).r0, 0u);
            // The page word moved on and the block's word 0 stamped before it is written, even for
            // a block shorter than a word.
            watch.ExpectChanges({At32(kPageWord, 3 + c.pages), At32(kBuffer, stamp)});
        }
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].second, 3u * 256) << "written at the start page";
        Plant32(kPageWord, 3);
        // A block shorter than a word reads none: the verify then compares
        // the destination's own word 0, here 0, with the sum of no words.
        PlantZero(kBuffer + 0x10000, 4);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(BackupReadChecked_routine, {kPageWord, kBuffer + 0x10000, c.size}).r0, 0u) << c.size;
        watch.ExpectChanges({At32(kPageWord, 3 + c.pages), {kBuffer + 0x10000, Bytes(kBuffer, c.size)}});
    }
}

TEST_F(BackupTest, RequestsCarryTheCardLibraryWordsUnderLockAndPriority) {
    FillBuffer(300, 1);
    Plant32(kPageWord, 5);
    const u32 stamp = HostSum(300);
    CallChanging(BackupWriteChecked_routine, {kPageWord, kBuffer, 300}, {At32(kPageWord, 7), At32(kBuffer, stamp)});
    // The probe read before the write: 128 bytes into a buffer of the writer's stack.
    const std::vector<fentest::Call> seen = CallsTo(CardBackupRequest_routine.address);
    ASSERT_EQ(seen.size(), 2u);
    const u32 probe = seen[0].r1;
    EXPECT_GE(probe, seen[0].sp + 20) << "above the request's stack words";
    EXPECT_LE(probe + 128, kStackTop);
    // Lock id 64 first; the card words: (first, second, length, routine, its argument, async, kind, count, mode).
    const u32 task = kTask;
    ExpectCallList({{CardBackupTypeGet_routine.address, {}},
                    {SysLockIdAlloc_routine.address, {}},
                    {TaskFindCurrent_routine.address, {}},
                    {TaskSetPriority_routine.address, {task, 19}},
                    {CardBackupLock_routine.address, {64}},
                    {CardBackupRequest_routine.address, {5 * 256, probe, 128, 0, 0, 0, 6, 1, 0}},
                    {CardBackupRequest_routine.address, {kBuffer, 5 * 256, 300, 0, 0, 0, 8, 10, 2}},
                    {TaskSetPriority_routine.address, {task, kTaskPriority}},
                    {CardBackupUnlock_routine.address, {64}},
                    {SysLockIdFree_routine.address, {64}}});
    callLog.calls.clear();
    Plant32(kPageWord, 5);
    CallChanging(BackupReadChecked_routine, {kPageWord, kBuffer + 0x1000, 300},
                 {At32(kPageWord, 7), {kBuffer + 0x1000, Bytes(kBuffer, 300)}});
    // The read takes the lock before the priority.
    ExpectCallList({{CardBackupTypeGet_routine.address, {}},
                    {SysLockIdAlloc_routine.address, {}},
                    {TaskFindCurrent_routine.address, {}},
                    {CardBackupLock_routine.address, {65}},
                    {TaskSetPriority_routine.address, {task, 19}},
                    {CardBackupRequest_routine.address, {5 * 256, kBuffer + 0x1000, 300, 0, 0, 0, 6, 1, 0}},
                    {TaskSetPriority_routine.address, {task, kTaskPriority}},
                    {CardBackupUnlock_routine.address, {65}},
                    {SysLockIdFree_routine.address, {65}}});
}

TEST_F(BackupTest, FailedRequestsAreTriedFourTimesWithTheFatalCheckBetween) {
    struct Case {
        const char* name;
        int failures;      // requests of the kind that fail first
        u32 kind;          // 6 read, 8 write
        u32 checkedResult; // from the checked routine
        size_t requestsMade;
    } cases[] = {
        {"read ok at the fourth try", 3, 6, 0, 4},
        {"read fails four times", 4, 6, 1, 4},
        {"write ok at the fourth try", 3, 8, 0, 8},
        {"write fails four times", 4, 8, 2, 8},
    };
    SetBackupWord(0, WordSum(backup, 0, 64));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int left = c.failures;
        fail = [&](const BackupRequest& q) { return q.kind == c.kind && left-- > 0; };
        requests.clear(), events.clear();
        Plant32(kPageWord, 0);
        const auto& routine = c.kind == 6 ? BackupReadChecked_routine : BackupWriteChecked_routine;
        EXPECT_EQ(Call(routine, {kPageWord, kBuffer, 64}).r0, c.checkedResult);
        EXPECT_EQ(requests.size(), c.requestsMade);
        EXPECT_EQ(Count("fatal check"), static_cast<size_t>(std::min(c.failures, 4)));
        EXPECT_EQ(Count("alloc"), Count("free"));
        EXPECT_EQ(Count("lock"), Count("unlock"));
        EXPECT_EQ(priority, kTaskPriority);
    }
}

TEST_F(BackupTest, ProbeReadFailureOrNoDeviceEndsAtOnce) {
    fail = [](const BackupRequest& q) { return q.kind == 6; };
    Plant32(kPageWord, 0);
    EXPECT_EQ(CallChanging(BackupWriteRaw_routine, {0, kBuffer, 64}, {}), 4u);
    const u32 stamp = HostSum(64);
    EXPECT_EQ(CallChanging(BackupWriteChecked_routine, {kPageWord, kBuffer, 64},
                           {At32(kPageWord, 1), At32(kBuffer, stamp)}),
              1u);
    for (const BackupRequest& q : requests) EXPECT_EQ(q.kind, 6u) << "nothing written";
    EXPECT_EQ(requests.size(), 2u) << "no further try";
    EXPECT_EQ(Count("fatal check"), 0u);
    EXPECT_EQ(Count("alloc"), Count("free"));
    EXPECT_EQ(priority, kTaskPriority);

    requests.clear();
    fail = {};
    deviceKind = 0x0102; // low byte 2: not usable
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(BackupReadRaw_routine, {0, kBuffer, 64}, {}), 3u);
    EXPECT_EQ(CallChanging(BackupWriteRaw_routine, {0, kBuffer, 64}, {}), 3u);
    Plant32(kPageWord, 0);
    EXPECT_EQ(CallChanging(BackupWriteChecked_routine, {kPageWord, kBuffer, 64},
                           {At32(kPageWord, 1), At32(kBuffer, stamp)}),
              2u);
    EXPECT_EQ(CallChanging(BackupReadChecked_routine, {kPageWord, kBuffer, 64}, {At32(kPageWord, 2)}), 1u);
    // Nothing but the device check: no lock, id or priority taken.
    ExpectCallsTo(CardBackupTypeGet_routine, {{}, {}, {}, {}});
    EXPECT_EQ(callLog.calls.size(), 4u);
    // A negative size: the page count divides toward zero (-45 / 256 is 0 pages) and the sum has no words.
    const u32 negative = static_cast<u32>(-300);
    Plant32(kPageWord, 3);
    EXPECT_EQ(CallChanging(BackupReadChecked_routine, {kPageWord, kBuffer, negative}, {At32(kPageWord, 3)}), 1u);
    EXPECT_EQ(CallChanging(BackupWriteChecked_routine, {kPageWord, kBuffer, negative},
                           {At32(kPageWord, 3), ZerosAt(kBuffer, 4)}),
              2u);
    EXPECT_EQ(CallChanging(SaveChecksumVerify_routine, {kBuffer, static_cast<u32>(-7)}, {}), 0u);
}

TEST_F(BackupTest, ReadChecksAndReportsABadSum) {
    // A block whose word 0 already holds the sum reads as good.
    for (u32 i = 4; i < 64; i++) backup[i] = static_cast<u8>(i * 7);
    SetBackupWord(0, WordSum(backup, 0, 64));
    Plant32(kPageWord, 0);
    EXPECT_EQ(Call(BackupReadChecked_routine, {kPageWord, kBuffer, 64}).r0, 0u);
    backup[9] ^= 0x10;
    Plant32(kPageWord, 0);
    EXPECT_EQ(Call(BackupReadChecked_routine, {kPageWord, kBuffer, 64}).r0, 2u);
    EXPECT_EQ(Peek32(kPageWord), 1u) << "advanced whatever the result";
    EXPECT_EQ(requests.size(), 2u) << "no retry on a bad sum";
}

TEST_F(BackupTest, HeaderWriteStoresTemplateCodeAndProgressBytes) {
    Fill(kHeaderBlock, 48, 0x77);
    // A code of the whole word: each of its bytes stored and read back.
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SaveHeaderWrite_routine, {0x8C1A0044}).r0, 0u);
    const u32 at = kHeaderPage * 256;
    // The heap block holds the header with its sum; bytes +48 on are the block's own.
    watch.ExpectChanges(HeaderRows(kHeapBase, BackupWord(at), 0x8C1A0044, 0x5A, 0xA5) +
                        HeaderRows(kHeaderBlock, 0, 0x8C1A0044, 0x5A, 0xA5));
    ExpectHeaderWidths(watch);
    ExpectHeaderWidths(watch, kHeapBase); // the copy written to the card as well
    EXPECT_EQ(Bytes(kHeapBase + 48, 208), std::vector<u8>(backup.begin() + at + 48, backup.begin() + at + 256));
    EXPECT_EQ(std::string(backup.begin() + at + 4, backup.begin() + at + 36), kSignatureText);
    EXPECT_EQ(BackupWord(at + 36), kVersion);
    EXPECT_EQ(BackupWord(at + 40), 0x8C1A0044u);
    EXPECT_EQ(backup[at + 44], 0x5A);
    EXPECT_EQ(backup[at + 45], 0xA5);
    EXPECT_EQ(backup[at + 46], 0);
    EXPECT_EQ(backup[at + 47], 0);
    EXPECT_EQ(BackupWord(at), WordSum(backup, at, 256));
    EXPECT_EQ(CallChanging(SaveStateQuery_routine, {}, {}), 0x8C1A0044u);
    ASSERT_EQ(allocs.size(), 1u);
    EXPECT_EQ(allocs[0].size, 256u);
    EXPECT_EQ(allocs[0].kind, 5u);
    EXPECT_EQ(frees, std::vector<u32>{allocs[0].address});

    // A failed write leaves the reset template: the default code, not the old one.
    fail = [](const BackupRequest& q) { return q.kind == 8; };
    MemoryWatch failed = WatchMemory();
    EXPECT_EQ(Call(SaveHeaderWrite_routine, {0x9D2B0055}).r0, 2u);
    ASSERT_EQ(allocs.size(), 2u);
    const u32 block = allocs[1].address;
    failed.ExpectChanges(HeaderRows(block, WordSum(Bytes(block, 256), 0, 256), 0x9D2B0055, 0x5A, 0xA5) +
                         HeaderRows(kHeaderBlock, 0, kDefaultCode, 0xFF, 0));
    ExpectHeaderWidths(failed);
    EXPECT_EQ(frees, (std::vector<u32>{allocs[0].address, block}));
}

TEST_F(BackupTest, HeaderReadSetsStoredForeignOrDamagedCode) {
    struct Case {
        const char* name;
        std::string signature;
        u32 version;
        bool badSum, unreadable;
        u32 code;
    } cases[] = {
        {"good", kSignatureText, kVersion, false, false, 0x8B6C0066},
        {"foreign signature", "SOMETHING ELSE", kVersion, false, false, kForeignCode},
        {"other version", kSignatureText, kVersion + 1, false, false, kForeignCode},
        {"bad sum", kSignatureText, kVersion, true, false, kDamagedCode},
        {"bad sum and foreign", "X", kVersion, true, false, kForeignCode},
        {"unreadable", kSignatureText, kVersion, false, true, kDamagedCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 at = kHeaderPage * 256;
        std::fill(backup.begin() + at, backup.begin() + at + 256, 0);
        PlantCopyHead(at, c.signature, c.version, 0);
        SetBackupWord(at + 40, 0x8B6C0066);
        backup[at + 44] = 0x83, backup[at + 45] = 0x94;
        SetBackupWord(at, WordSum(backup, at, 256) + (c.badSum ? 1 : 0));
        fail = [&](const BackupRequest&) { return c.unreadable; };
        Fill(kHeaderBlock, 48, 0x99);
        allocs.clear(), frees.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SaveHeaderRead_routine, {}).r0, c.code);
        // The area is read into a block of the save heap, freed on every path.
        ASSERT_EQ(allocs.size(), 1u);
        EXPECT_EQ(allocs[0].size, 256u);
        EXPECT_EQ(allocs[0].kind, 5u);
        EXPECT_EQ(frees, std::vector<u32>{allocs[0].address});
        // The template is reset first: signature and version are the game's own.
        std::vector<ChangedBytes> rows =
            HeaderRows(kHeaderBlock, 0, c.code, c.code == 0x8B6C0066 ? 0x83 : 0xFF, c.code == 0x8B6C0066 ? 0x94 : 0);
        if (!c.unreadable)
            rows.push_back({allocs[0].address, std::vector<u8>(backup.begin() + at, backup.begin() + at + 256)});
        watch.ExpectChanges(rows);
        ExpectHeaderWidths(watch);
    }
}

TEST_F(BackupTest, ProbeLooksAtCopyOneOnlyWhenCopyZeroCannotBeRead) {
    struct Case {
        const char* name;
        bool copy0Readable, copy1Readable;
        std::string signature0;
        u32 version0;
        u32 status, mode;
    } cases[] = {
        {"copy 0 good", true, true, kSignatureText, kVersion, 0, 0x80010002},
        {"copy 0 foreign, copy 1 good", true, true, "BLANK", kVersion, 5, 0},
        {"copy 0 other version", true, true, kSignatureText, 7, 4, 0},
        {"copy 0 unreadable, copy 1 good", false, true, "BLANK", kVersion, 0, 0x00020009},
        {"neither readable", false, false, kSignatureText, kVersion, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlantCopyHead(0, c.signature0, c.version0, 0x80010002);
        PlantCopyHead(200 * 256, kSignatureText, kVersion, 0x00020009);
        fail = [&](const BackupRequest& q) {
            return (q.first == 0 && !c.copy0Readable) || (q.first == 200 * 256 && !c.copy1Readable);
        };
        requests.clear();
        allocs.clear(), frees.clear();
        Plant32(kOut, 0xDEAD);
        PlantDistinct(kProbeRecord, 12, 3);
        const u32 buffer = heapTop;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SaveProbe_routine, {kOut}).r0, c.status);
        ASSERT_EQ(allocs.size(), 1u);
        EXPECT_EQ(frees, std::vector<u32>{allocs[0].address}) << "the probe buffer freed on every path";
        for (const BackupRequest& q : requests) EXPECT_EQ(q.length, 56u);
        // Record +8 (the copy index) is the save reader's.
        std::vector<ChangedBytes> rows = {At32(kOut, c.mode), At32(kProbeRecord, c.mode),
                                          At32(kProbeRecord + 4, c.status)};
        if (c.copy0Readable || c.copy1Readable) {
            const u32 from = c.copy0Readable ? 0 : 200 * 256;
            rows.push_back({buffer, std::vector<u8>(backup.begin() + from, backup.begin() + from + 56)});
        }
        watch.ExpectChanges(rows);
        Plant32(kOut, 0xDEAD);
        EXPECT_EQ(CallChanging(SaveProbeResultGet_routine, {kOut}, {At32(kOut, c.mode)}), c.status);
    }
    ASSERT_FALSE(allocs.empty());
    EXPECT_EQ(allocs.back().size, 64u) << "the probe buffer's size is game data";
    EXPECT_EQ(allocs.back().kind, 5u) << "from the save heap";
}

TEST_F(BackupTest, SetupIdentifiesTheDeviceOnce) {
    constexpr u32 kSizeWord = 0x021F0100;
    Plant32(0x0204A61C, 0x1101), Plant32(0x0204A620, kSizeWord);
    Spy(CardInit_routine.address);
    Spy(CardBackupIdentify_routine.address);
    Returns<CardBackupSizeGet_routine.address>(0x20000);
    CallChanging(CardBackupSetup_routine, {}, {At32(kSizeWord, 0x20000)});
    ExpectCallList({{CardInit_routine.address, {}},
                    {SysLockIdAlloc_routine.address, {}},
                    {CardBackupLock_routine.address, {64}},
                    {CardBackupIdentify_routine.address, {0x1101}},
                    {CardBackupSizeGet_routine.address, {}},
                    {CardBackupUnlock_routine.address, {64}},
                    {SysLockIdFree_routine.address, {64}}});
}

TEST_F(BackupTest, EraseFillsTheFirst66304BytesWithOverlappingWrites) {
    std::fill(backup.begin(), backup.end(), 0);
    int failures = 0;
    fail = [&](const BackupRequest& q) { return q.second == 10 * 256 && failures++ < 4; }; // step 10 given up
    callLog.calls.clear();
    const u32 firstLock = lockIds;
    CallChanging(BackupEraseAll_routine, {}, {}); // the buffer is on the stack
    // Each try whole: its own lock id taken, locked, raised, the write of the step's page from the buffer
    // above the request's stack words, the priority given back, unlocked and freed; a failed one checked.
    {
        const u32 buffer = kStackTop - 9 * 4 - 1024;
        std::vector<fentest::CallRow> calls = {{CardBackupTypeGet_routine.address, {}}};
        u32 tries = 0;
        for (u32 step = 0; step < 256; step++)
            for (u32 t = 0; t < (step == 10 ? 4u : 1u); t++) {
                const u32 id = 64 + ((firstLock + tries++) & 31);
                calls.insert(calls.end(),
                             {{SysLockIdAlloc_routine.address, {}},
                              {TaskFindCurrent_routine.address, {}},
                              {CardBackupLock_routine.address, {id}},
                              {TaskSetPriority_routine.address, {kTask, 19}},
                              {CardBackupRequest_routine.address, {buffer, step * 256, 1024, 0, 0, 0, 8, 10, 2}},
                              {TaskSetPriority_routine.address, {kTask, kTaskPriority}},
                              {CardBackupUnlock_routine.address, {id}},
                              {SysLockIdFree_routine.address, {id}}});
                if (step == 10) calls.push_back({FatalErrorCheck_routine.address, {0}});
            }
        ExpectCallList(calls);
    }
    EXPECT_EQ(requests.size(), 255u + 4);
    EXPECT_EQ(requests.back().second, 255u * 256);
    for (const BackupRequest& q : requests) {
        EXPECT_EQ(q.kind, 8u);
        EXPECT_EQ(q.length, 1024u);
        EXPECT_EQ(q.count, 10u);
        EXPECT_EQ(q.mode, 2u);
        EXPECT_EQ(q.first, requests[0].first) << "always the one buffer";
    }
    // Every try gives back its lock, id and priority.
    EXPECT_EQ(Count("lock"), 259u);
    EXPECT_EQ(Count("unlock"), 259u);
    EXPECT_EQ(Count("alloc"), 259u);
    EXPECT_EQ(Count("free"), 259u);
    EXPECT_EQ(priority, kTaskPriority);
    for (u32 i = 0; i < 66304; i++) ASSERT_EQ(backup[i], 0xFF) << i; // step 10's span is covered by its neighbours
    EXPECT_EQ(backup[66304], 0);
    EXPECT_EQ(Count("fatal check"), 4u);

    requests.clear();
    deviceKind = 0;
    CallChanging(BackupEraseAll_routine, {}, {});
    EXPECT_TRUE(requests.empty());
}

TEST_F(BackupTest, ScrambleRewritesOnlyUnreadableSpans) {
    struct Case {
        const char* name;
        u32 target;
        std::vector<u32> unreadable;
        size_t writes;
        u32 device = 0x0201; // low byte 1: usable
        int failedWrites = 0;
    } cases[] = {
        {"all readable", 3, {}, 0},
        {"target among the unreadable", 5, {2, 5}, 2},
        {"target out of range", 300, {4}, 1},
        {"no usable device", 5, {2, 5}, 0, 0x0102},
        {"a failed write tried again after the fatal check", 300, {4}, 3, 0x0201, 2},
        {"a span whose writes keep failing is tried four times", 300, {4}, 4, 0x0201, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deviceKind = c.device;
        for (size_t i = 0; i < backup.size(); i++) backup[i] = static_cast<u8>(i / 256);
        // Distinct draws, so a byte stored at the wrong place or from the wrong register shows.
        std::vector<u32> script = {c.target};
        for (u32 k = 0; k < 1024; k++) script.push_back((k * 7 + 3) & 0xFF);
        Script<Rand16Below_routine.address>(script, 0x42);
        int writeFailures = c.failedWrites;
        fail = [&](const BackupRequest& q) {
            if (q.kind == 8) return writeFailures-- > 0;
            return q.kind == 6 &&
                   std::find(c.unreadable.begin(), c.unreadable.end(), q.first / 256) != c.unreadable.end();
        };
        requests.clear(), events.clear();
        CallChanging(BackupScramble_routine, {}, {}); // the buffer is on the stack
        if ((c.device & 0xFF) != 1) {
            // The span drawn, the device asked, and nothing else.
            ExpectCallList({{Rand16Below_routine.address, {1024}}, {CardBackupTypeGet_routine.address, {}}});
            EXPECT_TRUE(requests.empty());
            callLog.calls.clear();
            continue;
        }
        size_t writes = 0;
        for (size_t i = 0; i < requests.size(); i++) {
            const BackupRequest& q = requests[i];
            writes += q.kind == 8;
            EXPECT_EQ(q.count, q.kind == 8 ? 10u : 1u);
            EXPECT_EQ(q.mode, q.kind == 8 ? 2u : 0u);
            EXPECT_EQ(q.length, 1024u);
            // A write goes back to the span just read, from the buffer it was read into.
            if (q.kind == 8) {
                ASSERT_GT(i, 0u);
                EXPECT_EQ(requests[i - 1].kind, 6u);
                EXPECT_EQ(q.first, requests[i - 1].second);
                EXPECT_EQ(q.second, requests[i - 1].first);
            }
        }
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(Count("fatal check"), static_cast<size_t>(std::min(c.failedWrites, 4))); // four tries a span
        EXPECT_EQ(Count("lock"), Count("unlock"));
        EXPECT_EQ(Count("alloc"), Count("free"));
        EXPECT_EQ(priority, kTaskPriority);
        EXPECT_EQ(requests.back().first, 255u * 256) << "every span read";
        // The span is chosen first; its 1024 bytes each get a random byte below 256.
        std::vector<ArgList> draws = {{1024}};
        if (std::find(c.unreadable.begin(), c.unreadable.end(), c.target) != c.unreadable.end())
            draws.insert(draws.end(), 1024, ArgList{256});
        ExpectCallsTo(Rand16Below_routine, draws);
        // A span that cannot be read gets the buffer as the last good read
        // left it (its first byte is the page before), the chosen one random bytes.
        for (u32 step : c.unreadable) {
            if (c.failedWrites >= 4) {
                for (u32 k = 0; k < 256; k++)
                    ASSERT_EQ(backup[step * 256 + k], step) << "span " << step << " byte " << k << ": never written";
            } else if (step == c.target) {
                for (u32 k = 0; k < 1024; k++)
                    ASSERT_EQ(backup[step * 256 + k], (k * 7 + 3) & 0xFF) << "span " << step << " byte " << k;
            } else {
                for (u32 k = 0; k < 256; k++)
                    ASSERT_EQ(backup[step * 256 + k], step - 1) << "span " << step << " byte " << k;
            }
        }
        callLog.calls.clear();
    }
}

} // namespace
} // namespace backup_test
