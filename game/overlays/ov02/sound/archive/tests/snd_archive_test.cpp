// The sound archive over a small hand-built archive image: set-up, the info
// lookups, the file table, and chunked reads through the real file seek and
// a read that copies from a planted ROM range.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace snd_archive_test {
namespace {
using namespace ov02test;
using V = std::vector<u32>;

class Ov2SndArchiveTest : public Ov2Test {
protected:
    static constexpr u32 kArc = 0x02130000, kCurPtr = 0x02130400, kImage = 0x02140000, kRom = 0x02180000;
    // The blocks lie past 64 KiB into the image, so their header offsets need the whole word.
    static constexpr u32 kInfo = kImage + 0x10040, kFiles = kImage + 0x20100, kReadTarget = 0x02107400;

    void SetUp() override {
        Ov2Test::SetUp();
        for (u32 w :
             {kSndArcCurInitMem, kSndArcCurSwap, kSndArcCurGet, kSndArcCurSeqArc, kSndArcCurBank, kSndArcCurWaveArc,
              kSndArcCurGroup, kSndArcCurFileSize, kSndArcCurRead, kSndArcCurFileAddress, kSndArcCurSetAddress})
            Plant32(w, kCurPtr);
        Plant32(kCurPtr, 0);
        Fill(kArc, 0x100, 0xEE);
        Fill(kImage, 0x400, 0), Fill(kInfo, 0x100, 0), Fill(kFiles, 0x40, 0);
        // Header: no block at +16, the info block at 0x10040, the file table at 0x20100.
        Plant32(kImage + 16, 0), Plant32(kImage + 24, 0x10040), Plant32(kImage + 32, 0x20100);
        Plant32(kImage + 44, 0x12345678);
        // Files: 0 at 0x10200 (0x10040 bytes), 1 not in the image (offset 0, a size with bit 31 set), 2 at
        // 0x300 of the archive file (0x25 bytes).
        Plant32(kFiles + kSndFilesCount, 3);
        const u32 files[3][2] = {{0x10200, 0x10040}, {0, 0x89ABCDEF}, {0x300, 0x25}};
        for (u32 i = 0; i < 3; i++) {
            const u32 e = kFiles + kSndFilesEntries + kSndFileEntryBytes * i;
            Plant32(e + kSndFileOffset, files[i][0]), Plant32(e + kSndFileSize, files[i][1]);
            Plant32(e + kSndFileAddress, 0xBAD);
        }
        // Info: sequence archives (2 ids, the second empty), no banks, one wave archive, one group.
        Plant32(kInfo + kSndInfoSeqArcs, 0x20), Plant32(kInfo + kSndInfoBanks, 0);
        Plant32(kInfo + kSndInfoWaveArcs, 0x30), Plant32(kInfo + kSndInfoGroups, 0x38);
        Plant32(kInfo + 0x20, 2), Plant32(kInfo + 0x24, 0x01230060), Plant32(kInfo + 0x28, 0);
        Plant32(kInfo + 0x30, 1), Plant32(kInfo + 0x34, 0x00450064);
        Plant32(kInfo + 0x38, 1), Plant32(kInfo + 0x3C, 0x80670068);
        // The archive file in the ROM range; the file object's read copies from its position.
        for (u32 i = 0; i < 0x400; i++) Put8(kRom + i, i * 7 + 1);
        Plant32(0x0207F824, kReadTarget);
        Fake(kReadTarget, [this](u32* r) {
            reads.push_back({r[1], r[2], r[3], RecompRead32(r[0] + 44)});
            if (readResult != 0) return readResult;
            const u32 pos = RecompRead32(r[0] + 44), end = RecompRead32(r[0] + 40);
            const u32 n = std::min(r[2], end - pos);
            for (u32 i = 0; i < n; i++) RecompWrite8(r[1] + i, RecompRead8(pos + i));
            RecompWrite32(r[0] + 44, pos + n);
            return n;
        });
    }
    void Init() { Call(Ov2SndArcInitMem_routine, {kArc, kImage}); }
    // The archive file opened as the file object at arc +52.
    void OpenFile() {
        Plant32(kArc + kSndArcFile + 36, kRom);
        Plant32(kArc + kSndArcFile + 40, kRom + 0x400);
        Plant32(kArc + kSndArcFile + 44, kRom);
    }
    // A read under a watch: what the reads brought into the destination (the tests check it) and the
    // file object's position change, nothing else (not the archive's record or its file table).
    u32 Read(u32 id, u32 dest, u32 size, u32 offset) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(Ov2SndArcReadFile_routine, {id, dest, size, offset}).r0;
        watch.ExpectChanges(watch.AsLeftWithin(
            {{kArc + kSndArcFile, kArc + kSndArcFile + 0x48}, {dest, dest + std::min(size, 0x400u)}}));
        return result;
    }
    std::vector<V> reads; // destination, length, r3, position at the read
    u32 readResult = 0;
};

