// The file API over a file record, with the command issuing and path resolution
// replaced by doubles that act as the archive would.
#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace file_api_test {
namespace {

using namespace fentest;

constexpr u32 kFile = 0x02100000, kBuffer = 0x02101000, kPath = 0x02102000, kCurrent = 0x02103000,
              kGuard = 0x02103100, kArchive = 0x02104000;

std::vector<u32> commands; // command numbers issued through FsFileRunCommand
u32 commandResult;         // what the archive answers: 0 succeeded
u32 pathFound;             // FsPathFind's answer

// Runs a command as the archive would: reads move the position, results land in +20.
void RunCommand() {
    u32* r = recomp.regs;
    LogCall(FsFileRunCommand_routine.address);
    commands.push_back(r[1]);
    if (r[1] == 0 && commandResult == 0) RecompWrite32(r[0] + 44, RecompRead32(r[0] + 44) + RecompRead32(r[0] + 56));
    RecompWrite32(r[0] + 20, commandResult);
    r[0] = commandResult == 0 ? 1 : 0;
    fen::ReturnToLr();
}

// Resolves every path to file 7 of kArchive or to directory 3 of it.
u32 scratchCommand; // the scratch record's command word as the double found it: 14 once prepared
void FindPath() {
    u32* r = recomp.regs;
    LogCall(FsPathFind_routine.address);
    scratchCommand = RecompRead32(r[0] + 16);
    if (pathFound) {
        if (r[2]) RecompWrite32(r[2], kArchive), RecompWrite32(r[2] + 4, 7);
        if (r[3]) RecompWrite32(r[3], kArchive), RecompWrite32(r[3] + 4, 3), RecompWrite32(r[3] + 8, 0x44);
    }
    r[0] = pathFound;
    fen::ReturnToLr();
}

// The file record's words ahead of its arguments, and the set-up guard word.
u32 FieldWidth(u32 a) { return (a >= kFile && a < kFile + 32) || (a >= kGuard && a < kGuard + 4) ? 4 : 0; }

class FileApiTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        commands.clear();
        commandResult = 0;
        pathFound = 1;
        Double(FsFileRunCommand_routine.address, RunCommand);
        Double(FsPathFind_routine.address, FindPath);
        Plant32(0x0207F814, FsFileReadBody_routine.address);
        Plant32(0x0207F824, FsFileReadBody_routine.address);
        Plant32(0x0207F8E8, kCurrent);
        Plant32(0x0207F3E0, kGuard);
        for (u32 k = 0; k < 72; k += 4) Plant32(kFile + k, 0xCCCCCCCC);
    }
    static constexpr u32 kHigh = 0x00A50000; // flag bits no file routine touches
    void OpenRange(u32 start, u32 end, u32 position) {
        Plant32(kFile + 12, kHigh | 0x10);
        Plant32(kFile + 36, start);
        Plant32(kFile + 40, end);
        Plant32(kFile + 44, position);
    }
};

TEST_F(FileApiTest, InitPreparesTheRecord) {
    MemoryWatch watch = WatchMemory();
    Call(FsFileInit_routine, {kFile});
    // The result word and the argument words are not touched.
    watch.ExpectChanges({ZerosAt(kFile, 16), At32(kFile + 16, 14), ZerosAt(kFile + 24, 8)});
    watch.ExpectFieldWidths(FieldWidth);
}

TEST_F(FileApiTest, SeekClampsToTheFile) {
    // clang-format off
    struct Case {
        u32 offset, origin, result, position;
        u32 start = 0x100, end = 0x200, from = 0x150;
    } cases[] = {
        {0x10, 0, 1, 0x110},       {0xFFFFFFF0, 1, 1, 0x140}, {0, 2, 1, 0x200},      {0xFFFFFFFB, 0, 1, 0x100},
        {0x10, 2, 1, 0x200},       {0xFFFFF000, 1, 1, 0x100}, {0x10, 3, 0, 0x150},    {0, 0xFFFFFFFF, 0, 0x150},
        // A file far into the archive: every word of the range counts.
        {0x10, 0, 1, 0x01234510, 0x01234500, 0x01234600, 0x01234550},
        {0x20, 1, 1, 0x01234570, 0x01234500, 0x01234600, 0x01234550},
        {0, 2, 1, 0x01234600, 0x01234500, 0x01234600, 0x01234550},
        // The bounds compare signed: a sum past 0x7FFFFFFF is below the start, one below 0 can be in range.
        {0x7FFFFFF0, 2, 1, 0x100},
        {0x80, 0, 1, 0xFFFFFF80, 0xFFFFFF00, 0x100, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin << " " << c.offset);
        OpenRange(c.start, c.end, c.from);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsFileSeek_routine, {kFile, c.offset, c.origin}).r0, c.result);
        watch.ExpectChanges({At32(kFile + 44, c.position)});
        watch.ExpectFieldWidths(FieldWidth);
    }
}

