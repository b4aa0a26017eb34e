// The image loader over the real file API on an archive whose commands a
// double runs on a byte image in guest memory: the buffer size, whole and
// block-cached loads, the running cartridge's own image with its restored
// part, the descriptor's entries and range copies, and the refill job.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/overlays/ov00/wireless/manager/tests/wl_fixture.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

namespace wl_loader_test {
namespace {
using namespace wltest;

constexpr u32 kFsState = 0x02191000, kArchiveRec = 0x02191100, kOtherArchive = 0x02191200, kFile = 0x02191300;
constexpr u32 kArchiveName = 0x02191400, kRestoreTableWord = 0x02191410, kRestoreTable = 0x02191420;
constexpr u32 kJob = 0x02191500, kJobDesc = 0x02191600, kJobData = 0x02192000;
constexpr u32 kArchiveBytes = 0x02200000, kArchiveSize = 0x40000; // the archive's byte image
constexpr u32 kBuffer = 0x02260000, kLoadAddress = 0x02250000, kOwnHeader = 0x02191800;
// The file in the archive (its offsets past 16 bits), the image in the file.
constexpr u32 kFileStart = 0x10000, kImageAt = 0x40;
constexpr u32 kPatchAddress = kLoadAddress + 0x1234, kPatchValue = 0xE12FFF1E;
constexpr u32 kRomName = 'r' | 'o' << 8 | 'm' << 16;

// Differs in every 64 KiB of the archive, so that an offset read as a halfword shows.
u8 ArchiveByte(u32 i) { return static_cast<u8>(i * 7 ^ i >> 8 ^ (i >> 16) * 0x35 ^ 0x5A); }

class WlLoaderTest : public WlTest {
protected:
    bool openRefuses = false, readFails = false;
    u32 readShortBy = 0;
    std::vector<u32> commands;
    std::vector<std::pair<u32, u32>> files; // archive ranges by file id

    void SetUp() override {
        WlTest::SetUp();
        // The file system's list of archives: "rom" over the byte image, then another.
        Wr(0x0207EDF0, kFsState);
        Wr(kFsState, kArchiveRec);
        Wr(kArchiveRec, kRomName);
        Wr(kArchiveRec + 4, kOtherArchive);
        Wr(kOtherArchive, 'x' | 'y' << 8);
        Wr(kOtherArchive + 4, 0);
        Wr(0x0207F824, FsFileReadBody_routine.address);
        for (u32 i = 0; i < kArchiveSize; i += 4) {
            u32 w = 0;
            for (u32 b = 0; b < 4; b++) w |= u32{ArchiveByte(i + b)} << 8 * b;
            Wr(kArchiveBytes + i, w);
        }
        // The archive's command layer: open a range, read from the byte image, close.
        Fake(FsFileRunCommand_routine.address, [this](u32* r) {
            const u32 file = r[0], cmd = r[1];
            commands.push_back(cmd);
            EXPECT_TRUE(Rd(file + 8) == kArchiveRec || Rd(file + 8) == kOtherArchive) << "a listed archive";
            r[0] = 1;
            if (cmd == 7) {
                if (openRefuses) {
                    r[0] = 0;
                    return;
                }
                Wr(file + 36, Rd(file + 48));
                Wr(file + 40, Rd(file + 52));
                Wr(file + 44, Rd(file + 48));
                EXPECT_EQ(Rd(file + 56), 0xFFFFFFFFu) << "no file id";
            } else if (cmd == 6) {
                const u32 id = Rd(file + 52);
                EXPECT_LT(id, files.size()) << "a file the path lookup gave";
                if (id >= files.size()) return;
                Wr(file + 36, files[id].first);
                Wr(file + 40, files[id].second);
                Wr(file + 44, files[id].first);
            } else if (cmd == 0) {
                const u32 pos = Rd(file + 44), buffer = Rd(file + 48);
                const u32 n = Rd(file + 56) > readShortBy ? Rd(file + 56) - readShortBy : 0;
                for (u32 i = 0; i < n && !readFails; i++)
                    nds->ARM9Write8(buffer + i, nds->ARM9Read8(kArchiveBytes + pos + i));
                if (!readFails) Wr(file + 44, pos + n);
                Wr(file + 20, readFails ? 1 : 0);
            } else {
                EXPECT_EQ(cmd, 8u) << "open, read or close";
            }
        });
        // Overlay 0's descriptor clear runs in the interpreter; as its contract says, it clears 112 bytes.
        Fake(WlImageDescClear_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kBuffer + kWiDesc) << "the descriptor behind header and trailer";
            Fill(r[0], kWiDescBytes, 0);
        });
        Fill(kBuffer, 0x20000, 0xEE);
    }

