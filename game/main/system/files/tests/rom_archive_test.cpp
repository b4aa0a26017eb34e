// Path prefixes, table loading and the ROM archive's set-up and procedures, with
// the archive and card routines they call replaced by recording doubles.
#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace rom_archive_test {
namespace {

using namespace fentest;

struct Recorded {
    u32 address;
    std::vector<u32> args; // r0-r3, then four stack words
};
std::vector<Recorded> calls;
u32 results[8]; // result of each double, by slot

// A double that records its registers and stack words and returns results[Slot].
template <u32 Address, int Slot>
void Recorder() {
    u32* r = recomp.regs;
    std::vector<u32> args{r[0], r[1], r[2], r[3]};
    for (u32 k = 0; k < 4; k++) args.push_back(fen::StackArg(k));
    calls.push_back({Address, args});
    r[0] = results[Slot];
    fen::ReturnToLr();
}

std::vector<Recorded> RecordsTo(u32 address) {
    std::vector<Recorded> out;
    for (const Recorded& c : calls)
        if (c.address == address) out.push_back(c);
    return out;
}

// The ROM archive in another 64 KiB than the current directory's, so that a half-word copy of either shows.
constexpr u32 kFile = 0x02100000, kPath = 0x02100100, kCurrent = 0x02100200, kIdOut = 0x02100300,
              kDirOut = 0x02100310, kRomArchive = 0x02140400, kNoTables = 0x02100500, kOther = 0x02100600;

class RomArchiveTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        calls.clear();
        for (u32& v : results) v = 0;
    }
    template <u32 Address, int Slot>
    void Record(const fen::Routine& routine) {
        static_assert(Slot < 8);
        ASSERT_EQ(routine.address, Address);
        Double(Address, Recorder<Address, Slot>);
    }
};

// A double for FsArchiveFind: "rom" (any case) has tables, "nt" has none.
void FindArchive() {
    u32* r = recomp.regs;
    std::string name;
    for (u32 k = 0; k < r[1]; k++) name += static_cast<char>(std::tolower(RecompRead8(r[0] + k)));
    calls.push_back({FsArchiveFind_routine.address, {r[1]}});
    r[0] = name == "rom" ? kRomArchive : name == "nt" ? kNoTables : 0;
    fen::ReturnToLr();
}

TEST_F(RomArchiveTest, PathFindChoosesTheBase) {
    Record<FsFileRunCommand_routine.address, 0>(FsFileRunCommand_routine);
    Double(FsArchiveFind_routine.address, FindArchive);
    results[0] = 1;
    Plant32(kRomArchive + 28, 0x003);
    Plant32(kNoTables + 28, 0x001);
    Plant32(0x0207F54C, kCurrent);
    Plant32(kCurrent, kOther);
    Plant32(kCurrent + 4, 0x00050003);
    Plant32(kCurrent + 8, 0x40);
    struct Case {
        std::string path;
        u32 result, archive, indexAndNext, offset;
        std::string rest;
    } cases[] = {
        {"/x", 1, kOther, 0, 0, "x"},
        {"\\x", 1, kOther, 0, 0, "x"},
        {"x/y", 1, kOther, 0x00050003, 0x40, "x/y"},
        {"rom:x", 1, kRomArchive, 0, 0, "x"},
        {"ROM:/x", 1, kRomArchive, 0, 0, "x"},
        {"rom:\\", 1, kRomArchive, 0, 0, ""},
        {"romx:y", 1, kOther, 0x00050003, 0x40, "romx:y"}, // a prefix has at most 3 characters
        {"a/b:x", 1, kOther, 0x00050003, 0x40, "a/b:x"},
        {"zz:x", 0, 0, 0, 0, ""},
        {"nt:x", 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        calls.clear();
        PlantString(kPath, c.path);
        PlantDistinct(kFile, 72, static_cast<u32>(c.path.size()));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsPathFind_routine, {kFile, kPath, kIdOut, 0}).r0, c.result);
        const auto run = RecordsTo(FsFileRunCommand_routine.address);
        if (c.archive == 0) {
            EXPECT_TRUE(run.empty());
            watch.ExpectUnchanged();
            continue;
        }
        ASSERT_EQ(run.size(), 1u);
        EXPECT_EQ(run[0].args[0], kFile);
        EXPECT_EQ(run[0].args[1], 4u);
        const u32 rest = kPath + static_cast<u32>(c.path.size() - c.rest.size());
        watch.ExpectChanges({At32(kFile + 8, c.archive), At32(kFile + 48, c.archive),
                             At32(kFile + 52, c.indexAndNext), At32(kFile + 56, c.offset), At32(kFile + 60, rest),
                             At32(kFile + 64, 0), At32(kFile + 68, kIdOut)});
    }
    // A directory output wins over the id output.
    PlantString(kPath, "x");
    Call(FsPathFind_routine, {kFile, kPath, kIdOut, kDirOut});
    EXPECT_EQ(Peek32(kFile + 64), 1u);
    EXPECT_EQ(Peek32(kFile + 68), kDirOut);
}

