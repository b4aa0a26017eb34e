// The archive list, table and procedure set-up, the simple commands, and the
// execution of one command through the user procedure or the default table.
#include <map>
#include <string>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace archive_test {
namespace {

using namespace fentest;

// The three archives each in their own 64 KiB, so that a list link stored as a halfword shows.
constexpr u32 kState = 0x02100000, kA = 0x02100100, kB = 0x02160200, kC = 0x02170300, kFile = 0x02100400,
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

// The archives' and the file's words, and the current directory's halfwords in the state.
u32 FieldWidth(u32 a) {
    for (u32 archive : {kA, kB, kC})
        if (a >= archive && a < archive + 92) return 4;
    if (a >= kFile && a < kFile + 32) return 4;
    if (a >= kState && a < kState + 16) return a >= kState + 8 && a < kState + 12 ? 2 : 4;
    return 0;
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
        for (u32 a : {kA, kB, kC}) {
            MemoryWatch watch = WatchMemory();
            Call(FsArchiveInit_routine, {a});
            watch.ExpectChanges({ZerosAt(a, 92)}); // the whole record to its last byte
            watch.ExpectFieldWidths(FieldWidth);
        }
    }
    // Each name at its own address, planted once, so that a watch sees only the routine.
    u32 Name(const std::string& name) {
        auto [it, added] = names.try_emplace(name, kName + 8 * static_cast<u32>(names.size()));
        if (added) PlantString(it->second, name);
        return it->second;
    }
    u32 Register(u32 archive, const std::string& name) {
        return Call(FsArchiveRegister_routine, {archive, Name(name), static_cast<u32>(name.size())}).r0;
    }
    u32 Find(const std::string& name) {
        return Call(FsArchiveFind_routine, {Name(name), static_cast<u32>(name.size())}).r0;
    }
    std::map<std::string, u32> names;
    // The next calls run with IRQs masked by their caller: each routine's own disable and restore must
    // hand that state back, so they are still masked after it.
    void MaskIrqs() { nds->arm9.CPSR |= 0x80; }
    void ExpectIrqsStillMasked() {
        EXPECT_EQ(nds->arm9.CPSR & 0x80, 0x80u) << "the restore hands back the state its disable gave";
        nds->arm9.CPSR &= ~0x80u;
    }
};

// A finished command unlinks its file from the archive's list (its neighbours in other regions, so that a
// pointer stored at half width shows), clears the command bits and stores the result word.
TEST_F(ArchiveTest, CommandDoneUnlinksTheFileAndStoresItsResult) {
    Spy(SysThreadWakeupQueue_routine.address);
    constexpr u32 kPrev = 0x02140000, kDone = 0x02130100, kNext = 0x02150200;
    struct Case {
        u32 prev, next;
    } cases[] = {{kPrev, kNext}, {0, kNext}, {kPrev, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.prev << " " << c.next);
        for (u32 f : {kPrev, kDone, kNext}) PlantDistinct(f, 40, f >> 8);
        Plant32(kDone, c.prev), Plant32(kDone + 4, c.next);
        Plant32(kPrev + 4, kDone), Plant32(kNext, kDone);
        Plant32(kDone + 12, 0x123456FF);
        PlantZero(kDone + 24, 8); // nobody waits
        callLog.calls.clear();
        std::vector<ChangedBytes> rows = {ZerosAt(kDone, 8), At32(kDone + 12, 0x123456B0),
                                          At32(kDone + 20, 0x0A0B0C0D)};
        if (c.prev) rows.push_back(At32(kPrev + 4, c.next));
        if (c.next) rows.push_back(At32(kNext, c.prev));
        MaskIrqs();
        MemoryWatch watch = WatchMemory();
        Call(FsFileCommandDone_routine, {kDone, 0x0A0B0C0D});
        ExpectIrqsStillMasked();
        watch.ExpectChanges(rows);
        watch.ExpectFieldWidths(FieldWidth);
        ExpectCallsTo(SysThreadWakeupQueue_routine, {{kDone + 24}}); // the file's own waiters
    }
}

TEST_F(ArchiveTest, NameWords) {
    struct Case {
        std::string name;
        u32 length, word;
    } cases[] = {{"rom", 3, 0x6D6F72}, {"ROM", 3, 0x6D6F72}, {"a", 1, 0x61}, {"abcd", 4, 0},
                 {"ab", 3, 0x6261},    {"[Z", 2, 0x7A5B},    {"x", 0, 0},    {"x", 0xFFFFFFFF, 0},
                 {"\351a", 2, 0x61E9}, {"@A", 2, 0x6140}}; // a byte above 0x7F stays one byte; '@' below 'A' stays
    for (const Case& c : cases) {
        PlantString(kName, c.name);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsArchiveNameToWord_routine, {kName, c.length}).r0, c.word) << c.name << c.length;
        watch.ExpectUnchanged();
        watch.ExpectFieldWidths(FieldWidth);
    }
}