// Reads never pass the end; synchronous reads return the bytes moved or -1, asynchronous
// ones the length started.
TEST_F(FileApiTest, ReadsStopAtTheEnd) {
    struct Case {
        const fen::Routine& routine;
        u32 position, length, archiveResult, result, transferred;
        u32 start = 0x100, end = 0x200;
    } cases[] = {
        {FsFileRead_routine, 0x150, 0x20, 0, 0x20, 0x20},
        {FsFileRead_routine, 0x150, 0x200, 0, 0xB0, 0xB0},
        {FsFileRead_routine, 0x200, 0x10, 0, 0, 0},
        {FsFileRead_routine, 0x210, 0x10, 0, 0, 0},       // past the end: nothing, not a negative length
        {FsFileRead_routine, 0x150, 0x80000000, 0, 0, 0}, // a negative length (signed): nothing either
        {FsFileRead_routine, 0x150, 0x20, 5, 0xFFFFFFFF, 0x20},
        {FsFileReadAsync_routine, 0x150, 0x200, 0, 0xB0, 0xB0},
        // A file far into the archive: the position and the end at full width.
        {FsFileRead_routine, 0x01234550, 0x20, 0, 0x20, 0x20, 0x01234500, 0x01234600},
        {FsFileRead_routine, 0x01234550, 0x200, 0, 0xB0, 0xB0, 0x01234500, 0x01234600},
    };
    Through(FsFileWaitAsync_routine.address, &FsFileWaitAsync); // the real wait, its calls logged
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        commands.clear();
        commandResult = c.archiveResult;
        OpenRange(c.start, c.end, c.position);
        callLog.calls.clear();
        const bool sync = &c.routine == &FsFileRead_routine;
        MemoryWatch watch = WatchMemory();
        // r3 the other way: each veneer sets the flag itself.
        EXPECT_EQ(Call(c.routine, {kFile, kBuffer, c.length, sync ? 1u : 0u}).r0, c.result);
        ExpectCallsTo(FsFileRunCommand_routine, {{kFile, 0}});
        // Only a synchronous read waits for its command; an asynchronous one returns its length at once.
        ExpectCallsTo(FsFileWaitAsync_routine, sync ? std::vector<ArgList>{{kFile}} : std::vector<ArgList>{});
        // The arguments, the synchronous flag, and what the double's archive stored (result, position).
        watch.ExpectChanges({At32(kFile + 12, kHigh | (sync ? 0x14 : 0x10)), At32(kFile + 20, c.archiveResult),
                             At32(kFile + 44, c.position + (c.archiveResult ? 0 : c.transferred)),
                             At32(kFile + 48, kBuffer), At32(kFile + 52, c.length), At32(kFile + 56, c.transferred)});
        watch.ExpectFieldWidths(FieldWidth);
    }
}

