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
    commands.push_back(r[1]);
    if (r[1] == 0 && commandResult == 0) RecompWrite32(r[0] + 44, RecompRead32(r[0] + 44) + RecompRead32(r[0] + 56));
    RecompWrite32(r[0] + 20, commandResult);
    r[0] = commandResult == 0 ? 1 : 0;
    fen::ReturnToLr();
}

// Resolves every path to file 7 of kArchive or to directory 3 of it.
void FindPath() {
    u32* r = recomp.regs;
    if (pathFound) {
        if (r[2]) RecompWrite32(r[2], kArchive), RecompWrite32(r[2] + 4, 7);
        if (r[3]) RecompWrite32(r[3], kArchive), RecompWrite32(r[3] + 4, 3), RecompWrite32(r[3] + 8, 0x44);
    }
    r[0] = pathFound;
    fen::ReturnToLr();
}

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
    void OpenRange(u32 start, u32 end, u32 position) {
        Plant32(kFile + 12, 0x10);
        Plant32(kFile + 36, start);
        Plant32(kFile + 40, end);
        Plant32(kFile + 44, position);
    }
};

TEST_F(FileApiTest, InitPreparesTheRecord) {
    Call(FsFileInit_routine, {kFile});
    for (u32 offset : {0u, 4u, 8u, 12u, 24u, 28u}) EXPECT_EQ(Peek32(kFile + offset), 0u) << offset;
    EXPECT_EQ(Peek32(kFile + 16), 14u);
    EXPECT_EQ(Peek32(kFile + 20), 0xCCCCCCCCu) << "the result word is not touched";
    EXPECT_EQ(Peek32(kFile + 48), 0xCCCCCCCCu);
}

TEST_F(FileApiTest, SeekClampsToTheFile) {
    // clang-format off
    struct Case {
        u32 offset, origin, result, position;
    } cases[] = {
        {0x10, 0, 1, 0x110},       {0xFFFFFFF0, 1, 1, 0x140}, {0, 2, 1, 0x200},      {0xFFFFFFFB, 0, 1, 0x100},
        {0x10, 2, 1, 0x200},       {0xFFFFF000, 1, 1, 0x100}, {0x10, 3, 0, 0x150},    {0, 0xFFFFFFFF, 0, 0x150},
    };
    // clang-format on
    for (const Case& c : cases) {
        OpenRange(0x100, 0x200, 0x150);
        EXPECT_EQ(Call(FsFileSeek_routine, {kFile, c.offset, c.origin}).r0, c.result) << c.origin << " " << c.offset;
        EXPECT_EQ(Peek32(kFile + 44), c.position) << c.origin << " " << c.offset;
    }
}