// Registration links archives in order, refuses a taken name (in any case), makes the
// first one current; unregistering relinks and moves the current directory.
TEST_F(ArchiveTest, RegisterFindAndUnregister) {
    Plant32(kState + 8, 0x04050603), Plant32(kState + 12, 0x77); // a directory left from before
    for (const char* name : {"rom", "dat", "ROM", "sv", "DAT", "xyz"}) Name(name);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Register(kA, "rom"), 1u);
        watch.ExpectChanges({At32(kState, kA), At32(kState + 4, kA), At32(kState + 8, 0), At32(kState + 12, 0),
                             At32(kA, 0x6D6F72), At32(kA + 28, 1)}); // the root of the first archive
        watch.ExpectFieldWidths(FieldWidth);
    }
    Plant32(kB + 28, 0x5A000000); // flag bits registering leaves alone
    {
        MaskIrqs();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Register(kB, "dat"), 1u);
        ExpectIrqsStillMasked();
        watch.ExpectChanges({At32(kA + 4, kB), At32(kB + 8, kA), At32(kB, 0x746164), At32(kB + 28, 0x5A000001)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Register(kC, "ROM"), 0u);
        watch.ExpectUnchanged();
        watch.ExpectFieldWidths(FieldWidth);
    }
    EXPECT_EQ(Register(kC, "sv"), 1u);
    EXPECT_EQ(Peek32(kB + 4), kC);
    EXPECT_EQ(Peek32(kC + 8), kB);
    EXPECT_EQ(Peek32(kC + 28), 1u);
    {
        MaskIrqs();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Find("DAT"), kB);
        ExpectIrqsStillMasked();
        EXPECT_EQ(Find("sv"), kC);
        EXPECT_EQ(Find("xyz"), 0u);
        watch.ExpectUnchanged();
        watch.ExpectFieldWidths(FieldWidth);
    }

    Plant32(kState + 4, kB);
    Plant32(kState + 8, 0x04050603), Plant32(kState + 12, 0x00770077);
    Plant32(kB + 28, 0x5A000033);
    {
        MaskIrqs();
        MemoryWatch watch = WatchMemory();
        Call(FsArchiveUnregister_routine, {kB});
        ExpectIrqsStillMasked();
        watch.ExpectChanges({At32(kA + 4, kC), At32(kC + 8, kA), ZerosAt(kB, 12), At32(kB + 28, 0x5A000032),
                             At32(kState + 4, kA), ZerosAt(kState + 8, 8)}); // to the first archive's root
        watch.ExpectFieldWidths(FieldWidth);
    }
    EXPECT_EQ(Find("dat"), 0u);
    {
        MemoryWatch watch = WatchMemory();
        Call(FsArchiveUnregister_routine, {kB}); // not registered: nothing happens
        watch.ExpectUnchanged();
        watch.ExpectFieldWidths(FieldWidth);
    }
    // The current directory elsewhere stays; the last archive leaves its previous one last.
    Plant32(kState + 4, kA), Plant32(kState + 8, 0x04050603);
    {
        MemoryWatch watch = WatchMemory();
        Call(FsArchiveUnregister_routine, {kC});
        watch.ExpectChanges({At32(kA + 4, 0), ZerosAt(kC, 12), At32(kC + 28, 0)});
        watch.ExpectFieldWidths(FieldWidth);
    }
}

