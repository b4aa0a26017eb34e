// Overlay information, image loading, the verified start with a test key, and the
// destruction of static objects, with the file routines replaced by doubles.
#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace overlay_test {
namespace {

using namespace fentest;

constexpr u32 kInfo = 0x02100000, kTable = 0x02101000, kTableRecord0 = 0x02102000, kTableRecord1 = 0x02102010,
              kLoad = 0x02180000, kFileData = 0x02190000, kMode = 0x02102100, kKeyRecord = 0x02102200,
              kKey = 0x02102300, kDigests = 0x02102400, kStaticHead = 0x02102600, kFileId = 0x10028;

std::vector<std::pair<u32, u32>> events;   // (routine address, r0)
u32 flushSize = 0;                         // r1 of the last cache flush
std::vector<std::vector<u32>> invalidated; // (routine, address, size) of each cache invalidation
std::vector<std::vector<u32>> openedById;  // FsFileOpenById's (archive, file id)
std::vector<u32> openedFiles;              // FsFileOpenById's file record
std::vector<std::vector<u32>> reads;       // FsFileRead's (file record, destination, size)

class OverlayTest : public GameTest {
protected:
    template <u32 Address>
    static void Noted() {
        events.push_back({Address, recomp.regs[0]});
        fen::ReturnToLr();
    }
    void SetUp() override {
        GameTest::SetUp();
        events.clear();
        openedById.clear();
        openedFiles.clear();
        reads.clear();
        invalidated.clear();
        // Every open succeeds with the file at [0x35000, 0x45100), past 64 KiB both; reads copy from kFileData.
        Double(FsFileOpenById_routine.address, [] {
            RecompWrite32(recomp.regs[0] + 36, 0x35000);
            RecompWrite32(recomp.regs[0] + 40, 0x45100);
            events.push_back({FsFileOpenById_routine.address, recomp.regs[2]});
            openedById.push_back({recomp.regs[1], recomp.regs[2]});
            openedFiles.push_back(recomp.regs[0]);
            recomp.regs[0] = 1;
            fen::ReturnToLr();
        });
        Double(FsFileRead_routine.address, [] {
            u32* r = recomp.regs;
            for (u32 k = 0; k < r[2]; k++) RecompWrite8(r[1] + k, RecompRead8(kFileData + k));
            events.push_back({FsFileRead_routine.address, r[2]});
            reads.push_back({r[0], r[1], r[2]});
            r[0] = r[2];
            fen::ReturnToLr();
        });
        Double(FsFileClose_routine.address, Noted<FsFileClose_routine.address>);
        Double(SysICacheInvalidateRange_routine.address, [] {
            invalidated.push_back({SysICacheInvalidateRange_routine.address, recomp.regs[0], recomp.regs[1]});
            Noted<SysICacheInvalidateRange_routine.address>();
        });
        Double(SysDCacheInvalidateRange_routine.address, [] {
            invalidated.push_back({SysDCacheInvalidateRange_routine.address, recomp.regs[0], recomp.regs[1]});
            Noted<SysDCacheInvalidateRange_routine.address>();
        });
        Double(SysDCacheFlushRange_routine.address, [] {
            flushSize = recomp.regs[1];
            Noted<SysDCacheFlushRange_routine.address>();
        });
        Double(StartDecompressBackward_routine.address, Noted<StartDecompressBackward_routine.address>);
        Double(SysHaltForever_routine.address, Noted<SysHaltForever_routine.address>);
        Double(0x02170000, Noted<0x02170000>); // static initialisers and destructors
        Double(0x02170010, Noted<0x02170010>);
        Plant32(0x0207FD88, kTableRecord0);
        Plant32(0x0207FD8C, kTableRecord1);
        Plant32(0x0207FBA0, 0x02103000);
        Plant32(0x0207FFA0, kMode);
        Plant32(0x0207FEB8, kKeyRecord);
        Plant32(0x0208009C, kStaticHead);
        Plant32(0x0207FFA8, kDigests);
        Plant32(0x0207FFA4, kDigests + 2 * 20);
        Plant32(0x0207FFAC, 0x66666667); // the magic number of a division by 20
        // The SHA-1 and keyed digest's constants.
        const u32 h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
        for (u32 k = 0; k < 5; k++) Plant32(0x020806AC + 4 * k, h[k]);
        const u32 kc[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
        for (u32 k = 0; k < 4; k++) Plant32(0x02080C60 + 4 * k, kc[k]);
        Plant32(0x02080C5C, 0xFF00FFFF);
        Plant32(0x02102800, SysSha1Block_routine.address);
        Plant32(0x02080810, 0x02102800);
        Plant32(0x02080A0C, 0x02102800);
        Plant32(0x02102810, 20);
        Plant32(0x02102814, 64);
        Plant32(0x02080A94, 0x02102810);
        Plant32(0x02080A98, SysSha1Init_routine.address);
        Plant32(0x02080A9C, SysSha1Update_routine.address);
        Plant32(0x02080AA0, SysSha1Final_routine.address);
    }
    void PlantRecord(u32 at, u32 id, u32 ramSize, u32 bssSize, u32 flags) {
        // A file id past a halfword: the record's field is a whole word.
        const u32 words[8] = {id, kLoad, ramSize, bssSize, 0x02104000, 0x0210400C, kFileId + id, flags};
        for (u32 k = 0; k < 8; k++) Plant32(at + 4 * k, words[k]);
    }
    size_t Count(u32 address) {
        size_t n = 0;
        for (auto& e : events) n += e.first == address;
        return n;
    }
};

TEST_F(OverlayTest, ImageSizeFollowsTheCompressedFlag) {
    struct Case {
        u32 flags, result;
    } cases[] = {{0x00000123, 0x12400}, {0x01000123, 0x123}, {0x02FFFFFF, 0x12400}, {0xFDFFFFFF, 0xFFFFFF}};
    for (const Case& c : cases) {
        PlantRecord(kInfo, 0, 0x12400, 0, c.flags); // a RAM size past a halfword
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsOverlayImageSize_routine, {kInfo}).r0, c.result) << std::hex << c.flags;
        watch.ExpectUnchanged();
    }
}

