// The ROM archive end to end: files opened by path and read through the real
// file API, the archive's tables and data read from a synthetic cartridge in
// the core's card slot by the real card client, whose card thread runs the
// reads while the start-up thread waits for them in the archive.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/cart/nds_cart.h"
#include "game/declarations/main.h"
#include "game/tests/fixture/ipc_test.h"
#include "game/tests/fixture/game_test.h"
#include "game/tests/fixture/guest_threads.h"
#include "game/main/system/files/tests/path_table.h"

namespace rom_file_system_test {
namespace {

using namespace fentest;
using fen::SP;

// The cartridge's byte at ROM offset i, outside the tables.
u8 RomByte(u32 i) { return static_cast<u8>(i ^ (i >> 8) * 0x3B ^ (i >> 16) * 0x5D); }

constexpr u32 kRomSize = 0x20000, kChipId = 0x00000FC2, kRomControl = 0x00416017;
constexpr u32 kFntOffset = 0x8000, kFatOffset = 0x9000;

// The tree: /readme.txt(0) /data/ /data/Map.bin(1) /data/big.dat(2) /data/.hidden(3)
struct Entry {
    std::string name;
    u32 dir; // 0 for a file, else 0xF000 | directory index
};
struct FileSpan {
    u32 start, end;
};
const FileSpan kFiles[] = {{0xA000, 0xA040}, {0xA123, 0xA923}, {0xB000, 0xC400}, {0xC400, 0xC401}};

// Name table: one 8-byte record per directory (entry list offset, first file id,
// parent or directory count), then each directory's entry list.
std::vector<u8> NameTable() {
    const std::vector<std::vector<Entry>> dirs = {{{"readme.txt", 0}, {"data", 0xF001}},
                                                  {{"Map.bin", 0}, {"big.dat", 0}, {".hidden", 0}}};
    const u16 first[] = {0, 1}, parent[] = {2, 0xF000};
    std::vector<u8> t(8 * dirs.size());
    for (size_t d = 0; d < dirs.size(); d++) {
        const u32 list = static_cast<u32>(t.size());
        std::memcpy(&t[8 * d], &list, 4);
        std::memcpy(&t[8 * d + 4], &first[d], 2);
        std::memcpy(&t[8 * d + 6], &parent[d], 2);
        for (const Entry& e : dirs[d]) {
            t.push_back(static_cast<u8>(e.name.size() | (e.dir ? 0x80 : 0)));
            t.insert(t.end(), e.name.begin(), e.name.end());
            if (e.dir) t.push_back(static_cast<u8>(e.dir)), t.push_back(static_cast<u8>(e.dir >> 8));
        }
        t.push_back(0);
    }
    return t;
}

std::vector<u8> Rom(const std::vector<u8>& fnt, const std::vector<FileSpan>& fat) {
    std::vector<u8> rom(kRomSize);
    for (u32 i = 0; i < kRomSize; i++) rom[i] = RomByte(i);
    std::memcpy(&rom[0x0C], "QF7E", 4);
    std::memcpy(&rom[kFntOffset], fnt.data(), fnt.size());
    std::memcpy(&rom[kFatOffset], fat.data(), 8 * fat.size());
    return rom;
}

// Routes the game-card registers and the card data word to the core's slot.
class CardConsole : public fentest::IpcConsole {
public:
    static bool Card(u32 a) { return (a >= 0x040001A0 && a < 0x040001B0) || (a & ~3u) == 0x04100010; }
    u8 ARM9Read8(u32 a) override { return Card(a) ? ARM9IORead8(a) : IpcConsole::ARM9Read8(a); }
    u32 ARM9Read32(u32 a) override { return Card(a) ? ARM9IORead32(a & ~3u) : IpcConsole::ARM9Read32(a); }
    void ARM9Write8(u32 a, u8 v) override { Card(a) ? ARM9IOWrite8(a, v) : IpcConsole::ARM9Write8(a, v); }
    void ARM9Write32(u32 a, u32 v) override { Card(a) ? ARM9IOWrite32(a & ~3u, v) : IpcConsole::ARM9Write32(a, v); }
};

// Guest memory of the test.
constexpr u32 kRomState = 0x02100000, kRomArchive = 0x02100100, kArchiveName = 0x02100200, kBoot = 0x02100300,
              kGuard = 0x02100600, kFsState = 0x02100610, kCurrentDir = kFsState + 4, kCommandTable = 0x02100700,
              kFile = 0x02100800, kPath = 0x02100900, kBuffer = 0x02101000;
constexpr u32 kCard = 0x02110000, kCardThread = kCard + 68, kCardBlock = 0x02110400, kAccess = 0x02110500,
              kRomBase = 0x02110600, kPage = kRomBase + 32, kHeaderCell = 0x02110900, kHeader = 0x02110A00,
              kIdCell = 0x02110D10, kPullOut = 0x02110E00, kCardStack = 0x02118000;
constexpr u32 kFileB = 0x02100880, kBufferB = 0x02104000;
constexpr u32 kFileQueue = 24, kArchiveSyncQueue = 12;
constexpr u32 kMainEntry = 0x02190000, kBusyEntry = 0x02190010, kGrammarEntry = 0x02190020,
              kSwitchCallback = 0x02190100, kBusLock = 0x02190200;
// Lock ids: the first mask word's one set bit, 8 from the top, is id 64 + 8.
constexpr u32 kLockIds = 0x02110F00, kLockId = 72;

struct Read {
    std::string path;
    u32 seek, length;
};
struct Outcome {
    u32 opened = 0, read = 0, position = 0;
    std::vector<u8> bytes;
};
struct Run {
    std::vector<Read> reads;
    std::vector<Outcome> outcomes;
    struct Switch {
        u32 from, to, fromState, sleepQueue; // fromState 0: it sleeps (on sleepQueue), 1: it was preempted
    };
    std::vector<Switch> switches;
    std::vector<u32> busLocks; // 1 lock, 0 unlock
    bool done = false;
} run;

void SwitchCallback() {
    const u32 from = recomp.regs[0];
    run.switches.push_back({from, recomp.regs[1], fen::Ld32(from + 100), fen::Ld32(from + 120)});
    fen::ReturnToLr();
}

// The card-bus lock against the ARM7 (a kernel lock with tests of its own).
void BusLock() {
    run.busLocks.push_back(recomp.regs[0] == kLockId ? 1 : 0xBAD);
    recomp.regs[0] = 0;
    fen::ReturnToLr();
}
void BusUnlock() {
    run.busLocks.push_back(recomp.regs[0] == kLockId ? 0 : 0xBAD);
    fen::ReturnToLr();
}

// The card thread, started as the card client's set-up starts it, then the
// file system with the ROM archive.
fen::Flow StartCardThreadAndFileSystem(u32* const r, fen::Frame& f) {
    r[SP] -= 8;
    fen::OutArg(r, 0, 1024);
    fen::OutArg(r, 1, fen::Ld32(r, kCard + 264));
    r[0] = kCardThread, r[1] = CardThreadMain_routine.address, r[2] = 0, r[3] = kCardStack;
    FEN_CALL(SysThreadCreate);
    r[SP] += 8;
    r[0] = kCardThread;
    FEN_CALL(SysThreadWakeupDirect); // it sleeps as soon as it runs: no task yet
    r[0] = 0xFFFFFFFF;               // reads by the CPU, on the card thread
    FEN_CALL(FsInit);
    return fen::Flow::Next;
}

// The start-up thread: the card thread, the file system, then each read.
void MainBody() {
    fentest::InBody([&](u32* r) {
        fen::Frame f{kMainEntry, r[fen::LR], r[SP]};
        FEN_DO(StartCardThreadAndFileSystem(r, f));
        for (const Read& read : run.reads) {
            Outcome out;
            r[0] = kFile;
            FEN_CALL(FsFileInit);
            for (size_t i = 0; i <= read.path.size(); i++)
                fen::St8(r, kPath + static_cast<u32>(i), i < read.path.size() ? read.path[i] : 0);
            r[0] = kFile, r[1] = kPath;
            FEN_CALL(FsFileOpen);
            out.opened = r[0];
            if (out.opened) {
                r[0] = kFile, r[1] = read.seek, r[2] = 0;
                FEN_CALL(FsFileSeek);
                for (u32 i = 0; i < read.length + 4; i++) fen::St8(r, kBuffer + i, 0xEE);
                r[0] = kFile, r[1] = kBuffer, r[2] = read.length;
                FEN_CALL(FsFileRead);
                out.read = r[0];
                out.position = fen::Ld32(r, kFile + 44);
                for (u32 i = 0; i < read.length + 4; i++)
                    out.bytes.push_back(static_cast<u8>(fen::Ld8(r, kBuffer + i)));
                r[0] = kFile;
                FEN_CALL(FsFileClose);
            }
            run.outcomes.push_back(out);
        }
        run.done = true;
        for (;;) FEN_CYCLES(64);
    });
}

// The parameter is the card thread's priority.
// Two files of one archive: an asynchronous read is running when a synchronous
// read of the other file comes, which waits for the archive, then for its own
// read; the first is waited for last.
struct Busy {
    u32 asyncStarted, syncRead, asyncResult;
} busy;
void BusyBody() {
    fentest::InBody([&](u32* r) {
        fen::Frame f{kBusyEntry, r[fen::LR], r[SP]};
        FEN_DO(StartCardThreadAndFileSystem(r, f));
        for (u32 file : {kFile, kFileB}) {
            r[0] = file;
            FEN_CALL(FsFileInit);
        }
        const char* names[] = {"rom:/data/big.dat", "rom:/data/Map.bin"};
        for (u32 k = 0; k < 2; k++) {
            for (u32 i = 0; i <= std::strlen(names[k]); i++) fen::St8(r, kPath + i, static_cast<u8>(names[k][i]));
            r[0] = k ? kFileB : kFile, r[1] = kPath;
            FEN_CALL(FsFileOpen);
        }
        r[0] = kFile, r[1] = kBuffer, r[2] = 0x1400;
        FEN_CALL(FsFileReadAsync);
        busy.asyncStarted = r[0];
        r[0] = kFileB, r[1] = kBufferB, r[2] = 0x800;
        FEN_CALL(FsFileRead);
        busy.syncRead = r[0];
        r[0] = kFile;
        FEN_CALL(FsFileWaitAsync);
        busy.asyncResult = r[0];
        run.done = true;
        for (;;) FEN_CYCLES(64);
    });
}

// Each path of the shared table looked up on the ROM archive from its root: a
// file's id by FsPathToFileId, a directory by FsChangeDir.
struct Lookup {
    u32 found, archive, value;
};
std::vector<Lookup> lookups;
void GrammarBody() {
    fentest::InBody([&](u32* r) {
        fen::Frame f{kGrammarEntry, r[fen::LR], r[SP]};
        FEN_DO(StartCardThreadAndFileSystem(r, f));
        u32 root[3];
        for (u32 k = 0; k < 3; k++) root[k] = fen::Ld32(r, kCurrentDir + 4 * k);
        for (const fstest::PathCase& c : fstest::PathCases()) {
            for (size_t i = 0; i <= c.path.size(); i++)
                fen::St8(r, kPath + static_cast<u32>(i), i < c.path.size() ? static_cast<u8>(c.path[i]) : 0);
            Lookup out{};
            if (c.wantDir) {
                r[0] = kPath;
                FEN_CALL(FsChangeDir);
                out = {r[0], fen::Ld32(r, kCurrentDir), fen::Ld16(r, kCurrentDir + 4)};
                for (u32 k = 0; k < 3; k++) fen::St32(r, kCurrentDir + 4 * k, root[k]);
            } else {
                r[0] = kFile, r[1] = kPath;
                FEN_CALL(FsPathToFileId);
                out = {r[0], fen::Ld32(r, kFile), fen::Ld32(r, kFile + 4)};
            }
            lookups.push_back(out);
        }
        run.done = true;
        for (;;) FEN_CYCLES(64);
    });
}

// The ROM archive on a cartridge in the core's slot, the card client's state,
// and the kernel's thread system with the start-up thread running.
class RomArchiveFixture : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        run = {};
        UseConsole<CardConsole>();
        const std::vector<u8> fnt = NameTableBytes();
        const std::vector<FileSpan> fat = AllocationTable();
        std::vector<u8> rom = Rom(fnt, fat);
        Tessarin::NDSCart::RomListEntry entry{0, kRomSize, 0};
        auto cart = std::make_unique<Tessarin::NDSCart::CartRetail>(rom.data(), kRomSize, kChipId, false, entry,
                                                                    nullptr, nullptr, 0);
        cart->Reset();
        nds->SetNdsCart(std::move(cart));
        nds->ndsCartSlot.SetupDirectBoot("game");

