// The ROM device over a file-system double that serves one 5,000-byte file of
// the game image at offset 0x1000 (byte i holds i mod 253).
#include <string>

#include "game/tests/fixture/file_fixture.h"

namespace rom_device_test {
namespace {

using namespace filetest;

constexpr u32 kHandle = 0x02100000, kParsed = 0x02100100, kDst = 0x02200000;
// The device lock, through each routine's own pool word: one lock in the game, planted
// apart here so that a routine reading another's word shows.
constexpr u32 kInitLock = 0x02100300, kStatusLock = 0x02100320, kStatLock = 0x02100340, kOpenLock = 0x02100360,
              kCloseLock = 0x02100380;
constexpr u32 kStart = 0x01A21000, kLength = 5000; // the file lies past a halfword of the image
constexpr u32 kFs = kHandle + 64;
constexpr u32 kFailed = 0xFFFFFFFF;

std::vector<std::string> opened; // the paths FsFileOpen was asked for
bool fileExists;

void FsOpen() {
    u32* r = recomp.regs;
    std::string path;
    for (u32 a = r[1]; RecompRead8(a); a++) path.push_back(static_cast<char>(RecompRead8(a)));
    opened.push_back(path);
    doubles.events.push_back({FsFileOpen_routine.address, r[0], r[1], 0, 0, 0, 0});
    if (!doubles.script[FsFileOpen_routine.address].empty()) {
        r[0] = doubles.script[FsFileOpen_routine.address].front();
        doubles.script[FsFileOpen_routine.address].pop_front();
    } else {
        r[0] = fileExists;
    }
    if (r[0]) {
        r[0] = 1;
        ASSERT_FALSE(doubles.events.empty());
        const u32 file = doubles.events.back().r0;
        RecompWrite32(file + 36, kStart);
        RecompWrite32(file + 40, kStart + kLength);
        RecompWrite32(file + 44, kStart);
    }
    fen::ReturnToLr();
}
void FsRead() {
    u32* r = recomp.regs;
    doubles.events.push_back({FsFileRead_routine.address, r[0], r[1], r[2], 0, 0, 0});
    auto& script = doubles.script[FsFileRead_routine.address];
    const u32 pos = RecompRead32(r[0] + 44), end = RecompRead32(r[0] + 40);
    u32 n = std::min(r[2], end - pos);
    if (!script.empty()) {
        n = script.front();
        script.pop_front();
    }
    if (static_cast<s32>(n) > 0) {
        for (u32 i = 0; i < n; i++) RecompWrite8(r[1] + i, (pos - kStart + i) % 253);
        RecompWrite32(r[0] + 44, pos + n);
    }
    r[0] = n;
    fen::ReturnToLr();
}
void FsSeek() {
    u32* r = recomp.regs;
    doubles.events.push_back({FsFileSeek_routine.address, r[0], r[1], r[2], 0, 0, 0});
    auto& script = doubles.script[FsFileSeek_routine.address];
    u32 ok = 1;
    if (!script.empty()) ok = script.front(), script.pop_front();
    if (ok) RecompWrite32(r[0] + 44, RecompRead32(r[0] + 36) + r[1]);
    r[0] = ok;
    fen::ReturnToLr();
}

class RomDeviceTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        opened.clear();
        fileExists = true;
        Plant32(0x02007ED8, kInitLock), Plant32(0x02007F08, kStatusLock), Plant32(0x02007FC8, kStatLock);
        Plant32(0x0200807C, kOpenLock), Plant32(0x020080AC, kCloseLock);
        PlantString(0x02100400, "/");
        Plant32(0x02007338, 0x02100400);
        Log<PrioMutexInit_routine.address>();
        Log<PrioMutexLock_routine.address>();
        Log<PrioMutexUnlock_routine.address>();
        Log<FatalErrorCheck_routine.address>();
        Log<CardIsPulledOut_routine.address>();
        Log<FsFileInit_routine.address>();
        Double(FsFileOpen_routine.address, FsOpen);
        Double(FsFileRead_routine.address, FsRead);
        Double(FsFileSeek_routine.address, FsSeek);
        Log<FsFileClose_routine.address>();
        Act(FsFileClose_routine.address, [](u32* r) { r[0] = 1; });
        // The parsed path of "rom:data/map.bin".
        Fill(kParsed, 236, 0);
        Plant32(kParsed + 8, 1);
        PlantString(kParsed + 28, "data");
        PlantString(kParsed + 92, "map       bin");
        Fill(kHandle, 140, 0xEE);
    }
    // What a stat or open leaves in the handle: the entry filled from the
    // opened file and the parsed name, and the file system's record as opened.
    static std::vector<ChangedBytes> Filled() {
        const std::string name = "map       bin";
        ChangedBytes nameField{kHandle + 32, std::vector<u8>(name.begin(), name.end())};
        nameField.bytes.push_back(0);
        return {At32(kHandle + 16, kLength),
                At32(kHandle + 20, 0),
                At32(kHandle + 28, 0),
                nameField,
                At32(kHandle + 48, kLength),
                At32(kHandle + 52, 0),
                At32(kHandle + 56, kFailed),
                At32(kHandle + 60, kFailed),
                At32(kHandle + 136, 0),
                At32(kFs + 36, kStart),
                At32(kFs + 40, kStart + kLength),
                At32(kFs + 44, kStart)};
    }
    // Bytes [from, from + n) of the file, landed at `address`.
    static ChangedBytes FileData(u32 address, u32 from, u32 n) {
        ChangedBytes c{address, std::vector<u8>(n)};
        for (u32 i = 0; i < n; i++) c.bytes[i] = static_cast<u8>((from + i) % 253);
        return c;
    }
    static CallRow Lock(u32 lock) { return {PrioMutexLock_routine.address, {lock}}; }
    static CallRow Unlock(u32 lock) { return {PrioMutexUnlock_routine.address, {lock}}; }
    static CallRow Fatal1() { return {FatalErrorCheck_routine.address, {1}}; }
    // The path buffer FsFileOpen was given (a local of the caller).
    static u32 PathBuffer() {
        const auto opens = doubles.Of(FsFileOpen_routine.address);
        return opens.empty() ? 0 : opens[0].r1;
    }
};