    // An image at kFileStart + kImageAt with its programs; the caller's file open on it.
    void PlantImage(u32 first, u32 firstSize, u32 second, u32 secondSize, u32 imageSize) {
        const u32 h = kArchiveBytes + kFileStart + kImageAt;
        Wr(h + kWhFirstOffset, first);
        Wr(h + kWhFirstLoad, kLoadAddress);
        Wr(h + kWhFirstSize, firstSize);
        Wr(h + kWhSecondOffset, second);
        Wr(h + kWhSecondSize, secondSize);
        Wr(h + kWhFlags, 0x11);
        Wr(h + kWhImageSize, imageSize);
        OpenFile(kFileStart, kFileStart + 0x30000, kFileStart + kImageAt);
    }
    void OpenFile(u32 start, u32 end, u32 position) {
        Fill(kFile, kFsFileBytesForTest, 0);
        Wr(kFile + 8, kArchiveRec);
        Wr(kFile + 12, 0x10);
        Wr(kFile + 36, start);
        Wr(kFile + 40, end);
        Wr(kFile + 44, position);
    }
    static constexpr u32 kFsFileBytesForTest = 72;
    std::vector<u8> ArchiveBytes(u32 offset, u32 n) { return Bytes(kArchiveBytes + offset, n); }
    struct Entry {
        u32 offset, length, address, kind;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> Entries(u32 desc) {
        std::vector<Entry> out;
        for (u32 i = 0; i < kWdEntryCount; i++) {
            const u32 e = desc + kWdEntries + kWdEntryBytes * i;
            out.push_back({Rd(e + kWeOffset), Rd(e + kWeLength), Rd(e + kWeAddress), Rd(e + kWeKind)});
        }
        return out;
    }
    u32 Load(u32 file, u32 capacity) { return Run(WlFileImageLoad_routine.address, {file, kBuffer, capacity}); }
    static void Put32(std::vector<u8>& v, u32 at, u32 value) {
        for (u32 b = 0; b < 4; b++) v[at + b] = static_cast<u8>(value >> 8 * b);
    }
    // The preamble a load leaves in the buffer as far as `capacity` reaches:
    // the header, the trailer, the descriptor with its entries and the
    // archive "rom", the location record (its last word not written).
    std::vector<u8> Preamble(const std::vector<u8>& header, u32 trailerAt, u32 capacity,
                             const std::vector<Entry>& entries, u32 first, u32 second, u32 archive = kArchiveRec) {
        std::vector<u8> out = header;
        if (capacity < kWiHeaderBytes + kWiTrailerBytes) return out;
        const std::vector<u8> trailer = ArchiveBytes(trailerAt, kWiTrailerBytes);
        out.insert(out.end(), trailer.begin(), trailer.end());
        if (capacity < kWiLoc) return out;
        std::vector<u8> desc(kWiDescBytes, 0);
        for (u32 i = 0; i < entries.size(); i++) {
            const u32 e = kWdEntries + kWdEntryBytes * i;
            Put32(desc, e + kWeOffset, entries[i].offset);
            Put32(desc, e + kWeLength, entries[i].length);
            Put32(desc, e + kWeAddress, entries[i].address);
            Put32(desc, e + kWeKind, entries[i].kind);
        }
        // The archive's name, three characters at most.
        u32 n = 0;
        while (n < kWdArchiveNameMax && nds->ARM9Read8(archive + n) != 0)
            desc[kWdArchiveName + n] = nds->ARM9Read8(archive + n), n++;
        Put32(desc, kWdArchiveNameLength, n);
        Put32(desc, kWdArchive, archive);
        out.insert(out.end(), desc.begin(), desc.end());
        if (capacity < kWiData) return out;
        std::vector<u8> loc(kWiLocBytes - 4, 0);
        Put32(loc, kWlFirstProgram, first);
        Put32(loc, kWlSecondProgram, second);
        out.insert(out.end(), loc.begin(), loc.end());
        return out;
    }
};

TEST_F(WlLoaderTest, TheBufferSizeCoversBothProgramsAndThePreambleAndAtLeast64KiB) {
    // The header is read onto the routine's stack and the file put back where
    // it was: the file record's other words are the file system's (its tests
    // read them), nothing else changes.
    auto size = [&](u32 file) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 n = Run(WlImageBufferSize_routine.address, {file});
        watch.ExpectChanges(watch.AsLeftWithin({{kFile, kFile + kFsFileBytesForTest}}) +
                            std::vector<fentest::ChangedBytes>{watch.Kept(kFile + 44, 4)});
        return n;
    };
    const struct {
        u32 first, second, size;
    } cases[] = {{0x3000, 0x1000, 0x10000},   {0xF000, 0x2000, 0x11268},
                 {0xF000, 0x989, 0xFFFF + 1}, {0xF000, 0xD97, 0x10000}, // one below the minimum
                 {0xF000, 0xD99, 0x10001},                              // one above
                 {0x12000, 0x3000, 0x15268},                            // program sizes past 16 bits, each
                 {0x3000, 0x14000, 0x17268}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        PlantImage(0x200, c.first, 0x8000, c.second, 0x20000);
        EXPECT_EQ(size(kFile), c.size);
        EXPECT_EQ(Rd(kFile + 44), kFileStart + kImageAt) << "the file left where it was";
        // The running cartridge's header in memory gives the same.
        Wr(kOwnHeader + kWhFirstSize, c.first);
        Wr(kOwnHeader + kWhSecondSize, c.second);
        Wr(kWlOwnHeaderSizePool, kOwnHeader);
        EXPECT_EQ(RunChanging(WlImageBufferSize_routine.address, {0}, {}), c.size);
    }
    // A header cut short by the file's end, or a failed read, is no header.
    OpenFile(kFileStart, kFileStart + kImageAt + 95, kFileStart + kImageAt);
    EXPECT_EQ(size(kFile), 0u);
    EXPECT_EQ(Rd(kFile + 44), kFileStart + kImageAt);
    PlantImage(0x200, 0x3000, 0x8000, 0x1000, 0x20000);
    readFails = true;
    EXPECT_EQ(size(kFile), 0u);
    EXPECT_EQ(Rd(kFile + 44), kFileStart + kImageAt);
    Wr(kWlOwnHeaderSizePool, 0);
    EXPECT_EQ(RunChanging(WlImageBufferSize_routine.address, {0}, {}), 0u) << "no header of its own";
}

TEST_F(WlLoaderTest, AWholeImageIsLoadedBehindItsPreamble) {
    // A first program past 64 KiB too: offsets, sizes and archive positions are words.
    const struct {
        u32 first, firstSize, second, secondSize, size;
    } layouts[] = {{0x400, 0x1800, 0x2000, 0x900, 0x3000}, {0x400, 0x10800, 0x11000, 0x900, 0x12000}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.firstSize);
        const u32 kFirst = layout.first, kFirstSize = layout.firstSize, kSecond = layout.second,
                  kSecondSize = layout.secondSize, kSize = layout.size;
        Fill(kBuffer, 0x20000, 0xEE);
        PlantImage(kFirst, kFirstSize, kSecond, kSecondSize, kSize);
        const u32 image = kFileStart + kImageAt, capacity = kWiData + kFirstSize + kSecondSize;
        Spy(SysDCacheFlushRange_routine.address);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Load(kFile, capacity), 1u);
        // The whole buffer, not only what was read, is cleaned for the other processor.
        ExpectCallsTo(SysDCacheFlushRange_routine.address, {{kBuffer, capacity}});
        {
            const u32 data = kBuffer + kWiData, f = image + kFirst, s = image + kSecond;
            const std::vector<u8> preamble =
                Preamble(Bytes(kArchiveBytes + image, kWiHeaderBytes), image + kSize, capacity,
                         {{0, kWiHeaderBytes, kBuffer, kWePermanent},
                          {f, kFirstSize, data, kWePermanent},
                          {s, kSecondSize, data + kFirstSize, kWePermanent}},
                         f, s);
            // The file record is the file API's; it ends where it began.
            watch.ExpectChanges({{kBuffer, preamble},
                                 {data, ArchiveBytes(f, kFirstSize)},
                                 {data + kFirstSize, ArchiveBytes(s, kSecondSize)},
                                 {kFile, Bytes(kFile, kFsFileBytesForTest)}});
        }

        EXPECT_EQ(Bytes(kBuffer, kWiHeaderBytes), Bytes(kArchiveBytes + image, kWiHeaderBytes));
        EXPECT_EQ(Bytes(kBuffer + kWiTrailer, kWiTrailerBytes), ArchiveBytes(image + kSize, kWiTrailerBytes));
        const u32 desc = kBuffer + kWiDesc, loc = kBuffer + kWiLoc, data = kBuffer + kWiData;
        const u32 f = image + kFirst, s = image + kSecond;
        EXPECT_EQ(Entries(desc), (std::vector<Entry>{{0, kWiHeaderBytes, kBuffer, kWePermanent},
                                                     {f, kFirstSize, data, kWePermanent},
                                                     {s, kSecondSize, data + kFirstSize, kWePermanent},
                                                     {0, 0, 0, kWeFree}}));
        EXPECT_EQ(Bytes(desc + kWdArchiveName, 4), (std::vector<u8>{'r', 'o', 'm', 0}));
        EXPECT_EQ(Rd(desc + kWdArchiveNameLength), 3u);
        EXPECT_EQ(Rd(desc + kWdArchive), kArchiveRec);
        EXPECT_EQ(Rd(loc), 0u);
        EXPECT_EQ(Rd(loc + kWlFirstProgram), f);
        EXPECT_EQ(Rd(loc + kWlSecondProgram), s);
        EXPECT_EQ(Rd(loc + 12), 0xEEEEEEEEu) << "not written";
        EXPECT_EQ(Bytes(data, kFirstSize), ArchiveBytes(f, kFirstSize));
        EXPECT_EQ(Bytes(data + kFirstSize, kSecondSize), ArchiveBytes(s, kSecondSize));
        EXPECT_EQ(nds->ARM9Read8(kBuffer + capacity), 0xEE);
        EXPECT_EQ(Rd(kFile + 44), image) << "seeked back to the image";
        EXPECT_EQ(irqDepth, 0);
    }
}