TEST_F(ArchiveTest, TablesAndProcedures) {
    PlantDistinct(kA, 92, 1), Plant32(kA + 28, 0x5A000011); // high bits that must stay
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsArchiveSetTables_routine, {kA, kMemory, 0x100, 0x40}, {0x200, 0x80, 0, 0}).r0, 1u);
        watch.ExpectChanges({At32(kA + 28, 0x5A000013), At32(kA + 40, kMemory), At32(kA + 44, 0x100),
                             At32(kA + 48, 0x40), At32(kA + 52, 0x200), At32(kA + 56, 0x80), At32(kA + 60, 0x100),
                             At32(kA + 64, 0x200), At32(kA + 68, 0), At32(kA + 72, FsMemArchiveRead_routine.address),
                             At32(kA + 76, FsMemArchiveWrite_routine.address),
                             At32(kA + 80, FsMemArchiveRead_routine.address)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    Call(FsArchiveSetTables_routine, {kA, 0, 0, 0}, {0, 0, 0x02000111, 0x02000222});
    EXPECT_EQ(Peek32(kA + 72), 0x02000111u);
    EXPECT_EQ(Peek32(kA + 76), 0x02000222u);
    EXPECT_EQ(Peek32(kA + 80), 0x02000111u);

    struct Case {
        u32 proc, mask, storedProc, storedMask;
    } cases[] = {{0x02000333, 0x600, 0x02000333, 0x600}, {0x02000333, 0, 0, 0}, {0, 0x600, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        PlantDistinct(kA + 84, 8, c.mask);
        MemoryWatch watch = WatchMemory();
        Call(FsArchiveSetProc_routine, {kA, c.proc, c.mask});
        watch.ExpectChanges({At32(kA + 84, c.storedProc), At32(kA + 88, c.storedMask)});
        watch.ExpectFieldWidths(FieldWidth);
    }
}

// Open range, then reads and writes through the memory procedures move the position first.
TEST_F(ArchiveTest, RangeReadAndWriteCommands) {
    Call(FsArchiveSetTables_routine, {kA, kMemory, 0, 0}, {0, 0, 0, 0});
    for (u32 k = 0; k < 0x40; k++) nds->ARM9Write8(kMemory + 0x100 + k, static_cast<u8>(k));
    PlantDistinct(kFile, 72, 2);
    Plant32(kFile + 8, kA);
    // A range and an id past 16 bits are taken whole; the last row is the one the reads below use.
    struct Range {
        u32 start, end, id;
    } ranges[] = {{0x00012345, 0x00023456, 0x00010009}, {0x100, 0x140, 9}};
    for (const Range& g : ranges) {
        SCOPED_TRACE(g.start);
        Plant32(kFile + 48, g.start);
        Plant32(kFile + 52, g.end);
        Plant32(kFile + 56, g.id);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsCmdOpenRange_routine, {kFile}).r0, 0u);
        watch.ExpectChanges(
            {At32(kFile + 32, g.id), At32(kFile + 36, g.start), At32(kFile + 40, g.end), At32(kFile + 44, g.start)});
        watch.ExpectFieldWidths(FieldWidth);
    }

    Plant32(kFile + 48, kBuffer);
    Plant32(kFile + 52, 0x20); // the requested length: the transfer takes +56
    Plant32(kFile + 56, 8);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsCmdRead_routine, {kFile}).r0, 0u);
        watch.ExpectChanges({At32(kFile + 44, 0x108), {kBuffer, {0, 1, 2, 3, 4, 5, 6, 7}}});
        watch.ExpectFieldWidths(FieldWidth);
    }
    PlantBytes(kMemory + 0x10100, {0x5A, 0x6B, 0x7C, 0x8D});
    Plant32(kFile + 56, 4);
    Plant32(kFile + 44, 0x10100); // a position past 64 KiB: read as a whole word
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsCmdRead_routine, {kFile}).r0, 0u);
        watch.ExpectChanges({At32(kFile + 44, 0x10104), {kBuffer, {0x5A, 0x6B, 0x7C, 0x8D}}});
        watch.ExpectFieldWidths(FieldWidth);
    }
    PlantBytes(kBuffer, {0xAB, 0xCD});
    Plant32(kFile + 56, 2);
    Plant32(kFile + 44, 0x10108); // a position past 64 KiB: read as a whole word
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsCmdWrite_routine, {kFile}).r0, 0u);
        watch.ExpectChanges({At32(kFile + 44, 0x1010A), {kMemory + 0x10108, {0xAB, 0xCD}}});
        watch.ExpectFieldWidths(FieldWidth);
    }
    // A length past 64 KiB, and the position carried past it: both read and stored as whole words.
    constexpr u32 kFarBuffer = 0x02140000, kLong = 0x10020;
    for (const fen::Routine* command : {&FsCmdRead_routine, &FsCmdWrite_routine}) {
        SCOPED_TRACE(command->address);
        Plant32(kFile + 48, kFarBuffer);
        Plant32(kFile + 56, kLong);
        Plant32(kFile + 44, 0xFFF0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*command, {kFile}).r0, 0u);
        const u32 to = command == &FsCmdRead_routine ? kFarBuffer : kMemory + 0xFFF0;
        watch.ExpectChanges(std::vector<ChangedBytes>{At32(kFile + 44, 0xFFF0 + kLong)} +
                            watch.AsLeftWithin({{to, to + kLong}}));
        watch.ExpectFieldWidths(FieldWidth);
        EXPECT_EQ(Bytes(kFarBuffer + kLong - 4, 4), Bytes(kMemory + 0xFFF0 + kLong - 4, 4)) << "the last bytes moved";
    }
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(FsCmdClose_routine, {kFile}).r0, 0u);
    watch.ExpectUnchanged();
    watch.ExpectFieldWidths(FieldWidth);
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
    } cases[] = {{0, 0, 0x1, false}, {1, 1, 0x1, false}, {4, 4, 0x1, false},
                 {7, 0, 0x1, true},  {8, 0, 0x0, true},  {3, 3, 0x1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        userCalls.clear();
        userResult = c.user;
        Plant32(kA + 88, 0x00A50101); // bits of no command: kept
        Plant32(kA + 28, 0x5A000013); // registered, tables set, running; high bits that must stay
        Plant32(kFile + 8, kA);
        Plant32(kFile + 12, 0x04);
        Plant32(kFile + 20, 0xFFFF0002); // a stale word whose upper half the stored result clears
        MaskIrqs();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsArchiveExecCommand_routine, {kFile, 0}).r0, c.result);
        ExpectIrqsStillMasked();
        // The synchronous-call flag is set and cleared again; 8 drops only this command's bit.
        watch.ExpectChanges(
            {At32(kFile + 20, c.result), At32(kA + 88, 0x00A50100 | c.mask), At32(kA + 28, 0x5A000013)});
        watch.ExpectFieldWidths(FieldWidth);
        // A result of 0, 1 or 4 is stored as the procedure gives it, before the call flag clears and the result
        // is stored again; 8 drops the command's bit there.
        std::vector<BusStore> stores{{kA + 28, 4, 0x5A000213}};
        if (c.user == 0 || c.user == 1 || c.user == 4) stores.push_back({kFile + 20, 4, c.user});
        if (c.user == 8) stores.push_back({kA + 88, 4, 0x00A50100});
        stores.insert(stores.end(), {{kA + 28, 4, 0x5A000013}, {kFile + 20, 4, c.result}});
        watch.ExpectStores(stores);
        std::vector<std::vector<u32>> calls = {{kFile, 0}};
        if (c.defaultRuns) calls.push_back({kFile, 0xDEF});
        EXPECT_EQ(userCalls, calls);
    }
    // Not in the mask: straight to the default routine, its result stored.
    userCalls.clear();
    Plant32(kFile + 20, 0xFFFF0002);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(FsArchiveExecCommand_routine, {kFile, 3}).r0, 0u);
    watch.ExpectChanges({At32(kFile + 20, 0), watch.Kept(kA + 28, 4)}); // the call flag set and cleared again
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(userCalls, (std::vector<std::vector<u32>>{{kFile, 0xDEF}}));
}

