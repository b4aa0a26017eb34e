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
        EXPECT_EQ(Call(BackupReadChecked_routine, {kPageWord, kBuffer + 0x10000, c.size}).r0, 0u) << c.size;
        EXPECT_EQ(Peek32(kPageWord), 3 + c.pages);
        EXPECT_EQ(Bytes(kBuffer + 0x10000, c.size), Bytes(kBuffer, c.size));
    }
}

TEST_F(BackupTest, RequestsCarryTheCardLibraryWordsUnderLockAndPriority) {
    FillBuffer(300, 1);
    Plant32(kPageWord, 5);
    EXPECT_EQ(Call(BackupWriteChecked_routine, {kPageWord, kBuffer, 300}).r0, 0u);
    ASSERT_EQ(requests.size(), 2u);
    // The probe read before the write: 128 bytes into a stack buffer.
    EXPECT_EQ(requests[0].kind, 6u);
    EXPECT_EQ(requests[0].first, 5u * 256);
    EXPECT_EQ(requests[0].length, 128u);
    EXPECT_EQ(requests[0].count, 1u);
    EXPECT_EQ(requests[0].mode, 0u);
    EXPECT_EQ(requests[1].kind, 8u);
    EXPECT_EQ(requests[1].first, kBuffer);
    EXPECT_EQ(requests[1].length, 300u);
    EXPECT_EQ(requests[1].count, 10u);
    EXPECT_EQ(requests[1].mode, 2u);
    const std::vector<std::string> write = {"alloc", "priority 19", "lock",   "read",
                                            "write", "priority 8",  "unlock", "free"};
    EXPECT_EQ(events, write);
    events.clear();
    Plant32(kPageWord, 5);
    EXPECT_EQ(Call(BackupReadChecked_routine, {kPageWord, kBuffer + 0x1000, 300}).r0, 0u);
    const std::vector<std::string> read = {"alloc", "lock", "priority 19", "read", "priority 8", "unlock", "free"};
    EXPECT_EQ(events, read);
    EXPECT_EQ(Bytes(kBuffer + 0x1000, 300), Bytes(kBuffer, 300));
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
    EXPECT_EQ(Call(BackupWriteRaw_routine, {0, kBuffer, 64}).r0, 4u);
    EXPECT_EQ(Call(BackupWriteChecked_routine, {kPageWord, kBuffer, 64}).r0, 1u);
    for (const BackupRequest& q : requests) EXPECT_EQ(q.kind, 6u) << "nothing written";
    EXPECT_EQ(requests.size(), 2u) << "no further try";
    EXPECT_EQ(Count("fatal check"), 0u);
    EXPECT_EQ(Count("alloc"), Count("free"));
    EXPECT_EQ(priority, kTaskPriority);

    requests.clear();
    fail = {};
    deviceKind = 0x0102; // low byte 2: not usable
    EXPECT_EQ(Call(BackupReadRaw_routine, {0, kBuffer, 64}).r0, 3u);
    EXPECT_EQ(Call(BackupWriteRaw_routine, {0, kBuffer, 64}).r0, 3u);
    EXPECT_EQ(Call(BackupWriteChecked_routine, {kPageWord, kBuffer, 64}).r0, 2u);
    EXPECT_EQ(Call(BackupReadChecked_routine, {kPageWord, kBuffer, 64}).r0, 1u);
    EXPECT_TRUE(requests.empty());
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
    EXPECT_EQ(Call(SaveHeaderWrite_routine, {0x44}).r0, 0u);
    const u32 at = kHeaderPage * 256;
    EXPECT_EQ(std::string(backup.begin() + at + 4, backup.begin() + at + 36), kSignatureText);
    EXPECT_EQ(BackupWord(at + 36), kVersion);
    EXPECT_EQ(BackupWord(at + 40), 0x44u);
    EXPECT_EQ(backup[at + 44], 0x5A);
    EXPECT_EQ(backup[at + 45], 0xA5);
    EXPECT_EQ(backup[at + 46], 0);
    EXPECT_EQ(backup[at + 47], 0);
    EXPECT_EQ(BackupWord(at), WordSum(backup, at, 256));
    EXPECT_EQ(Peek32(kHeaderBlock + 40), 0x44u);
    EXPECT_EQ(Peek8(kHeaderBlock + 44), 0x5Au);
    EXPECT_EQ(Call(SaveStateQuery_routine, {}).r0, 0x44u);
    ASSERT_EQ(allocs.size(), 1u);
    EXPECT_EQ(allocs[0].size, 256u);
    EXPECT_EQ(allocs[0].kind, 5u);
    EXPECT_EQ(frees, std::vector<u32>{allocs[0].address});

    // A failed write leaves the reset template: the default code, not the old one.
    fail = [](const BackupRequest& q) { return q.kind == 8; };
    EXPECT_EQ(Call(SaveHeaderWrite_routine, {0x55}).r0, 2u);
    EXPECT_EQ(Peek32(kHeaderBlock + 40), kDefaultCode);
    EXPECT_EQ(Peek8(kHeaderBlock + 44), 0xFFu);
}