TEST_F(WlLoaderTest, WithoutRoomForBothProgramsThreeBlocksOfTheFirstAreLoaded) {
    constexpr u32 kFirst = 0x400, kFirstSize = 0x10000, kSecondSize = 0x2000;
    PlantImage(kFirst, kFirstSize, 0x12000, kSecondSize, 0x14000);
    // On an archive whose name is longer than the descriptor keeps.
    Wr(kOtherArchive, 'x' | 'y' << 8 | 'z' << 16 | 'w' << 24);
    Wr(kFile + 8, kOtherArchive);
    const u32 f = kFileStart + kImageAt + kFirst, data = kBuffer + kWiData;
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Load(kFile, kWiData + 3 * kWlBlockBytes), 1u);
    watch.ExpectChanges(
        {{kBuffer, Preamble(Bytes(kArchiveBytes + kFileStart + kImageAt, kWiHeaderBytes),
                            kFileStart + kImageAt + 0x14000, kWiData,
                            {{0, kWiHeaderBytes, kBuffer, kWePermanent},
                             {f, kWlBlockBytes, data, kWePermanent},
                             {f + kWlBlockBytes, kWlBlockBytes, data + kWlBlockBytes, kWeCached},
                             {f + 2 * kWlBlockBytes, kWlBlockBytes, data + 2 * kWlBlockBytes, kWeCached}},
                            f, kFileStart + kImageAt + 0x12000, kOtherArchive)},
         {data, ArchiveBytes(f, 3 * kWlBlockBytes)},
         {kFile, Bytes(kFile, kFsFileBytesForTest)}});
    EXPECT_EQ(Entries(kBuffer + kWiDesc),
              (std::vector<Entry>{{0, kWiHeaderBytes, kBuffer, kWePermanent},
                                  {f, kWlBlockBytes, data, kWePermanent},
                                  {f + kWlBlockBytes, kWlBlockBytes, data + kWlBlockBytes, kWeCached},
                                  {f + 2 * kWlBlockBytes, kWlBlockBytes, data + 2 * kWlBlockBytes, kWeCached}}));
    EXPECT_EQ(Bytes(data, 3 * kWlBlockBytes), ArchiveBytes(f, 3 * kWlBlockBytes));
    EXPECT_EQ(Rd(kFile + 44), kFileStart + kImageAt);
}

TEST_F(WlLoaderTest, ABufferTooSmallLoadsNothingAndLeavesTheFileWhereItWas) {
    const struct {
        const char* name;
        u32 capacity, firstSize, secondSize, headerTouched;
    } cases[] = {
        {"below the header and a word", 355, 0x1000, 0x1000, 0},
        {"no room for the trailer", 356, 0x1000, 0x1000, 1},
        {"no room for the descriptor", 352 + 136 + 111, 0x1000, 0x1000, 1},
        {"one byte short of three blocks", kWiData + 3 * kWlBlockBytes - 1, 0x10000, 0x2000, 1},
        {"empty programs behind an incomplete preamble", 356, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(kBuffer, 0x20000, 0xEE);
        PlantImage(0x400, c.firstSize, 0x12000, c.secondSize, 0x14000);
        const u32 image = kFileStart + kImageAt;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Load(kFile, c.capacity), 0u);
        // Only the preamble's parts that fit, and no program.
        const std::vector<u8> preamble =
            c.headerTouched ? Preamble(Bytes(kArchiveBytes + image, kWiHeaderBytes), image + 0x14000, c.capacity,
                                       {{0, kWiHeaderBytes, kBuffer, kWePermanent}}, image + 0x400, image + 0x12000)
                            : std::vector<u8>{};
        watch.ExpectChanges({{kBuffer, preamble}, {kFile, Bytes(kFile, kFsFileBytesForTest)}});
        EXPECT_EQ(Rd(kFile + 44), kFileStart + kImageAt);
        EXPECT_EQ(Rd(kBuffer + kWhFirstSize), c.headerTouched ? c.firstSize : 0xEEEEEEEEu);
        EXPECT_EQ(Rd(kBuffer + kWiData), 0xEEEEEEEEu) << "no program data";
        EXPECT_EQ(irqDepth, 0);
    }
}