// A pending answer: an asynchronous file is left as it is, first in its list, for the completion notice; a
// synchronous one sleeps on the archive until the notice ends the call, then takes the result it stored.
TEST_F(ArchiveTest, ExecCommandPendingAnswer) {
    Double(0x02170000, UserProc);
    Plant32(kA + 84, 0x02170000);
    userResult = 6;
    static int sleeps;
    sleeps = 0;
    Fake(SysThreadSleepOn_routine.address, [](u32*) {
        if (++sleeps == 2) { // the notice: the call over, its result in the file
            RecompWrite32(kA + 28, RecompRead32(kA + 28) & ~0x200u);
            RecompWrite32(kFile + 20, 5);
        }
    });
    struct Case {
        u32 fileFlags, result;
    } cases[] = {{0x00, 6}, {0x04, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileFlags);
        userCalls.clear();
        callLog.calls.clear();
        Plant32(kA + 88, 0x001);
        Plant32(kA + 28, 0x5A000013);
        Plant32(kFile, kA + 32), Plant32(kFile + 4, 0), Plant32(kFile + 8, kA);
        Plant32(kFile + 12, c.fileFlags | 0x01);
        Plant32(kFile + 20, 2);
        MaskIrqs();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsArchiveExecCommand_routine, {kFile, 0}).r0, c.result);
        ExpectIrqsStillMasked();
        EXPECT_EQ(userCalls, (std::vector<std::vector<u32>>{{kFile, 0}}));
        if (c.fileFlags) {
            // Set and cleared again (the notice's store), the result the notice's.
            watch.ExpectChanges({watch.Kept(kA + 28, 4), At32(kFile + 20, 5)});
            watch.ExpectFieldWidths(FieldWidth);
            // The routine's own stores: the call flag alone; the notice's result is taken, not stored again.
            watch.ExpectStores({{kA + 28, 4, 0x5A000213}});
            ExpectCallsTo(SysThreadSleepOn_routine, {{kA + 12}, {kA + 12}});
        } else {
            watch.ExpectChanges({At32(kA + 28, 0x5A000113)}); // the asynchronous call stays in progress
            watch.ExpectFieldWidths(FieldWidth);
            ExpectCallsTo(SysThreadSleepOn_routine, {});
        }
    }
}

