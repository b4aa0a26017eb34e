// The archive list, table and procedure set-up, the simple commands, and the
// execution of one command through the user procedure or the default table.
#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace archive_test {
namespace {

using namespace fentest;

constexpr u32 kState = 0x02100000, kA = 0x02100100, kB = 0x02100200, kC = 0x02100300, kFile = 0x02100400,
              kName = 0x02100500, kCommandTable = 0x02100600, kMemory = 0x02110000, kBuffer = 0x02120000;

std::vector<std::vector<u32>> userCalls;
u32 userResult;

void UserProc() {
    userCalls.push_back({recomp.regs[0], recomp.regs[1]});
    recomp.regs[0] = userResult;
    fen::ReturnToLr();
}
void DefaultRoutine() {
    userCalls.push_back({recomp.regs[0], 0xDEF});
    recomp.regs[0] = 0;
    fen::ReturnToLr();
}

class ArchiveTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        userCalls.clear();
        for (u32 k = 0; k < 16; k += 4) Plant32(kState + k, 0);
        for (u32 pool : {0x0207EDF0u, 0x0207EEA4u, 0x0207EF28u}) Plant32(pool, kState);
        Plant32(0x0207EF94, FsMemArchiveRead_routine.address);
        Plant32(0x0207EF98, FsMemArchiveWrite_routine.address);
        for (u32 a : {kA, kB, kC}) Call(FsArchiveInit_routine, {a});
    }
    u32 Register(u32 archive, const std::string& name) {
        PlantString(kName, name);
        return Call(FsArchiveRegister_routine, {archive, kName, static_cast<u32>(name.size())}).r0;
    }
    u32 Find(const std::string& name) {
        PlantString(kName, name);
        return Call(FsArchiveFind_routine, {kName, static_cast<u32>(name.size())}).r0;
    }
};

TEST_F(ArchiveTest, NameWords) {
    struct Case {
        std::string name;
        u32 length, word;
    } cases[] = {{"rom", 3, 0x6D6F72}, {"ROM", 3, 0x6D6F72}, {"a", 1, 0x61}, {"abcd", 4, 0},
                 {"ab", 3, 0x6261},    {"[Z", 2, 0x7A5B},    {"x", 0, 0},    {"x", 0xFFFFFFFF, 0},
                 {"\351a", 2, 0x61E9}}; // a byte above 0x7F stays one byte
    for (const Case& c : cases) {
        PlantString(kName, c.name);
        EXPECT_EQ(Call(FsArchiveNameToWord_routine, {kName, c.length}).r0, c.word) << c.name << c.length;
    }
}

// Registration links archives in order, refuses a taken name (in any case), makes the
// first one current; unregistering relinks and moves the current directory.
TEST_F(ArchiveTest, RegisterFindAndUnregister) {
    Plant32(kState + 8, 0x00040003), Plant32(kState + 12, 0x77); // a directory left from before
    EXPECT_EQ(Register(kA, "rom"), 1u);
    EXPECT_EQ(Peek32(kState), kA);
    EXPECT_EQ(Peek32(kState + 4), kA);
    EXPECT_EQ(Peek32(kState + 8), 0u) << "the root of the first archive";
    EXPECT_EQ(Peek32(kState + 12), 0u);
    EXPECT_EQ(Register(kB, "dat"), 1u);
    EXPECT_EQ(Register(kC, "ROM"), 0u);
    EXPECT_EQ(Peek32(kC + 28), 0u);
    EXPECT_EQ(Register(kC, "sv"), 1u);
    EXPECT_EQ(Peek32(kA + 4), kB);
    EXPECT_EQ(Peek32(kB + 8), kA);
    EXPECT_EQ(Peek32(kB + 4), kC);
    EXPECT_EQ(Peek32(kC + 28), 1u);
    EXPECT_EQ(Find("DAT"), kB);
    EXPECT_EQ(Find("sv"), kC);
    EXPECT_EQ(Find("xyz"), 0u);

    Plant32(kState + 4, kB);
    Plant32(kState + 8, 0x00040003);
    Call(FsArchiveUnregister_routine, {kB});
    EXPECT_EQ(Peek32(kA + 4), kC);
    EXPECT_EQ(Peek32(kC + 8), kA);
    EXPECT_EQ(Peek32(kB), 0u);
    EXPECT_EQ(Peek32(kB + 28), 0u);
    EXPECT_EQ(Peek32(kState + 4), kA) << "the current directory moves to the first archive's root";
    EXPECT_EQ(Peek32(kState + 8), 0u);
    EXPECT_EQ(Find("dat"), 0u);
    Call(FsArchiveUnregister_routine, {kB}); // not registered: nothing happens
    EXPECT_EQ(Peek32(kA + 4), kC);
}