TEST_F(WlLoaderTest, TheRunningCartridgesImageGetsItsFlagsAndTheRestoredPart) {
    // The running program's header in memory; the ROM archive found by name.
    // An image size past a halfword, and flags of its own in the header's upper half.
    constexpr u32 kFirst = 0x4000, kFirstSize = 0x5000, kSecond = 0x9000, kSecondSize = 0x1000, kSize = 0x1A000;
    Fill(kOwnHeader, kWiHeaderBytes, 0x31);
    Wr(kOwnHeader + kWhFirstOffset, kFirst);
    Wr(kOwnHeader + kWhFirstLoad, kLoadAddress);
    Wr(kOwnHeader + kWhFirstSize, kFirstSize);
    Wr(kOwnHeader + kWhSecondOffset, kSecond);
    Wr(kOwnHeader + kWhSecondSize, kSecondSize);
    Wr(kOwnHeader + kWhFlags, 0x12000011);
    Wr(kOwnHeader + kWhImageSize, kSize);
    Wr(kWlOwnHeaderPool, kOwnHeader);
    nds->Load(kArchiveName, std::vector<u8>{'r', 'o', 'm', 0});
    Wr(kWlOwnArchiveNamePool, kArchiveName);
    for (u32 i = 0; i < kFirstSize; i++) nds->ARM9Write8(kLoadAddress + i, static_cast<u8>(0x80 | i));
    // Two ranges come from memory: one inside 0x4000..0x7FFF, one across its end.
    const u32 table[] = {0x4800, 0x100, 0x7F00, 0x400, 0, 0};
    for (u32 i = 0; i < 6; i++) Wr(kRestoreTable + 4 * i, table[i]);
    Wr(kRestoreTableWord, kRestoreTable);
    Wr(kWlRestoreTablePool, kRestoreTableWord);
    Wr(kWlPatchAddressPool, kPatchAddress);
    Wr(kWlPatchValuePool, kPatchValue);

    const std::vector<u8> ownHeader = Bytes(kOwnHeader, kWiHeaderBytes);
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Load(0, kWiData + kFirstSize + kSecondSize), 1u);
    EXPECT_EQ(Rd(kBuffer + kWhFlags), 0x12406011u);
    EXPECT_EQ(Rd(kBuffer + kWhImageSize), kSize);
    EXPECT_EQ(Bytes(kBuffer + kWiTrailer, kWiTrailerBytes), ArchiveBytes(kSize, kWiTrailerBytes));
    const u32 data = kBuffer + kWiData;
    EXPECT_EQ(Entries(kBuffer + kWiDesc), (std::vector<Entry>{{0, kWiHeaderBytes, kBuffer, kWePermanent},
                                                              {kFirst, kFirstSize, data, kWePermanent},
                                                              {kSecond, kSecondSize, data + kFirstSize, kWePermanent},
                                                              {0, 0, 0, kWeFree}}));
    // The first program: 0x4000..0x7FFF cleared, the table's ranges from memory, the patch word.
    std::vector<u8> expected = ArchiveBytes(kFirst, kFirstSize);
    for (u32 i = 0; i < 0x4000; i++) expected[i] = 0;
    for (u32 i = 0x800; i < 0x900; i++) expected[i] = static_cast<u8>(0x80 | i);
    for (u32 i = 0x3F00; i < 0x4000; i++) expected[i] = static_cast<u8>(0x80 | i);
    for (u32 b = 0; b < 4; b++) expected[0x1234 + b] = static_cast<u8>(kPatchValue >> 8 * b);
    EXPECT_EQ(Bytes(data, kFirstSize), expected);
    EXPECT_EQ(Bytes(data + kFirstSize, kSecondSize), ArchiveBytes(kSecond, kSecondSize));
    // The whole effect: the header copy with its flags, the preamble, both
    // programs; the local file record and the restore context are the stack's.
    std::vector<u8> header = ownHeader;
    Put32(header, kWhFlags, 0x12406011);
    watch.ExpectChanges({{kBuffer, Preamble(header, kSize, kWiData,
                                            {{0, kWiHeaderBytes, kBuffer, kWePermanent},
                                             {kFirst, kFirstSize, data, kWePermanent},
                                             {kSecond, kSecondSize, data + kFirstSize, kWePermanent}},
                                            kFirst, kSecond)},
                         {data, expected},
                         {data + kFirstSize, ArchiveBytes(kSecond, kSecondSize)}});
    EXPECT_EQ(commands.front(), 7u) << "the local record opened on the archive";
    EXPECT_EQ(commands.back(), 8u) << "and closed";
}

TEST_F(WlLoaderTest, TheRestoredRangeIsClippedToTheProgramAndTheBuffer) {
    constexpr u32 kCtx = 0x02191900, kMemory = 0x02140000, kData = 0x02150000;
    const struct {
        u32 programAt, capacity, start, end, clear, from, to;
    } cases[] = {
        {0x4000, 0x10000, 0x3000, 0x9000, 1, 0x4000, 0x8000}, {0x5000, 0x10000, 0x4000, 0x6000, 0, 0x5000, 0x6000},
        {0x4000, 0x1000, 0x4000, 0x8000, 1, 0x4000, 0x5000},  {0x4000, 0x10000, 0x8000, 0x9000, 1, 0, 0},
        {0x9000, 0x10000, 0x4000, 0x8000, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.programAt << " " << c.start << " " << c.end);
        Fill(kData, 0x10000, 0xEE);
        Wr(kCtx, c.programAt);
        Wr(kCtx + 4, kMemory - c.programAt);
        Wr(kCtx + 8, kData - c.programAt);
        Wr(kCtx + 12, c.capacity);
        fentest::MemoryWatch watch = WatchMemory();
        Run(WlImageRestoreRange_routine.address, {kCtx, c.start, c.end, c.clear});
        std::vector<u8> restored;
        for (u32 off = c.from; off < c.to; off++)
            restored.push_back(c.clear ? 0 : nds->ARM9Read8(kMemory + off - c.programAt));
        watch.ExpectChanges({{kData + c.from - c.programAt, restored}});
        for (u32 off = 0x3FFF; off <= 0x9000; off += 1) {
            if (off < c.programAt) continue;
            const bool in = off >= c.from && off < c.to;
            const u8 want = in ? (c.clear ? 0 : nds->ARM9Read8(kMemory + off - c.programAt)) : 0xEE;
            if (nds->ARM9Read8(kData + off - c.programAt) != want) {
                ADD_FAILURE() << std::hex << "offset " << off;
                break;
            }
        }
    }
}