// Table loading: size query, alignment, both tables back to back, a failed read
// zero-filled, and unloading back to the archive's own locations.
TEST_F(RomArchiveTest, LoadAndUnloadTables) {
    constexpr u32 kArchive = 0x02100800, kBuffer = 0x02110005, kFat = 0x02120000, kFnt = 0x02121000;
    // The archive record is all words: its flags, table offsets and procedures.
    const auto archiveWords = [](u32 at) { return at >= kArchive && at < kArchive + 92 ? 4u : 0u; };
    static u32 openedStart, failing, empty; // the tables whose read fails, and delivers nothing
    failing = kFnt, empty = 0;
    Double(FsFileInit_routine.address, [] {
        LogCall(FsFileInit_routine.address);
        fen::ReturnToLr();
    });
    Double(FsFileClose_routine.address, [] {
        LogCall(FsFileClose_routine.address);
        fen::ReturnToLr();
    });
    Double(FsFileOpenDirect_routine.address, [] {
        LogCall(FsFileOpenDirect_routine.address);
        openedStart = recomp.regs[2];
        recomp.regs[0] = 1;
        fen::ReturnToLr();
    });
    Double(FsFileRead_routine.address, [] { // the failing table's read fails
        LogCall(FsFileRead_routine.address);
        u32* r = recomp.regs;
        if (openedStart == failing) {
            r[0] = 0xFFFFFFFF;
        } else if (openedStart == empty) {
            r[0] = 0;
        } else {
            for (u32 k = 0; k < r[2]; k++) RecompWrite8(r[1] + k, RecompRead8(openedStart + k));
            r[0] = r[2];
        }
        fen::ReturnToLr();
    });
    Record<FsArchiveSuspend_routine.address, 0>(FsArchiveSuspend_routine);
    Record<FsArchiveResume_routine.address, 1>(FsArchiveResume_routine);
    results[0] = 1;
    for (u32 k = 0; k < 92; k += 4) Plant32(kArchive + k, 0);
    Plant32(kArchive + 28, 0x003);
    Plant32(kArchive + 44, kFat);
    Plant32(kArchive + 48, 40);
    Plant32(kArchive + 52, kFnt);
    Plant32(kArchive + 56, 30);
    Plant32(kArchive + 60, kFat);
    Plant32(kArchive + 64, kFnt);
    Plant32(kArchive + 72, 0x02000999);
    Plant32(kArchive + 80, 0x02000999);
    Plant32(0x0207F17C, FsMemTableRead_routine.address);
    for (u32 k = 0; k < 40; k++) nds->ARM9Write8(kFat + k, static_cast<u8>(k + 1));
    for (u32 k = 0; k < 64; k++) nds->ARM9Write8(0x02110020 + k, 0xAA);

    const u32 need = (40 + 30 + 63) & ~31u;
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsArchiveLoadTable_routine, {kArchive, kBuffer, 0}).r0, need);
        EXPECT_EQ(Call(FsArchiveLoadTable_routine, {kArchive, kBuffer, need - 1}).r0, need);
        watch.ExpectUnchanged(); // too small a buffer changes nothing
        EXPECT_TRUE(callLog.calls.empty());
        watch.ExpectFieldWidths(archiveWords);
    }
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsArchiveLoadTable_routine, {kArchive, kBuffer, need}).r0, need);
        // Aligned to 32 bytes, both tables back to back; a failed read leaves zeros.
        std::vector<u8> fat(40);
        for (u32 k = 0; k < 40; k++) fat[k] = static_cast<u8>(k + 1);
        watch.ExpectChanges({At32(kArchive + 28, 0x007),
                             At32(kArchive + 44, 0x02110020),
                             At32(kArchive + 52, 0x02110020 + 40),
                             At32(kArchive + 68, kBuffer),
                             At32(kArchive + 80, FsMemTableRead_routine.address),
                             {0x02110020, fat},
                             ZerosAt(0x02110020 + 40, 30)});
        watch.ExpectFieldWidths(archiveWords);
        ASSERT_FALSE(callLog.calls.empty());
        const u32 scratch = callLog.calls[0].r0; // one scratch record on the stack for both tables
        EXPECT_TRUE(scratch >= callLog.calls[0].sp && scratch < callLog.calls[0].sp + 0x100) << scratch;
        ExpectCallList({{FsFileInit_routine.address, {scratch}},
                        {FsFileOpenDirect_routine.address, {scratch, kArchive, kFat, kFat + 40, 0xFFFFFFFF}},
                        {FsFileRead_routine.address, {scratch, 0x02110020, 40}},
                        {FsFileClose_routine.address, {scratch}},
                        {FsFileOpenDirect_routine.address, {scratch, kArchive, kFnt, kFnt + 30, 0xFFFFFFFF}},
                        {FsFileRead_routine.address, {scratch, 0x02110020 + 40, 30}},
                        {FsFileClose_routine.address, {scratch}}});
    }
    {
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsArchiveUnloadTable_routine, {kArchive}).r0, kBuffer);
        watch.ExpectChanges({At32(kArchive + 28, 0x003), At32(kArchive + 44, kFat), At32(kArchive + 52, kFnt),
                             At32(kArchive + 68, 0), At32(kArchive + 80, 0x02000999)});
        watch.ExpectFieldWidths(archiveWords);
        for (u32 callee : {FsArchiveSuspend_routine.address, FsArchiveResume_routine.address}) {
            ASSERT_EQ(RecordsTo(callee).size(), 1u) << callee;
            EXPECT_EQ(RecordsTo(callee)[0].args[0], kArchive);
        }
    }
    // The allocation table's read failing instead: it is the one zero-filled.
    {
        failing = kFat;
        for (u32 k = 0; k < 30; k++) nds->ARM9Write8(kFnt + k, static_cast<u8>(0x40 + k));
        Plant32(kArchive + 28, 0x003);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsArchiveLoadTable_routine, {kArchive, kBuffer, need}).r0, need);
        std::vector<u8> fnt(30);
        for (u32 k = 0; k < 30; k++) fnt[k] = static_cast<u8>(0x40 + k);
        watch.ExpectChanges({At32(kArchive + 28, 0x007),
                             At32(kArchive + 44, 0x02110020),
                             At32(kArchive + 52, 0x02110020 + 40),
                             At32(kArchive + 68, kBuffer),
                             At32(kArchive + 80, FsMemTableRead_routine.address),
                             ZerosAt(0x02110020, 40),
                             {0x02110020 + 40, fnt}});
        watch.ExpectFieldWidths(archiveWords);
        Call(FsArchiveUnloadTable_routine, {kArchive});
    }
    // A read that delivers nothing is no failure: the table's room keeps what it held.
    for (u32 which : {kFnt, kFat}) {
        SCOPED_TRACE(which);
        failing = 0, empty = which;
        Plant32(kArchive + 28, 0x003);
        Fill(0x02110020, 70, 0xAA);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsArchiveLoadTable_routine, {kArchive, kBuffer, need}).r0, need);
        std::vector<u8> fat(40), fnt(30);
        for (u32 k = 0; k < 40; k++) fat[k] = static_cast<u8>(k + 1);
        for (u32 k = 0; k < 30; k++) fnt[k] = static_cast<u8>(0x40 + k);
        watch.ExpectChanges({At32(kArchive + 28, 0x007), At32(kArchive + 44, 0x02110020),
                             At32(kArchive + 52, 0x02110020 + 40), At32(kArchive + 68, kBuffer),
                             At32(kArchive + 80, FsMemTableRead_routine.address),
                             which == kFnt ? ChangedBytes{0x02110020, fat} : ChangedBytes{0x02110020 + 40, fnt}});
        watch.ExpectFieldWidths(archiveWords);
        Call(FsArchiveUnloadTable_routine, {kArchive});
    }
    empty = 0;
    // Tables past 64 KiB each: their sizes are whole words, for the room asked, the reads and the second
    // table's place.
    {
        constexpr u32 kBigFat = 0x02200000, kBigFnt = 0x02220000, kBigBuffer = 0x02240005, kFatSize = 0x10008,
                      kFntSize = 0x10020, kAligned = 0x02240020;
        failing = 0;
        Plant32(kArchive + 28, 0x003);
        Plant32(kArchive + 44, kBigFat), Plant32(kArchive + 48, kFatSize);
        Plant32(kArchive + 52, kBigFnt), Plant32(kArchive + 56, kFntSize);
        const u32 big = (kFatSize + kFntSize + 63) & ~31u;
        EXPECT_EQ(Call(FsArchiveLoadTable_routine, {kArchive, kBigBuffer, big - 1}).r0, big);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsArchiveLoadTable_routine, {kArchive, kBigBuffer, big}).r0, big);
        watch.ExpectChanges(std::vector<ChangedBytes>{At32(kArchive + 28, 0x007), At32(kArchive + 44, kAligned),
                                                      At32(kArchive + 52, kAligned + kFatSize),
                                                      At32(kArchive + 68, kBigBuffer),
                                                      At32(kArchive + 80, FsMemTableRead_routine.address)} +
                            watch.AsLeftWithin({{kAligned, kAligned + kFatSize + kFntSize}}));
        watch.ExpectFieldWidths(archiveWords);
        ASSERT_FALSE(callLog.calls.empty());
        const u32 scratch = callLog.calls[0].r0;
        ExpectCallList(
            {{FsFileInit_routine.address, {scratch}},
             {FsFileOpenDirect_routine.address, {scratch, kArchive, kBigFat, kBigFat + kFatSize, 0xFFFFFFFF}},
             {FsFileRead_routine.address, {scratch, kAligned, kFatSize}},
             {FsFileClose_routine.address, {scratch}},
             {FsFileOpenDirect_routine.address, {scratch, kArchive, kBigFnt, kBigFnt + kFntSize, 0xFFFFFFFF}},
             {FsFileRead_routine.address, {scratch, kAligned + kFatSize, kFntSize}},
             {FsFileClose_routine.address, {scratch}}});
        EXPECT_EQ(Bytes(kAligned + kFatSize - 4, 4), Bytes(kBigFat + kFatSize - 4, 4)) << "the table's last bytes";
        Call(FsArchiveUnloadTable_routine, {kArchive});
        Plant32(kArchive + 44, kFat), Plant32(kArchive + 48, 40), Plant32(kArchive + 52, kFnt),
            Plant32(kArchive + 56, 30);
    }
    // Nothing loaded any more: suspended and resumed around the check alone; a suspension that finds the
    // archive suspended already is not undone; without tables the archive is left alone.
    struct Case {
        u32 flags, suspended;
        std::vector<u32> order;
    } cases[] = {{0x003, 1, {FsArchiveSuspend_routine.address, FsArchiveResume_routine.address}},
                 {0x003, 0, {FsArchiveSuspend_routine.address}},
                 {0x005, 1, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags * 10 + c.suspended);
        calls.clear();
        results[0] = c.suspended;
        Plant32(kArchive + 28, c.flags);
        Plant32(kArchive + 68, kBuffer);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsArchiveUnloadTable_routine, {kArchive}).r0, 0u);
        watch.ExpectUnchanged();
        watch.ExpectFieldWidths(archiveWords);
        std::vector<u32> order;
        for (const Recorded& r : calls) {
            order.push_back(r.address);
            EXPECT_EQ(r.args[0], kArchive);
        }
        EXPECT_EQ(order, c.order);
    }
}