TEST_F(ArchiveTest, TablesAndProcedures) {
    Call(FsArchiveSetTables_routine, {kA, kMemory, 0x100, 0x40}, {0x200, 0x80, 0, 0});
    const u32 expect[][2] = {{40, kMemory},
                             {44, 0x100},
                             {48, 0x40},
                             {52, 0x200},
                             {56, 0x80},
                             {60, 0x100},
                             {64, 0x200},
                             {68, 0},
                             {72, FsMemArchiveRead_routine.address},
                             {76, FsMemArchiveWrite_routine.address},
                             {80, FsMemArchiveRead_routine.address}};
    for (const auto& e : expect) EXPECT_EQ(Peek32(kA + e[0]), e[1]) << e[0];
    EXPECT_EQ(Peek32(kA + 28), 2u);
    Call(FsArchiveSetTables_routine, {kA, 0, 0, 0}, {0, 0, 0x02000111, 0x02000222});
    EXPECT_EQ(Peek32(kA + 72), 0x02000111u);
    EXPECT_EQ(Peek32(kA + 76), 0x02000222u);
    EXPECT_EQ(Peek32(kA + 80), 0x02000111u);

    struct Case {
        u32 proc, mask, storedProc, storedMask;
    } cases[] = {{0x02000333, 0x600, 0x02000333, 0x600}, {0x02000333, 0, 0, 0}, {0, 0x600, 0, 0}};
    for (const Case& c : cases) {
        Call(FsArchiveSetProc_routine, {kA, c.proc, c.mask});
        EXPECT_EQ(Peek32(kA + 84), c.storedProc);
        EXPECT_EQ(Peek32(kA + 88), c.storedMask);
    }
}

// Open range, then reads and writes through the memory procedures move the position first.
TEST_F(ArchiveTest, RangeReadAndWriteCommands) {
    Call(FsArchiveSetTables_routine, {kA, kMemory, 0, 0}, {0, 0, 0, 0});
    for (u32 k = 0; k < 0x40; k++) nds->ARM9Write8(kMemory + 0x100 + k, static_cast<u8>(k));
    Plant32(kFile + 8, kA);
    Plant32(kFile + 48, 0x100);
    Plant32(kFile + 52, 0x140);
    Plant32(kFile + 56, 9);
    EXPECT_EQ(Call(FsCmdOpenRange_routine, {kFile}).r0, 0u);
    EXPECT_EQ(Peek32(kFile + 32), 9u);
    EXPECT_EQ(Peek32(kFile + 36), 0x100u);
    EXPECT_EQ(Peek32(kFile + 40), 0x140u);
    EXPECT_EQ(Peek32(kFile + 44), 0x100u);

    Plant32(kFile + 48, kBuffer);
    Plant32(kFile + 56, 8);
    EXPECT_EQ(Call(FsCmdRead_routine, {kFile}).r0, 0u);
    EXPECT_EQ(Bytes(kBuffer, 3), (std::vector<u8>{0, 1, 2}));
    EXPECT_EQ(Peek32(kFile + 44), 0x108u);
    PlantBytes(kBuffer, {0xAB, 0xCD});
    Plant32(kFile + 56, 2);
    EXPECT_EQ(Call(FsCmdWrite_routine, {kFile}).r0, 0u);
    EXPECT_EQ(Bytes(kMemory + 0x108, 2), (std::vector<u8>{0xAB, 0xCD}));
    EXPECT_EQ(Peek32(kFile + 44), 0x10Au);
    EXPECT_EQ(Call(FsCmdClose_routine, {kFile}).r0, 0u);
}