TEST_F(WlLoaderTest, RangesAreCopiedOnlyFromALoadedEntryThatHoldsThemWhole) {
    constexpr u32 kDesc = 0x02191A00, kDst = 0x02191C00, kBlock = 0x02193000;
    constexpr u32 kAt = 0x30000; // every image offset below lies past 16 bits by this much
    Fill(kDesc, kWiDescBytes, 0);
    for (u32 i = 0; i < 0x200; i++) nds->ARM9Write8(kBlock + i, static_cast<u8>(i));
    const u32 entries[][4] = {
        {kAt + 0x1000, 0x100, kBlock, kWeLoading}, // covers the first rows but is being loaded
        {kAt + 0x1000, 0x100, kBlock + 0x100, kWeCached},
        {kAt + 0x2000, 0x80, kBlock + 0x180, kWePermanent},
        // also holds the 0x2000 rows, with other bytes: the first holder is the one copied
        {kAt + 0x1F00, 0x200, kBlock, kWeCached},
    };
    for (u32 i = 0; i < 4; i++)
        for (u32 w = 0; w < 4; w++) Wr(kDesc + kWdEntries + kWdEntryBytes * i + 4 * w, entries[i][w]);
    const struct {
        u32 offset, length, copied, from;
    } cases[] = {
        {0x1000, 0x100, 1, 0x100}, {0x1010, 0x20, 1, 0x110}, {0x1010, 0xF1, 0, 0}, {0x0FFF, 0x10, 0, 0},
        {0x2000, 0x80, 1, 0x180},  {0x2001, 0x80, 1, 0x101}, {0x3000, 0, 0, 0},    {0x1010, 0xF0, 1, 0x110},
        {0x207F, 1, 1, 0x1FF},     {0x20FF, 2, 0, 0},        {0x4000, 0x10, 0, 0},
    };
    // Past the fourth entry, a record that would hold the 0x4000 rows is no entry.
    const u32 past[4] = {kAt + 0x4000, 0x100, kBlock, kWeCached};
    for (u32 w = 0; w < 4; w++) Wr(kDesc + kWdEntries + kWdEntryBytes * 4 + 4 * w, past[w]);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.offset << " " << c.length);
        Wr(kDesc + kWdRefillWait, 0x01020302); // a wait of 2 with its upper bytes set: a narrow clear shows
        Fill(kDst, 0x200, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlImageCopyRange_routine.address, {kDesc, kAt + c.offset, kDst, c.length}), c.copied);
        if (c.copied) {
            std::vector<fentest::ChangedBytes> changes = {{kDst, Bytes(kBlock + c.from, c.length)},
                                                          fentest::At32(kDesc + kWdRefillWait, 0)};
            // an odd length: the halfword copy's last store rewrites the byte after it
            if (c.length % 2 != 0) changes.push_back(watch.Kept(kDst + c.length, 1));
            watch.ExpectChanges(changes);
        } else
            watch.ExpectUnchanged();
        EXPECT_EQ(Rd(kDesc + kWdRefillWait), c.copied ? 0u : 0x01020302u);
        if (c.copied) {
            EXPECT_EQ(Bytes(kDst, c.length), Bytes(kBlock + c.from, c.length));
        }
        EXPECT_EQ(nds->ARM9Read8(kDst + c.length), 0xEE);
        EXPECT_EQ(irqDepth, 0);
    }
    // An entry length past a halfword holds rows beyond its low half.
    Wr(kDesc + kWdEntries + kWdEntryBytes * 1 + 4, 0x10100);
    Fill(kDst, 0x200, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(WlImageCopyRange_routine.address, {kDesc, kAt + 0x1100, kDst, 0x10}), 1u);
    watch.ExpectChanges({{kDst, Bytes(kBlock + 0x200, 0x10)}, fentest::At32(kDesc + kWdRefillWait, 0)});
}

TEST_F(WlLoaderTest, AFifthEntryStopsTheConsole) {
    constexpr u32 kDesc = 0x02191A00;
    Fill(kDesc, kWiDescBytes, 0);
    for (u32 i = 0; i < kWdEntryCount; i++) {
        OnGame([&] {
            u32& sp = recomp.regs[13];
            sp -= 8;
            Wr(sp, kWeCached + i);
            fentest::MemoryWatch watch = WatchMemory();
            Call(WlImageDescAdd_routine.address, {kDesc, 0x100 * i + 1, 0x10 + i, 0x02190000 + i});
            // The first free entry, word by word.
            const u32 e = kDesc + kWdEntries + kWdEntryBytes * i;
            watch.ExpectStores({{e + kWeOffset, 4, 0x100 * i + 1},
                                {e + kWeLength, 4, 0x10 + i},
                                {e + kWeAddress, 4, 0x02190000 + i},
                                {e + kWeKind, 4, kWeCached + i}});
            sp += 8;
        });
    }
    EXPECT_EQ(Rd(kDesc + kWdEntries + 3 * kWdEntryBytes + kWeOffset), 0x301u);
    EXPECT_EQ(irqDepth, 0);
    expectHang = true;
    maxSlices = 2000;
    OnGame([&] {
        u32& sp = recomp.regs[13];
        sp -= 8;
        Wr(sp, kWeCached);
        Call(WlImageDescAdd_routine.address, {kDesc, 0x500, 0x10, 0x02190010});
    });
    EXPECT_FALSE(finished) << "halted";
}

TEST_F(WlLoaderTest, TheRefillJobLoadsItsEntryOrLeavesItFirstInLine) {
    const struct {
        const char* name;
        u32 nameLength, archive;
        bool refuses, fails;
        u32 shortBy, kind, offset;
    } cases[] = {
        {"read", 3, 0, false, false, 0, kWeCached, 0x12400},
        {"name not listed: the kept record", 2, kArchiveRec, false, false, 0, kWeCached, 0x12400},
        {"open refused", 3, 0, true, false, 0, kWeCached, 0},
        {"read failed", 3, 0, false, true, 0, kWeCached, 0},
        {"read short", 3, 0, false, false, 1, kWeCached, 0},
    };
    // The entry's archive offset is past a halfword: the file opens there and a failure clears it whole.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openRefuses = c.refuses, readFails = c.fails, readShortBy = c.shortBy;
        commands.clear();
        Fill(kJobDesc, kWiDescBytes, 0);
        Fill(kJobData, 0x400, 0xEE);
        nds->Load(kJobDesc + kWdArchiveName,
                  c.nameLength == 3 ? std::vector<u8>{'R', 'o', 'M'} : std::vector<u8>{'q', 'q'});
        Wr(kJobDesc + kWdArchiveNameLength, c.nameLength);
        Wr(kJobDesc + kWdArchive, kArchiveRec);
        const u32 entry = kJobDesc + kWdEntries + kWdEntryBytes;
        Wr(entry + kWeOffset, 0x12400);
        Wr(entry + kWeLength, 0x300);
        Wr(entry + kWeAddress, kJobData);
        Wr(entry + kWeKind, kWeLoading);
        Wr(kJob + kWjEntry, entry);
        Wr(kJob + kWjDesc, kJobDesc);
        fentest::MemoryWatch watch = WatchMemory();
        Run(WlImageLoadJob_routine.address, {kJob});
        // What arrived, and the entry: loaded, or loaded at offset 0 after a failure.
        const u32 arrived = c.refuses || c.fails ? 0 : 0x300 - c.shortBy;
        std::vector<fentest::ChangedBytes> changes = {{kJobData, ArchiveBytes(0x12400, arrived)},
                                                      fentest::At32(entry + kWeKind, kWeCached)};
        if (c.offset == 0) changes.push_back(fentest::At32(entry + kWeOffset, 0));
        watch.ExpectChanges(changes);
        EXPECT_EQ(Rd(entry + kWeKind), c.kind);
        EXPECT_EQ(Rd(entry + kWeOffset), c.offset);
        if (c.offset != 0) {
            EXPECT_EQ(Bytes(kJobData, 0x300), ArchiveBytes(0x12400, 0x300));
        }
        EXPECT_EQ(nds->ARM9Read8(kJobData + 0x300), 0xEE);
        if (!c.refuses) {
            EXPECT_EQ(commands.back(), 8u) << "the file closed";
        }
    }
}