// The ROM archive's set-up from the header copy: no file system when booted with
// indicator 2, tables when both offsets are valid, none otherwise.
TEST_F(RomArchiveTest, RomArchiveInitReadsTheHeader) {
    constexpr u32 kState = 0x02100900, kArchive = 0x02100A00, kName = 0x02100B00, kBoot = 0x02101000;
    const auto stateWords = [](u32 at) { return at >= kState && at < kState + 24 ? 4u : 0u; };
    Record<SysLockIdAlloc_routine.address, 0>(SysLockIdAlloc_routine);
    Record<CardInit_routine.address, 1>(CardInit_routine);
    Record<FsArchiveInit_routine.address, 2>(FsArchiveInit_routine);
    Record<FsArchiveRegister_routine.address, 3>(FsArchiveRegister_routine);
    Record<FsArchiveSetProc_routine.address, 4>(FsArchiveSetProc_routine);
    Record<FsArchiveSetTables_routine.address, 5>(FsArchiveSetTables_routine);
    results[0] = 0x55;
    Plant32(0x0207FAFC, kState);
    Plant32(0x0207FB00, kArchive);
    Plant32(0x0207FB04, kName);
    Plant32(0x0207FB08, kBoot);
    for (u32 k = 0; k < 7; k++) Plant32(0x0207FB0C + 4 * k, 0x02000100 + k);
    struct Case {
        u16 indicator;
        u32 fnt, fat;
        bool tables;
    } cases[] = {{2, 0x1000, 0x2000, false},     {0, 0x1000, 0x2000, true},      {0, 0, 0x2000, false},
                 {0, 0xFFFFFFFF, 0x2000, false}, {0, 0x1000, 0xFFFFFFFF, false}, {0, 0x1000, 0, false},
                 {0x0102, 0x1000, 0x2000, true}}; // the indicator a whole halfword: 2 in its low byte is not 2
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indicator);
        calls.clear();
        for (u32 k = 0; k < 24; k += 4) Plant32(kState + k, 0x77777777);
        nds->ARM9Write16(kBoot, c.indicator);
        Plant32(kBoot + 512, c.fnt);
        Plant32(kBoot + 516, 0x12300); // both sizes past a halfword
        Plant32(kBoot + 520, c.fat);
        Plant32(kBoot + 524, 0x10400);
        MemoryWatch watch = WatchMemory();
        Call(FsRomArchiveInit_routine, {3});
        // The state's six words and nothing else (the archive itself is the doubled callees').
        const u32 none = c.indicator == 2 ? 0xFFFFFFFFu : 0u;
        watch.ExpectChanges({At32(kState, 0x55), At32(kState + 4, 3), At32(kState + 8, none), At32(kState + 12, 0),
                             At32(kState + 16, none), At32(kState + 20, 0)});
        watch.ExpectFieldWidths(stateWords);
        ASSERT_EQ(RecordsTo(FsArchiveInit_routine.address).size(), 1u);
        EXPECT_EQ(RecordsTo(FsArchiveInit_routine.address)[0].args[0], kArchive);
        ASSERT_EQ(RecordsTo(0x0207EDF4).size(), 1u);
        EXPECT_EQ(RecordsTo(0x0207EDF4)[0].args[0], kArchive);
        EXPECT_EQ(RecordsTo(0x0207EDF4)[0].args[1], kName);
        EXPECT_EQ(RecordsTo(0x0207EDF4)[0].args[2], 3u);
        ASSERT_EQ(RecordsTo(0x02084304).size(), 1u);
        const auto proc = RecordsTo(0x0207F318), tables = RecordsTo(0x0207EF2C);
        ASSERT_EQ(proc.size(), 1u);
        EXPECT_EQ(proc[0].args[0], kArchive);
        if (c.indicator == 2) {
            EXPECT_EQ(proc[0].args[1], 0x02000100u);
            EXPECT_EQ(proc[0].args[2], 0xFFFFFFFFu);
            ASSERT_EQ(tables.size(), 1u);
            EXPECT_EQ(tables[0].args, (std::vector<u32>{kArchive, 0, 0, 0, 0, 0, 0x02000101, 0x02000102}));
        } else {
            EXPECT_EQ(proc[0].args[1], 0x02000103u);
            EXPECT_EQ(proc[0].args[2], 0x02000104u);
            if (c.tables) {
                ASSERT_EQ(tables.size(), 1u);
                EXPECT_EQ(tables[0].args,
                          (std::vector<u32>{kArchive, 0, 0x2000, 0x10400, 0x1000, 0x12300, 0x02000105, 0x02000102}));
            } else {
                EXPECT_TRUE(tables.empty());
            }
        }
        // The lock id first, the card client before the archive, the archive's procedure before its tables.
        std::vector<u32> order,
            want = {SysLockIdAlloc_routine.address, CardInit_routine.address, FsArchiveInit_routine.address,
                    FsArchiveRegister_routine.address, FsArchiveSetProc_routine.address};
        if (c.indicator == 2 || c.tables) want.push_back(FsArchiveSetTables_routine.address);
        for (const Recorded& k : calls) order.push_back(k.address);
        EXPECT_EQ(order, want);
    }
}