TEST_F(RomDeviceTest, StatFillsTheHandleAndFreesTheLock) {
    MemoryWatch found = WatchMemory();
    EXPECT_EQ(Call(RomDevStat_routine, {kHandle, kParsed}).r0, 1u);
    EXPECT_EQ(opened, std::vector<std::string>{"data/map.bin"});
    found.ExpectChanges(Filled());
    // The entry's first word is cleared twice, the second time over the first's 0: a word each time.
    found.ExpectFieldWidths([](u32 a) -> u32 {
        for (u32 off : {16u, 20u, 28u, 48u, 52u, 56u, 60u, 136u})
            if (a == kHandle + off) return 4;
        return 0;
    });
    ExpectCallList({Lock(kStatLock),
                    {FsFileInit_routine.address, {kFs}},
                    {FsFileOpen_routine.address, {kFs, PathBuffer()}},
                    Unlock(kStatLock)});
    // A missing file is reported once and not retried; the handle keeps what it held.
    doubles.events.clear();
    fileExists = false;
    MemoryWatch missing = WatchMemory();
    EXPECT_EQ(Call(RomDevStat_routine, {kHandle, kParsed}).r0, 0u);
    missing.ExpectUnchanged();
    ExpectCallList({Lock(kStatLock),
                    {FsFileInit_routine.address, {kFs}},
                    {FsFileOpen_routine.address, {kFs, PathBuffer()}},
                    Fatal1(),
                    Unlock(kStatLock)});
}

TEST_F(RomDeviceTest, OpenRetriesAndHoldsTheLockUntilTheClose) {
    Script(FsFileOpen_routine.address, {0, 0});
    MemoryWatch open = WatchMemory();
    EXPECT_EQ(Call(RomDevOpen_routine, {kHandle, kParsed}).r0, 1u);
    EXPECT_EQ(opened, (std::vector<std::string>(3, "data/map.bin")));
    open.ExpectChanges(Filled());
    const CallRow fsOpen = {FsFileOpen_routine.address, {kFs, PathBuffer()}};
    ExpectCallList(
        {Lock(kOpenLock), {FsFileInit_routine.address, {kFs}}, fsOpen, Fatal1(), fsOpen, Fatal1(), fsOpen});
    for (u32 closeResult : {1u, 0u}) {
        SCOPED_TRACE(closeResult);
        doubles.events.clear();
        Act(FsFileClose_routine.address, [closeResult](u32* r) { r[0] = closeResult; });
        MemoryWatch close = WatchMemory();
        EXPECT_EQ(Call(RomDevClose_routine, {kHandle}).r0, 1u);
        close.ExpectUnchanged();
        if (closeResult)
            ExpectCallList({{FsFileClose_routine.address, {kFs}}, Unlock(kCloseLock)});
        else
            ExpectCallList({{FsFileClose_routine.address, {kFs}}, Fatal1(), Unlock(kCloseLock)});
    }
}