// Opening by id, by path and by range marks the record open only when the archive agrees;
// close forgets the archive.
TEST_F(FileApiTest, OpenAndClose) {
    Plant32(kFile + 12, kHigh | 0x20 | 0x0F);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsFileOpenById_routine, {kFile, 0, 7}).r0, 0u);
        watch.ExpectUnchanged();
        watch.ExpectFieldWidths(FieldWidth);
        EXPECT_TRUE(commands.empty());
    }
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsFileOpenById_routine, {kFile, kArchive, 7}).r0, 1u);
        ExpectCallsTo(FsFileRunCommand_routine, {{kFile, 6}});
        watch.ExpectChanges({At32(kFile + 8, kArchive), At32(kFile + 12, kHigh | 0x1F), At32(kFile + 20, 0),
                             At32(kFile + 48, kArchive), At32(kFile + 52, 7)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    {
        callLog.calls.clear();
        Plant32(kFile + 12, kHigh | 0x3F), Plant32(kFile + 16, 6), Plant32(kFile + 20, 2); // both open kinds go
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsFileClose_routine, {kFile}).r0, 1u);
        ExpectCallsTo(FsFileRunCommand_routine, {{kFile, 8}});
        watch.ExpectChanges(
            {At32(kFile + 8, 0), At32(kFile + 12, kHigh | 0x0F), At32(kFile + 16, 14), At32(kFile + 20, 0)});
        watch.ExpectFieldWidths(FieldWidth);
    }

    Plant32(kFile + 12, kHigh);
    PlantString(kPath, "rom:data/file.bin");
    {
        callLog.calls.clear();
        Plant32(kFile + 48, 0xCCCCCCCC), Plant32(kFile + 52, 0xCCCCCCCC);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsFileOpen_routine, {kFile, kPath}).r0, 1u);
        // The path found as a file id only (no directory position), into the stack, then opened by that id.
        const auto finds = CallsTo(FsPathFind_routine.address);
        ASSERT_EQ(finds.size(), 1u);
        EXPECT_EQ(finds[0].r1, kPath);
        EXPECT_EQ(finds[0].r3, 0u);
        EXPECT_EQ(scratchCommand, 14u) << "the scratch record is prepared";
        for (u32 a : {finds[0].r0, finds[0].r2}) EXPECT_TRUE(a >= finds[0].sp && a < finds[0].sp + 0x100) << a;
        ExpectCallsTo(FsFileRunCommand_routine, {{kFile, 6}});
        watch.ExpectChanges({At32(kFile + 8, kArchive), At32(kFile + 12, kHigh | 0x10), At32(kFile + 20, 0),
                             At32(kFile + 48, kArchive), At32(kFile + 52, 7)});
        watch.ExpectFieldWidths(FieldWidth);
    }

    {
        callLog.calls.clear();
        PlantDistinct(kFile + 48, 12, 3);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsFileOpenDirect_routine, {kFile, 0x02104800, 0x100, 0x180}, {0xFFFFFFFF}).r0, 1u);
        ExpectCallsTo(FsFileRunCommand_routine, {{kFile, 7}});
        watch.ExpectChanges({At32(kFile + 8, 0x02104800), At32(kFile + 12, kHigh | 0x10), At32(kFile + 20, 0),
                             At32(kFile + 48, 0x100), At32(kFile + 52, 0x180), At32(kFile + 56, 0xFFFFFFFF)});
        watch.ExpectFieldWidths(FieldWidth);
    }

    // Refusals: nothing is marked or forgotten; the double's result word alone changes.
    commandResult = 3;
    struct Refusal {
        const fen::Routine& routine;
        u32 command;
    } refusals[] = {{FsFileOpenById_routine, 6}, {FsFileOpenDirect_routine, 7}, {FsFileClose_routine, 8}};
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.command);
        callLog.calls.clear();
        // Another archive (in another 64 KiB) and arguments planted, so the opens' own stores show.
        Plant32(kFile + 8, 0x02207700), Plant32(kFile + 12, 0x01), Plant32(kFile + 16, 2), Plant32(kFile + 20, 2);
        PlantDistinct(kFile + 48, 12, c.command);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(c.routine, {kFile, kArchive, 7, 0x180}, {0xFFFFFFFF}).r0, 0u);
        ExpectCallsTo(FsFileRunCommand_routine, {{kFile, c.command}});
        std::vector<ChangedBytes> changes = {At32(kFile + 20, 3)};
        if (c.command == 6)
            changes = changes + std::vector<ChangedBytes>{At32(kFile + 8, kArchive), At32(kFile + 48, kArchive),
                                                          At32(kFile + 52, 7)};
        if (c.command == 7)
            changes = changes + std::vector<ChangedBytes>{At32(kFile + 8, kArchive), At32(kFile + 48, 7),
                                                          At32(kFile + 52, 0x180), At32(kFile + 56, 0xFFFFFFFF)};
        watch.ExpectChanges(changes);
        watch.ExpectFieldWidths(FieldWidth);
    }
    pathFound = 0;
    commands.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(FsFileOpen_routine, {kFile, kPath}).r0, 0u);
    watch.ExpectUnchanged();
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_TRUE(commands.empty());
}