// A loaded table of 64 bytes answers ids 0 and 1; any processor but 0 uses the other table.
TEST_F(OverlayTest, InfoFromTheLoadedTable) {
    PlantRecord(kTable, 0, 0x100, 0x20, 0);
    PlantRecord(kTable + 32, 1, 0x200, 0x20, 0);
    Plant32(kTableRecord0, kTable);
    Plant32(kTableRecord0 + 4, 64);
    Plant32(kTableRecord1, kTable + 32);
    Plant32(kTableRecord1 + 4, 32);
    for (u32 id : {0u, 1u}) {
        SCOPED_TRACE(id);
        PlantDistinct(kInfo, 48, id);
        openedById.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsOverlayInfoGet_routine, {kInfo, 0, id}).r0, 1u);
        EXPECT_EQ(openedById, (std::vector<std::vector<u32>>{{0x02103000, kFileId + id}}))
            << "the ROM archive, the entry's file";
        // The entry's 32 bytes, the processor, the file's start and length; nothing past them.
        watch.ExpectChanges({{kInfo, Bytes(kTable + 32 * id, 32)},
                             At32(kInfo + 32, 0),
                             At32(kInfo + 36, 0x35000),
                             At32(kInfo + 40, 0x10100)});
        // The copy ends at the entry's 32 bytes: the processor and file words after it are stored once each.
        std::vector<fentest::BusStore> past;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address + st.width > kInfo + 32 && st.address < kInfo + 40) past.push_back(st);
        EXPECT_EQ(past, (std::vector<fentest::BusStore>{{kInfo + 32, 4, 0}, {kInfo + 36, 4, 0x35000}}));
        EXPECT_EQ(Reg(13), kStackTop);
    }
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsOverlayInfoGet_routine, {kInfo, 0, 2}).r0, 0u);
        watch.ExpectUnchanged(); // past the table's 64 bytes
    }
    // A table past 64 KiB answers an id whose entry lies beyond 0x10000 bytes.
    Plant32(kTableRecord0 + 4, 0x10020);
    PlantRecord(kTable + 0x10000, 0x800, 0x300, 0x20, 0);
    openedById.clear();
    EXPECT_EQ(Call(FsOverlayInfoGet_routine, {kInfo, 0, 0x800}).r0, 1u);
    EXPECT_EQ(Peek32(kInfo), 0x800u);
    EXPECT_EQ(openedById, (std::vector<std::vector<u32>>{{0x02103000, kFileId + 0x800}}));
    Plant32(kTableRecord0 + 4, 64);
    EXPECT_EQ(Call(FsOverlayInfoGet_routine, {kInfo, 7, 0}).r0, 1u);
    EXPECT_EQ(Peek32(kInfo), 1u);
    EXPECT_EQ(Peek32(kInfo + 32), 7u);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().first, 0x0207F70Cu) << "the file is closed";
}