// Registration of loaded images in slots, with the announce files found by
// path (the path lookup answers by the test's table).
constexpr u32 kRegDesc = 0x02198000, kRegDescB = 0x02198100, kRegText = 0x02198200, kRegBlock = 0x02198400,
              kBigPath = 0x02198600, kSmallPath = 0x02198620, kShortPath = 0x02198640, kMissingPath = 0x02198660,
              kLongPath = 0x02198680;
constexpr u32 kKinds = 0x02198700, kCounter = 0x02198710, kListRecord = 0x02198720, kWorkerWord = 0x02198760;
constexpr u32 kSlotStride = 1492, kHeaderAt = 0x027FFE00;

class WlSessionTest : public WlLoaderTest {
protected:
    void SetUp() override {
        WlLoaderTest::SetUp();
        files = {{0, 0}, {0x8000, 0x8200}, {0x9000, 0x9020}, {0x9100, 0x911F}, {0x9200, 0x9221}};
        for (auto [path, name] : {std::pair{kBigPath, "big"},
                                  {kSmallPath, "small"},
                                  {kShortPath, "short"},
                                  {kMissingPath, "none"},
                                  {kLongPath, "long"}})
            PlantString(path, name);
        Fake(FsPathFind_routine.address, [this](u32* r) {
            const std::string path = String(r[1]);
            const u32 id = path == "big" ? 1 : path == "small" ? 2 : path == "short" ? 3 : path == "long" ? 4 : 0;
            if (id != 0 && r[2] != 0) Wr(r[2], kArchiveRec), Wr(r[2] + 4, id);
            r[0] = id != 0 ? 1 : 0;
        });
        Started();
        // No slot in use, as a session's begin leaves them.
        PlantZero(kWork + kWwSlotCount, 1);
        PlantZero(kWork + kWwSlots, kSlotStride * kWlSlotCount);
        nds->ARM9Write8(kCtl + kWcRunning, 1);
        Wr(kWork + kWwPayloadSize, 250);
        for (u32 pool : {kWlSlotKindTablePool, kWlRangeKindTablePool, kWlRange9KindTablePool}) Wr(pool, kKinds);
        Wr(kKinds, 0), Wr(kKinds + 4, 1), Wr(kKinds + 8, 2);
        for (u32 pool : {kWlDescribeLimitAPool, kWlRangeLimitAPool}) Wr(pool, 0x023E0000);
        for (u32 pool : {kWlDescribeLimitBPool, kWlRangeLimitBPool}) Wr(pool, 0x037F8000);
        for (u32 pool : {kWlDescribeHeaderAddressPool, kWlRange9HeaderAddressPool}) Wr(pool, kHeaderAt);
        Wr(kWlSlotStridePoolSetup, kSlotStride);
        Wr(kWlSlotCounterPool, kCounter);
        nds->ARM9Write8(kCounter, 0x41);
        Wr(kWlAnnounceListPool, kListRecord);
        Wr(kListRecord + kWlListHead, 0);
        for (u32 pool : {kWlWorkerStartWordPool, kWlWorkerExistsWordPool, kWlWorkerStopWordPool})
            Wr(pool, kWorkerWord);
        Wr(kWorkerWord, 0);
        Wr(kWlClear32FillPool, SysByteFill_routine.address);
        Spy(HookDivU32_routine.address, fentest::UnsignedDivide);
        // The image: segments of 0x1000 and 0x800 bytes, no loading work.
        Fill(kBuffer, kWiData, 0);
        Wr(kBuffer + 0x24, 0x02004100);
        Wr(kBuffer + 0x34, 0x02380000);
        Wr(kBuffer + kWhFirstLoad, 0x02004000);
        Wr(kBuffer + kWhFirstSize, 0x1000);
        Wr(kBuffer + 0x38, 0x02380000);
        Wr(kBuffer + kWhSecondSize, 0x800);
        for (u32 i = 0; i < kWiTrailerBytes; i++) nds->ARM9Write8(kBuffer + kWiTrailer + i, static_cast<u8>(i));
        PlantDesc(kRegDesc, 5, kBigPath, kSmallPath);
        for (u32 i = 0; i < 96; i++)
            nds->ARM9Write8(kRegBlock + 2 * i, static_cast<u8>(i)), nds->ARM9Write8(kRegBlock + 2 * i + 1, 0x60);
        irqRestores.clear();
    }
    void PlantDesc(u32 d, u32 chars, u32 big, u32 small) {
        Fill(d, 64, 0);
        Wr(d + kWrdText, kRegText + 0x80 * (d == kRegDescB));
        for (u32 i = 0; i < chars; i++) Wr16(Rd(d + kWrdText) + 2 * i, 'A' + i % 26);
        Wr16(Rd(d + kWrdText) + 2 * chars, 0);
        Wr(d + kWrdBlock, kRegBlock);
        Wr(d + kWrdBigPath, big);
        Wr(d + kWrdSmallPath, small);
        Wr(d + kWrdSession, 0x5E55107D);
        nds->ARM9Write8(d + kWrdLimit, 4);
        for (u32 i = 0; i < 32; i++) nds->ARM9Write8(d + kWrdUserBytes + i, static_cast<u8>(0xC0 + i));
    }
    u32 Slot(u32 s) { return kWork + kWwSlots + kSlotStride * s; }
    u32 Setup(u32 desc) { return Run(WlSessionSetup_routine.address, {desc, kBuffer}); }
    // A registration's whole effect: the slot's bytes (read field by field by
    // the tests), the slot count, the sequence counter and the announce list
    // as `rows` give them; nothing else.
    u32 SetupChanging(u32 desc, u32 slot, const std::vector<fentest::ChangedBytes>& rows) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Setup(desc);
        watch.ExpectChanges(watch.AsLeftWithin({{Slot(slot), Slot(slot) + kSlotStride}}) + rows);
        return result;
    }
    // The announce area of the planted registration (kRegDesc) as its set-up fills it, the name aside.
    void ExpectAnnounceFilled(u32 a) {
        EXPECT_EQ(Bytes(a + kWaSmallFile, 32), ArchiveBytes(0x9000, 32));
        EXPECT_EQ(Bytes(a + kWaBigFile, 512), ArchiveBytes(0x8000, 512));
        EXPECT_EQ(nds->ARM9Read8(a + kWaFileMissing), 0);
        EXPECT_EQ(Rd(a + kWaSession), 0x5E55107Du);
        EXPECT_EQ(nds->ARM9Read8(a + kWaLimit), 4);
        EXPECT_EQ(Bytes(a + kWaText, 12), (std::vector<u8>{'A', 0, 'B', 0, 'C', 0, 'D', 0, 'E', 0, 0, 0}));
        EXPECT_EQ(Bytes(a + kWaBlock, kWaBlockBytes), Bytes(kRegBlock, kWaBlockBytes));
        EXPECT_EQ(nds->ARM9Read8(a + kWaByte856), 1);
        EXPECT_EQ(Rd16(a + kWaHalf858), 1);
        EXPECT_EQ(Rd16(a + kWaHalf1200), 1);
    }
};