TEST_F(FileApiTest, ChangeDirAndPathToFileId) {
    PlantDistinct(kCurrent, 12, 4);
    PlantString(kPath, "/levels");
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsChangeDir_routine, {kPath}).r0, 1u);
        watch.ExpectChanges({At32(kCurrent, kArchive), At32(kCurrent + 4, 3), At32(kCurrent + 8, 0x44)});
        watch.ExpectFieldWidths(FieldWidth);
        const auto finds = CallsTo(FsPathFind_routine.address);
        ASSERT_EQ(finds.size(), 1u);
        // (file, path, id out, position out): the scratch record at the frame's bottom, the 12-byte
        // position after its 72 bytes, and no file id.
        const u32 frame = finds[0].sp;
        ExpectCallsTo(FsPathFind_routine, {{frame, kPath, 0, frame + 72}});
        EXPECT_EQ(scratchCommand, 14u);
    }
    pathFound = 0;
    PlantDistinct(kCurrent, 12, 5);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsChangeDir_routine, {kPath}).r0, 0u);
        watch.ExpectUnchanged(); // a failed change leaves the current directory
        watch.ExpectFieldWidths(FieldWidth);
    }

    pathFound = 1;
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(FsPathToFileId_routine, {kBuffer, kPath}).r0, 1u);
    watch.ExpectChanges({At32(kBuffer, kArchive), At32(kBuffer + 4, 7)}); // the double's answer, in place
    watch.ExpectFieldWidths(FieldWidth);
    const auto finds = CallsTo(FsPathFind_routine.address);
    ASSERT_EQ(finds.size(), 1u);
    // (file, path, id out, position out): the scratch record is the frame's one local.
    ExpectCallsTo(FsPathFind_routine, {{finds[0].sp, kPath, kBuffer, 0}});
    EXPECT_EQ(scratchCommand, 14u);
}

// A wait on an idle file gives its result; on a started or synchronous command it sleeps on the file's queue
// until busy clears; a queued asynchronous command is marked synchronous and, once started, run here.
TEST_F(FileApiTest, WaitAsyncSleepsOrTakesTheCommandOver) {
    struct Case {
        const char* name;
        u32 flags, result, sleeps, finalFlags, ran, returned;
    } cases[] = {
        {"idle, succeeded", 0x10, 0, 0, 0x10, 0, 1},
        {"idle, failed", 0x10, 5, 0, 0x10, 0, 0},
        {"started: waits until done", 0x51, 0, 2, 0x50, 0, 1},
        {"synchronous: waits until done", 0x15, 3, 1, 0x14, 0, 0},
        {"queued asynchronous: taken over", 0x11, 2, 2, 0x55, 1, 0x77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        static u32 sleepsLeft, wake; // the flags bit the last sleep's waker sets (started) or clears (busy)
        sleepsLeft = c.sleeps;
        wake = c.ran ? 0x40 : 0x01;
        Fake(SysThreadSleepOn_routine.address, [](u32*) {
            if (--sleepsLeft == 0) {
                const u32 flags = RecompRead32(kFile + 12);
                RecompWrite32(kFile + 12, wake == 0x40 ? flags | wake : flags & ~wake);
            }
        });
        Returns(FsFileExecAndComplete_routine.address, 0x77);
        Plant32(kFile + 12, c.flags), Plant32(kFile + 20, c.result);
        callLog.calls.clear();
        // Every other case is entered with IRQs masked: the wait hands back the state its disable gave.
        const u32 cpsr = (nds->arm9.CPSR & ~0x80u) | ((&c - cases) % 2 ? 0x80 : 0);
        nds->arm9.CPSR = cpsr;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsFileWaitAsync_routine, {kFile}).r0, c.returned);
        EXPECT_EQ(nds->arm9.CPSR & 0x80, cpsr & 0x80);
        // The flags as the wakers (doubles) and the synchronous mark leave them.
        watch.ExpectChanges(c.finalFlags == c.flags ? std::vector<ChangedBytes>{}
                                                    : std::vector<ChangedBytes>{At32(kFile + 12, c.finalFlags)});
        watch.ExpectFieldWidths(FieldWidth);
        ExpectCallsTo(SysThreadSleepOn_routine, std::vector<ArgList>(c.sleeps, ArgList{kFile + 24}));
        ExpectCallsTo(FsFileExecAndComplete_routine, std::vector<ArgList>(c.ran, ArgList{kFile}));
    }
}

TEST_F(FileApiTest, InitRunsOnce) {
    static int archiveInits;
    archiveInits = 0;
    Double(FsRomArchiveInit_routine.address, [] {
        archiveInits++;
        fen::ReturnToLr();
    });
    PlantZero(kGuard, 4);
    MemoryWatch watch = WatchMemory();
    Call(FsInit_routine, {0xFFFFFFFF});
    Call(FsInit_routine, {0xFFFFFFFF});
    EXPECT_EQ(archiveInits, 1);
    watch.ExpectChanges({At32(kGuard, 1)});
    watch.ExpectFieldWidths(FieldWidth);
    // The guard is a whole word: only its top byte set counts as done.
    Plant32(kGuard, 0x01000000);
    MemoryWatch again = WatchMemory();
    Call(FsInit_routine, {0xFFFFFFFF});
    again.ExpectUnchanged();
    again.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(archiveInits, 1);
}

} // namespace
} // namespace file_api_test