// Without a loaded table the entry comes from the table file: the ARM9 or ARM7 range of
// the location block, refusing ids past its length and short reads.
TEST_F(OverlayTest, InfoFromTheTableFile) {
    static std::vector<u32> opened; // start, end, id
    static u32 openedFile;
    static size_t initsBeforeOpen; // FsFileInit calls on the record before its open
    Double(FsFileOpenDirect_routine.address, [] {
        u32* r = recomp.regs;
        opened = {r[2], r[3], fen::StackArg(0)};
        openedFile = r[0];
        initsBeforeOpen = 0;
        for (const fentest::Call& c : callLog.To(FsFileInit_routine.address)) initsBeforeOpen += c.r0 == r[0];
        r[0] = 1;
        fen::ReturnToLr();
    });
    Plant32(kTableRecord0, 0);
    Plant32(kTableRecord1, 0);
    Plant32(0x0207FD90, 0x02106000);
    const u32 block[4] = {0x21000, 64, 0x23000, 32}; // offsets past a halfword
    for (u32 k = 0; k < 4; k++) Plant32(0x02106000 + 4 * k, block[k]);
    Plant32(0x0207FD94, 0x02103000);
    PlantRecord(kFileData, 9, 0x100, 0, 0);
    // A short read of the entry fails the load, the file closed again.
    static u32 readLimit;
    Double(FsFileRead_routine.address, [] {
        u32* r = recomp.regs;
        const u32 n = std::min(r[2], readLimit);
        for (u32 k = 0; k < n; k++) RecompWrite8(r[1] + k, RecompRead8(kFileData + k));
        events.push_back({FsFileRead_routine.address, r[2]});
        r[0] = n;
        fen::ReturnToLr();
    });
    // The file record the open gets is set up first, by the file module's own initialiser.
    Through(FsFileInit_routine.address, &FsFileInit);
    struct Case {
        u32 processor, id, result, start, end, read = 0xFFFFFFFF;
    } cases[] = {{0, 1, 1, 0x21020, 0x21040},
                 {0, 2, 0, 0, 0},
                 {3, 0, 1, 0x23000, 0x23020},
                 {3, 1, 0, 0, 0},
                 {0, 1, 0, 0x21020, 0x21040, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.processor * 10 + c.id);
        SCOPED_TRACE(c.read);
        readLimit = c.read;
        events.clear();
        opened.clear();
        openedFile = 0;
        initsBeforeOpen = 0;
        openedById.clear();
        callLog.calls.clear();
        PlantDistinct(kInfo, 48, c.processor * 10 + c.id);
        Plant32(kInfo + 32, 0xAAAAAAAA);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsOverlayInfoGet_routine, {kInfo, c.processor, c.id}).r0, c.result);
        // The entry's file opened in the ROM archive once the entry is read, or not at all.
        EXPECT_EQ(openedById, (c.result ? std::vector<std::vector<u32>>{{0x02103000, kFileId + 9}}
                                        : std::vector<std::vector<u32>>{}));
        // The entry's 32 bytes as read, the processor, the file's start and length; a refusal stores nothing.
        if (c.result)
            watch.ExpectChanges({{kInfo, Bytes(kFileData, 32)},
                                 At32(kInfo + 32, c.processor),
                                 At32(kInfo + 36, 0x35000),
                                 At32(kInfo + 40, 0x10100)});
        else if (c.read != 0xFFFFFFFF)
            watch.ExpectChanges({{kInfo, Bytes(kFileData, c.read)}}); // what the read brought, nothing more
        else
            watch.ExpectUnchanged();
        if (!opened.empty()) {
            ExpectCallsTo(FsFileInit_routine, {{openedFile}});
            EXPECT_EQ(initsBeforeOpen, 1u) << "the record is set up before it is opened";
        }
        // The table file read and closed through the one record; the overlay's file then opened and
        // closed through it too.
        using Events = std::vector<std::pair<u32, u32>>;
        if (c.read != 0xFFFFFFFF) {
            EXPECT_EQ(events, (Events{{FsFileRead_routine.address, 32}, {FsFileClose_routine.address, openedFile}}));
        } else if (c.result) {
            EXPECT_EQ(events, (Events{{FsFileRead_routine.address, 32},
                                      {FsFileClose_routine.address, openedFile},
                                      {FsFileOpenById_routine.address, kFileId + 9},
                                      {FsFileClose_routine.address, openedFile}}));
        }
        if (c.read != 0xFFFFFFFF) {
            EXPECT_EQ(opened, (std::vector<u32>{c.start, c.end, 0xFFFFFFFF}));
            EXPECT_EQ(events.size(), 2u);
            EXPECT_EQ(events.back().first, FsFileClose_routine.address) << "closed again";
        } else if (c.result) {
            EXPECT_EQ(opened, (std::vector<u32>{c.start, c.end, 0xFFFFFFFF}));
            EXPECT_EQ(Peek32(kInfo), 9u);
            EXPECT_EQ(Peek32(kInfo + 32), c.processor);
            EXPECT_EQ(Peek32(kInfo + 40), 0x10100u);
        } else {
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(Peek32(kInfo + 32), 0xAAAAAAAAu);
        }
    }
    // The table-file loader on its own, called with registers of its caller's that point nowhere:
    // (info, processor, id, archive; the location block's four words).
    readLimit = 0xFFFFFFFF;
    events.clear();
    openedById.clear();
    PlantDistinct(kInfo, 48, 77);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(FsOverlayInfoLoad_routine, {kInfo, 3, 0, 0x02103000}, {0x21000, 64, 0x23000, 32}).r0, 1u);
    watch.ExpectChanges(
        {{kInfo, Bytes(kFileData, 32)}, At32(kInfo + 32, 3), At32(kInfo + 36, 0x35000), At32(kInfo + 40, 0x10100)});
    EXPECT_EQ(opened, (std::vector<u32>{0x23000, 0x23020, 0xFFFFFFFF}));
    EXPECT_EQ(openedById, (std::vector<std::vector<u32>>{{0x02103000, kFileId + 9}}));
}