TEST_F(WlSessionTest, ARegisteredImageFillsItsSlotAndAnnounceArea) {
    const u32 slot = Slot(0), a = slot + kWsAnnounce;
    // The in-use flag is a byte: the one after it does not make the slot taken.
    nds->ARM9Write8(slot + kWsInUse + 1, 0x5A);
    Fill(a, kWlAnnounceBytes, 0xEE); // a stale announce: the area is cleared before it is filled
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Setup(kRegDesc), 1u);
    watch.ExpectChanges(watch.AsLeftWithin({{slot, slot + kSlotStride}}) +
                        std::vector<fentest::ChangedBytes>{fentest::At8(kCounter, 0x42),
                                                           fentest::At32(kListRecord + kWlListHead, a),
                                                           fentest::At8(kWork + kWwSlotCount, 1)});
    {
        // The announce's own fields over its cleared bytes, each at its width (from the first of
        // them on: the clear before it).
        const std::set<u32> fields{kWaFileMissing, kWaSession, kWaLimit, kWaByte856, kWaHalf858, kWaHalf1200};
        std::vector<fentest::BusStore> own;
        bool filling = false;
        for (const fentest::BusStore& st : watch.Stores()) {
            filling = filling || (st.address == a + kWaFileMissing && st.width == 1);
            if (filling && st.address >= a && st.address < a + kWlAnnounceBytes && fields.count(st.address - a) != 0)
                own.push_back({st.address - a, st.width, st.value});
        }
        std::sort(own.begin(), own.end(),
                  [](const fentest::BusStore& x, const fentest::BusStore& y) { return x.address < y.address; });
        std::vector<fentest::BusStore> expected{{kWaFileMissing, 1, 0}, {kWaSession, 4, 0x5E55107D},
                                                {kWaLimit, 1, 4},       {kWaByte856, 1, 1},
                                                {kWaHalf858, 2, 1},     {kWaHalf1200, 2, 1}};
        std::sort(expected.begin(), expected.end(),
                  [](const fentest::BusStore& x, const fentest::BusStore& y) { return x.address < y.address; });
        EXPECT_EQ(own, expected);
    }
    EXPECT_EQ(Rd(slot + kWsKey), kRegDesc);
    EXPECT_EQ(Rd(slot + kWsEntryA), 0x02004100u);
    EXPECT_EQ(Rd(slot + kWsEntryB), 0x02380000u);
    EXPECT_EQ(Rd(slot + kWsSegments + kWgdReceive), 0x02004000u);
    EXPECT_EQ(Rd(slot + kWsSegments + kWgdBytes + kWgdReceive), 0x022C0000u) << "staged";
    EXPECT_EQ(Rd(slot + kWsSegments + 2 * kWgdBytes + kWgdDest), kHeaderAt);
    EXPECT_EQ(Bytes(slot + kWsTrailer, kWiTrailerBytes), Bytes(kBuffer + kWiTrailer, kWiTrailerBytes));
    EXPECT_EQ(Bytes(slot + kWsUserBytes, 32), Bytes(kRegDesc + kWrdUserBytes, 32));
    // 0x1000 / 250 -> 17 blocks, 0x800 -> 9, the header 2.
    EXPECT_EQ(Rd16(slot + kWsFirstBlock + 2), 17);
    EXPECT_EQ(Rd16(slot + kWsFirstBlock + 4), 26);
    EXPECT_EQ(Rd16(slot + kWsTotalBlocks), 28);
    // The announce area.
    ExpectAnnounceFilled(a);
    EXPECT_EQ(Bytes(a + kWaName, kWlStartNameBytes), Bytes(kWork + kWwStartName, kWlStartNameBytes));
    EXPECT_EQ(Rd(a + kWaListLink), 0u);
    EXPECT_EQ(nds->ARM9Read8(a + kWaByte856 + 1), 0);
    EXPECT_EQ(Bytes(a + 860, 340), std::vector<u8>(340, 0));
    EXPECT_EQ(Rd(kListRecord + kWlListHead), a);
    EXPECT_EQ(nds->ARM9Read8(slot + kWsIndex), 0);
    EXPECT_EQ(nds->ARM9Read8(slot + kWsSequence), 0x41);
    EXPECT_EQ(nds->ARM9Read8(kCounter), 0x42);
    EXPECT_EQ(Rd16(slot + kWsJoinedMask), 1);
    EXPECT_EQ(Rd(slot + kWsImage), kBuffer);
    EXPECT_EQ(Rd(slot + kWsLoadDesc), kBuffer + kWiDesc);
    EXPECT_EQ(Rd(slot + kWsLocation), kBuffer + kWiLoc);
    EXPECT_EQ(nds->ARM9Read8(slot + kWsInUse), 1);
    EXPECT_EQ(nds->ARM9Read8(kWork + kWwSlotCount), 1);
    EXPECT_EQ(irqDepth, 0);
    // Each lock gives back the state its own mask handed back (the callees' inside the routine's).
    EXPECT_EQ(irqRestores, (std::vector<u32>{0x81, 0x81, 0x80}));

    // The same descriptor again is refused; another takes the next slot, behind in the list.
    EXPECT_EQ(RunChanging(WlSessionSetup_routine.address, {kRegDesc, kBuffer}, {}), 0u);
    PlantDesc(kRegDescB, 48, kBigPath, kSmallPath);
    irqRestores.clear();
    ASSERT_EQ(SetupChanging(kRegDescB, 1,
                            {fentest::At8(kCounter, 0x43), fentest::At32(a + kWaListLink, Slot(1) + kWsAnnounce),
                             fentest::At8(kWork + kWwSlotCount, 2)}),
              1u);
    EXPECT_EQ(nds->ARM9Read8(Slot(1) + kWsIndex), 1);
    EXPECT_EQ(Rd(a + kWaListLink), Slot(1) + kWsAnnounce);
    EXPECT_EQ(nds->ARM9Read8(kWork + kWwSlotCount), 2);
    EXPECT_EQ(irqRestores, (std::vector<u32>{0x81, 0x81, 0x80}));
    // 48 characters fill the text field exactly.
    std::vector<u8> text;
    for (u32 i = 0; i < 48; i++) text.push_back(static_cast<u8>('A' + i % 26)), text.push_back(0);
    EXPECT_EQ(Bytes(Slot(1) + kWsAnnounce + kWaText, 96), text);
    EXPECT_EQ(Bytes(Slot(1) + kWsAnnounce + kWaBlock, 2), (std::vector<u8>{0, 0x60}));
}