// A synchronous command: the user procedure's final answers are stored, 7 and 8 run the
// default routine (8 also drops the command from the mask).
TEST_F(ArchiveTest, ExecCommandOffersTheUserProcedureFirst) {
    Double(0x02170000, UserProc);
    Double(0x02170100, DefaultRoutine);
    Plant32(0x0207DEA8, kCommandTable);
    for (u32 k = 0; k < 9; k++) Plant32(kCommandTable + 4 * k, 0x02170100);
    Plant32(kA + 84, 0x02170000);
    struct Case {
        u32 user, result, mask;
        bool defaultRuns;
    } cases[] = {{0, 0, 0x1, false}, {4, 4, 0x1, false}, {7, 0, 0x1, true}, {8, 0, 0x0, true}, {3, 3, 0x1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        userCalls.clear();
        userResult = c.user;
        Plant32(kA + 88, 0x1);
        Plant32(kA + 28, 0);
        Plant32(kFile + 8, kA);
        Plant32(kFile + 12, 0x04);
        Plant32(kFile + 20, 2);
        EXPECT_EQ(Call(FsArchiveExecCommand_routine, {kFile, 0}).r0, c.result);
        EXPECT_EQ(Peek32(kFile + 20), c.result);
        EXPECT_EQ(Peek32(kA + 88), c.mask);
        EXPECT_EQ(Peek32(kA + 28), 0u) << "the synchronous-call flag is cleared";
        ASSERT_EQ(userCalls.size(), c.defaultRuns ? 2u : 1u);
        EXPECT_EQ(userCalls[0], (std::vector<u32>{kFile, 0}));
    }
    // Not in the mask: straight to the default routine.
    userCalls.clear();
    EXPECT_EQ(Call(FsArchiveExecCommand_routine, {kFile, 3}).r0, 0u);
    EXPECT_EQ(userCalls, (std::vector<std::vector<u32>>{{kFile, 0xDEF}}));
}

// An asynchronous command completes its file: unlinked, flags cleared, result stored.
TEST_F(ArchiveTest, AsyncExecCompletesTheFile) {
    Double(0x02170100, DefaultRoutine);
    Plant32(0x0207DEA8, kCommandTable);
    Plant32(kCommandTable, 0x02170100);
    Plant32(kA + 32, 0);
    Plant32(kA + 36, kFile); // the file is first in the pending list
    Plant32(kFile + 0, kA + 32);
    Plant32(kFile + 4, 0);
    Plant32(kFile + 8, kA);
    Plant32(kFile + 12, 0x10 | 0x08 | 0x40 | 0x01);
    Plant32(kFile + 20, 2);
    Plant32(kFile + 24, 0);
    Plant32(kFile + 28, 0);
    EXPECT_EQ(Call(FsArchiveExecCommand_routine, {kFile, 0}).r0, 0u);
    EXPECT_EQ(Peek32(kA + 36), 0u);
    EXPECT_EQ(Peek32(kFile + 0), 0u);
    EXPECT_EQ(Peek32(kFile + 12), 0x10u);
    EXPECT_EQ(Peek32(kFile + 20), 0u);
    EXPECT_EQ(Peek32(kA + 28), 0u);
}

} // namespace

namespace {

// A table read answered "pending" waits for the completion and returns the result it
// stored in the pending file; the context advances whatever the result.
TEST_F(ArchiveTest, PendingTableReadTakesTheNotifiedResult) {
    Double(0x02170200, [] { // completes at once, as the card thread's notice would
        const u32 archive = recomp.regs[0];
        RecompWrite32(archive + 28, RecompRead32(archive + 28) & ~0x200u);
        RecompWrite32(RecompRead32(archive + 36) + 20, 5);
        recomp.regs[0] = 6;
        fen::ReturnToLr();
    });
    Plant32(kA + 80, 0x02170200);
    Plant32(kA + 36, kFile);
    Plant32(kB, kA);
    Plant32(kB + 4, 0x40);
    EXPECT_EQ(Call(FsArchiveReadTable_routine, {kB, kBuffer, 8}).r0, 5u);
    EXPECT_EQ(Peek32(kB + 4), 0x48u);
    EXPECT_EQ(Peek32(kA + 28) & 0x200, 0u);
}

// Suspending an idle archive takes effect at once; resuming restarts the pending list:
// an asynchronous read queued meanwhile runs to completion through the memory procedure.
TEST_F(ArchiveTest, SuspendQueueResume) {
    Call(FsArchiveSetTables_routine, {kA, kMemory, 0, 0}, {0, 0, 0, 0});
    Plant32(0x0207DEA8, kCommandTable);
    Plant32(kCommandTable, FsCmdRead_routine.address);
    nds->ARM9Write8(kMemory + 0x10, 0x77);
    EXPECT_EQ(Call(FsArchiveSuspend_routine, {kA}).r0, 1u);
    EXPECT_EQ(Call(FsArchiveSuspend_routine, {kA}).r0, 0u) << "already suspended";
    Call(FsFileInit_routine, {kFile});
    Plant32(kFile + 8, kA);
    Plant32(kFile + 44, 0x10);
    Plant32(kFile + 48, kBuffer);
    Plant32(kFile + 56, 1);
    EXPECT_EQ(Call(FsFileRunCommand_routine, {kFile, 0}).r0, 1u);
    EXPECT_EQ(Peek32(kA + 36), kFile) << "queued while suspended";
    EXPECT_EQ(Peek32(kFile + 20), 2u);
    EXPECT_EQ(Call(FsArchiveResume_routine, {kA}).r0, 0u);
    EXPECT_EQ(Peek32(kFile + 20), 0u);
    EXPECT_EQ(Peek8(kBuffer), 0x77);
    EXPECT_EQ(Peek32(kA + 36), 0u);
    EXPECT_EQ(Peek32(kA + 28) & 0x018, 0u) << "neither suspended nor running";
    EXPECT_EQ(Call(FsArchiveResume_routine, {kA}).r0, 1u) << "not suspended";
}

} // namespace