        busy = {};
        lookups.clear();
        AddRows({GuestThreads::HookRow(), Row(kMainEntry, MainBody), Row(kBusyEntry, BusyBody),
                 Row(kGrammarEntry, GrammarBody), Row(kSwitchCallback, SwitchCallback), Row(kBusLock, BusLock),
                 Row(kBusLock + 4, BusUnlock)});
        GuestThreads::Plant(*nds, 0, kSwitchCallback);
        PlantFileSystem(static_cast<u32>(fnt.size()), static_cast<u32>(8 * fat.size()));
        PlantCard();
    }

    // The tables the cartridge carries.
    virtual std::vector<u8> NameTableBytes() { return NameTable(); }
    virtual std::vector<FileSpan> AllocationTable() { return {std::begin(kFiles), std::end(kFiles)}; }

    void PlantFileSystem(u32 fntSize, u32 fatSize) {
        Plant32(0x0207F3E0, kGuard);
        Plant32(kGuard, 0);
        for (u32 pool : {0x0207EDF0u, 0x0207EEA4u, 0x0207EF28u}) Plant32(pool, kFsState);
        for (u32 k = 0; k < 16; k += 4) Plant32(kFsState + k, 0); // the archive list and current directory
        Plant32(0x0207F54C, kCurrentDir);
        Plant32(0x0207F8E8, kCurrentDir);
        Plant32(0x0207EF94, FsMemArchiveRead_routine.address);
        Plant32(0x0207EF98, FsMemArchiveWrite_routine.address);
        Plant32(0x0207E0DC, 0x0FFF);
        Plant32(0x0207E208, 0x0FFF);
        Plant32(0x0207DFEC, FsArchiveExecCommand_routine.address);
        Plant32(0x0207F814, FsFileReadBody_routine.address);
        Plant32(0x0207F824, FsFileReadBody_routine.address);
        Plant32(0x0207DEA8, kCommandTable);
        const fen::Routine* commands[9] = {&FsCmdRead_routine,     &FsCmdWrite_routine,     &FsCmdSeekDir_routine,
                                           &FsCmdReadDir_routine,  &FsCmdFindPath_routine,  &FsCmdGetPath_routine,
                                           &FsCmdOpenById_routine, &FsCmdOpenRange_routine, &FsCmdClose_routine};
        for (u32 k = 0; k < 9; k++) Plant32(kCommandTable + 4 * k, commands[k]->address);
        // The ROM archive's set-up words and the header copy's table offsets.
        for (u32 pool : {0x0207FAFCu, 0x0207F954u, 0x0207F9C8u}) Plant32(pool, kRomState);
        Plant32(0x0207FB00, kRomArchive);
        Plant32(0x0207FB04, kArchiveName);
        PlantString(kArchiveName, "rom");
        Plant32(0x0207FB08, kBoot);
        nds->Poke16(kBoot, 0);
        Plant32(kBoot + 512, kFntOffset);
        Plant32(kBoot + 516, fntSize);
        Plant32(kBoot + 520, kFatOffset);
        Plant32(kBoot + 524, fatSize);
        Plant32(0x0207FB0C, FsRomProcUnsupported_routine.address);
        Plant32(0x0207FB10, FsRomProcFail_routine.address);
        Plant32(0x0207FB14, FsRomProcFail_at_0207F9CC_routine.address);
        Plant32(0x0207FB18, FsRomUserProc_routine.address);
        Plant32(0x0207FB1C, 0x602); // write, activate and idle go to the user procedure
        Plant32(0x0207FB20, FsRomRead_routine.address);
        Plant32(0x0207908C, kLockIds), Plant32(kLockIds, 0x00800000), Plant32(kLockIds + 4, 0);
        Plant32(0x0207F950, FsRomReadDone_routine.address);
    }

