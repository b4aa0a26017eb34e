// Bank and wave loading over a hand-built archive: the real archive, heap,
// list, frame-heap and bank routines, the real file seek with a read that
// copies from a planted ROM range, and the queue's post entry recording.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace snd_banks_test {
namespace {
using namespace ov02test;
using V = std::vector<u32>;

class Ov2SndBanksTest : public Ov2Test {
protected:
    static constexpr u32 kArc = 0x02130000, kCurPtr = 0x02130400, kFiles = 0x02131000, kInfo = 0x02131400;
    static constexpr u32 kRom = 0x02150000, kScratch = 0x02132000, kReadTarget = 0x02107400;
    static constexpr u32 kBankDispose = 0x0232D560, kWaveArcDispose = 0x0232D590, kHeaderDispose = 0x0232D5C0,
                         kWaveDispose = 0x0232D5E0;
    static constexpr u32 kEmpty = 0xFFFF, kFrameSignature = 0x46524D48;
    // Files: 0 a bank, 1 a whole wave archive, 2 a wave archive for single loading.
    static constexpr u32 kBankAt = 0x100, kBankSize = 0x60, kWholeAt = 0x200, kWholeSize = 0x50, kSingleAt = 0x300,
                         kSingleSize = 0x80;

    void SetUp() override {
        Ov2Test::SetUp();
        for (u32 w :
             {kSndArcCurSwap, kSndArcCurGet, kSndArcCurSeqArc, kSndArcCurBank, kSndArcCurWaveArc, kSndArcCurGroup,
              kSndArcCurFileSize, kSndArcCurRead, kSndArcCurFileAddress, kSndArcCurSetAddress})
            Plant32(w, kCurPtr);
        Plant32(kCurPtr, kArc);
        Plant32(0x0232D1F8, kEmpty), Plant32(0x0232D4FC, kScratch), Plant32(0x0232D500, kScratch);
        Plant32(0x0232D390, kBankDispose), Plant32(0x0232D3FC, kWaveArcDispose);
        Plant32(0x0232D504, kHeaderDispose), Plant32(0x0232D6EC, kWaveDispose);
        // The archive record: file table, info block, whole reads, the file object over the ROM range.
        Fill(kArc, 0x100, 0);
        Plant32(kArc + kSndArcFiles, kFiles), Plant32(kArc + kSndArcInfo, kInfo);
        Plant32(kArc + kSndArcFile + 36, kRom), Plant32(kArc + kSndArcFile + 40, kRom + 0x400);
        Plant32(kFiles + kSndFilesCount, 3);
        const u32 files[3][2] = {{kBankAt, kBankSize}, {kWholeAt, kWholeSize}, {kSingleAt, kSingleSize}};
        for (u32 i = 0; i < 3; i++)
            Plant32(Entry(i) + kSndFileOffset, files[i][0]), Plant32(Entry(i) + kSndFileSize, files[i][1]),
                Plant32(Entry(i) + kSndFileAddress, 0);
        // Info: banks 0 (wave archive 0 in slot 0) and 1 (wave archive 1 in slot 2, 3 unknown in slot 3);
        // wave archives 0 (file 1) and 1 (file 2, single waves).
        Fill(kInfo, 0x100, 0);
        Plant32(kInfo + kSndInfoBanks, 0x20), Plant32(kInfo + 0x20, 2), Plant32(kInfo + 0x24, 0x40),
            Plant32(kInfo + 0x28, 0x50);
        PlantBank(0x40, 0, {0, kEmpty, kEmpty, kEmpty});
        PlantBank(0x50, 0, {kEmpty, kEmpty, 1, kEmpty});
        Plant32(kInfo + kSndInfoWaveArcs, 0x30), Plant32(kInfo + 0x30, 3), Plant32(kInfo + 0x34, 0x60),
            Plant32(kInfo + 0x38, 0x64), Plant32(kInfo + 0x3C, 0);
        Plant32(kInfo + 0x60, 1), Plant32(kInfo + 0x64, 2 | 1u << 24);
        // The ROM: a bank of three wave instruments (wave 1 of slot 2, wave 0 of slot 1, wave 2 of
        // slot 0x102: a whole halfword, no slot 2 of the archive), two archives.
        for (u32 i = 0; i < 0x400; i++) Put8(kRom + i, i * 5 + 3);
        const u32 bank = kRom + kBankAt;
        Fill(bank + 24, 32, 0);
        Plant32(bank + 56, 3), Plant32(bank + 60, 1 | 0x50u << 8), Plant32(bank + 64, 1 | 0x58u << 8);
        Plant32(bank + 68, 1 | 0x48u << 8);
        Put16(bank + 0x50, 1), Put16(bank + 0x52, 2), Put16(bank + 0x58, 0), Put16(bank + 0x5A, 1);
        Put16(bank + 0x48, 2), Put16(bank + 0x4A, 0x102);
        const u32 whole = kRom + kWholeAt;
        Plant32(whole + 8, kWholeSize), Fill(whole + 24, 4, 0), Plant32(whole + 56, 2);
        Plant32(whole + 60, 0x44), Plant32(whole + 64, 0x48);
        const u32 single = kRom + kSingleAt;
        Plant32(single + 8, kSingleSize), Fill(single + 24, 4, 0), Plant32(single + 56, 3);
        Plant32(single + 60, 0x48), Plant32(single + 64, 0x58), Plant32(single + 68, 0x70);
        Plant32(0x0207F824, kReadTarget);
        Fake(kReadTarget, [this](u32* r) {
            const u32 pos = RecompRead32(r[0] + 44), end = RecompRead32(r[0] + 40);
            const u32 n = std::min(r[2], end - pos);
            for (u32 i = 0; i < n; i++) RecompWrite8(r[1] + i, RecompRead8(pos + i));
            RecompWrite32(r[0] + 44, pos + n);
            return n;
        });
        // The command queue's lock veneers' targets, and its post entry.
        Plant32(0x0207CC54, 0x02107500), Plant32(0x0207CC68, 0x02107600);
        Fake(0x02107500, [](u32*) {});
        Fake(0x02107600, [](u32*) {});
        Fake(SysArm7CmdPost_routine.address, [this](u32* r) {
            posts.push_back({r[0], r[1], r[2], r[3], RecompRead32(r[fen::SP])});
        });
        Returns(SysArm7CmdCurrentTag_routine.address, 1);
        Returns(SysArm7CmdFlush_routine.address, 1);
        Returns(SysArm7CmdTagDone_routine.address, 1);
        // A sound heap inside the overlay's heap.
        Plant32(0x02329E48, kFrameSignature);
        CreateHeap();
        region = Call(Ov2AllocZero_routine, {0x1000, 32}).r0;
        heap = Call(Ov2SndHeapCreate_routine, {region, 0x1000}).r0;
        ASSERT_NE(heap, 0u);
    }
    static u32 Entry(u32 id) { return kFiles + kSndFilesEntries + kSndFileEntryBytes * id; }
    void PlantBank(u32 at, u32 file, std::initializer_list<u32> slots) {
        Plant32(kInfo + at, file);
        u32 i = 0;
        for (u32 s : slots) Put16(kInfo + at + 4 + 2 * i++, s);
    }
    u32 LoadBank(u32 id, u32 flags, u32 keep, u32 out) {
        return Call(Ov2SndLoadBank_routine, {id, flags, heap, keep}, {out}).r0;
    }
    bool SameAsRom(u32 block, u32 at, u32 n) {
        for (u32 i = 0; i < n; i++)
            if (Peek8(block + i) != Peek8(kRom + at + i)) return false;
        return true;
    }
    // The first n data-cache write-backs, (address, size) each.
    std::vector<V> Cleaned(size_t n) {
        std::vector<V> out;
        for (const auto& c : CallsTo(SysDCacheCleanRange_routine.address))
            if (out.size() < n) out.push_back({c.r0, c.r1});
        return out;
    }
    u32 region = 0, heap = 0;
    std::vector<V> posts;
    static constexpr u32 kOut = 0x02133000;
};

TEST_F(Ov2SndBanksTest, BankAndWholeArchiveAreReadIntoTheHeapAndKept) {
    // The single-wave loader runs for real; its row shows whether it ran.
    MarkPassThrough(Ov2SndLoadBankWaves_routine.address);
    Ov2Double(Ov2SndLoadBankWaves_routine.address, [](u32*) { Ov2SndLoadBankWaves(); });
    Plant32(kOut, 0xBAD);
    Spy(SysDCacheCleanRange_routine.address);
    EXPECT_EQ(LoadBank(0, 6, 1, kOut), 0u);
    EXPECT_TRUE(CallsTo(Ov2SndLoadBankWaves_routine.address).empty()) << "a whole archive: no single waves";
    const u32 bank = Peek32(kOut), wa = Peek32(Entry(1) + kSndFileAddress);
    // Each file written back from the cache as read, for the ARM7 (address, size); the linking's
    // own write-backs of the headers follow.
    EXPECT_EQ(Cleaned(2), (std::vector<V>{{bank, kBankSize}, {wa, kWholeSize}}));
    EXPECT_EQ(Peek32(Entry(0) + kSndFileAddress), bank);
    ASSERT_NE(bank, 0u);
    ASSERT_NE(wa, 0u);
    EXPECT_TRUE(SameAsRom(bank + 60, kBankAt + 60, kBankSize - 60));
    EXPECT_TRUE(SameAsRom(wa + 60, kWholeAt + 60, kWholeSize - 60));
    // The blocks' headers: size + 32 asked, the disposal routine, (archive, file id).
    EXPECT_EQ((V{Peek32(bank - 32 + kSndBlockSize), Peek32(bank - 32 + kSndBlockDispose),
                 Peek32(bank - 32 + kSndBlockData1), Peek32(bank - 32 + kSndBlockData2)}),
              (V{kBankSize + 32, kBankDispose, kArc, 0}));
    EXPECT_EQ(
        (V{Peek32(wa - 32 + kSndBlockDispose), Peek32(wa - 32 + kSndBlockData1), Peek32(wa - 32 + kSndBlockData2)}),
        (V{kWaveArcDispose, kArc, 1}));
    // Slot 0 names the archive, and the archive's chain of users starts there.
    EXPECT_EQ(Peek32(bank + 24), wa);
    EXPECT_EQ(Peek32(wa + 24), bank + 24);
    // Found in memory the second time: nothing more is taken.
    Plant32(kOut, 0xBAD);
    MemoryWatch again = WatchMemory();
    EXPECT_EQ(LoadBank(0, 6, 1, kOut), 0u);
    again.ExpectChanges({At32(kOut, bank)}); // the same bank named again, its slot and chain as they were
}

TEST_F(Ov2SndBanksTest, WithoutKeepTheFileTableStaysEmpty) {
    EXPECT_EQ(LoadBank(0, 6, 0, kOut), 0u);
    const u32 bank = Peek32(kOut);
    EXPECT_NE(bank, 0u);
    EXPECT_EQ(Peek32(Entry(0) + kSndFileAddress), 0u);
    EXPECT_EQ(Peek32(bank - 32 + kSndBlockData1), 0u);
}

TEST_F(Ov2SndBanksTest, FlagsZeroOnlyLooksUp) {
    Plant32(kOut, 0xBAD);
    MemoryWatch absent = WatchMemory();
    EXPECT_EQ(LoadBank(0, 0, 1, kOut), 0u);
    absent.ExpectChanges({At32(kOut, 0)}); // not in memory: stored as 0, nothing taken, no slot assigned
    // One in memory without the other: still no slot assigned.
    Plant32(Entry(1) + kSndFileAddress, kRom + kWholeAt);
    Plant32(kOut, 0xBAD);
    MemoryWatch archiveOnly = WatchMemory();
    EXPECT_EQ(LoadBank(0, 0, 1, kOut), 0u);
    archiveOnly.ExpectChanges({At32(kOut, 0)});
    Plant32(Entry(0) + kSndFileAddress, kRom + kBankAt), Plant32(Entry(1) + kSndFileAddress, 0);
    Plant32(kRom + kBankAt + 24, 0x5A5A5A5A);
    MemoryWatch bankOnly = WatchMemory();
    EXPECT_EQ(LoadBank(0, 0, 1, kOut), 0u);
    bankOnly.ExpectChanges({At32(kOut, kRom + kBankAt)});
    Plant32(kRom + kBankAt + 24, 0);
    // In memory: used where it lies.
    Plant32(Entry(0) + kSndFileAddress, kRom + kBankAt), Plant32(Entry(1) + kSndFileAddress, kRom + kWholeAt);
    EXPECT_EQ(LoadBank(0, 0, 1, kOut), 0u);
    EXPECT_EQ(Peek32(kOut), kRom + kBankAt);
    EXPECT_EQ(Peek32(kRom + kBankAt + 24), kRom + kWholeAt);
    MemoryWatch nowhere = WatchMemory();
    EXPECT_EQ(LoadBank(0, 0, 1, 0), 0u);
    nowhere.ExpectUnchanged(); // nowhere to store
}

TEST_F(Ov2SndBanksTest, ResultCodes) {
    MemoryWatch unknown = WatchMemory();
    EXPECT_EQ(LoadBank(2, 6, 1, kOut), 4u); // unknown bank
    unknown.ExpectUnchanged();
    PlantBank(0x50, 0, {kEmpty, kEmpty, kEmpty, 2});
    EXPECT_EQ(LoadBank(1, 6, 1, kOut), 5u); // slot names an absent wave archive
    EXPECT_EQ(Call(Ov2SndLoadWaveArc_routine, {3, 6, heap, 1}, {0}).r0, 5u);
    PlantBank(0x50, 0, {kEmpty, kEmpty, kEmpty, kEmpty});
    EXPECT_EQ(LoadBank(1, 6, 1, kOut), 0u); // all slots empty: the bank file alone
    EXPECT_EQ(Peek32(kOut), Peek32(Entry(0) + kSndFileAddress));
    EXPECT_EQ(Peek32(Entry(1) + kSndFileAddress), 0u) << "the word past the four slots (archive 0) is not a slot";
    // An empty bank file takes no block and reads nothing.
    Plant32(Entry(0) + kSndFileAddress, 0);
    Plant32(Entry(0) + kSndFileSize, 0);
    MemoryWatch empty = WatchMemory();
    EXPECT_EQ(LoadBank(0, 6, 1, kOut), 8u);
    empty.ExpectUnchanged();
    // A bank file longer than the archive file holds: the read comes back short.
    Plant32(Entry(0) + kSndFileSize, 0x400);
    EXPECT_EQ(LoadBank(0, 6, 1, kOut), 8u);
    EXPECT_EQ(Peek32(Entry(0) + kSndFileAddress), 0u);
    // A bank file larger than the whole heap: no block for it, the same code.
    Plant32(Entry(0) + kSndFileSize, 0x2000);
    MemoryWatch tooLarge = WatchMemory();
    EXPECT_EQ(LoadBank(0, 6, 1, kOut), 8u);
    tooLarge.ExpectUnchanged();
    // No heap to read the bank into: the same code, nothing taken.
    Plant32(Entry(0) + kSndFileSize, kBankSize);
    Plant32(kOut, 0xBAD);
    MemoryWatch noHeap = WatchMemory();
    EXPECT_EQ(Call(Ov2SndLoadBank_routine, {0, 6, 0, 1}, {kOut}).r0, 8u);
    noHeap.ExpectUnchanged();
    // The bank read in, its whole archive too long to read: code 9, no slot assigned, the caller's
    // word left alone.
    Plant32(Entry(1) + kSndFileSize, 0x400);
    EXPECT_EQ(LoadBank(0, 6, 1, kOut), 9u);
    const u32 bank = Peek32(Entry(0) + kSndFileAddress);
    ASSERT_NE(bank, 0u);
    EXPECT_EQ(Peek32(Entry(1) + kSndFileAddress), 0u);
    EXPECT_EQ(Peek32(bank + 24), 0u) << "slot 0 never named the archive";
    EXPECT_EQ(Peek32(kOut), 0xBADu);
    // A single-wave archive whose header loads but whose played wave (1) is too large for the heap.
    Plant32(Entry(1) + kSndFileSize, kWholeSize);
    PlantBank(0x50, 0, {kEmpty, kEmpty, 1, kEmpty});
    Plant32(kRom + kSingleAt + 68, 0x58 + 0x1000);
    EXPECT_EQ(LoadBank(1, 6, 1, kOut), 9u);
    const u32 image = Peek32(Entry(2) + kSndFileAddress);
    ASSERT_NE(image, 0u) << "the header image stays loaded";
    EXPECT_EQ(Peek32(image + 64), 0u);
    EXPECT_EQ(Peek32(bank + 24 + 16), 0u) << "slot 2 never named the image";
    EXPECT_EQ(Peek32(kOut), 0xBADu);
}

// Wave archive 1 loads one wave at a time: the header image, then only the
// waves the bank's instruments of its slot play (wave 1, from 0x58 to 0x70).
TEST_F(Ov2SndBanksTest, SingleWavesLoadOnlyWhatTheBankPlays) {
    Spy(SysDCacheCleanRange_routine.address);
    EXPECT_EQ(LoadBank(1, 6, 1, kOut), 0u);
    const u32 bank = Peek32(kOut), image = Peek32(Entry(2) + kSndFileAddress);
    ASSERT_NE(image, 0u);
    // The bank, the header image with its three slot pairs, the one wave played: each written back.
    EXPECT_EQ(Cleaned(3), (std::vector<V>{{bank, kBankSize}, {image, 60 + 8 * 3}, {Peek32(image + 64), 0x18}}));
    ForgetCalls();
    EXPECT_EQ(Peek32(image - 32 + kSndBlockSize), 8 * 3 + 92u);
    EXPECT_EQ((V{Peek32(image - 32 + kSndBlockDispose), Peek32(image - 32 + kSndBlockData1),
                 Peek32(image - 32 + kSndBlockData2)}),
              (V{kHeaderDispose, kArc, 2}));
    EXPECT_EQ(Peek32(image + 56), 3u);
    EXPECT_EQ((V{Peek32(image + 72), Peek32(image + 76), Peek32(image + 80)}), (V{0x48, 0x58, 0x70}));
    EXPECT_EQ(Peek32(image + 60), 0u);
    EXPECT_EQ(Peek32(image + 68), 0u);
    const u32 wave = Peek32(image + 64);
    ASSERT_NE(wave, 0u);
    EXPECT_TRUE(SameAsRom(wave, kSingleAt + 0x58, 0x18));
    EXPECT_EQ((V{Peek32(wave - 32 + kSndBlockSize), Peek32(wave - 32 + kSndBlockDispose),
                 Peek32(wave - 32 + kSndBlockData1), Peek32(wave - 32 + kSndBlockData2)}),
              (V{0x18 + 32, kWaveDispose, image, 1}));
    EXPECT_EQ(Peek32(bank + 24 + 16), image); // slot 2
    // The last wave ends at the file's size; a loaded one is not read again.
    const u32 heapAddress = heap;
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2SndLoadWave_routine, {image, 2, 2, heapAddress}).r0, 1u);
    const u32 last = Peek32(image + 68);
    // The wave's slot in the image (the header's other words kept); the sound heap's block and the
    // archive's file object as the heap and the read left them.
    watch.ExpectChanges(watch.AsLeftWithin({{region, image},
                                            {image + 8 * 3 + 92, region + 0x1000},
                                            {kArc + kSndArcFile, kArc + kSndArcFile + 0x48}}) +
                        std::vector{At32(image + 68, last)});
    EXPECT_EQ(Peek32(last - 32 + kSndBlockSize), 0x10 + 32u);
    EXPECT_TRUE(SameAsRom(last, kSingleAt + 0x70, 0x10));
    EXPECT_EQ(CallChanging(Ov2SndLoadWave_routine, {image, 2, 2, heapAddress}, {}), 1u); // loaded already
    EXPECT_EQ(CallChanging(Ov2SndLoadWave_routine, {image, 0, 2, 0}, {}), 0u);           // no heap
}