// An asynchronous command completes its file: unlinked, flags cleared, result stored.
TEST_F(ArchiveTest, AsyncExecCompletesTheFile) {
    Double(0x02170100, DefaultRoutine);
    Plant32(0x0207DEA8, kCommandTable);
    Plant32(kCommandTable, 0x02170100);
    Plant32(kA + 32, 0);
    constexpr u32 kFile2 = 0x02100700;
    Plant32(kA + 36, kFile); // the file is first in the pending list, another behind it
    Plant32(kFile + 0, kA + 32);
    Plant32(kFile + 4, kFile2);
    Plant32(kFile2 + 0, kFile);
    Plant32(kFile + 8, kA);
    Plant32(kFile + 12, 0x10 | 0x08 | 0x40 | 0x01);
    Plant32(kFile + 20, 0xFFFF0002); // a stale result, upper half set
    Plant32(kFile + 24, 0);
    Plant32(kFile + 28, 0);
    Plant32(kA + 28, 0x5A000013);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(FsArchiveExecCommand_routine, {kFile, 0}).r0, 0u);
    // Unlinked from the pending list, 0x4F cleared, the result stored; the asynchronous-call flag is gone again.
    watch.ExpectChanges({At32(kA + 36, kFile2), At32(kFile2 + 0, kA + 32), ZerosAt(kFile, 8), At32(kFile + 12, 0x10),
                         At32(kFile + 20, 0), watch.Kept(kA + 28, 4)});
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(userCalls, (std::vector<std::vector<u32>>{{kFile, 0xDEF}}));
}

} // namespace

namespace {

// A table read answered "pending" waits for the completion and returns the result it
// stored in the pending file; the context advances whatever the result.
TEST_F(ArchiveTest, PendingTableReadTakesTheNotifiedResult) {
    Double(0x02170200, [] { // completes at once, as the card thread's notice would
        const u32 archive = recomp.regs[0];
        userCalls.push_back({recomp.regs[0], recomp.regs[1], recomp.regs[2], recomp.regs[3]});
        RecompWrite32(archive + 28, RecompRead32(archive + 28) & ~0x200u);
        RecompWrite32(RecompRead32(archive + 36) + 20, 5);
        recomp.regs[0] = 6;
        fen::ReturnToLr();
    });
    Plant32(kA + 80, 0x02170200);
    Plant32(kA + 36, kFile);
    Plant32(kB, kA);
    Plant32(kB + 4, 0x40);
    Plant32(kFile + 20, 2);
    MaskIrqs();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(FsArchiveReadTable_routine, {kB, kBuffer, 8}).r0, 5u);
    ExpectIrqsStillMasked();
    // The result is the double's store; the routine moves only the context (the flag set, then cleared by it).
    watch.ExpectChanges({At32(kB + 4, 0x48), At32(kFile + 20, 5), watch.Kept(kA + 28, 4)});
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(userCalls, (std::vector<std::vector<u32>>{{kA, kBuffer, 0x40, 8}})); // (archive, dest, offset, length)