    void PlantCard() {
        for (u32 pool : {0x02083134u, 0x020831B8u, 0x02083244u, 0x02084360u, 0x02084400u, 0x02083D14u, 0x02083DBCu,
                         0x02083E98u, 0x02084014u, 0x0208410Cu, 0x02084208u, 0x020842F4u})
            Plant32(pool, kCard);
        for (u32 pool : {0x02083D70u, 0x02083DC8u, 0x02084110u, 0x0208416Cu}) Plant32(pool, 0x040001A4);
        for (u32 pool : {0x02083DC0u, 0x02084114u, 0x02084170u}) Plant32(pool, 0x04100010);
        for (u32 pool : {0x020842F0u, 0x02083DC4u, 0x02084204u}) Plant32(pool, kPage);
        Plant32(0x02083D74, 0x040001A1), Plant32(0x02084020, kHeaderCell), Plant32(0x02084168, kHeaderCell);
        Plant32(0x020842F8, kRomBase), Plant32(0x02084300, GuestThreads::kInfo), Plant32(0x02083364, kAccess);
        Plant32(kAccess, 1);
        Plant32(0x0208437C, CardRomReadPages_routine.address), Plant32(0x020846E0, kIdCell);
        Plant32(0x02084018, 0x01FF8000), Plant32(0x0208401C, 0x1FF);
        Plant32(0x020842FC, CardRomReadCpu_routine.address);
        Plant32(kHeaderCell, kHeader), Plant32(kHeader + 0x60, kRomControl);
        nds->Poke16(kIdCell, 1), Plant32(kIdCell - 16, kChipId);
        Plant32(0x020845F4, kPullOut), Plant32(kPullOut, 0);
        Plant32(0x02078FCC, kBusLock), Plant32(0x02078FE8, kBusLock + 4);
        // CardState as the card client's set-up leaves it; the test starts its thread.
        for (u32 k = 0; k < 288; k += 4) Plant32(kCard + k, 0);
        Plant32(kCard + 0, kCardBlock);
        Plant32(kCard + 8, 0xFFFFFFFD); // no owner
        Plant32(kCard + 40, 0xFFFFFFFF);
        Plant32(kCard + 276, 1); // initialised
        Plant32(kCard + 280, 0xFFFFFFFF), Plant32(kCard + 284, 0xFFFFFFFF);
        Plant32(kRomBase, 0);
        Plant32(kPage, CardRomReadPages_routine.address), Plant32(kPage + 8, 0x1FE00);
    }