TEST_F(Ov2SndArchiveTest, InitMemTurnsOffsetsIntoAddressesAndBecomesCurrent) {
    MemoryWatch watch = WatchMemory();
    Init();
    // The header copy and word +48 (checked below), the file table, info and their two neighbours
    // behind the file object, which stays untouched; the three file addresses (an offset of 0 stays
    // 0) and the current archive.
    std::vector<ChangedBytes> want{{kArc, Bytes(kArc, kSndArcFile)}, At32(kArc + kSndArcFiles, kFiles),
                                   At32(kArc + kSndArcBlock16, 0),   At32(kArc + kSndArcInfo, kInfo),
                                   At32(kArc + kSndArcChunk, 0),     At32(kCurPtr, kArc)};
    const u32 addresses[] = {kImage + 0x10200, 0, kImage + 0x300};
    for (u32 i = 0; i < 3; i++)
        want.push_back(At32(kFiles + kSndFilesEntries + kSndFileEntryBytes * i + kSndFileAddress, addresses[i]));
    watch.ExpectChanges(want);
    EXPECT_EQ(Peek32(kArc + 44), 0x12345678u); // the header copied
    EXPECT_EQ(Peek32(kArc + kSndArcInfo), kInfo);
    EXPECT_EQ(Peek32(kArc + kSndArcFiles), kFiles);
    EXPECT_EQ(Peek32(kArc + kSndArcBlock16), 0u);
    EXPECT_EQ(Peek32(kArc + kSndArcChunk), 0u);
    EXPECT_EQ(Peek32(kArc + kSndArcWord48), 0u);
}

TEST_F(Ov2SndArchiveTest, SwapAndCurrentReadTheOneWord) {
    // Archive addresses whose upper halves differ, so the swap's store shows as a whole word.
    Plant32(kCurPtr, 0x02111111);
    MemoryWatch swap = WatchMemory();
    EXPECT_EQ(Call(Ov2SndArcSwapCurrent_routine, {0x02362222}).r0, 0x02111111u);
    swap.ExpectChanges({At32(kCurPtr, 0x02362222)});
    MemoryWatch current = WatchMemory();
    EXPECT_EQ(Call(Ov2SndArcCurrent_routine, {}).r0, 0x02362222u);
    current.ExpectUnchanged();
}

TEST_F(Ov2SndArchiveTest, InfoLookupsGiveEntriesOrZero) {
    Init();
    struct Case {
        const fen::Routine* routine;
        u32 id, entry;
    } cases[] = {
        {&Ov2SndArcSeqArcInfo_routine, 0, kInfo + 0x01230060},
        {&Ov2SndArcSeqArcInfo_routine, 1, 0},
        {&Ov2SndArcSeqArcInfo_routine, 2, 0},
        {&Ov2SndArcSeqArcInfo_routine, 0xFFFFFFFF, 0},
        {&Ov2SndArcSeqArcInfo_routine, 0x80000000, 0},
        {&Ov2SndArcBankInfo_routine, 0, 0},
        {&Ov2SndArcWaveArcInfo_routine, 0, kInfo + 0x00450064},
        {&Ov2SndArcWaveArcInfo_routine, 1, 0},
        {&Ov2SndArcGroupInfo_routine, 0, kInfo + 0x80670068},
        {&Ov2SndArcGroupInfo_routine, 1, 0},
    };
    MemoryWatch watch = WatchMemory(); // the look-ups only read
    for (const Case& c : cases)
        EXPECT_EQ(Call(*c.routine, {c.id}).r0, c.entry) << std::hex << c.routine->address << " " << c.id;
    watch.ExpectUnchanged();
    // A table's count is a whole word: with 0x10001 entries the group table's second is in range.
    Plant32(kInfo + 0x38, 0x10001), Plant32(kInfo + 0x40, 0x00120070);
    EXPECT_EQ(Call(Ov2SndArcGroupInfo_routine, {1}).r0, kInfo + 0x00120070);
    // So is the file table's: file 3 of 0x10003.
    Plant32(kFiles + kSndFilesCount, 0x10003);
    const u32 e3 = kFiles + kSndFilesEntries + kSndFileEntryBytes * 3;
    Plant32(e3 + kSndFileOffset, 0x340), Plant32(e3 + kSndFileSize, 0x11), Plant32(e3 + kSndFileAddress, 0xBAD);
    EXPECT_EQ(Call(Ov2SndArcFileSize_routine, {3}).r0, 0x11u);
}