// Loading reads the image size to the load address and zeroes the bss; starting expands
// compressed images and runs the non-zero initialisers.
TEST_F(OverlayTest, LoadAndStart) {
    struct Case {
        bool compressed;
        u32 ram, bss;
    } cases[] = {{false, 0x40, 0x10}, {true, 0x40, 0x10}, {true, 0x10040, 0x10010}}; // sizes past 64 KiB
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.compressed << " " << std::hex << c.ram);
        const bool compressed = c.compressed;
        events.clear();
        PlantRecord(kInfo, 0, c.ram, c.bss, compressed ? 0x01000020 : 0x00000020);
        PlantBytes(kFileData, std::vector<u8>(0x40, 0x5A));
        PlantBytes(kLoad, std::vector<u8>(0x60, 0xEE));
        PlantBytes(kLoad + c.ram, std::vector<u8>(c.bss + 0x10, 0xEE));
        nds->ARM9Write16(kMode, 0);
        openedById.clear();
        openedFiles.clear();
        reads.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsOverlayLoadImage_routine, {kInfo}).r0, 1u);
        EXPECT_EQ(openedById, (std::vector<std::vector<u32>>{{0x02103000, kFileId}})) << "the ROM archive, the file";
        // One file record in the loader's frame (below its four saved registers, past the id pair) is
        // opened, read from to the load address and closed.
        const u32 size = compressed ? 0x20 : c.ram, file = kStackTop - 16 - 80 + 8;
        EXPECT_EQ(openedFiles, std::vector<u32>{file});
        EXPECT_EQ(reads, (std::vector<std::vector<u32>>{{file, kLoad, size}}));
        EXPECT_EQ(events, (std::vector<std::pair<u32, u32>>{{FsFileOpenById_routine.address, kFileId},
                                                            {SysICacheInvalidateRange_routine.address, kLoad},
                                                            {SysDCacheInvalidateRange_routine.address, kLoad},
                                                            {FsFileRead_routine.address, size},
                                                            {FsFileClose_routine.address, file}}));
        // The image's size read to the load address (a compressed one's stored size), the bss zeroed, no more.
        watch.ExpectChanges({{kLoad, std::vector<u8>(size, 0x5A)}, ZerosAt(kLoad + c.ram, c.bss)});
        // Both caches dropped over the image and its bss, once each.
        EXPECT_EQ(invalidated,
                  (std::vector<std::vector<u32>>{{SysICacheInvalidateRange_routine.address, kLoad, c.ram + c.bss},
                                                 {SysDCacheInvalidateRange_routine.address, kLoad, c.ram + c.bss}}));
        invalidated.clear();

        Plant32(0x02104000, 0x02170000);
        Plant32(0x02104004, 0);
        Plant32(0x02104008, 0x02170010);
        events.clear();
        flushSize = 0;
        {
            MemoryWatch start = WatchMemory();
            Call(FsOverlayStart_routine, {kInfo});
            start.ExpectUnchanged(); // the expansion and the initialisers are doubles
        }
        std::vector<std::pair<u32, u32>> expect;
        if (compressed) expect.push_back({0x02000970, kLoad + 0x20});
        expect.push_back({0x0207A2DC, kLoad});
        expect.push_back({0x02170000, 0x02170000});
        expect.push_back({0x02170010, 0x02170010});
        EXPECT_EQ(events, expect);
        EXPECT_EQ(flushSize, c.ram) << "the whole image is flushed";
    }
    // A file that does not open: 0, and nothing is read, dropped, zeroed or closed.
    Double(FsFileOpenById_routine.address, [] {
        events.push_back({FsFileOpenById_routine.address, recomp.regs[2]});
        recomp.regs[0] = 0;
        fen::ReturnToLr();
    });
    events.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(FsOverlayLoadImage_routine, {kInfo}).r0, 0u);
    watch.ExpectUnchanged();
    EXPECT_EQ(events, (std::vector<std::pair<u32, u32>>{{FsFileOpenById_routine.address, kFileId}}));
    EXPECT_TRUE(invalidated.empty());
    EXPECT_EQ(Reg(13), kStackTop);
}