    bool Go(u32 cardPriority, u32 entry = kMainEntry) {
        Plant32(kCard + 264, cardPriority);
        // The card transfers advance with the ARM9's time.
        return GuestThreads::Run(*nds, entry, run.done, 40000,
                                 [this](int) { nds->RunSystem(nds->arm9Timestamp >> nds->arm9ClockShift); });
    }
};

// The parameter is the card thread's priority: above or below the start-up
// thread, it runs each read at once, or only once the caller sleeps in the archive.
class RomFileSystemTest : public RomArchiveFixture, public testing::WithParamInterface<u32> {};

TEST_P(RomFileSystemTest, FilesReadThroughTheCardWhileTheCallerWaits) {
    FEN_REQUIRE_INTERPRETER();
    // clang-format off
    struct Case {
        Read read;
        u32 opened, id, transferred;
    } cases[] = {
        {{"rom:/readme.txt", 0, 0x40}, 1, 0, 0x40},
        {{"ROM:data/map.BIN", 0x10, 0x300}, 1, 1, 0x300},    // case folded, unaligned start and page crossing
        {{"rom:/data/big.dat", 0x1000, 0x1000}, 1, 2, 0x400}, // stops at the file's end
        {{"rom:/data/.hidden", 0, 8}, 1, 3, 1},
        {{"rom:/data/none", 0, 8}, 0, 0, 0},
        {{"rom:/data", 0, 8}, 0, 0, 0}, // a directory is no file
    };
    // clang-format on
    const u32 cardPriority = GetParam();
    for (const Case& c : cases) run.reads.push_back(c.read);
    ASSERT_TRUE(Go(cardPriority)) << "stuck after " << run.outcomes.size() << " files";
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        const Outcome& out = run.outcomes[i];
        SCOPED_TRACE(c.read.path);
        EXPECT_EQ(out.opened, c.opened);
        if (!c.opened) continue;
        EXPECT_EQ(out.read, c.transferred);
        const u32 start = kFiles[c.id].start + c.read.seek;
        EXPECT_EQ(out.position, start + c.transferred);
        for (u32 k = 0; k < c.transferred; k++) ASSERT_EQ(out.bytes[k], RomByte(start + k)) << k;
        EXPECT_EQ(out.bytes[c.transferred], 0xEE) << "nothing past the end";
    }
    // Every command held the card bus, and gave it back.
    ASSERT_FALSE(run.busLocks.empty());
    for (size_t k = 0; k < run.busLocks.size(); k++) EXPECT_EQ(run.busLocks[k], k % 2 == 0 ? 1u : 0u) << k;
    // The card thread ran the reads: right away when it ranks above the
    // start-up thread, else only once the start-up thread slept in the archive.
    size_t toCard = 0, slept = 0;
    for (const auto& sw : run.switches) {
        if (sw.from != GuestThreads::kStartup || sw.to != kCardThread) continue;
        toCard++;
        if (sw.fromState != 0) continue;
        slept++;
        EXPECT_EQ(sw.sleepQueue, kRomArchive + kArchiveSyncQueue) << "it waits for the archive's command";
    }
    EXPECT_GT(toCard, 4u);
    EXPECT_EQ(slept, cardPriority < GuestThreads::kStartupPriority ? 0u : toCard);
    EXPECT_EQ(nds->Peek32(kRomArchive + 28) & 0x300, 0u) << "the archive is idle";
    EXPECT_EQ(nds->Peek32(kCard + 8), 0xFFFFFFFDu) << "no one owns the card";
}

