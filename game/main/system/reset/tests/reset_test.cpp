// System reset: the reset channel, the ARM9's shut-down, the ITCM tail's card
// page reads against a scripted card, and the two-step hand-shake with the ARM7.
#include <string>

#include "game/main/system/tests/startup_fixture.h"

namespace startup_test {
namespace {

constexpr u32 kRomCtrl = 0x040001A4, kCardData = 0x04100010, kSlotControl = 0x040001A1, kIpcSync = 0x04000180;

// The test console plus a card that answers page reads (command 0xB7) from a
// ROM image, and the ARM9's view of IPCSYNC with a scripted ARM7 side.
class CardConsole : public TestConsole {
public:
    std::vector<u8> rom = std::vector<u8>(0x20000);
    u32 control = 0, wordsLeft = 0, position = 0, transfers = 0, lastControlWrite = 0;
    u32 arm7Sync = 0, arm9Sync = 0;
    std::vector<std::vector<u32>> commands; // the eight command bytes of every transfer started

    void ARM9Write32(u32 a, u32 v) override {
        if ((a & ~3u) == kRomCtrl) {
            lastControlWrite = v;
            control = v & ~0x80800000u;
            if (v & 0x80000000u) {
                commands.emplace_back();
                for (u32 i = 0; i < 8; i++) commands.back().push_back(Command(i));
            }
            if ((v & 0x80000000u) && Command(0) == 0xB7) {
                const u32 blockSize = (v >> 24) & 7;
                wordsLeft = blockSize == 0 ? 0 : (0x100u << blockSize) / 4;
                position = Command(1) << 24 | Command(2) << 16 | Command(3) << 8 | Command(4);
                transfers++;
            }
            return;
        }
        TestConsole::ARM9Write32(a, v);
    }
    u32 ARM9Read32(u32 a) override {
        if ((a & ~3u) == kRomCtrl) return control | (wordsLeft ? 0x80800000u : 0);
        if ((a & ~3u) == kCardData) {
            if (!wordsLeft) return 0;
            u32 v = 0;
            for (u32 i = 0; i < 4; i++) v |= u32{rom[(position + i) % rom.size()]} << (8 * i);
            position += 4, wordsLeft--;
            return v;
        }
        return TestConsole::ARM9Read32(a);
    }
    void ARM9Write16(u32 a, u16 v) override {
        if ((a & ~1u) == kIpcSync) {
            arm9Sync = (v >> 8) & 0xF;
            return;
        }
        TestConsole::ARM9Write16(a, v);
    }
    u16 ARM9Read16(u32 a) override {
        if ((a & ~1u) == kIpcSync) return static_cast<u16>(arm7Sync | arm9Sync << 8);
        return TestConsole::ARM9Read16(a);
    }
    u32 Command(u32 i) { return io[0x1A8 + i]; }
};

class ResetTest : public StartupTest {
protected:
    CardConsole* card = nullptr;
    void SetUp() override {
        StartupTest::SetUp();
        auto console = std::make_unique<CardConsole>();
        card = console.get();
        nds = std::move(console);
        AttachWithoutBinding(*nds);
        nds->arm9.R[fen::SP] = kStackTop;
        for (u32 i = 0; i < card->rom.size(); i++) card->rom[i] = static_cast<u8>(i * 7 + (i >> 8));
    }
    void Fill(u32 address, u32 bytes, u8 value) {
        for (u32 i = 0; i < bytes; i++) nds->ARM9Write8(address + i, value);
    }
    u32 RomWord(u32 offset) {
        u32 v = 0;
        for (u32 i = 0; i < 4; i++) v |= u32{card->rom[offset + i]} << (8 * i);
        return v;
    }
};

TEST_F(ResetTest, ResetInitOpensTheChannelOnceAfterTheArm7IsReady) {
    constexpr u32 kBlock = 0x02100000;
    Pool(0x0207B8C8, kBlock);
    Pool(0x0207B8CC, SysResetFifoCallback_routine.address);
    PlantZero(kBlock, 4);                // not initialised yet
    nds->Poke32(kBlock + 4, 0xA5A5A5A5); // the bytes after the flag halfword are not its
    nds->Poke16(kBlock, 0x5A5A);         // nor the halfword before it
    int tries = 0;
    Double(SysFifoInitForward_routine);
    Double(SysFifoIsRemoteTagReady_routine, [&](u32* r) { r[0] = ++tries >= 3; });
    Double(SysFifoSetCallback_routine);
    MemoryWatch watch = WatchMemory();
    GuestCallResult res = Run(SysResetInit_routine, {});
    watch.ExpectChanges({At16(kBlock + 2, 1)}); // the set-up flag alone, at its width
    watch.ExpectFieldWidths([](u32 a) { return a >= kBlock && a < kBlock + 4 ? 2u : 0u; });
    ASSERT_TRUE(res.returned);
    const u32 init = SysFifoInitForward_routine.address, ready = SysFifoIsRemoteTagReady_routine.address,
              set = SysFifoSetCallback_routine.address;
    // Every poll asks of tag 12 on the ARM7; the callback goes on tag 12 too.
    ExpectCallList({{init, {}},
                    {ready, {12, 1}},
                    {ready, {12, 1}},
                    {ready, {12, 1}},
                    {set, {12, SysResetFifoCallback_routine.address}}});
    EXPECT_EQ(Peek16(kBlock + 2), 1u);
    Calls().clear();
    MemoryWatch again = WatchMemory();
    res = Run(SysResetInit_routine, {});
    again.ExpectUnchanged();
    ASSERT_TRUE(res.returned);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(nds->arm9.R[fen::SP], kStackTop);
    // A flag halfword with only its high byte set is set up too.
    nds->Poke16(kBlock + 2, 0x0100);
    MemoryWatch high = WatchMemory();
    Run(SysResetInit_routine, {});
    high.ExpectUnchanged();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ResetTest, FifoCallbackAcknowledgesCommand16AndHaltsOnAnythingElse) {
    constexpr u32 kAck = 0x02100010;
    Pool(0x0207B900, kAck);
    Double(SysHaltForever_routine);
    struct Case {
        u32 data;
        u32 ack;
        bool halts;
    } cases[] = {{16 << 8, 1, false}, {16 << 8 | 0x8000 | 0x3F, 1, false}, {15 << 8, 0, true}, {0, 0, true}};
    for (const Case& c : cases) {
        Calls().clear();
        nds->Poke16(kAck, 0x0100); // its upper byte set: the 1 is stored as a halfword
        MemoryWatch watch = WatchMemory();
        const GuestCallResult res = Run(SysResetFifoCallback_routine, {12, c.data, 0});
        ASSERT_TRUE(res.returned);
        watch.ExpectChanges(c.ack ? std::vector<ChangedBytes>{At16(kAck, c.ack)} : std::vector<ChangedBytes>{});
        EXPECT_EQ(CountCalls(SysHaltForever_routine.address), c.halts ? 1 : 0) << std::hex << c.data;
    }
}

TEST_F(ResetTest, CommandSendRetriesUntilTheFifoTakesIt) {
    std::vector<u32> answers = {0xFFFFFFFC, 0xFFFFFFFC, 0};
    size_t n = 0;
    Double(SysFifoSend_routine, [&](u32* r) { r[0] = answers[n++]; });
    MemoryWatch watch = WatchMemory();
    const GuestCallResult res = Run(SysResetCommandSend_routine, {0x11});
    watch.ExpectUnchanged();
    ASSERT_TRUE(res.returned);
    ExpectCallsTo(SysFifoSend_routine, {{12, 0x1100, 0}, {12, 0x1100, 0}, {12, 0x1100, 0}}); // (tag, data, error)
}

TEST_F(ResetTest, ResetSystemQuietsTheArm9AndContinuesInItcmOnTheResetStack) {
    constexpr u32 kState = 0x02100000, kParameter = 0x02100010;
    Pool(0x0207B9C0, kState);
    // Every pool word differs, so a call handed its neighbour's word shows.
    const u32 pools[] = {1, 2, 3, 0, 0x00040000, 0xFFFFFFFF, kParameter, 0x10, 0x01FFB000, 0x40};
    for (u32 i = 0; i < 10; i++) Pool(0x0207B9C4 + 4 * i, pools[i]);
    const fen::Routine callees[] = {SysHaltForever_routine,      SysLockIdAlloc_routine,   CardBusLock_routine,
                                    SysDmaStopChannel_routine,   SysIrqSetMask_routine,    SysIrqAcknowledge_routine,
                                    SysResetCommandSend_routine, SysResetItcmEntry_routine};
    for (const fen::Routine& c : callees) Double(c);
    Double(SysLockIdAlloc_routine, [](u32* r) { r[0] = 0x1234C045; }); // past a byte: the id is its halfword
    // Only 2 halts: each side of it goes on, and so does a halfword with 2 in its low byte alone.
    for (u32 state : {0u, 1u, 2u, 3u, 0x0102u}) {
        Calls().clear();
        nds->arm9.R[fen::SP] = kStackTop;
        nds->Poke16(kState, static_cast<u16>(state));
        ExpectsConvention(Convention::Unchecked(),
                          "never returns: it moves to the reset stack and ends in the ITCM tail, whose double "
                          "comes back here");
        MemoryWatch watch = WatchMemory();
        Run(SysResetSystem_routine, {0xABCD});
        watch.ExpectChanges({At32(kParameter, 0xABCD)}); // the callees are doubles: its one store
        // Each callee with its whole argument list: the lock id as a halfword, the four
        // channels in order, the mask, the acknowledged bits and the command.
        std::vector<CallRow> expected = {{SysLockIdAlloc_routine.address, {}},
                                         {CardBusLock_routine.address, {0xC045}},
                                         {SysDmaStopChannel_routine.address, {pools[0]}},
                                         {SysDmaStopChannel_routine.address, {pools[1]}},
                                         {SysDmaStopChannel_routine.address, {pools[2]}},
                                         {SysDmaStopChannel_routine.address, {pools[3]}},
                                         {SysIrqSetMask_routine.address, {0x00040000}},
                                         {SysIrqAcknowledge_routine.address, {0xFFFFFFFF}},
                                         {SysResetCommandSend_routine.address, {0x10}},
                                         {SysResetItcmEntry_routine.address, {}}};
        if (state == 2) expected.insert(expected.begin(), CallRow{SysHaltForever_routine.address, {}});
        SCOPED_TRACE("state " + std::to_string(state));
        ExpectCallList(expected);
        ASSERT_EQ(Calls().size(), expected.size());
        const Call* c = &Calls()[state == 2];
        EXPECT_EQ(c[9].sp, 0x01FFB000u - 0x40);
        EXPECT_EQ(nds->Peek32(kParameter), 0xABCDu);
    }
}

TEST_F(ResetTest, ItcmEntryWaitsForTheAcknowledgementBeforeReReadingThePrograms) {
    constexpr u32 kAck = 0x02100000, kCleared = 0x02100010;
    Pool(0x01FF97F8, kAck);
    Pool(0x01FF97FC, kCleared);
    nds->Poke16(kAck, 0);
    nds->Poke16(kCleared, 0x5555);
    Double(SysResetPrepare_routine);
    Double(SysResetJumpToEntry_routine);
    int ackedAt = 0;
    MemoryWatch watch = WatchMemory();
    ExpectsConvention(fentest::Convention{0x0FF0, true, true, false},
                      "enters the new program through a jump that never comes back, LR as its call left it");
    Run(SysResetItcmEntry_routine, {}, {}, [&](int slice) {
        if (slice == 6) {
            EXPECT_TRUE(Calls().empty());
            nds->Poke16(kAck, 1);
            ackedAt = slice;
        }
    });
    EXPECT_EQ(ackedAt, 6);
    watch.ExpectChanges({At16(kAck, 1), At16(kCleared, 0)}); // the acknowledgement is the ARM7's
    EXPECT_EQ(CallOrder(), (std::vector<u32>{SysResetPrepare_routine.address, SysResetJumpToEntry_routine.address}));
}

TEST_F(ResetTest, CardPageReadsStoreOnlyTheAskedBytesAndRunEachPageToItsEnd) {
    constexpr u32 kSettings = 0x02100000, kDest = 0x02110000;
    Pool(0x01FF9A54, kSettings);
    Pool(0x01FF9A58, 0x1FF);
    Pool(0x01FF9A5C, kRomCtrl);
    Pool(0x01FF9A60, kSlotControl);
    Pool(0x01FF9A64, kCardData);
    nds->Poke32(kSettings, 0x07416657); // block size bits set: they are replaced by one page
    struct Case {
        const char* what;
        u32 offset, length, pages;
    } cases[] = {
        {"two whole pages", 0x8000, 0x400, 2},
        {"inside a page", 0x8010, 0x20, 1},
        {"across a page boundary", 0x81F8, 0x10, 2},
        {"short tail of a page", 0x9000, 0x1F0, 1},
        {"nothing", 0x9000, 0, 0},
    };
    for (const Case& c : cases) {
        Fill(kDest - 0x10, c.length + 0x20, 0xEE);
        card->transfers = 0;
        card->commands.clear();
        for (u32 i = 0; i < 8; i++) card->io[0x1A8 + i] = static_cast<u8>(0x5A + 0x11 * i); // stale command
        MemoryWatch watch = WatchMemory();
        const GuestCallResult res = Run(SysResetCardReadPages_routine, {c.offset, kDest, c.length});
        // The asked bytes alone (their words checked below) and the card's registers.
        std::vector<u8> read(c.length);
        for (u32 i = 0; i < c.length; i++) read[i] = nds->ARM9Read8(kDest + i);
        watch.ExpectChanges(std::vector<ChangedBytes>{{kDest, read}} +
                            watch.AsLeftWithin({{0x040001A0, 0x040001B0}, {0x04100010, 0x04100014}}));
        ASSERT_TRUE(res.returned) << c.what;
        EXPECT_EQ(card->transfers, c.pages) << c.what;
        EXPECT_EQ(card->wordsLeft, 0u) << c.what << ": the last page ran to its end";
        for (u32 i = 0; i < c.length; i += 4)
            ASSERT_EQ(nds->Peek32(kDest + i), RomWord(c.offset + i)) << c.what << " +" << i;
        EXPECT_EQ(nds->Peek32(kDest - 4), 0xEEEEEEEEu) << c.what;
        EXPECT_EQ(nds->Peek32(kDest + c.length), 0xEEEEEEEEu) << c.what;
        // Every command byte written: the page read, the page's address most significant byte first, zeros.
        std::vector<std::vector<u32>> commands;
        for (u32 page = 0, at = c.offset & ~0x1FFu; page < c.pages; page++, at += 0x200)
            commands.push_back({0xB7, at >> 24, (at >> 16) & 0xFF, (at >> 8) & 0xFF, at & 0xFF, 0, 0, 0});
        EXPECT_EQ(card->commands, commands) << c.what;
        if (c.pages) {
            EXPECT_EQ(card->lastControlWrite, 0xA1416657u) << c.what;
            EXPECT_EQ(nds->ARM9Read8(kSlotControl), 0x80u) << c.what;
        }
    }
}

TEST_F(ResetTest, PrepareReReadsHeaderAndProgramsOutsideTheFirst32KiB) {
    constexpr u32 kBaseWord = 0x02100000, kHeader = 0x02100100;
    Pool(0x01FF9A88, kBaseWord);
    Pool(0x01FF9A8C, kHeader);
    const u32 header[8] = {0x4000, 0, 0x02000000, 0x90000, 0x60000, 0, 0x02380000, 0x20000};
    for (u32 i = 0; i < 8; i++) nds->Poke32(kHeader + 4 * i, header[i]);
    const fen::Routine cacheCalls[] = {SysDCacheCleanAll_routine, SysDCacheInvalidateAll_routine,
                                       SysIrqRestore_routine, SysICacheInvalidateAll_routine,
                                       SysWriteBufferDrain_routine};
    Double(SysIrqDisable_routine, [](u32* r) { r[0] = 0x80; });
    for (const fen::Routine& c : cacheCalls) Double(c);
    Double(SysResetCardReadPages_routine);
    struct Read {
        u32 offset, dest, length;
    };
    struct Case {
        const char* what;
        u32 base;
        std::vector<Read> reads;
    } cases[] = {
        {"base above the first 32 KiB",
         0x100000,
         {{0x100000, kBaseWord + 468, 352}, {0x104000, 0x02000000, 0x90000}, {0x160000, 0x02380000, 0x20000}}},
        {"program inside the first 32 KiB", 0, {{0x8000, 0x02004000, 0x8C000}, {0x60000, 0x02380000, 0x20000}}},
        {"base 0x7FFF reads no header", 0x7FFF, {{0xBFFF, 0x02000000, 0x90000}, {0x67FFF, 0x02380000, 0x20000}}},
    };
    for (const Case& c : cases) {
        Calls().clear();
        nds->Poke32(kBaseWord, c.base);
        MemoryWatch watch = WatchMemory();
        const GuestCallResult res = Run(SysResetPrepare_routine, {});
        watch.ExpectUnchanged(); // the reads are the page reader's (a double)
        ASSERT_TRUE(res.returned) << c.what;
        std::vector<Read> reads;
        for (const Call& call : Calls())
            if (call.address == SysResetCardReadPages_routine.address) reads.push_back({call.r0, call.r1, call.r2});
        ASSERT_EQ(reads.size(), c.reads.size()) << c.what;
        for (size_t i = 0; i < reads.size(); i++) {
            EXPECT_EQ(reads[i].offset, c.reads[i].offset) << c.what << " read " << i;
            EXPECT_EQ(reads[i].dest, c.reads[i].dest) << c.what << " read " << i;
            EXPECT_EQ(reads[i].length, c.reads[i].length) << c.what << " read " << i;
        }
        // Caches are written back before the programs are read, with IRQs off
        // around the data-cache part.
        std::vector<u32> order;
        for (const Call& call : Calls())
            if (call.address != SysResetCardReadPages_routine.address) order.push_back(call.address);
        EXPECT_EQ(order,
                  (std::vector<u32>{SysIrqDisable_routine.address, SysDCacheCleanAll_routine.address,
                                    SysDCacheInvalidateAll_routine.address, SysIrqRestore_routine.address,
                                    SysICacheInvalidateAll_routine.address, SysWriteBufferDrain_routine.address}))
            << c.what;
        for (const Call& call : Calls())
            if (call.address == SysIrqRestore_routine.address) {
                EXPECT_EQ(call.r0, 0x80u);
            }
        // The whole sequence: the header read (when there is one) before the caches, the programs after.
        std::vector<CallRow> rows;
        size_t next = 0;
        if (c.base > 0x7FFF) {
            rows.push_back(
                {SysResetCardReadPages_routine.address, {c.reads[0].offset, c.reads[0].dest, c.reads[0].length}});
            next = 1;
        }
        rows.push_back({SysIrqDisable_routine.address, {}});
        rows.push_back({SysDCacheCleanAll_routine.address, {}});
        rows.push_back({SysDCacheInvalidateAll_routine.address, {}});
        rows.push_back({SysIrqRestore_routine.address, {0x80}});
        rows.push_back({SysICacheInvalidateAll_routine.address, {}});
        rows.push_back({SysWriteBufferDrain_routine.address, {}});
        for (size_t i = next; i < c.reads.size(); i++)
            rows.push_back(
                {SysResetCardReadPages_routine.address, {c.reads[i].offset, c.reads[i].dest, c.reads[i].length}});
        SCOPED_TRACE(c.what);
        ExpectCallList(rows);
    }
}

TEST_F(ResetTest, FillStopsAtTheEndWithASignedCompare) {
    constexpr u32 kDest = 0x02100000;
    struct Case {
        u32 size, wordsWritten;
    } cases[] = {{0, 0}, {4, 1}, {10, 3}, {0x80000000, 0}};
    for (const fen::Routine& fill : {SysResetFill32_routine, StartFill32_routine}) {
        for (const Case& c : cases) {
            Fill(kDest, 32, 0xEE);
            MemoryWatch watch = WatchMemory();
            const GuestCallResult res = Run(fill, {0x12345678, kDest, c.size});
            std::vector<ChangedBytes> words;
            for (u32 i = 0; i < c.wordsWritten; i++) words.push_back(At32(kDest + 4 * i, 0x12345678));
            watch.ExpectChanges(words);
            ASSERT_TRUE(res.returned);
            for (u32 i = 0; i < 8; i++)
                EXPECT_EQ(nds->Peek32(kDest + 4 * i), i < c.wordsWritten ? 0x12345678u : 0xEEEEEEEEu)
                    << std::hex << fill.address << " size " << c.size << " word " << i;
        }
    }
}

TEST_F(ResetTest, JumpToEntryClearsTheWorkAreasInStepWithTheArm7AndEntersTheProgram) {
    constexpr u32 kDtcm = 0x02380000, kAreaA = 0x02100000, kKept = kAreaA + 0x20, kAreaB = 0x02100100,
                  kHalf = 0x02100200, kAreaC = 0x02100300, kHeader = 0x02100400, kEntry = 0x02004000;
    const u32 pools[] = {kDtcm, kIpcSync, kKept, kAreaA, kAreaB, kHalf, kAreaC, kHeader};
    for (u32 i = 0; i < 8; i++) Pool(0x01FF98AC + 4 * i, pools[i]);
    Fill(kAreaA, 0x90, 0xEE);
    Fill(kAreaB, 0x40, 0xEE);
    Fill(kAreaC, 0x70, 0xEE);
    nds->Poke32(kKept, 0x5A5A5A5A);
    nds->Poke16(kHalf, 0x7777);
    for (u32 i = 6; i < 11; i++) nds->Poke32(kAreaB + 4 * i, 0x100 + i);
    nds->Poke32(kDtcm + 0x3FFC, 0x01FF8000);
    nds->Poke32(kHeader + 36, kEntry);
    nds->Poke32(0x04000208, 1);
    u32 regsAtEntry[12] = {};
    u32 lrAtEntry = 0, arm7AtEntry = 0xFFFFFFFF;
    Double(kEntry, [&](u32* r) {
        for (u32 i = 0; i < 12; i++) regsAtEntry[i] = r[i];
        lrAtEntry = r[fen::LR];
        arm7AtEntry = card->arm7Sync;
    });
    nds->arm9.R[11] = 0xBBBB;
    // The ARM7's side: shows 1, waits for the ARM9's 1, then leaves 1.
    bool arm9SawOne = false;
    MemoryWatch watch = WatchMemory();
    ExpectsConvention(Convention::Unchecked(), "it enters the program at its entry, never to come back to its LR");
    Run(SysResetJumpToEntry_routine, {}, {}, [&](int slice) {
        if (slice == 4) {
            EXPECT_EQ(card->arm9Sync, 0u) << "the ARM9 answered before the ARM7 showed 1";
            card->arm7Sync = 1;
        }
        if (card->arm9Sync == 1) arm9SawOne = true;
        if (arm9SawOne && slice >= 40 && card->arm7Sync == 1) {
            EXPECT_EQ(CountCalls(kEntry), 0);
            card->arm7Sync = 0;
        }
    });
    EXPECT_TRUE(arm9SawOne);
    // The areas cleared to their ends (the kept word put back, the tails as they were), the halfword
    // and the DTCM word.
    watch.ExpectChangesWithin({{0x02000000, 0x02400000}},
                              {ZerosAt(kAreaA, 0x20), watch.Kept(kKept, 4), ZerosAt(kAreaA + 0x24, 0x5C),
                               ZerosAt(kAreaB, 0x18), At16(kHalf, 0), ZerosAt(kAreaC, 100), At32(kDtcm + 0x3FFC, 0)});
    ASSERT_EQ(CountCalls(kEntry), 1);
    EXPECT_EQ(arm7AtEntry, 0u) << "the program is entered only once the ARM7 has left 1";
    EXPECT_EQ(card->arm9Sync, 0u);
    EXPECT_EQ(nds->Peek32(0x04000208), 0u);
    EXPECT_EQ(nds->Peek32(kDtcm + 0x3FFC), 0u);
    for (u32 i = 0; i < 0x90; i += 4)
        EXPECT_EQ(nds->Peek32(kAreaA + i), i == 0x20 ? 0x5A5A5A5Au : i < 0x80 ? 0u : 0xEEEEEEEEu) << i;
    for (u32 i = 0; i < 0x18; i += 4) EXPECT_EQ(nds->Peek32(kAreaB + i), 0u) << i;
    EXPECT_EQ(Peek16(kHalf), 0u);
    for (u32 i = 0; i < 0x70; i += 4) EXPECT_EQ(nds->Peek32(kAreaC + i), i < 100 ? 0u : 0xEEEEEEEEu) << i;
    EXPECT_EQ(lrAtEntry, kEntry);
    for (u32 i = 0; i < 6; i++) EXPECT_EQ(regsAtEntry[i], 0u) << "r" << i;
    for (u32 i = 6; i < 11; i++) EXPECT_EQ(regsAtEntry[i], 0x100 + i) << "r" << i;
    EXPECT_EQ(regsAtEntry[11], 0u);
}

} // namespace
} // namespace startup_test