// The ROM archive's procedures: reads go to the card asynchronously, completions report
// a pulled-out card, activate and idle take and release the card bus.
TEST_F(RomArchiveTest, RomProcedures) {
    constexpr u32 kState = 0x02100900, kArchive = 0x02100A00;
    Record<CardRomRead_routine.address, 0>(CardRomRead_routine);
    Record<CardIsPulledOut_routine.address, 1>(CardIsPulledOut_routine);
    Record<FsArchiveNotifyDone_routine.address, 2>(FsArchiveNotifyDone_routine);
    Record<CardBusLock_routine.address, 3>(CardBusLock_routine);
    Record<CardBusUnlock_routine.address, 4>(CardBusUnlock_routine);
    Plant32(0x0207F954, kState);
    Plant32(0x0207F9C8, kState);
    Plant32(0x0207F950, FsRomReadDone_routine.address);
    Plant32(kState, 0xABCD9234); // bit 15 set: the lock id is zero-extended
    Plant32(kState + 4, 2);

    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsRomRead_routine, {kArchive, 0x02150000, 0x8000, 0x200}).r0, 6u);
        watch.ExpectUnchanged(); // the card read (a double) does the transfer
    }
    ASSERT_EQ(RecordsTo(0x0208420C).size(), 1u);
    EXPECT_EQ(RecordsTo(0x0208420C)[0].args,
              (std::vector<u32>{2, 0x8000, 0x02150000, 0x200, FsRomReadDone_routine.address, kArchive, 1,
                                RecordsTo(0x0208420C)[0].args[7]}));
    EXPECT_EQ(Reg(13), kStackTop);

    for (u32 pulled : {0u, 1u}) {
        calls.clear();
        results[1] = pulled;
        MemoryWatch watch = WatchMemory();
        Call(FsRomReadDone_routine, {kArchive});
        watch.ExpectUnchanged();
        ASSERT_EQ(RecordsTo(0x0207F338).size(), 1u);
        EXPECT_EQ(RecordsTo(0x0207F338)[0].args[0], kArchive);
        EXPECT_EQ(RecordsTo(0x0207F338)[0].args[1], pulled ? 5u : 0u);
    }

    calls.clear();
    struct Case {
        u32 command, result, lockAddress;
    } cases[] = {{1, 4, 0}, {9, 0, 0x02083434}, {10, 0, 0x02083450}, {0, 8, 0}, {3, 8, 0}, {11, 8, 0}};
    for (const Case& c : cases) {
        calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsRomUserProc_routine, {kArchive, c.command}).r0, c.result) << c.command;
        watch.ExpectUnchanged();
        if (c.lockAddress) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].address, c.lockAddress);
            EXPECT_EQ(calls[0].args[0], 0x9234u) << "the lock id is read as an unsigned halfword";
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(FsRomProcFail_routine, {1, 2, 3, 4}).r0, 1u);
    EXPECT_EQ(Call(FsRomProcFail_at_0207F9CC_routine, {1, 2, 3, 4}).r0, 1u);
    EXPECT_EQ(Call(FsRomProcUnsupported_routine, {1, 2, 3, 4}).r0, 4u);
    watch.ExpectUnchanged();
}

} // namespace
} // namespace rom_archive_test