// In the verified mode the image's keyed digest must match its table entry; a wrong
// digest, a missing digest flag or an id past the table wipes the image and halts.
TEST_F(OverlayTest, VerifiedStartChecksTheDigest) {
    const std::string image = "what do ya want for nothing?";
    const std::vector<u8> digest = {0xef, 0xfc, 0xdf, 0x6a, 0xe5, 0xeb, 0x2f, 0xa2, 0xd2, 0x74,
                                    0x16, 0xd5, 0xf1, 0x84, 0xdf, 0x9c, 0x25, 0x9a, 0x7c, 0x79};
    PlantString(kKey, "Jefe");
    Plant32(kKeyRecord, kKey);
    Plant32(kKeyRecord + 4, 4);
    PlantBytes(kDigests + 20, digest);
    std::vector<u8> lastByteOff = digest;
    lastByteOff[19] ^= 1; // id 0's digest differs in its last word alone
    PlantBytes(kDigests, lastByteOff);
    nds->ARM9Write16(kMode, 2);
    Plant32(0x02104000, 0x02170000);
    Plant32(0x02104004, 0x02170000);
    Plant32(0x02104008, 0x02170000);
    struct Case {
        u32 id, flags;
        bool passes;
    } cases[] = {{1, 0x02000000, true},
                 {0, 0x02000000, false},
                 {1, 0, false},
                 {2, 0x02000000, false},
                 {0x10001, 0x02000000, false}}; // past the table, though its low halfword is an entry
    // Starts the planted image: it runs its initialisers and stays, or it is wiped and the start halts.
    const auto start = [&](u32 id, const std::vector<u8>& bytes, u32 flags, bool passes) {
        events.clear();
        PlantRecord(kInfo, id, static_cast<u32>(bytes.size()), 0, flags);
        PlantBytes(kLoad, bytes);
        MemoryWatch watch = WatchMemory();
        Call(FsOverlayStart_routine, {kInfo});
        // At most the image's bytes (wiped on a failure); the digest's contexts are stack.
        watch.ExpectChanges(watch.AsLeftWithin({{kLoad, kLoad + static_cast<u32>(bytes.size())}}));
        EXPECT_EQ(Count(SysHaltForever_routine.address), passes ? 0u : 1u);
        EXPECT_EQ(Count(0x02170000), passes ? 3u : 0u);
        EXPECT_EQ(Bytes(kLoad, static_cast<u32>(bytes.size())), passes ? bytes : std::vector<u8>(bytes.size(), 0));
    };
    const std::vector<u8> imageBytes(image.begin(), image.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        start(c.id, imageBytes, c.flags, c.passes);
    }

    // A key of odd length: every one of its bytes is keyed in.
    std::vector<u8> key(25), data(50, 0xCD);
    for (u32 k = 0; k < key.size(); k++) key[k] = static_cast<u8>(k + 1);
    PlantBytes(kKey, key);
    Plant32(kKeyRecord + 4, static_cast<u32>(key.size()));
    PlantBytes(kDigests + 20, std::vector<u8>{0x4c, 0x90, 0x07, 0xf4, 0x02, 0x62, 0x50, 0xc6, 0xbc, 0x84,
                                              0x14, 0xf9, 0xbf, 0x50, 0xc8, 0x6c, 0x2d, 0x72, 0x35, 0xda});
    start(1, data, 0x02000000, true);

    // A mode halfword of 0x102 is no verified mode: a digest that does not match is never looked at.
    nds->ARM9Write16(kMode, 0x0102);
    start(0, imageBytes, 0x02000000, true);
}

