// The ROM device over a file-system double that serves one 5,000-byte file of
// the game image at offset 0x1000 (byte i holds i mod 253).
#include <string>

#include "game/tests/fixture/file_fixture.h"

namespace rom_device_test {
namespace {

using namespace filetest;

constexpr u32 kHandle = 0x02100000, kParsed = 0x02100100, kLock = 0x02100300, kDst = 0x02200000;
constexpr u32 kStart = 0x1000, kLength = 5000;
constexpr u32 kFs = kHandle + 64;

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
        for (u32 a : {0x02007ED8u, 0x02007F08u, 0x02007FC8u, 0x0200807Cu, 0x020080ACu}) Plant32(a, kLock);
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
    // The lock's calls, in order: 'L' for lock, 'U' for unlock.
    std::string LockTrace() {
        std::string s;
        for (const Event& e : doubles.events) {
            if (e.address != PrioMutexLock_routine.address && e.address != PrioMutexUnlock_routine.address) continue;
            s += e.address == PrioMutexLock_routine.address ? 'L' : 'U';
            EXPECT_EQ(e.r0, kLock);
        }
        return s;
    }
    u32 Fatal() const { return doubles.Count(FatalErrorCheck_routine.address); }
};

TEST_F(RomDeviceTest, StatFillsTheHandleAndFreesTheLock) {
    EXPECT_EQ(Call(RomDevStat_routine, {kHandle, kParsed}).r0, 1u);
    EXPECT_EQ(opened, std::vector<std::string>{"data/map.bin"});
    ASSERT_FALSE(doubles.Of(FsFileInit_routine.address).empty());
    EXPECT_EQ(doubles.Of(FsFileInit_routine.address)[0].r0, kFs);
    EXPECT_EQ(Peek32(kHandle + 16), kLength);
    EXPECT_EQ(Peek32(kHandle + 20), 0u);
    EXPECT_EQ(Peek32(kHandle + 28), 0u);
    EXPECT_EQ(String(kHandle + 32), "map       bin");
    EXPECT_EQ(Peek32(kHandle + 48), kLength);
    EXPECT_EQ(Peek32(kHandle + 52), 0u);
    EXPECT_EQ(Peek32(kHandle + 56), 0xFFFFFFFFu);
    EXPECT_EQ(Peek32(kHandle + 60), 0xFFFFFFFFu);
    EXPECT_EQ(Peek32(kHandle + 136), 0u);
    EXPECT_EQ(LockTrace(), "LU");
    EXPECT_EQ(Fatal(), 0u);
    // A missing file is reported once and not retried.
    doubles.events.clear();
    fileExists = false;
    EXPECT_EQ(Call(RomDevStat_routine, {kHandle, kParsed}).r0, 0u);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(Fatal(), 1u);
    EXPECT_EQ(LockTrace(), "LU");
}

TEST_F(RomDeviceTest, OpenRetriesAndHoldsTheLockUntilTheClose) {
    Script(FsFileOpen_routine.address, {0, 0});
    EXPECT_EQ(Call(RomDevOpen_routine, {kHandle, kParsed}).r0, 1u);
    EXPECT_EQ(opened.size(), 3u);
    EXPECT_EQ(Fatal(), 2u);
    EXPECT_EQ(Peek32(kHandle + 16), kLength);
    EXPECT_EQ(LockTrace(), "L");
    for (u32 closeResult : {1u, 0u}) {
        doubles.events.clear();
        Act(FsFileClose_routine.address, [closeResult](u32* r) { r[0] = closeResult; });
        EXPECT_EQ(Call(RomDevClose_routine, {kHandle}).r0, 1u);
        ASSERT_FALSE(doubles.Of(FsFileClose_routine.address).empty());
        EXPECT_EQ(doubles.Of(FsFileClose_routine.address)[0].r0, kFs);
        EXPECT_EQ(Fatal(), closeResult ? 0u : 1u);
        EXPECT_EQ(LockTrace(), "U");
    }
}

TEST_F(RomDeviceTest, ReadsCountWholeBlocksAndClampToWhatTheyLeave) {
    struct Step {
        u32 count, result, blocks;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"4096 then the clamped rest", {{4096, 4096, 2}, {4096, 904, 2}}},
        {"3000 counts one block", {{3000, 3000, 1}}},
        {"all at once", {{0x40000, 5000, 2}}},
        {"nothing", {{0, 0, 0}}},
        {"a negative count: nothing", {{0xFFFFFFFF, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Call(RomDevOpen_routine, {kHandle, kParsed});
        u32 offset = 0;
        for (const Step& s : c.steps) {
            EXPECT_EQ(Call(RomDevRead_routine, {kHandle, kDst + offset, s.count}).r0, s.result);
            EXPECT_EQ(Peek32(kHandle + 136), s.blocks);
            offset += s.result;
        }
        for (u32 i = 0; i < offset; i += 97) ASSERT_EQ(Peek8(kDst + i), i % 253) << i;
        Call(RomDevClose_routine, {kHandle});
    }
}

TEST_F(RomDeviceTest, FailedReadsAreReportedAndRepeated) {
    Call(RomDevOpen_routine, {kHandle, kParsed});
    doubles.events.clear();
    Script(FsFileRead_routine.address, {0xFFFFFFFF, 1000, 0, 0xFFFFFFFE});
    EXPECT_EQ(Call(RomDevRead_routine, {kHandle, kDst, 3000}).r0, 3000u);
    const auto reads = doubles.Of(FsFileRead_routine.address);
    ASSERT_EQ(reads.size(), 5u);
    const u32 asked[5] = {3000, 3000, 2000, 2000, 2000};
    for (u32 i = 0; i < 5; i++) EXPECT_EQ(reads[i].r2, asked[i]) << i;
    EXPECT_EQ(reads[4].r1, kDst + 1000);
    EXPECT_EQ(Fatal(), 2u);
}

TEST_F(RomDeviceTest, SeekSetsTheBlockAndPositionsTheFile) {
    Call(RomDevOpen_routine, {kHandle, kParsed});
    EXPECT_EQ(Call(RomDevSeek_routine, {kHandle, 2}).r0, 1u);
    EXPECT_EQ(Peek32(kHandle + 136), 2u);
    EXPECT_EQ(Peek32(kFs + 44), kStart + 4096);
    ASSERT_FALSE(doubles.Of(FsFileSeek_routine.address).empty());
    const auto seek = doubles.Of(FsFileSeek_routine.address)[0];
    EXPECT_EQ(seek.r0, kFs);
    EXPECT_EQ(seek.r1, 4096u);
    EXPECT_EQ(seek.r2, 0u);
    EXPECT_EQ(Call(RomDevRead_routine, {kHandle, kDst, 4096}).r0, 904u);
    Script(FsFileSeek_routine.address, {0});
    EXPECT_EQ(Call(RomDevSeek_routine, {kHandle, 1}).r0, 1u);
    EXPECT_EQ(Peek32(kHandle + 136), 1u);
    EXPECT_EQ(Fatal(), 1u);
}

TEST_F(RomDeviceTest, InitAndStatus) {
    Call(RomDevInit_routine, {0x1234});
    EXPECT_EQ(doubles.Order(), (std::vector<u32>{PrioMutexInit_routine.address, PrioMutexUnlock_routine.address}));
    for (auto [word, status] : {std::pair{0u, 0u}, std::pair{1u, 2u}, std::pair{0x80000000u, 2u}}) {
        doubles.events.clear();
        Script(CardIsPulledOut_routine.address, {word});
        EXPECT_EQ(Call(RomDevStatus_routine, {}).r0, status);
        EXPECT_EQ(LockTrace(), "LU");
    }
}

} // namespace
} // namespace rom_device_test