// The header image: the one in memory is named again; any step that fails gives 0 with no image kept.
TEST_F(Ov2SndBanksTest, HeaderImageIsTheOneInMemoryOrZeroOnAFailedStep) {
    Plant32(Entry(2) + kSndFileAddress, 0x02140000);
    MemoryWatch loaded = WatchMemory();
    EXPECT_EQ(Call(Ov2SndLoadWaveArcHeader_routine, {2, heap, 1}).r0, 0x02140000u);
    loaded.ExpectUnchanged();
    Plant32(Entry(2) + kSndFileAddress, 0);
    struct Case {
        const char* what;
        u32 at, count;
        bool heap;
    };
    const Case cases[] = {
        {"the head read short", 0x3E0, 3, true},
        {"no heap", kSingleAt, 3, false},
        {"too many waves for the heap", kSingleAt, 0x400, true},
        {"the offsets read short", kSingleAt, 0x50, true}, // 60 + 4n past the file's end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(Entry(2) + kSndFileOffset, c.at);
        Plant32(kRom + kSingleAt + 56, c.count);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2SndLoadWaveArcHeader_routine, {2, c.heap ? heap : 0u, 1}).r0, 0u);
        // Only the scratch head, the file object's position and (for the short offsets) the block left
        // in the heap.
        watch.ExpectChanges(watch.AsLeftWithin(
            {{kScratch, kScratch + 60}, {kArc + kSndArcFile, kArc + kSndArcFile + 0x48}, {region, region + 0x1000}}));
        EXPECT_EQ(Peek32(Entry(2) + kSndFileAddress), 0u) << "no image kept";
    }
}