// Reads never pass the end; synchronous reads return the bytes moved or -1, asynchronous
// ones the length started.
TEST_F(FileApiTest, ReadsStopAtTheEnd) {
    struct Case {
        const fen::Routine& routine;
        u32 position, length, archiveResult, result, transferred;
    } cases[] = {
        {FsFileRead_routine, 0x150, 0x20, 0, 0x20, 0x20},
        {FsFileRead_routine, 0x150, 0x200, 0, 0xB0, 0xB0},
        {FsFileRead_routine, 0x200, 0x10, 0, 0, 0},
        {FsFileRead_routine, 0x150, 0x20, 5, 0xFFFFFFFF, 0x20},
        {FsFileReadAsync_routine, 0x150, 0x200, 0, 0xB0, 0xB0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        commands.clear();
        commandResult = c.archiveResult;
        OpenRange(0x100, 0x200, c.position);
        EXPECT_EQ(Call(c.routine, {kFile, kBuffer, c.length}).r0, c.result);
        EXPECT_EQ(commands, std::vector<u32>{0});
        EXPECT_EQ(Peek32(kFile + 48), kBuffer);
        EXPECT_EQ(Peek32(kFile + 52), c.length);
        EXPECT_EQ(Peek32(kFile + 56), c.transferred);
        EXPECT_EQ(Peek32(kFile + 12) & 0x04, &c.routine == &FsFileRead_routine ? 0x04u : 0u);
    }
}

// Opening by id, by path and by range marks the record open only when the archive agrees;
// close forgets the archive.
TEST_F(FileApiTest, OpenAndClose) {
    Plant32(kFile + 12, 0x20);
    EXPECT_EQ(Call(FsFileOpenById_routine, {kFile, 0, 7}).r0, 0u);
    EXPECT_TRUE(commands.empty());

    EXPECT_EQ(Call(FsFileOpenById_routine, {kFile, kArchive, 7}).r0, 1u);
    EXPECT_EQ(Peek32(kFile + 12), 0x10u);
    EXPECT_EQ(Peek32(kFile + 8), kArchive);
    EXPECT_EQ(Peek32(kFile + 48), kArchive);
    EXPECT_EQ(Peek32(kFile + 52), 7u);

    EXPECT_EQ(Call(FsFileClose_routine, {kFile}).r0, 1u);
    EXPECT_EQ(Peek32(kFile + 8), 0u);
    EXPECT_EQ(Peek32(kFile + 16), 14u);
    EXPECT_EQ(Peek32(kFile + 12), 0u);

    Plant32(kFile + 12, 0);
    PlantString(kPath, "rom:data/file.bin");
    EXPECT_EQ(Call(FsFileOpen_routine, {kFile, kPath}).r0, 1u);
    EXPECT_EQ(Peek32(kFile + 52), 7u);
    EXPECT_EQ(commands, (std::vector<u32>{6, 8, 6}));

    commands.clear();
    Call(FsFileOpenDirect_routine, {kFile, kArchive, 0x100, 0x180}, {0xFFFFFFFF});
    EXPECT_EQ(commands, std::vector<u32>{7});
    EXPECT_EQ(Peek32(kFile + 48), 0x100u);
    EXPECT_EQ(Peek32(kFile + 52), 0x180u);
    EXPECT_EQ(Peek32(kFile + 56), 0xFFFFFFFFu);

    // Refusals: nothing is marked or forgotten.
    commandResult = 3;
    Plant32(kFile + 12, 0);
    EXPECT_EQ(Call(FsFileOpenById_routine, {kFile, kArchive, 7}).r0, 0u);
    EXPECT_EQ(Peek32(kFile + 12), 0u);
    Plant32(kFile + 8, kArchive);
    EXPECT_EQ(Call(FsFileClose_routine, {kFile}).r0, 0u);
    EXPECT_EQ(Peek32(kFile + 8), kArchive);
    pathFound = 0;
    commands.clear();
    EXPECT_EQ(Call(FsFileOpen_routine, {kFile, kPath}).r0, 0u);
    EXPECT_TRUE(commands.empty());
}

TEST_F(FileApiTest, ChangeDirAndPathToFileId) {
    Plant32(kCurrent, 0x11111111);
    PlantString(kPath, "/levels");
    EXPECT_EQ(Call(FsChangeDir_routine, {kPath}).r0, 1u);
    EXPECT_EQ(Peek32(kCurrent), kArchive);
    EXPECT_EQ(Peek32(kCurrent + 4), 3u);
    EXPECT_EQ(Peek32(kCurrent + 8), 0x44u);
    pathFound = 0;
    Plant32(kCurrent, 0x11111111);
    EXPECT_EQ(Call(FsChangeDir_routine, {kPath}).r0, 0u);
    EXPECT_EQ(Peek32(kCurrent), 0x11111111u) << "a failed change leaves the current directory";

    pathFound = 1;
    EXPECT_EQ(Call(FsPathToFileId_routine, {kBuffer, kPath}).r0, 1u);
    EXPECT_EQ(Peek32(kBuffer), kArchive);
    EXPECT_EQ(Peek32(kBuffer + 4), 7u);
}

TEST_F(FileApiTest, InitRunsOnce) {
    static int archiveInits;
    archiveInits = 0;
    Double(FsRomArchiveInit_routine.address, [] {
        archiveInits++;
        fen::ReturnToLr();
    });
    Plant32(kGuard, 0);
    Call(FsInit_routine, {0xFFFFFFFF});
    Call(FsInit_routine, {0xFFFFFFFF});
    EXPECT_EQ(archiveInits, 1);
    EXPECT_EQ(Peek32(kGuard), 1u);
}

} // namespace
} // namespace file_api_test