    // The other answers: 0 and 1 end the call, any other leaves it in progress; a pending one that the notice
    // ends only after a second sleep on the archive.
    static u32 answer;
    static int sleeps;
    Double(0x02170200, [] {
        recomp.regs[0] = answer;
        fen::ReturnToLr();
    });
    Fake(SysThreadSleepOn_routine.address, [](u32*) {
        if (++sleeps == 2) {
            RecompWrite32(kA + 28, RecompRead32(kA + 28) & ~0x200u);
            RecompWrite32(kFile + 20, 3);
        }
    });
    struct Case {
        u32 answer, result, flags;
        int sleeps;
    } cases[] = {{0, 0, 0x013, 0}, {1, 1, 0x013, 0}, {4, 4, 0x213, 0}, {2, 2, 0x213, 0}, {6, 3, 0x013, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        answer = c.answer, sleeps = 0;
        callLog.calls.clear();
        Plant32(kA + 28, 0x013), Plant32(kB + 4, 0x40), Plant32(kFile + 20, 2);
        MemoryWatch each = WatchMemory();
        EXPECT_EQ(Call(FsArchiveReadTable_routine, {kB, kBuffer, 8}).r0, c.result);
        std::vector<ChangedBytes> rows{At32(kB + 4, 0x48)};
        rows.push_back(c.flags == 0x013 ? each.Kept(kA + 28, 4) : At32(kA + 28, c.flags));
        if (c.sleeps) rows.push_back(At32(kFile + 20, 3));
        each.ExpectChanges(rows);
        each.ExpectFieldWidths(FieldWidth);
        EXPECT_EQ(sleeps, c.sleeps);
        if (c.sleeps) ExpectCallsTo(SysThreadSleepOn_routine, {{kA + 12}, {kA + 12}});
    }
}

// Suspending an idle archive takes effect at once; resuming restarts the pending list:
// an asynchronous read queued meanwhile runs to completion through the memory procedure.
TEST_F(ArchiveTest, SuspendQueueResume) {
    Call(FsArchiveSetTables_routine, {kA, kMemory, 0, 0}, {0, 0, 0, 0});
    Plant32(0x0207DEA8, kCommandTable);
    Plant32(kCommandTable, FsCmdRead_routine.address);
    Put8(kMemory + 0x10, 0x77);
    constexpr u32 kHigh = 0x5A000000; // archive flag bits no step touches
    Plant32(kA + 28, Peek32(kA + 28) | kHigh);
    {
        MaskIrqs();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsArchiveSuspend_routine, {kA}).r0, 1u);
        EXPECT_EQ(Call(FsArchiveSuspend_routine, {kA}).r0, 0u) << "already suspended";
        ExpectIrqsStillMasked();
        watch.ExpectChanges({At32(kA + 28, kHigh | 0x00A)}); // idle: suspended at once, no request left behind
        watch.ExpectFieldWidths(FieldWidth);
    }
    Call(FsFileInit_routine, {kFile});
    Plant32(kFile + 8, kA);
    Plant32(kFile + 12, 0x00A50000); // file flag bits no command touches
    Plant32(kFile + 44, 0x10);
    Plant32(kFile + 48, kBuffer);
    Plant32(kFile + 56, 1);
    // The file still sits in another list, between neighbours in other regions: it is taken out first.
    constexpr u32 kPrevNode = 0x02130000, kNextNode = 0x02140010;
    Plant32(kFile, kPrevNode), Plant32(kFile + 4, kNextNode);
    Plant32(kPrevNode + 4, kFile), Plant32(kNextNode, kFile);
    {
        const u32 flags = Peek32(kFile + 12);
        MaskIrqs();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsFileRunCommand_routine, {kFile, 0}).r0, 1u);
        ExpectIrqsStillMasked();
        // The command, busy, marked and linked at the head of the archive's queue; its old neighbours joined.
        watch.ExpectChanges({At32(kFile, kA + 32), ZerosAt(kFile + 4, 4), At32(kFile + 12, flags | 0x01),
                             ZerosAt(kFile + 16, 4), At32(kFile + 20, 2), At32(kA + 36, kFile),
                             At32(kPrevNode + 4, kNextNode), At32(kNextNode, kPrevNode)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    EXPECT_EQ(Peek32(kA + 36), kFile) << "queued while suspended";
    EXPECT_EQ(Peek32(kFile + 20), 2u);
    {
        const u32 flags = Peek32(kFile + 12);
        MaskIrqs();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsArchiveResume_routine, {kA}).r0, 0u);
        ExpectIrqsStillMasked();
        // The queued read ran and completed: the byte read, the position moved, the file unlinked with 0x4F
        // cleared; the archive neither suspended nor running.
        // The byte copy stores halfwords: the neighbour of the one byte read is rewritten as it was.
        watch.ExpectChanges({At8(kBuffer, 0x77), watch.Kept(kBuffer + 1, 1), At32(kFile + 44, 0x11),
                             ZerosAt(kFile, 8), At32(kFile + 12, flags & ~0x4Fu), At32(kFile + 20, 0),
                             At32(kA + 36, 0), At32(kA + 28, kHigh | 0x002)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    EXPECT_EQ(Call(FsArchiveResume_routine, {kA}).r0, 1u) << "not suspended";
    // On the idle archive an asynchronous read runs at once to its completion, once.
    Put8(kMemory + 0x11, 0x66);
    {
        const u32 flags = Peek32(kFile + 12);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsFileRunCommand_routine, {kFile, 0}).r0, 1u);
        watch.ExpectChanges({At8(kBuffer, 0x66), watch.Kept(kBuffer + 1, 1), At32(kFile + 44, 0x12),
                             ZerosAt(kFile, 8), At32(kFile + 12, flags), ZerosAt(kFile + 16, 8), At32(kA + 36, 0),
                             At32(kA + 28, kHigh | 0x002)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    // A synchronous command (the read again, at command 2) on the idle archive runs in this thread: its
    // sync mark set and cleared with the other bits, the flags word stored whole each time.
    Plant32(kCommandTable + 8, FsCmdRead_routine.address);
    Put8(kMemory + 0x12, 0x55);
    {
        const u32 flags = Peek32(kFile + 12);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsFileRunCommand_routine, {kFile, 2}).r0, 1u);
        watch.ExpectChanges({At8(kBuffer, 0x55), watch.Kept(kBuffer + 1, 1), At32(kFile + 44, 0x13),
                             ZerosAt(kFile, 8), At32(kFile + 12, flags), At32(kFile + 16, 2), ZerosAt(kFile + 20, 4),
                             At32(kA + 36, 0), At32(kA + 28, kHigh | 0x002)});
        watch.ExpectFieldWidths(FieldWidth);
    }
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
    MemoryWatch watch = WatchMemory();
    Call(FsArchiveNotifyDone_routine, {kA, 5});
    // Each file unlinked with 0x4F cleared and its result; the archive idle, the cancel request gone.
    watch.ExpectChanges({ZerosAt(kFile, 8), At32(kFile + 12, 0x10), At32(kFile + 20, 5), ZerosAt(kFile2, 8),
                         At32(kFile2 + 12, 0), At32(kFile2 + 20, 3), ZerosAt(kFile3, 8), At32(kFile3 + 12, 0),
                         At32(kFile3 + 20, 3), At32(kA + 28, 0), At32(kA + 36, 0)});
    watch.ExpectFieldWidths(FieldWidth);
}

// The completions that only wake a sleeping caller give the CPSR back as they found it:
// the card interrupt's (IRQ mode, IRQs off) and a thread's.
TEST_F(ArchiveTest, SynchronousCompletionsLeaveTheCpsrAsTheyFoundIt) {
    Plant32(kA + 28, 0x5A000000 | 0x010 | 0x200); // flag bits no step touches, past a halfword
    Plant32(kA + 36, kFile);
    Plant32(kFile + 20, 0xFFFF0002); // the notice stores the whole result word
    nds->arm9.CPSR = 0x92;
    {
        MemoryWatch watch = WatchMemory();
        Call(FsArchiveNotifyDone_routine, {kA, 5});
        // The result and the flags word, each stored whole.
        watch.ExpectChanges({At32(kFile + 20, 5), At32(kA + 28, 0x5A000010)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    EXPECT_EQ(Peek32(kFile + 20), 5u);
    EXPECT_EQ(Peek32(kA + 28), 0x5A000010u) << "the synchronous call is over";
    EXPECT_EQ(nds->arm9.CPSR, 0x92u);

    nds->arm9.CPSR = 0x1F;
    Plant32(kFile + 8, kA), Plant32(kFile + 12, 0x04 | 0x01), Plant32(kFile + 24, 0), Plant32(kFile + 28, 0);
    MemoryWatch watch = WatchMemory();
    Call(FsFileRunAsyncChain_routine, {kFile});
    watch.ExpectChanges({At32(kFile + 12, 0x04 | 0x01 | 0x40)}); // the started bit alone
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(Peek32(kFile + 12), 0x04u | 0x01 | 0x40) << "started, not chained";
    EXPECT_EQ(nds->arm9.CPSR, 0x1Fu);

    // No file: back at once, interrupts left alone and nothing written.
    nds->arm9.CPSR = 0x1F;
    MemoryWatch none = WatchMemory();
    Call(FsFileRunAsyncChain_routine, {0});
    none.ExpectUnchanged();
    none.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(nds->arm9.CPSR, 0x1Fu);
}

} // namespace

namespace {

std::vector<std::vector<u32>> noticeCalls; // (file, or the scratch record's archive for idle; notice)

void NoticeProc() {
    const u32 file = recomp.regs[0], notice = recomp.regs[1];
    noticeCalls.push_back({notice == 10 ? RecompRead32(file + 8) : file, notice});
    recomp.regs[0] = 0;
    fen::ReturnToLr();
}

// The scheduler, whenever a command of the archive ends: the first pending file goes
// on (an activate notice when the archive was idle; a synchronous one woken for its
// own thread), or the archive goes idle with an idle notice and a requested
// suspension takes hold, waking the suspender.
TEST_F(ArchiveTest, TheSchedulerHandsTheArchiveOnOrLetsItRest) {
    Double(0x02170000, NoticeProc);
    Spy(SysThreadWakeupQueue_routine.address);
    Plant32(kA + 84, 0x02170000);
    Plant32(kA + 88, (1u << 9) | (1u << 10));
    struct Case {
        const char* what;
        u32 flags;
        bool pending;
        u32 fileFlags, flagsAfter, result;
        std::vector<std::vector<u32>> notices;
        std::vector<ArgList> wakes;
    };
    const Case cases[] = {
        {"idle, async next", 0x002, true, 0x01, 0x012, kFile, {{kFile, 9}}, {}},
        {"running, async next", 0x012, true, 0x01, 0x012, kFile, {}, {}},
        {"idle, sync next", 0x002, true, 0x05, 0x012, 0, {{kFile, 9}}, {{kFile + 24}}},
        {"running, none left", 0x012, false, 0, 0x002, 0, {{kA, 10}}, {}},
        {"running, suspension asked", 0x052, true, 0x01, 0x00A, 0, {{kA, 10}}, {{kA + 20}}},
        {"idle, suspension asked", 0x042, false, 0, 0x00A, 0, {}, {{kA + 20}}},
        {"suspended", 0x00A, true, 0x01, 0x00A, 0, {}, {}},
    };
    // Bits of both flag words that no step touches: they stay.
    constexpr u32 kArchiveHigh = 0x5A000000, kFileHigh = 0x00A50000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        noticeCalls.clear();
        callLog.calls.clear();
        Plant32(kA + 28, c.flags | kArchiveHigh);
        Plant32(kA + 36, c.pending ? kFile : 0);
        Plant32(kFile + 0, kA + 32), Plant32(kFile + 4, 0), Plant32(kFile + 8, kA);
        Plant32(kFile + 12, c.fileFlags | kFileHigh);
        MaskIrqs();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsArchiveNextCommand_routine, {kA}).r0, c.result);
        ExpectIrqsStillMasked();
        const bool goes = c.result != 0 || (!c.wakes.empty() && c.wakes[0][0] == kFile + 24);
        std::vector<ChangedBytes> changes = {At32(kA + 28, c.flagsAfter | kArchiveHigh)};
        if (goes) changes.push_back(At32(kFile + 12, c.fileFlags | kFileHigh | 0x40)); // started
        watch.ExpectChanges(changes);
        watch.ExpectFieldWidths(FieldWidth);
        EXPECT_EQ(noticeCalls, c.notices);
        ExpectCallsTo(SysThreadWakeupQueue_routine, c.wakes);
    }
}

// An asynchronous chain runs every pending file in turn, to the last, and leaves the
// archive idle.
TEST_F(ArchiveTest, AnAsyncChainRunsThePendingFilesToTheLast) {
    Double(0x02170100, DefaultRoutine);
    Spy(SysThreadWakeupQueue_routine.address);
    Plant32(0x0207DEA8, kCommandTable);
    Plant32(kCommandTable + 4, 0x02170100);
    constexpr u32 kFile2 = 0x02100700;
    Plant32(kA + 28, 0x5A000012); // high bits that must stay
    Plant32(kA + 88, 0);
    Plant32(kA + 32, 0), Plant32(kA + 36, kFile);
    Plant32(kFile + 0, kA + 32), Plant32(kFile + 4, kFile2), Plant32(kFile2 + 0, kFile), Plant32(kFile2 + 4, 0);
    for (u32 f : {kFile, kFile2})
        Plant32(f + 8, kA), Plant32(f + 12, 0x00A50001), Plant32(f + 16, 1), Plant32(f + 20, 2);
    MemoryWatch watch = WatchMemory();
    Call(FsFileRunAsyncChain_routine, {kFile});
    watch.ExpectChanges({ZerosAt(kFile, 8), At32(kFile + 12, 0x00A50000), At32(kFile + 20, 0), ZerosAt(kFile2, 8),
                         At32(kFile2 + 12, 0x00A50000), At32(kFile2 + 20, 0), At32(kA + 28, 0x5A000002),
                         At32(kA + 36, 0)});
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(userCalls, (std::vector<std::vector<u32>>{{kFile, 0xDEF}, {kFile2, 0xDEF}}));
    ExpectCallsTo(SysThreadWakeupQueue_routine, {{kFile + 24}, {kFile2 + 24}});
}

// A suspension asked of a running archive waits on the archive until the running
// command ends (the scheduler turns the request into the suspended state).
TEST_F(ArchiveTest, SuspendingARunningArchiveWaitsForItsCommandToEnd) {
    Fake(SysThreadSleepOn_routine.address, [](u32* r) {
        const u32 archive = r[0] - 20;
        EXPECT_EQ(RecompRead32(archive + 28), 0x5A000052u) << "asked, still running";
        RecompWrite32(archive + 28, 0x5A00000A); // as the scheduler leaves it
    });
    Plant32(kA + 28, 0x5A000012); // high bits that must stay
    MaskIrqs();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(FsArchiveSuspend_routine, {kA}).r0, 1u);
    ExpectIrqsStillMasked();
    watch.ExpectChanges({At32(kA + 28, 0x5A00000A)});
    watch.ExpectFieldWidths(FieldWidth);
    ExpectCallsTo(SysThreadSleepOn_routine, {{kA + 20}});
}