TEST_F(Ov2SndBanksTest, BankWavesWithoutABankAndAWaveReadShortGiveZero) {
    const u32 image = Call(Ov2SndLoadWaveArcHeader_routine, {2, heap, 1}).r0;
    ASSERT_NE(image, 0u);
    MemoryWatch noBank = WatchMemory();
    EXPECT_EQ(Call(Ov2SndLoadBankWaves_routine, {image, 0, 2, 2}, {heap}).r0, 0u);
    noBank.ExpectUnchanged();
    // The last wave ends at the image's file size: past the file's end, its read comes back short.
    Plant32(image + 8, 0x70 + 0x200);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2SndLoadWave_routine, {image, 2, 2, heap}).r0, 0u);
    watch.ExpectChanges(watch.AsLeftWithin(
        {{region, image}, {image + 8 * 3 + 92, region + 0x1000}, {kArc + kSndArcFile, kArc + kSndArcFile + 0x48}}));
    EXPECT_EQ(Peek32(image + 68), 0u) << "the wave's slot not set";
}

TEST_F(Ov2SndBanksTest, SingleWaveArchiveWithoutFlag4IsOnlyLookedUp) {
    Plant32(kOut, 0xBAD);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2SndLoadWaveArc_routine, {1, 2, heap, 1}, {kOut}).r0, 0u);
    watch.ExpectChanges({At32(kOut, 0)});
    EXPECT_EQ(Call(Ov2SndLoadWaveArc_routine, {1, 4, heap, 1}, {kOut}).r0, 0u);
    EXPECT_EQ(Peek32(kOut), Peek32(Entry(2) + kSndFileAddress));
}