TEST_P(RomFileSystemTest, ACommandWaitsForTheBusyArchive) {
    FEN_REQUIRE_INTERPRETER();
    const u32 cardPriority = GetParam();
    ASSERT_TRUE(Go(cardPriority, kBusyEntry));
    EXPECT_EQ(busy.asyncStarted, 0x1400u) << "the length started";
    EXPECT_EQ(busy.syncRead, 0x800u);
    EXPECT_EQ(busy.asyncResult, 1u);
    for (u32 k = 0; k < 0x1400; k++) ASSERT_EQ(nds->ARM9Read8(kBuffer + k), RomByte(kFiles[2].start + k)) << k;
    for (u32 k = 0; k < 0x800; k++) ASSERT_EQ(nds->ARM9Read8(kBufferB + k), RomByte(kFiles[1].start + k)) << k;
    // Below the start-up thread, the card thread runs the first read only when the
    // second command has put the start-up thread to sleep on its file.
    bool waitedForArchive = false;
    for (const auto& sw : run.switches)
        waitedForArchive |=
            sw.from == GuestThreads::kStartup && sw.fromState == 0 && sw.sleepQueue == kFileB + kFileQueue;
    EXPECT_EQ(waitedForArchive, cardPriority > GuestThreads::kStartupPriority);
    EXPECT_EQ(nds->Peek32(kRomArchive + 28) & 0x300, 0u) << "the archive is idle";
}