TEST_F(RomDeviceTest, ReadsCountWholeBlocksAndClampToWhatTheyLeave) {
    struct Step {
        u32 count, result, blocks;
        std::vector<ArgList> reads; // (file, destination, count) as asked of the file system
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"4096 then the clamped rest",
         {{4096, 4096, 2, {{kFs, kDst, 4096}}}, {4096, 904, 2, {{kFs, kDst + 4096, 904}}}}},
        {"3000 counts one block", {{3000, 3000, 1, {{kFs, kDst, 3000}}}}},
        {"2047 counts none", {{2047, 2047, 0, {{kFs, kDst, 2047}}}}},
        {"all at once", {{0x40000, 5000, 2, {{kFs, kDst, 5000}}}}},
        {"nothing", {{0, 0, 0, {}}}},
        {"a negative count: nothing", {{0xFFFFFFFF, 0, 0, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Call(RomDevOpen_routine, {kHandle, kParsed});
        u32 offset = 0;
        for (const Step& s : c.steps) {
            doubles.events.clear();
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(RomDevRead_routine, {kHandle, kDst + offset, s.count}).r0, s.result);
            ExpectCallsTo(FsFileRead_routine, s.reads);
            std::vector<ChangedBytes> rows = {At32(kHandle + 136, s.blocks)};
            if (s.result) {
                rows.push_back(At32(kFs + 44, kStart + offset + s.result));
                rows.push_back(FileData(kDst + offset, offset, s.result));
            }
            watch.ExpectChanges(rows);
            offset += s.result;
        }
        Call(RomDevClose_routine, {kHandle});
    }
    // A block position past the file's end leaves a negative remainder, which the signed
    // clamp takes: nothing is read, and the position is stored back whole.
    Call(RomDevOpen_routine, {kHandle, kParsed});
    doubles.events.clear();
    Plant32(kHandle + 136, 0x00010001);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(RomDevRead_routine, {kHandle, kDst, 100}).r0, 0u);
    ExpectCallsTo(FsFileRead_routine, {});
    watch.ExpectStores({{kHandle + 136, 4, 0x00010001}});
    watch.ExpectChanges({At32(kHandle + 136, 0x00010001)});
}

TEST_F(RomDeviceTest, FailedReadsAreReportedAndRepeated) {
    Call(RomDevOpen_routine, {kHandle, kParsed});
    doubles.events.clear();
    Script(FsFileRead_routine.address, {0xFFFFFFFF, 1000, 0, 0xFFFFFFFE});
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(RomDevRead_routine, {kHandle, kDst, 3000}).r0, 3000u);
    // A negative read is reported, a read of nothing is not; both are repeated.
    const CallRow first = {FsFileRead_routine.address, {kFs, kDst, 3000}},
                  rest = {FsFileRead_routine.address, {kFs, kDst + 1000, 2000}};
    ExpectCallList({first, Fatal1(), first, rest, rest, Fatal1(), rest});
    watch.ExpectChanges({At32(kHandle + 136, 1), At32(kFs + 44, kStart + 3000), FileData(kDst, 0, 3000)});
}

TEST_F(RomDeviceTest, SeekSetsTheBlockAndPositionsTheFile) {
    Call(RomDevOpen_routine, {kHandle, kParsed});
    doubles.events.clear();
    Plant32(kHandle + 136, 0xEEEEEEEE); // the block is set whole, whatever it was
    MemoryWatch seek = WatchMemory();
    EXPECT_EQ(Call(RomDevSeek_routine, {kHandle, 2}).r0, 1u);
    seek.ExpectChanges({At32(kHandle + 136, 2), At32(kFs + 44, kStart + 4096)});
    ExpectCallList({{FsFileSeek_routine.address, {kFs, 4096, 0}}});
    EXPECT_EQ(Call(RomDevRead_routine, {kHandle, kDst, 4096}).r0, 904u);
    doubles.events.clear();
    Script(FsFileSeek_routine.address, {0});
    MemoryWatch failed = WatchMemory();
    EXPECT_EQ(Call(RomDevSeek_routine, {kHandle, 1}).r0, 1u);
    failed.ExpectChanges({At32(kHandle + 136, 1)});
    ExpectCallList({{FsFileSeek_routine.address, {kFs, 2048, 0}}, Fatal1()});
}

TEST_F(RomDeviceTest, InitAndStatus) {
    MemoryWatch watch = WatchMemory();
    Call(RomDevInit_routine, {0x1234});
    ExpectCallList({{PrioMutexInit_routine.address, {kInitLock}}, Unlock(kInitLock)});
    for (auto [word, status] : {std::pair{0u, 0u}, std::pair{1u, 2u}, std::pair{0x80000000u, 2u}}) {
        doubles.events.clear();
        Script(CardIsPulledOut_routine.address, {word});
        EXPECT_EQ(Call(RomDevStatus_routine, {}).r0, status);
        ExpectCallList({Lock(kStatusLock), {CardIsPulledOut_routine.address, {}}, Unlock(kStatusLock)});
    }
    watch.ExpectUnchanged();
}

} // namespace
} // namespace rom_device_test