namespace {

// The completion notice of an asynchronous procedure completes the first pending file
// and lets the archive go idle; a cancel request completes flagged files with 3 first.
TEST_F(ArchiveTest, NotifyDoneAndCancel) {
    constexpr u32 kFile2 = 0x02100700, kFile3 = 0x02100800;
    Plant32(kA + 28, 0x110);
    Plant32(kA + 36, kFile);
    Plant32(kFile + 0, kA + 32);
    Plant32(kFile + 4, kFile2);
    Plant32(kFile + 8, kA);
    Plant32(kFile + 12, 0x10 | 0x08 | 0x40 | 0x01);
    Plant32(kFile2 + 0, kFile);
    Plant32(kFile2 + 4, kFile3);
    Plant32(kFile2 + 8, kA);
    Plant32(kFile2 + 12, 0x02 | 0x01);
    Plant32(kFile3 + 0, kFile2);
    Plant32(kFile3 + 4, 0);
    Plant32(kFile3 + 8, kA);
    Plant32(kFile3 + 12, 0x02 | 0x01);
    for (u32 f : {kFile, kFile2, kFile3}) Plant32(f + 20, 2), Plant32(f + 24, 0), Plant32(f + 28, 0);
    Plant32(kA + 28, 0x110 | 0x020); // cancel requested
    Call(FsArchiveNotifyDone_routine, {kA, 5});
    EXPECT_EQ(Peek32(kFile + 20), 5u);
    EXPECT_EQ(Peek32(kFile2 + 20), 3u);
    EXPECT_EQ(Peek32(kFile3 + 20), 3u);
    EXPECT_EQ(Peek32(kA + 36), 0u);
    EXPECT_EQ(Peek32(kA + 28), 0u) << "idle, cancel request gone";
}

// The completions that only wake a sleeping caller give the CPSR back as they found it:
// the card interrupt's (IRQ mode, IRQs off) and a thread's.
TEST_F(ArchiveTest, SynchronousCompletionsLeaveTheCpsrAsTheyFoundIt) {
    Plant32(kA + 28, 0x010 | 0x200);
    Plant32(kA + 36, kFile);
    Plant32(kFile + 20, 2);
    nds->arm9.CPSR = 0x92;
    Call(FsArchiveNotifyDone_routine, {kA, 5});
    EXPECT_EQ(Peek32(kFile + 20), 5u);
    EXPECT_EQ(Peek32(kA + 28), 0x010u) << "the synchronous call is over";
    EXPECT_EQ(nds->arm9.CPSR, 0x92u);

    nds->arm9.CPSR = 0x1F;
    Plant32(kFile + 8, kA), Plant32(kFile + 12, 0x04 | 0x01), Plant32(kFile + 24, 0), Plant32(kFile + 28, 0);
    Call(FsFileRunAsyncChain_routine, {kFile});
    EXPECT_EQ(Peek32(kFile + 12), 0x04u | 0x01 | 0x40) << "started, not chained";
    EXPECT_EQ(nds->arm9.CPSR, 0x1Fu);
}

} // namespace
} // namespace archive_test