namespace startup_test {
namespace {

TEST_F(ResetTest, JumpToTheProgramEntryAfterAResetRestartsTheGameFiber) {
    constexpr u32 kArea = 0x02100000, kHeader = 0x02100400;
    const u32 pools[] = {0x02380000, kIpcSync, kArea, kArea, kArea + 0x100, kArea + 0x200, kArea + 0x300, kHeader};
    for (u32 i = 0; i < 8; i++) Pool(0x01FF98AC + 4 * i, pools[i]);
    nds->Poke32(kHeader + 36, 0x02000800);
    nds->Poke32(0x027FFE24, 0x02000800); // the entry the runtime restarts at
    nds->Poke16(0x04000006, 1);          // the restarted entry then waits for line 0
    recomp.resetSeen = true;
    const u64 resets = recomp.counters.resets;
    testing::internal::CaptureStderr();
    const GuestCallResult res = Run(
        SysResetJumpToEntry_routine, {}, {},
        [&](int slice) {
            if (slice == 3) card->arm7Sync = 1;
            if (slice == 30) card->arm7Sync = 0;
        },
        200);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(res.returned);
    EXPECT_EQ(recomp.counters.resets, resets + 1);
    EXPECT_NE(log.find("soft reset -> restarting game code at 02000800"), std::string::npos) << log;
}

} // namespace
} // namespace startup_test