TEST_F(BackupTest, HeaderReadSetsStoredForeignOrDamagedCode) {
    struct Case {
        const char* name;
        std::string signature;
        u32 version;
        bool badSum, unreadable;
        u32 code;
    } cases[] = {
        {"good", kSignatureText, kVersion, false, false, 0x66},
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
        SetBackupWord(at + 40, 0x66);
        backup[at + 44] = 3, backup[at + 45] = 4;
        SetBackupWord(at, WordSum(backup, at, 256) + (c.badSum ? 1 : 0));
        fail = [&](const BackupRequest&) { return c.unreadable; };
        Fill(kHeaderBlock, 48, 0x99);
        allocs.clear(), frees.clear();
        EXPECT_EQ(Call(SaveHeaderRead_routine, {}).r0, c.code);
        // The area is read into a block of the save heap, freed on every path.
        ASSERT_EQ(allocs.size(), 1u);
        EXPECT_EQ(allocs[0].size, 256u);
        EXPECT_EQ(allocs[0].kind, 5u);
        EXPECT_EQ(frees, std::vector<u32>{allocs[0].address});
        EXPECT_EQ(Peek32(kHeaderBlock + 40), c.code);
        // The template is reset first: signature and version are the game's own.
        EXPECT_EQ(String(kHeaderBlock + 4, 32), kSignatureText);
        EXPECT_EQ(Peek32(kHeaderBlock + 36), kVersion);
        EXPECT_EQ(Peek8(kHeaderBlock + 44), c.code == 0x66 ? 3u : 0xFFu);
        EXPECT_EQ(Peek8(kHeaderBlock + 45), c.code == 0x66 ? 4u : 0u);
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
        {"copy 0 good", true, true, kSignatureText, kVersion, 0, 2},
        {"copy 0 foreign, copy 1 good", true, true, "BLANK", kVersion, 5, 0},
        {"copy 0 other version", true, true, kSignatureText, 7, 4, 0},
        {"copy 0 unreadable, copy 1 good", false, true, "BLANK", kVersion, 0, 9},
        {"neither readable", false, false, kSignatureText, kVersion, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlantCopyHead(0, c.signature0, c.version0, 2);
        PlantCopyHead(200 * 256, kSignatureText, kVersion, 9);
        fail = [&](const BackupRequest& q) {
            return (q.first == 0 && !c.copy0Readable) || (q.first == 200 * 256 && !c.copy1Readable);
        };
        requests.clear();
        Plant32(kOut, 0xDEAD);
        EXPECT_EQ(Call(SaveProbe_routine, {kOut}).r0, c.status);
        EXPECT_EQ(Peek32(kOut), c.mode);
        for (const BackupRequest& q : requests) EXPECT_EQ(q.length, 56u);
        EXPECT_EQ(Peek32(kProbeRecord + 4), c.status);
        Plant32(kOut, 0xDEAD);
        EXPECT_EQ(Call(SaveProbeResultGet_routine, {kOut}).r0, c.status);
        EXPECT_EQ(Peek32(kOut), c.mode);
    }
    ASSERT_FALSE(allocs.empty());
    EXPECT_EQ(allocs.back().size, 64u) << "the probe buffer's size is game data";
}

TEST_F(BackupTest, SetupIdentifiesTheDeviceOnce) {
    constexpr u32 kSizeWord = 0x021F0100;
    Plant32(0x0204A61C, 0x1101), Plant32(0x0204A620, kSizeWord);
    Spy(CardInit_routine.address);
    Spy(CardBackupIdentify_routine.address);
    Returns<CardBackupSizeGet_routine.address>(0x20000);
    Call(CardBackupSetup_routine, {});
    ASSERT_EQ(CallOrder(), (std::vector<u32>{CardInit_routine.address, SysLockIdAlloc_routine.address,
                                             CardBackupLock_routine.address, CardBackupIdentify_routine.address,
                                             CardBackupSizeGet_routine.address, CardBackupUnlock_routine.address,
                                             SysLockIdFree_routine.address}));
    EXPECT_EQ(CallsTo(CardBackupIdentify_routine.address)[0].r0, 0x1101u);
    EXPECT_EQ(Peek32(kSizeWord), 0x20000u);
}

TEST_F(BackupTest, EraseFillsTheFirst66304BytesWithOverlappingWrites) {
    std::fill(backup.begin(), backup.end(), 0);
    int failures = 0;
    fail = [&](const BackupRequest& q) { return q.second == 10 * 256 && failures++ < 4; }; // step 10 given up
    Call(BackupEraseAll_routine, {});
    EXPECT_EQ(requests.size(), 255u + 4);
    for (const BackupRequest& q : requests) {
        EXPECT_EQ(q.kind, 8u);
        EXPECT_EQ(q.length, 1024u);
    }
    for (u32 i = 0; i < 66304; i++) ASSERT_EQ(backup[i], 0xFF) << i; // step 10's span is covered by its neighbours
    EXPECT_EQ(backup[66304], 0);
    EXPECT_EQ(Count("fatal check"), 4u);

    requests.clear();
    deviceKind = 0;
    Call(BackupEraseAll_routine, {});
    EXPECT_TRUE(requests.empty());
}

TEST_F(BackupTest, ScrambleRewritesOnlyUnreadableSpans) {
    struct Case {
        const char* name;
        u32 target;
        std::vector<u32> unreadable;
        size_t writes;
    } cases[] = {
        {"all readable", 3, {}, 0},
        {"target among the unreadable", 5, {2, 5}, 2},
        {"target out of range", 300, {4}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < backup.size(); i++) backup[i] = static_cast<u8>(i / 256);
        Script<Rand16Below_routine.address>({c.target}, 0x42);
        fail = [&](const BackupRequest& q) {
            return q.kind == 6 &&
                   std::find(c.unreadable.begin(), c.unreadable.end(), q.first / 256) != c.unreadable.end();
        };
        requests.clear();
        Call(BackupScramble_routine, {});
        size_t writes = 0;
        for (const BackupRequest& q : requests) writes += q.kind == 8;
        EXPECT_EQ(writes, c.writes);
        ASSERT_FALSE(CallsTo(Rand16Below_routine.address).empty());
        EXPECT_EQ(CallsTo(Rand16Below_routine.address)[0].r0, 1024u);
        // A span that cannot be read gets the buffer as the last good read
        // left it (its first byte is the page before), the chosen one random bytes.
        for (u32 step : c.unreadable) EXPECT_EQ(backup[step * 256], step == c.target ? 0x42 : step - 1) << step;
        callLog.calls.clear();
    }
}

} // namespace
} // namespace backup_test