// Clearing the heap runs the disposal routines newest first: each forgets its
// file and has the ARM7 drop the block's range, size asked included.
TEST_F(Ov2SndBanksTest, ClearingTheHeapForgetsAndDropsEverything) {
    EXPECT_EQ(LoadBank(0, 6, 1, kOut), 0u);
    EXPECT_EQ(LoadBank(1, 6, 1, kOut), 0u);
    const u32 bank = Peek32(Entry(0) + kSndFileAddress), whole = Peek32(Entry(1) + kSndFileAddress),
              image = Peek32(Entry(2) + kSndFileAddress), wave = Peek32(image + 64);
    posts.clear();
    Call(Ov2SndHeapClear_routine, {heap});
    EXPECT_EQ(posts, (std::vector<V>{{32, wave, wave + 0x18 + 32, 0, 0},
                                     {32, whole, whole + kWholeSize + 32, 0, 0},
                                     {31, bank, bank + kBankSize + 32, 0, 0}}));
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(Peek32(Entry(i) + kSndFileAddress), 0u) << i;
    EXPECT_EQ(Peek32(image + 64), 0u);
    EXPECT_EQ(Peek32(bank + 24), 0u); // the slots let go of their archives
    EXPECT_EQ(Peek32(kCurPtr), kArc);
}

TEST_F(Ov2SndBanksTest, ForgetOnlyTouchesTheFileWhenItStillNamesTheBlock) {
    Plant32(Entry(1) + kSndFileAddress, 0x02140000);
    Plant32(kCurPtr, 0x02134000);
    MemoryWatch other = WatchMemory();
    Call(Ov2SndArcForgetFile_routine, {0x02140004, kArc, 1});
    other.ExpectChanges({other.Kept(kCurPtr, 4)});
    MemoryWatch named = WatchMemory();
    Call(Ov2SndArcForgetFile_routine, {0x02140000, kArc, 1});
    named.ExpectChanges({At32(Entry(1) + kSndFileAddress, 0), named.Kept(kCurPtr, 4)}); // the current archive kept
    Plant32(Entry(1) + kSndFileAddress, 0x02140000);
    MemoryWatch none = WatchMemory();
    // No archive: nothing, the current archive not even switched.
    Call(Ov2SndArcForgetFile_routine, {0x02140000, 0, 1});
    none.ExpectUnchanged();
}

} // namespace
} // namespace snd_banks_test