// Nodes inside the overlay (by object, or by destructor when the object is 0) are run
// and unlinked; a destructor that registers another node inside causes a second pass.
TEST_F(OverlayTest, DestroyStaticsRunsDestructorsInside) {
    PlantRecord(kInfo, 0, 0x10080, 0x10080, 0); // both sizes past a halfword: the range ends at +0x20100
    constexpr u32 a = 0x02105000, b = 0x0210500C, c = 0x02105018, d = 0x02105024, e = 0x02105030, f = 0x0210503C,
                  g = 0x02105048;
    // a: object inside; b: object 0, destructor inside; c: object outside, destructor inside; d: registers e,
    // whose object lies in the range's last bytes; f and g kept: object, or destructor with object 0, just past the
    // end.
    auto node = [&](u32 at, u32 next, u32 destructor, u32 object) {
        Plant32(at, next), Plant32(at + 4, destructor), Plant32(at + 8, object);
    };
    Double(kLoad, Noted<kLoad>);
    Double(kLoad + 0x40, [] {
        events.push_back({kLoad + 0x40, recomp.regs[0]});
        RecompWrite32(0x02105030, RecompRead32(kStaticHead));
        RecompWrite32(kStaticHead, 0x02105030);
        fen::ReturnToLr();
    });
    node(a, b, 0x02170000, kLoad); // the range's first byte
    node(b, c, kLoad, 0);          // the destructor at the range's first byte
    node(c, f, kLoad + 0x20, 0x02000000);
    node(f, g, 0x02170000, kLoad + 0x20100);
    node(g, d, kLoad + 0x20100, 0);
    node(d, 0, kLoad + 0x40, kLoad + 0x10);
    node(e, 0, 0x02170010, kLoad + 0x200FF);
    Plant32(kStaticHead, a);
    // Entered with IRQs masked: each pass's restore hands that state back.
    nds->arm9.CPSR |= 0x80;
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(FsOverlayUnload_routine, {kInfo}).r0, 1u);
    EXPECT_EQ(nds->arm9.CPSR & 0x80, 0x80u);
    nds->arm9.CPSR &= ~0x80u;
    // The link words alone: the outside node c left as the head, g as the list's end, the unlinked nodes' links as
    // the passes left them; no destructor or object word is touched.
    watch.ExpectChanges({At32(kStaticHead, c), At32(a, b), At32(b, d), ZerosAt(g, 4), ZerosAt(d, 4), ZerosAt(e, 4)});
    EXPECT_EQ(events,
              (std::vector<std::pair<u32, u32>>{
                  {0x02170000, kLoad}, {kLoad, 0}, {kLoad + 0x40, kLoad + 0x10}, {0x02170010, kLoad + 0x200FF}}));
    EXPECT_EQ(Peek32(kStaticHead), c);
    EXPECT_EQ(Peek32(c), f);
}

} // namespace