TEST_F(Ov2SndArchiveTest, FileTableWordsAndTheirRange) {
    Init();
    struct Case {
        u32 id, size, address;
    } cases[] = {
        {0, 0x10040, kImage + 0x10200}, {1, 0x89ABCDEF, 0}, {2, 0x25, kImage + 0x300}, {3, 0, 0}, {0xFFFFFFFF, 0, 0}};
    MemoryWatch reads = WatchMemory();
    for (const Case& c : cases) {
        EXPECT_EQ(Call(Ov2SndArcFileSize_routine, {c.id}).r0, c.size) << c.id;
        EXPECT_EQ(Call(Ov2SndArcFileAddress_routine, {c.id}).r0, c.address) << c.id;
    }
    reads.ExpectUnchanged();
    MemoryWatch set = WatchMemory();
    Call(Ov2SndArcSetFileAddress_routine, {1, 0x02345670});
    set.ExpectChanges({At32(kFiles + kSndFilesEntries + kSndFileEntryBytes + kSndFileAddress, 0x02345670)});
    EXPECT_EQ(Call(Ov2SndArcFileAddress_routine, {1}).r0, 0x02345670u);
}

// Hand-worked: file 2 lies at 0x300 of the archive file and is 0x25 bytes long.
TEST_F(Ov2SndArchiveTest, ReadFileChunksAndStopsAtTheFilesEnd) {
    constexpr u32 kDest = 0x02160000;
    struct Case {
        u32 chunk, size, offset, result;
        std::vector<V> reads;
    } cases[] = {
        {0, 0x25, 0, 0x25, {{kDest, 0x25, 0, kRom + 0x300}}},
        {0x10,
         0x25,
         0,
         0x25,
         {{kDest, 0x10, 0, kRom + 0x300}, {kDest + 0x10, 0x10, 0, kRom + 0x310}, {kDest + 0x20, 5, 0, kRom + 0x320}}},
        {0, 0x30, 0x20, 5, {{kDest, 5, 0, kRom + 0x320}}},          // cut at the file's end
        {0, 0x10, 0x25, 0, {}},                                     // at the end: nothing left
        {0, 0, 0, 0, {}},                                           // nothing asked
        {0, 0x80000000, 0, 0, {}},                                  // a negative size
        {0x10004, 0x25, 0, 0x25, {{kDest, 0x25, 0, kRom + 0x300}}}, // a chunk size past a halfword, whole
    };
    Init();
    OpenFile();
    for (const Case& c : cases) {
        reads.clear();
        Fill(kDest, 0x40, 0);
        Plant32(kArc + kSndArcChunk, c.chunk);
        EXPECT_EQ(Read(2, kDest, c.size, c.offset), c.result) << c.chunk << " " << c.size << " " << c.offset;
        EXPECT_EQ(reads, c.reads) << c.chunk << " " << c.size << " " << c.offset;
        for (u32 i = 0; i < 0x40; i++)
            ASSERT_EQ(Peek8(kDest + i), i < c.result ? static_cast<u8>((0x300 + c.offset + i) * 7 + 1) : 0) << i;
    }
    // File 0 starts past 64 KiB into the archive, beyond this archive file's end: the seek stops at
    // the end and the read brings nothing (the offset's low half alone would read from 0x200).
    reads.clear();
    Fill(kDest, 0x40, 0);
    EXPECT_EQ(Read(0, kDest, 0x10, 0), 0u);
    EXPECT_EQ(reads, (std::vector<V>{{kDest, 0x10, 0, kRom + 0x400}}));
    // The file count is a whole word: 0x10000 files (low half 0) still hold file 2.
    Plant32(kFiles + kSndFilesCount, 0x10000);
    reads.clear();
    Fill(kDest, 0x40, 0);
    Plant32(kArc + kSndArcChunk, 0);
    EXPECT_EQ(Read(2, kDest, 0x25, 0), 0x25u);
    EXPECT_EQ(reads, (std::vector<V>{{kDest, 0x25, 0, kRom + 0x300}}));
}

TEST_F(Ov2SndArchiveTest, ReadFileFailures) {
    Init();
    OpenFile();
    EXPECT_EQ(Read(3, 0x02160000, 4, 0), 0xFFFFFFFFu); // unknown file
    EXPECT_TRUE(reads.empty());
    // The file object ends before the entry says: the short count, not a read for ever.
    Plant32(kArc + kSndArcFile + 40, kRom + 0x310);
    EXPECT_EQ(Read(2, 0x02160000, 0x25, 0), 0x10u);
    EXPECT_EQ(reads.size(), 2u);
    reads.clear();
    readResult = 0xFFFFFFFD; // the read's own failure comes back as it is
    EXPECT_EQ(Read(2, 0x02160000, 4, 0), 0xFFFFFFFDu);
    EXPECT_EQ(reads.size(), 1u);
    // A seek that fails (0, its r1-r3 spoilt): -1, nothing read. It is asked for (file object, the file's
    // offset in the archive plus the read's, from the start).
    Fake(FsFileSeek_routine.address, [](u32*) { return 0u; });
    reads.clear();
    EXPECT_EQ(Read(2, 0x02160000, 4, 8), 0xFFFFFFFFu);
    EXPECT_TRUE(reads.empty());
    ExpectCallsTo(FsFileSeek_routine, {{kArc + kSndArcFile, 0x308, 0}});
}

} // namespace
} // namespace snd_archive_test