INSTANTIATE_TEST_SUITE_P(CardThreadPriority, RomFileSystemTest, testing::Values(4u, 20u));

// The file-table tests' tree on the cartridge: the same table of paths gives the
// same answers as on the memory archive.
class RomPathGrammarTest : public RomArchiveFixture {
protected:
    std::vector<u8> NameTableBytes() override { return fstest::BuildNameTable(fstest::Tree()); }
    std::vector<FileSpan> AllocationTable() override {
        std::vector<FileSpan> fat;
        for (u32 id = 0; id < fstest::kFileIdEnd; id++)
            fat.push_back({0xA000 + 0x100 * id, 0xA000 + 0x100 * id + 0x10});
        return fat;
    }
};

TEST_F(RomPathGrammarTest, PathsResolveAsOnTheMemoryArchive) {
    FEN_REQUIRE_INTERPRETER();
    ASSERT_TRUE(Go(20, kGrammarEntry));
    const std::vector<fstest::PathCase> cases = fstest::PathCases();
    ASSERT_EQ(lookups.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        const fstest::PathCase& c = cases[i];
        SCOPED_TRACE(c.path);
        EXPECT_EQ(lookups[i].found, c.result == 0 ? 1u : 0u);
        if (c.result != 0) continue;
        EXPECT_EQ(lookups[i].archive, kRomArchive);
        EXPECT_EQ(lookups[i].value, c.value);
    }
}

} // namespace
} // namespace rom_file_system_test
