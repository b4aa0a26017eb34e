#include "game/main/system/tests/checked_irq_test.h"
#include "game/tests/fixture/ipc_test.h"

namespace bank_data_test {
namespace {

using namespace fentest;

constexpr u32 kBank = 0x02100000, kBank2 = 0x02101000, kArchiveA = 0x02110000, kArchiveB = 0x02111000;
constexpr u32 kVolumeTable = 0x02120000;

class BankTest : public systemtest::CheckedIrqTest {
protected:
    void SetUp() override {
        CheckedIrqTest::SetUp();
        Fake(SysArm7CmdLock_routine.address, [this](u32* r) {
            lockDepth++;
            r[1] = r[2] = r[3] = 0xBAD;
        });
        Fake(SysArm7CmdUnlock_routine.address, [this](u32*) { lockDepth--; });
        Fake(SysDCacheCleanRange_routine.address, [this](u32* r) {
            cleans.push_back({r[0], r[1], static_cast<u32>(lockDepth)});
        });
        // As loaded: no bank's slot linked to an archive, no archive's list holding one.
        for (u32 bank : {kBank, kBank2}) PlantZero(Link(bank, 0), 4 * 8);
        for (u32 archive : {kArchiveA, kArchiveB}) PlantZero(archive + 24, 4);
    }
    u32 Link(u32 bank, u32 slot) { return bank + 24 + 8 * slot; }
    void Assign(u32 bank, u32 slot, u32 archive) {
        Run(SysBankAssignWaveArchive_routine.address, {bank, slot, archive});
    }
    // The same under a watch: `rows` its whole effect.
    void Assign(u32 bank, u32 slot, u32 archive, const std::vector<ChangedBytes>& rows) {
        RunChanging(SysBankAssignWaveArchive_routine.address, {bank, slot, archive}, rows);
    }
    std::vector<u32> ListOf(u32 archive) {
        std::vector<u32> out;
        for (u32 at = Rd(archive + 24); at && out.size() < 20; at = Rd(at + 4)) out.push_back(at);
        return out;
    }
    // The cleans since the last clear as (address, size, lock depth), and the same calls compared whole.
    void ExpectCleans(const std::vector<std::vector<u32>>& expected) {
        EXPECT_EQ(cleans, expected);
        std::vector<ArgList> rows;
        for (const auto& c : expected) rows.push_back({c[0], c[1]});
        ExpectCallsTo(SysDCacheCleanRange_routine, rows, cleansFrom);
    }
    void ClearCleans() {
        cleans.clear();
        cleansFrom = callLog.calls.size();
    }
    int lockDepth = 0;
    size_t cleansFrom = 0;
    std::vector<std::vector<u32>> cleans;
};

TEST_F(BankTest, VolumeFromLevelClampsAndPicksTheRangeCode) {
    Wr(0x0207D5A8, static_cast<u32>(-723)), Wr(0x0207D5AC, kVolumeTable);
    for (u32 i = 0; i <= 723; i++) nds->ARM9Write8(kVolumeTable + i, static_cast<u8>(i * 7));
    struct Case {
        s32 level;
        u32 index, code;
    } cases[] = {{0, 723, 0},    {5, 723, 0},    {-60, 663, 0},  {-61, 662, 1}, {-120, 603, 1},
                 {-121, 602, 2}, {-240, 483, 2}, {-241, 482, 3}, {-723, 0, 3},  {-5000, 0, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(RunChanging(SysVolumeFromLevel_routine.address, {static_cast<u32>(c.level)}, {}),
                  (c.code << 8 | ((c.index * 7) & 0xFF)))
            << c.level;
}

TEST_F(BankTest, AssigningMovesTheLinkBetweenArchiveLists) {
    // Each new link goes in at the head: its archive, its next (the old head), the archive's head.
    Assign(kBank, 0, kArchiveA,
           {At32(Link(kBank, 0), kArchiveA), ZerosAt(Link(kBank, 0) + 4, 4), At32(kArchiveA + 24, Link(kBank, 0))});
    Assign(kBank, 2, kArchiveA,
           {At32(Link(kBank, 2), kArchiveA), At32(Link(kBank, 2) + 4, Link(kBank, 0)),
            At32(kArchiveA + 24, Link(kBank, 2))});
    Assign(kBank2, 1, kArchiveA,
           {At32(Link(kBank2, 1), kArchiveA), At32(Link(kBank2, 1) + 4, Link(kBank, 2)),
            At32(kArchiveA + 24, Link(kBank2, 1))});
    EXPECT_EQ(ListOf(kArchiveA), (std::vector<u32>{Link(kBank2, 1), Link(kBank, 2), Link(kBank, 0)}));
    ClearCleans();
    // The middle link moves: its predecessor's 8 bytes are cleaned inside the lock.
    Assign(kBank, 2, kArchiveB,
           {At32(Link(kBank2, 1) + 4, Link(kBank, 0)), At32(Link(kBank, 2), kArchiveB),
            ZerosAt(Link(kBank, 2) + 4, 4), At32(kArchiveB + 24, Link(kBank, 2))});
    EXPECT_EQ(ListOf(kArchiveA), (std::vector<u32>{Link(kBank2, 1), Link(kBank, 0)}));
    EXPECT_EQ(ListOf(kArchiveB), (std::vector<u32>{Link(kBank, 2)}));
    ExpectCleans({{Link(kBank2, 1), 8, 1}, {kBank, 60, 0}, {kArchiveB, 60, 0}});
    // The head link moves: the old archive's header is cleaned.
    ClearCleans();
    Assign(kBank2, 1, kArchiveB,
           {At32(kArchiveA + 24, Link(kBank, 0)), At32(Link(kBank2, 1), kArchiveB),
            At32(Link(kBank2, 1) + 4, Link(kBank, 2)), At32(kArchiveB + 24, Link(kBank2, 1))});
    EXPECT_EQ(ListOf(kArchiveA), (std::vector<u32>{Link(kBank, 0)}));
    EXPECT_EQ(cleans[0], (std::vector<u32>{kArchiveA, 60, 1}));
    // The same archive again: nothing changes, nothing is cleaned.
    ClearCleans();
    Assign(kBank2, 1, kArchiveB, {});
    ExpectCleans({});
    EXPECT_EQ(ListOf(kArchiveB), (std::vector<u32>{Link(kBank2, 1), Link(kBank, 2)}));
    EXPECT_EQ(lockDepth, 0);
}

TEST_F(BankTest, UnlinkingBanksAndArchives) {
    Assign(kBank, 0, kArchiveA);
    Assign(kBank2, 0, kArchiveA);
    Assign(kBank2, 1, kArchiveA); // the bank's link third on its list: found a step past the head's next
    Assign(kBank, 3, kArchiveB);
    ClearCleans();
    // Each of the bank's links out of its list, the slots' own words left.
    RunChanging(SysBankUnlinkWaveArchives_routine.address, {kBank},
                {ZerosAt(Link(kBank2, 0) + 4, 4), ZerosAt(kArchiveB + 24, 4)});
    EXPECT_EQ(ListOf(kArchiveA), (std::vector<u32>{Link(kBank2, 1), Link(kBank2, 0)}));
    EXPECT_TRUE(ListOf(kArchiveB).empty());
    // A predecessor's 8 bytes, or the archive's 60 when the link was the head, inside the lock.
    ExpectCleans({{Link(kBank2, 0), 8, 1}, {kArchiveB, 60, 1}});
    EXPECT_EQ(Rd(Link(kBank, 0)), kArchiveA); // the slots keep their words
    // Reassigning such a slot finds it on no list and just links it anew.
    Assign(kBank, 0, kArchiveB);
    EXPECT_EQ(ListOf(kArchiveB), (std::vector<u32>{Link(kBank, 0)}));
    Assign(kBank2, 2, kArchiveB);
    ClearCleans();
    // Both links cleared to the list's last; the archive's head left as it was.
    RunChanging(SysWaveArchiveUnlinkBanks_routine.address, {kArchiveB},
                {ZerosAt(Link(kBank, 0), 8), ZerosAt(Link(kBank2, 2), 8)});
    ExpectCleans({{Link(kBank2, 2), 8, 1}, {Link(kBank, 0), 8, 1}});
    EXPECT_EQ(lockDepth, 0);
}

TEST_F(BankTest, InstrumentWalkFlattensKeyRangesAndSplits) {
    constexpr u32 kIter = 0x02130000, kRecord = 0x02130010;
    // Four instruments: type 1 (the first with parameters), an empty type 0, a key range 0x81-0x83 (both keys with
    // the top bit set, so the count is 3 only when both are read unsigned), a split with two regions.
    Wr(kBank + 56, 4);
    Wr(kBank + 60, 1 | 0x100u << 8);
    Wr(kBank + 64, 0 | 0x120u << 8);
    Wr(kBank + 68, 16 | 0x200u << 8);
    Wr(kBank + 72, 17 | 0x300u << 8);
    for (u32 k = 0; k < 5; k++) nds->Poke16(kBank + 0x100 + 2 * k, static_cast<u16>(0x1000 + k));
    nds->ARM9Write8(kBank + 0x200, 0x81), nds->ARM9Write8(kBank + 0x201, 0x83);
    for (u32 i = 0; i < 36; i += 2) nds->Poke16(kBank + 0x202 + i, static_cast<u16>(0x2000 + i));
    const u8 regions[8] = {10, 20, 0, 40, 0, 0, 0, 0};
    for (u32 i = 0; i < 8; i++) nds->ARM9Write8(kBank + 0x300 + i, regions[i]);
    for (u32 i = 0; i < 96; i += 2) nds->Poke16(kBank + 0x308 + i, static_cast<u16>(0x3000 + i));
    Wr(kIter, 0x55AA1234), Wr(kIter + 4, 0x66BB5678); // both words whole
    MemoryWatch init = WatchMemory();
    Run(SysBankIteratorInit_routine.address, {kIter});
    init.ExpectChanges({ZerosAt(kIter, 8)});
    std::vector<std::vector<u32>> records;
    // The iterator's two words are whole words at every step (a halfword store over its 0s would look the same).
    const auto iteratorWords = [](u32 a) { return a >= kIter && a < kIter + 8 ? 4u : 0u; };
    MemoryWatch walk = WatchMemory();
    OnGame([&] {
        nds->ARM9Write8(kRecord + 1, 0xEE);
        while (Call(SysBankInstrumentNext_routine.address, {kBank, kRecord, kIter}) == 1 && records.size() < 10) {
            std::vector<u32> rec;
            for (u32 k = 0; k < 6; k++) rec.push_back(nds->ARM9Read16(kRecord + 2 * k));
            records.push_back(rec);
        }
    });
    ASSERT_EQ(records.size(), 6u); // 1 + 3 key-range records + 2 split regions (ends at region 2)
    EXPECT_EQ(records[0], (std::vector<u32>{0xEE01, 0x1000, 0x1001, 0x1002, 0x1003, 0x1004}));
    EXPECT_EQ(records[1], (std::vector<u32>{0x2000, 0x2002, 0x2004, 0x2006, 0x2008, 0x200A}));
    EXPECT_EQ(records[2], (std::vector<u32>{0x200C, 0x200E, 0x2010, 0x2012, 0x2014, 0x2016}));
    EXPECT_EQ(records[3], (std::vector<u32>{0x2018, 0x201A, 0x201C, 0x201E, 0x2020, 0x2022}));
    EXPECT_EQ(records[4], (std::vector<u32>{0x3000, 0x3002, 0x3004, 0x3006, 0x3008, 0x300A}));
    EXPECT_EQ(records[5], (std::vector<u32>{0x300C, 0x300E, 0x3010, 0x3012, 0x3014, 0x3016}));
    EXPECT_EQ(Rd(kIter), 4u);
    EXPECT_EQ(Rd(kIter + 4), 0u);
    walk.ExpectFieldWidths(iteratorWords);

    // The last parameter type (5), the first that carries nothing (6), and a split with all eight regions
    // used: eight records, its last region's sub-record the last.
    Wr(kBank2 + 56, 3);
    Wr(kBank2 + 60, 5 | 0x100u << 8);
    Wr(kBank2 + 64, 6 | 0x100u << 8);
    Wr(kBank2 + 68, 17 | 0x200u << 8);
    for (u32 k = 0; k < 5; k++) nds->Poke16(kBank2 + 0x100 + 2 * k, static_cast<u16>(0x5000 + k));
    for (u32 i = 0; i < 8; i++) nds->ARM9Write8(kBank2 + 0x200 + i, static_cast<u8>(i + 1));
    for (u32 i = 0; i < 8 * 12 + 12; i += 2) nds->Poke16(kBank2 + 0x208 + i, static_cast<u16>(0x6000 + i));
    Wr(kIter, 0), Wr(kIter + 4, 0);
    records.clear();
    OnGame([&] {
        while (Call(SysBankInstrumentNext_routine.address, {kBank2, kRecord, kIter}) == 1 && records.size() < 12) {
            std::vector<u32> rec;
            for (u32 k = 0; k < 6; k++) rec.push_back(nds->ARM9Read16(kRecord + 2 * k));
            records.push_back(rec);
        }
    });
    ASSERT_EQ(records.size(), 9u);
    EXPECT_EQ(records[0][0] & 0xFF, 5u);
    EXPECT_EQ(std::vector<u32>(records[0].begin() + 1, records[0].end()),
              (std::vector<u32>{0x5000, 0x5001, 0x5002, 0x5003, 0x5004}));
    EXPECT_EQ(records[8], (std::vector<u32>{0x6054, 0x6056, 0x6058, 0x605A, 0x605C, 0x605E}));
    EXPECT_EQ(Rd(kIter), 3u);
    EXPECT_EQ(Rd(kIter + 4), 0u);
    // No instruments: 0 at once, the iterator untouched.
    Wr(kBank2 + 56, 0), Wr(kIter, 0), Wr(kIter + 4, 3);
    MemoryWatch none = WatchMemory();
    EXPECT_EQ(Run(SysBankInstrumentNext_routine.address, {kBank2, kRecord, kIter}), 0u);
    none.ExpectUnchanged();
}

TEST_F(BankTest, WaveEntries) {
    Wr(kArchiveA + 56, 0x10003); // the count is a whole word
    EXPECT_EQ(RunChanging(SysWaveArchiveCount_routine.address, {kArchiveA}, {}), 0x10003u);
    Wr(kArchiveA + 56, 3);
    EXPECT_EQ(RunChanging(SysWaveArchiveCount_routine.address, {kArchiveA}, {}), 3u);
    struct Case {
        u32 stored, got;
    } cases[] = {{0x100, kArchiveA + 0x100},
                 {0x02200000, 0x02200000},
                 {0, 0},
                 {0x1FFFFFF, kArchiveA + 0x1FFFFFF},
                 {0x2000000, 0x2000000}};
    for (const Case& c : cases) {
        ClearCleans();
        MemoryWatch watch = WatchMemory();
        Run(SysWaveArchiveEntrySet_routine.address, {kArchiveA, 2, c.stored});
        watch.ExpectChanges({At32(kArchiveA + 68, c.stored)});
        ExpectCleans({{kArchiveA + 68, 4, 1}});
        EXPECT_EQ(RunChanging(SysWaveArchiveEntryGet_routine.address, {kArchiveA, 2}, {}), c.got)
            << std::hex << c.stored;
    }
    EXPECT_EQ(lockDepth, 0);
}

} // namespace
} // namespace bank_data_test