TEST_F(WlSessionTest, AnAnnounceBuiltWithoutANameRecordKeepsItsNameCleared) {
    // The registration always hands the host's name over; built without one, the
    // name's cells stay as the clear left them and everything else is filled.
    const u32 a = Slot(0) + kWsAnnounce;
    Fill(a, kWlAnnounceBytes, 0xEE);
    Fill(a + kWlAnnounceBytes, 4, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    Run(WlSlotAnnounce_routine.address, {a, kRegDesc, 0});
    watch.ExpectChanges(watch.AsLeftWithin({{a, a + kWlAnnounceBytes}}));
    EXPECT_EQ(Bytes(a + kWaName, kWlStartNameBytes), std::vector<u8>(kWlStartNameBytes, 0));
    ExpectAnnounceFilled(a);
    EXPECT_EQ(Rd(a + kWaListLink), 0u) << "the link is the list's to set";
    EXPECT_EQ(Rd(a + kWlAnnounceBytes), 0xEEEEEEEEu) << "nothing past the area";
}

TEST_F(WlSessionTest, AMissingOrWronglySizedFileOnlyMarksTheAnnounceArea) {
    const struct {
        const char* name;
        u32 big, small;
    } cases[] = {{"31-byte small file", kBigPath, kShortPath},
                 {"33-byte small file", kBigPath, kLongPath},
                 {"no big file", kMissingPath, kSmallPath},
                 {"no path", 0, kSmallPath}};
    u32 s = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 desc = kRegDesc + 0x40 * s;
        PlantDesc(desc, 50, c.big, c.small);
        ASSERT_EQ(Setup(desc), 1u);
        const u32 a = Slot(s) + kWsAnnounce;
        EXPECT_EQ(Bytes(a, kWaFilesBytes), std::vector<u8>(kWaFilesBytes, 0));
        EXPECT_EQ(nds->ARM9Read8(a + kWaFileMissing), 1);
        // A text longer than the field is cut at 48 characters.
        EXPECT_EQ(Rd16(a + kWaText + 94), 'A' + 47 % 26);
        EXPECT_EQ(Bytes(a + kWaBlock, 2), (std::vector<u8>{0, 0x60}));
        s++;
    }
}

TEST_F(WlSessionTest, RefusalsLeaveNoSlotInUseAndInterruptsRestored) {
    const struct {
        const char* name;
        u32 running, slotCount, secondDest, secondSize, keyWritten;
    } cases[] = {
        {"not running", 0, 0, 0x02380000, 0x800, 0},
        {"sixteen slots", 1, 16, 0x02380000, 0x800, 0},
        // Staged by its description, but a range the send turn may not fill.
        {"segment out of range", 1, 0, 0x022F0000, 0x20000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nds->ARM9Write8(kCtl + kWcRunning, static_cast<u8>(c.running));
        nds->ARM9Write8(kWork + kWwSlotCount, static_cast<u8>(c.slotCount));
        Wr(kBuffer + 0x38, c.secondDest);
        Wr(kBuffer + kWhSecondSize, c.secondSize);
        Wr(Slot(0) + kWsKey, 0);
        PlantDistinct(Slot(0) + kWsUserBytes, 36, 0x2D); // the user bytes and the announce area's head
        const std::vector<u8> slotBytes = Bytes(Slot(0) + kWsUserBytes, 36);
        irqRestores.clear();
        EXPECT_EQ(SetupChanging(kRegDesc, 0, {}), 0u);
        EXPECT_EQ(Rd(Slot(0) + kWsKey), c.keyWritten ? kRegDesc : 0u);
        // A slot taken: its 32 user bytes copied, the announce area after them untouched.
        std::vector<u8> user = slotBytes;
        if (c.keyWritten) {
            const std::vector<u8> from = Bytes(kRegDesc + kWrdUserBytes, 32);
            std::copy(from.begin(), from.end(), user.begin());
        }
        EXPECT_EQ(Bytes(Slot(0) + kWsUserBytes, 36), user);
        EXPECT_EQ(nds->ARM9Read8(Slot(0) + kWsInUse), 0);
        EXPECT_EQ(nds->ARM9Read8(kWork + kWwSlotCount), c.slotCount);
        EXPECT_EQ(irqDepth, 0);
        EXPECT_EQ(irqRestores, std::vector<u32>{0x80}) << "the state the mask handed back";
    }
    // A free slot left keyed by the failed registration refuses the descriptor again.
    Wr(kBuffer + 0x38, 0x02380000);
    Wr(kBuffer + kWhSecondSize, 0x800);
    EXPECT_EQ(Setup(kRegDesc), 0u);
}

TEST_F(WlSessionTest, AnImageWithLoadingWorkStartsTheWorkerOnce) {
    // The kernel's thread creation is not part of this fixture: the start is recorded.
    Spy(WlWorkerStart_routine.address);
    // Any non-zero word asks for loading work, one whose low halfword is 0 too.
    Wr(kBuffer + kWiDesc + kWdLoadingWork, 0x00010000);
    Fill(kWork + kWwLoaderJob, 32, 0xEE);
    ASSERT_EQ(Setup(kRegDesc), 1u);
    ExpectCallsTo(WlWorkerStart_routine, {{kWork + kWwWorkerArea, kWlWorkerAreaBytes}}); // (area, its bytes)
    EXPECT_EQ(Bytes(kWork + kWwLoaderJob, 32), std::vector<u8>(32, 0)) << "the loader job cleared";
    Wr(kWorkerWord, kWork + kWwWorkerArea); // the worker exists now
    PlantDesc(kRegDescB, 3, kBigPath, kSmallPath);
    const size_t before = fentest::callLog.calls.size();
    ASSERT_EQ(Setup(kRegDescB), 1u);
    ExpectCallsTo(WlWorkerStart_routine, {}, before);
}

} // namespace
} // namespace wl_loader_test