// A command issued while its archive unloads completes at once with result 3, its
// links cleared and its waiters woken, and the issue answers 0.
TEST_F(ArchiveTest, ACommandIssuedWhileTheArchiveUnloadsCompletesAtOnce) {
    Spy(SysThreadWakeupQueue_routine.address);
    Plant32(kA + 28, 0x092);
    Plant32(kA + 36, 0);
    Plant32(kFile + 0, 0x02100780), Plant32(kFile + 4, 0); // still linked behind another file
    Plant32(0x02100780 + 4, kFile);
    Plant32(kFile + 8, kA);
    Plant32(kFile + 12, 0x80 | 0x40 | 0x08);
    Plant32(kFile + 16, 0x55);
    Plant32(kFile + 20, 0x66);
    MaskIrqs();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(FsFileRunCommand_routine, {kFile, 1}).r0, 0u);
    ExpectIrqsStillMasked();
    watch.ExpectChanges({ZerosAt(kFile, 8), At32(kFile + 12, 0x80), At32(kFile + 16, 1), At32(kFile + 20, 3),
                         ZerosAt(0x02100780 + 4, 4)});
    watch.ExpectFieldWidths(FieldWidth);
    ExpectCallsTo(SysThreadWakeupQueue_routine, {{kFile + 24}});
}

} // namespace
} // namespace archive_test