namespace {

// Unloading by id finds the overlay's range through its table entry; an unknown id gives 0.
TEST_F(OverlayTest, UnloadByIdUsesTheTableEntry) {
    PlantRecord(kTable, 0, 0x100, 0x100, 0);
    Plant32(kTableRecord0, kTable);
    Plant32(kTableRecord0 + 4, 32);
    Plant32(0x02105000, 0);
    Plant32(0x02105004, 0x02170000);
    Plant32(0x02105008, kLoad + 0x180);
    Plant32(kStaticHead, 0x02105000);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsOverlayUnloadById_routine, {0, 0}).r0, 1u);
        // The node run and unlinked: the head takes its next (0), its own link word cleared.
        watch.ExpectChanges({ZerosAt(kStaticHead, 4), ZerosAt(0x02105000, 4)});
    }
    // The destructor once, on its object.
    std::vector<std::pair<u32, u32>> ran;
    for (const auto& e : events)
        if (e.first == 0x02170000) ran.push_back(e);
    EXPECT_EQ(ran, (std::vector<std::pair<u32, u32>>{{0x02170000, kLoad + 0x180}}));
    EXPECT_EQ(Peek32(kStaticHead), 0u);
    MemoryWatch unknown = WatchMemory();
    EXPECT_EQ(Call(FsOverlayUnloadById_routine, {0, 1}).r0, 0u);
    unknown.ExpectUnchanged();
    EXPECT_EQ(Reg(13), kStackTop);
}

} // namespace
} // namespace overlay_test
