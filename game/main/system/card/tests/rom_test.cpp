// Card ROM reads against the core's real game-card slot, holding a synthetic
// cartridge whose bytes encode their own offset; the kernel's interrupt,
// cache and thread services are recording doubles.
#include <cstring>

#include "core/cart/nds_cart.h"
#include "game/main/system/card/tests/tagged_log.h"
#include "game/main/system/tests/checked_irq_test.h"
#include "game/tests/fixture/ipc_test.h"

namespace rom_test {
namespace {

using namespace fentest;

constexpr u32 kState = 0x02100000, kBlock = 0x02100400, kAccess = 0x02100500, kRomBase = 0x02100600,
              kPage = kRomBase + 32, kHeaderCell = 0x02100900, kHeader = 0x02100A00, kThreadInfo = 0x02100C00,
              kIdCell = 0x02101D10, kDst = 0x02200000, kDone = 0x02300000, kExcludedLow = 0x01FF8000;
constexpr u32 kHigh = 0x00A50000; // state flag bits no request touches
constexpr u32 kChipId = 0x00000FC2, kRomSize = 0x20000, kRomControl = 0x00416017;
using Log = std::vector<std::vector<u32>>;

// The synthetic cartridge's byte at ROM offset i.
u8 RomByte(u32 i) { return static_cast<u8>(i ^ (i >> 8) * 0x3B ^ (i >> 16) * 0x5D); }

// Routes the game-card registers and the card data word to the core's slot.
class CardConsole : public IpcConsole {
public:
    static bool Card(u32 a) { return (a >= 0x040001A0 && a < 0x040001B0) || (a & ~3u) == 0x04100010; }
    u8 ARM9Read8(u32 a) override { return Card(a) ? ARM9IORead8(a) : IpcConsole::ARM9Read8(a); }
    u32 ARM9Read32(u32 a) override { return Card(a) ? ARM9IORead32(a & ~3u) : IpcConsole::ARM9Read32(a); }
    void ARM9Write8(u32 a, u8 v) override { Card(a) ? ARM9IOWrite8(a, v) : IpcConsole::ARM9Write8(a, v); }
    void ARM9Write32(u32 a, u32 v) override { Card(a) ? ARM9IOWrite32(a & ~3u, v) : IpcConsole::ARM9Write32(a, v); }
};

class CardRomTest : public systemtest::CheckedIrqTest {
protected:
    void SetUp() override {
        CheckedIrqTest::SetUp();
        auto console = std::make_unique<CardConsole>();
        nds = std::move(console);
        AttachWithoutBinding(*nds);
        nds->arm9.R[13] = kStackTop;
        std::vector<u8> rom(kRomSize);
        for (u32 i = 0; i < kRomSize; i++) rom[i] = RomByte(i);
        std::memcpy(&rom[0x0C], "QF7E", 4);
        Tessarin::NDSCart::RomListEntry entry{0, kRomSize, 0};
        auto cart = std::make_unique<Tessarin::NDSCart::CartRetail>(rom.data(), kRomSize, kChipId, false, entry,
                                                                    nullptr, nullptr, 0);
        cart->Reset();
        nds->SetNdsCart(std::move(cart));
        nds->ndsCartSlot.SetupDirectBoot("game");
        // The card's transfers advance with the ARM9's time.
        peer = [this](int) { nds->RunSystem(nds->arm9Timestamp >> nds->arm9ClockShift); };

        for (u32 pool : {0x02083D14u, 0x02083DBCu, 0x02083E98u, 0x02084014u, 0x0208410Cu, 0x02084208u, 0x020842F4u})
            Wr(pool, kState);
        for (u32 pool : {0x02083D70u, 0x02083DC8u, 0x02084110u, 0x0208416Cu}) Wr(pool, 0x040001A4);
        for (u32 pool : {0x02083DC0u, 0x02084114u, 0x02084170u}) Wr(pool, 0x04100010);
        for (u32 pool : {0x020842F0u, 0x02083DC4u, 0x02084204u}) Wr(pool, kPage);
        Wr(0x02083D74, 0x040001A1), Wr(0x02084020, kHeaderCell), Wr(0x02084168, kHeaderCell);
        Wr(0x020842F8, kRomBase), Wr(0x02084300, kThreadInfo), Wr(0x02083364, kAccess), Wr(kAccess, 1);
        Wr(0x0208437C, CardRomReadPages_routine.address), Wr(0x020846E0, kIdCell);
        Wr(0x02084018, kExcludedLow), Wr(0x0208401C, 0x1FF), Wr(0x020842FC, CardRomReadCpu_routine.address);
        Wr(kHeaderCell, kHeader), Wr(kHeader + 0x60, kRomControl);
        nds->Poke16(kIdCell, 1), Wr(kIdCell - 16, kChipId);
        Wr(kThreadInfo + 4, 0x02150000);
        // The card state as the program's zeroed data leaves it; the ROM read at offset 0 of the card.
        PlantZero(kState, 288), Wr(kRomBase, 0);
        Wr(kState, kBlock), Wr(kState + 280, 0xFFFFFFFF), Wr(kState + 284, 0xFFFFFFFF), Wr(kState + 276, kHigh | 1);
        Wr(kPage, CardRomReadPages_routine.address), Wr(kPage + 8, 0x1FE00);
        Fake(SysByteCopy_routine.address, [this](u32* r) {
            for (u32 i = 0; i < r[2]; i++) nds->ARM9Write8(r[1] + i, nds->ARM9Read8(r[0] + i));
        });
        Fake(SysThreadWakeupQueue_routine.address, [this](u32* r) { log.push_back({'Q', r[0]}); });
        Fake(SysThreadSleepOn_routine.address, [this](u32* r) { log.push_back({'Z', r[0]}); });
        Fake(CardPullOutFifoCallback_routine.address, [this](u32* r) { log.push_back({'X', r[0], r[1], r[2]}); });
        Fake(kDone, [this](u32* r) { log.push_back({'C', r[0], Rd(kState + 276), Rd(kBlock)}); });
        Fake(SysDtcmBaseGet_routine.address, [](u32* r) { r[0] = 0x027E0000; });
        Fake(SysDmaStopChannel_routine.address, [this](u32* r) { log.push_back({'D', r[0]}); });
    }
    // A synchronous CPU read of `len` bytes at ROM offset `offset`.
    void Read(u32 offset, u32 dst, u32 len, u32 channel = 0xFFFFFFFF) {
        OnGame([&] {
            u32* r = recomp.regs;
            r[13] -= 16;
            RecompWrite32(r[13], kDone), RecompWrite32(r[13] + 4, 0xA5), RecompWrite32(r[13] + 8, 0);
            r[0] = channel, r[1] = offset, r[2] = dst, r[3] = len;
            r[14] = fentest::kTestReturn;
            RecompCallAddress(CardRomRead_routine.address);
            EXPECT_EQ(recomp.nextPc, fentest::kTestReturn);
            r[13] += 16;
        });
    }
    void ExpectRom(u32 dst, u32 offset, u32 len) {
        for (u32 i = 0; i < len; i++) {
            ASSERT_EQ(nds->ARM9Read8(dst + i), RomByte(offset + i)) << std::hex << "offset " << offset + i;
        }
    }
    // The log since the last clear, and the fixture's doubles' calls in the call log compared whole
    // against it (as many arguments as the callee takes; the completion's notes of the flags are state).
    void ExpectLog(const Log& expected) {
        EXPECT_EQ(log, expected);
        ExpectTaggedCalls(expected,
                          {{'Q', SysThreadWakeupQueue_routine.address, 1},
                           {'Z', SysThreadSleepOn_routine.address, 1},
                           {'X', CardPullOutFifoCallback_routine.address, 3},
                           {'C', kDone, 1},
                           {'D', SysDmaStopChannel_routine.address, 1}},
                          logFrom);
    }
    void ClearLog() {
        log.clear();
        logFrom = callLog.calls.size();
    }
    size_t logFrom = 0;
    Log log;
    // The card state's, the command block's result and the page state's words.
    static u32 Words(u32 a) {
        const bool word =
            (a >= kState && a < kState + 288) || (a >= kBlock && a < kBlock + 4) || (a >= kPage && a < kPage + 12);
        return word ? 4 : 0;
    }
};

TEST_F(CardRomTest, UnalignedReadsGoThroughThePageBufferAndServeLaterHeads) {
    Wr(kBlock, 5);
    for (u32 i = 0; i < 0x100; i++) nds->ARM9Write8(kDst + i, 0xEE);
    Read(0x19010, kDst + 1, 100); // an offset past 64 KiB
    ExpectRom(kDst + 1, 0x19010, 100);
    EXPECT_EQ(nds->ARM9Read8(kDst), 0xEE);
    EXPECT_EQ(nds->ARM9Read8(kDst + 101), 0xEE);
    EXPECT_EQ(Rd(kPage + 8), 0x19000u);
    ExpectRom(kPage + 32, 0x19000, 512);
    ExpectLog(Log{{'Q', kState + 268}, {'C', 0xA5, kHigh | 1, 0}});
    EXPECT_EQ(Rd(kState + 260), 0x02150000u) << "the caller's thread runs the request";
    EXPECT_EQ(Rd(kState + 36), 0u);
    EXPECT_EQ(Rd(kState + 28), 0x19010u + 100);
    // The page buffered first, then the request's bytes copied from their place in it.
    ExpectCallsTo(SysByteCopy_routine, {{kPage + 32 + 0x10, kDst + 1, 100}});
    size_t from = callLog.calls.size();

    // The head of a read in the same page comes from the buffer, with no page command.
    for (u32 i = 0; i < 16; i++) nds->ARM9Write8(kPage + 32 + 0x100 + i, 0x40 + i);
    Read(0x19100, kDst + 0x80, 16);
    for (u32 i = 0; i < 16; i++) EXPECT_EQ(nds->ARM9Read8(kDst + 0x80 + i), 0x40 + i);
    ExpectCallsTo(SysByteCopy_routine, {{kPage + 32 + 0x100, kDst + 0x80, 16}}, from);
    from = callLog.calls.size();
    // A head that carries the source and the destination past a 64 KiB boundary: both move on as words.
    Read(0xFFC1, kDst + 0xFFF1, 100);
    ExpectRom(kDst + 0xFFF1, 0xFFC1, 100);
    // The rest of the page at 0xFE00, then what is left of the next one.
    ExpectCallsTo(SysByteCopy_routine, {{kPage + 32 + 0x1C1, kDst + 0xFFF1, 0x3F}, {kPage + 32, kDst + 0x10030, 37}},
                  from);
}

TEST_F(CardRomTest, AlignedWholePagesGoStraightToTheDestination) {
    struct Case {
        u32 offset, dst, len;
        u32 bufferedAfter;
    } cases[] = {
        {0xA000, kDst + 4, 0x600, 0x1FE00},       // three direct pages, buffer untouched
        {0x1A000, kDst + 0x1002, 0x400, 0x1A200}, // unaligned destination: every page buffered
        {0x1B080, kDst + 0x2000, 0x500, 0x1B400}, // mid-page start: head and tail buffered
        {0xC000, kDst + 0x3000, 0x2C4, 0xC200},
        {0xF080, kDst + 0x4000, 0x10100, 0x1F000},  // a length past 64 KiB: head, 127 direct pages, tail
        {0x8000, kDst + 0x20000, 0x10200, 0x1FE00}, // 129 direct pages: 64 KiB and more left after the first
        {0xF080, kDst + 0x40000, 0x10000, 0x1F000}, // 64 KiB from mid-page: the head is the page's rest, not none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.offset << " " << c.len);
        Wr(kPage + 8, 0x1FE00);
        Read(c.offset, c.dst, c.len);
        ExpectRom(c.dst, c.offset, c.len);
        EXPECT_EQ(Rd(kPage + 8), c.bufferedAfter);
        EXPECT_EQ(Rd(kState + 276), kHigh | 1u);
    }
}

TEST_F(CardRomTest, EmptyReadCompletesAndAChangedChipIdReportsAPullOut) {
    Wr(kBlock, 3);
    Read(0x9000, kDst, 0);
    ExpectLog(Log{{'Q', kState + 268}, {'C', 0xA5, kHigh | 1, 0}});

    // The recorded id sits 16 or 1040 bytes below the cell, by the cell's halfword.
    // The whole halfword: 0x100 is nonzero. An id that differs from the chip's in its upper half only is
    // another card too.
    for (auto [cell, other] : {std::pair{u16{1}, 0x1234u},
                               {u16{0}, 0x1234u},
                               {u16{0x0100}, 0x1234u},
                               {u16{1}, kChipId | 0x10000},
                               {u16{0}, kChipId | 0x80000000}}) {
        SCOPED_TRACE(testing::Message() << std::hex << cell << " " << other);
        ClearLog();
        nds->Poke16(kIdCell, cell);
        Wr(kIdCell - 16, cell ? other : kChipId);
        Wr(kIdCell - 1040, cell ? kChipId : other);
        Read(0x9000, kDst, 4);
        // The pull-out report, then the read still completes.
        ExpectLog(Log{{'X', 14, 17, 0}, {'Q', kState + 268}, {'C', 0xA5, kHigh | 1, 0}});
    }
}

TEST_F(CardRomTest, DmaIsChosenOnlyForAlignedReadsOutsideTheExcludedAreas) {
    Fake(CardRomDmaPageStart_routine.address, [this](u32*) { log.push_back({'P'}); });
    for (u32 name : {SysICacheInvalidateRange_routine.address, SysICacheInvalidateAll_routine.address,
                     SysDCacheInvalidateRange_routine.address, SysWriteBufferDrain_routine.address,
                     SysDCacheFlushAll_routine.address, SysIrqHandlerSet_routine.address,
                     SysIrqAcknowledge_routine.address, SysIrqEnableMask_routine.address})
        Fake(name, [this, name](u32* r) {
            // As many arguments as each takes: a range two, a handler two, a mask one, the drain none.
            const bool two = name == SysICacheInvalidateRange_routine.address ||
                             name == SysDCacheInvalidateRange_routine.address ||
                             name == SysIrqHandlerSet_routine.address;
            const bool none = name == SysWriteBufferDrain_routine.address;
            log.push_back(two    ? std::vector<u32>{name, r[0], r[1]}
                          : none ? std::vector<u32>{name}
                                 : std::vector<u32>{name, r[0]});
        });
    Wr(0x02084024, CardRomDmaIrq_routine.address);
    // A header control word with bits on both sides of the kept mask, and its low bits clear.
    constexpr u32 kHeaderControl = 0x9F41A0E8;
    Wr(kHeader + 0x60, kHeaderControl);
    struct Case {
        const char* name;
        u32 channel, source, dst, len;
        u32 dma;
    } cases[] = {
        {"aligned", 1, 0x9000, kDst, 0x400, 1},
        {"the last DMA channel", 3, 0x9000, kDst, 0x400, 1},
        {"cpu channel", 4, 0x9000, kDst, 0x400, 0},
        {"destination not 32-aligned", 1, 0x9000, kDst + 4, 0x400, 0},
        {"source not page-aligned", 1, 0x9004, kDst, 0x400, 0},
        {"length not whole pages", 1, 0x9000, kDst, 0x404, 0},
        {"empty", 1, 0x9000, kDst, 0, 0},
        {"data TCM", 1, 0x9000, 0x027E3E00, 0x200, 0},
        {"ends below the TCM", 1, 0x9000, 0x027DFE00, 0x200, 1},
        {"reaches into the excluded area", 1, 0x9000, 0x01FF7E00, 0x400, 0},
        {"ends at the excluded area", 1, 0x9000, 0x01FF7C00, 0x400, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        const size_t from = callLog.calls.size();
        Wr(kState + 40, c.channel), Wr(kState + 28, c.source), Wr(kState + 32, c.dst), Wr(kState + 36, c.len);
        Wr(kPage + 4, 0);
        // The page's control word alone: the header's timing, started, one page at a time.
        EXPECT_EQ(RunChanging(CardRomReadPrepare_routine.address, {kPage},
                              {At32(kPage + 4, 0xB941A0E8)}), // (control & 0x58FFFFFF) | 0xA1000000
                  c.dma);
        if (c.dma) {
            EXPECT_EQ(log, (Log{{SysICacheInvalidateRange_routine.address, c.dst, c.len},
                                {SysDCacheInvalidateRange_routine.address, c.dst, c.len},
                                {SysWriteBufferDrain_routine.address},
                                {SysIrqHandlerSet_routine.address, 0x80000, CardRomDmaIrq_routine.address},
                                {SysIrqAcknowledge_routine.address, 0x80000},
                                {SysIrqEnableMask_routine.address, 0x80000},
                                {'P'}}));
        } else {
            EXPECT_TRUE(log.empty());
        }
        // The same calls against each callee's own arguments: the range, the card interrupt's bit and handler.
        const auto rows = [&](std::vector<ArgList> row) { return c.dma ? row : std::vector<ArgList>{}; };
        ExpectCallsTo(SysICacheInvalidateRange_routine, rows({{c.dst, c.len}}), from);
        ExpectCallsTo(SysDCacheInvalidateRange_routine, rows({{c.dst, c.len}}), from);
        ExpectCallsTo(SysWriteBufferDrain_routine, rows({{}}), from);
        ExpectCallsTo(SysIrqHandlerSet_routine, rows({{0x80000, CardRomDmaIrq_routine.address}}), from);
        ExpectCallsTo(SysIrqAcknowledge_routine, rows({{0x80000}}), from);
        ExpectCallsTo(SysIrqEnableMask_routine, rows({{0x80000}}), from);
        ExpectCallsTo(CardRomDmaPageStart_routine, rows({{}}), from);
        EXPECT_EQ(irqDepth, 0);
    }
    // A length at a cache threshold takes the whole cache; one below it the range.
    for (u32 threshold : {0x400u, 0x401u}) {
        SCOPED_TRACE(threshold);
        ClearLog();
        const size_t from = callLog.calls.size();
        Wr(kState + 40, 1), Wr(kState + 28, 0x9000), Wr(kState + 32, kDst), Wr(kState + 36, 0x400);
        Wr(kState + 280, threshold), Wr(kState + 284, threshold);
        EXPECT_EQ(Run(CardRomReadPrepare_routine.address, {kPage}), 1u);
        // The whole-cache routines take no arguments: their names alone.
        std::vector<u32> names;
        for (const auto& e : log) names.push_back(e[0]);
        std::vector<u32> expected =
            threshold == 0x400
                ? std::vector<u32>{SysICacheInvalidateAll_routine.address, SysDCacheFlushAll_routine.address}
                : std::vector<u32>{SysICacheInvalidateRange_routine.address, SysDCacheInvalidateRange_routine.address,
                                   SysWriteBufferDrain_routine.address};
        for (u32 name : {SysIrqHandlerSet_routine.address, SysIrqAcknowledge_routine.address,
                         SysIrqEnableMask_routine.address, u32{'P'}})
            expected.push_back(name);
        EXPECT_EQ(names, expected);
        if (threshold != 0x400) {
            EXPECT_EQ(log[0], (std::vector<u32>{SysICacheInvalidateRange_routine.address, kDst, 0x400}));
        }
        const bool whole = threshold == 0x400;
        ExpectCallsTo(SysICacheInvalidateRange_routine,
                      whole ? std::vector<ArgList>{} : std::vector<ArgList>{{kDst, 0x400}}, from);
        ExpectCallsTo(SysDCacheInvalidateRange_routine,
                      whole ? std::vector<ArgList>{} : std::vector<ArgList>{{kDst, 0x400}}, from);
        ExpectCallsTo(SysIrqHandlerSet_routine, {{0x80000, CardRomDmaIrq_routine.address}}, from);
    }
}

TEST_F(CardRomTest, DmaInterruptStartsTheNextPageOrCompletes) {
    Fake(CardRomDmaPageStart_routine.address, [this](u32*) {
        log.push_back({'P', Rd(kState + 28), Rd(kState + 32)});
    });
    Fake(SysIrqDisableMask_routine.address, [this](u32* r) { log.push_back({'M', r[0]}); });
    Fake(SysIrqAcknowledge_routine.address, [this](u32* r) { log.push_back({'A', r[0]}); });
    Wr(kState + 56, kDone), Wr(kState + 60, 0x77), Wr(kState + 276, kHigh | 0x5), Wr(kBlock, 9);
    // A source past 64 KiB and 64 KiB still left after this page: the next page starts.
    Wr(kState + 40, 2), Wr(kState + 28, 0x1C000), Wr(kState + 32, kDst + 0x10000), Wr(kState + 36, 0x10200);
    {
        MemoryWatch watch = WatchMemory();
        Run(CardRomDmaIrq_routine.address, {});
        ExpectLog(Log{{'D', 2}, {'P', 0x1C200, kDst + 0x10200}});
        watch.ExpectChanges(
            {At32(kState + 28, 0x1C200), At32(kState + 32, kDst + 0x10200), At32(kState + 36, 0x10000)});
        watch.ExpectFieldWidths(Words);
    }
    // A page that carries the source, the destination and what remains across a 64 KiB boundary.
    ClearLog();
    Wr(kState + 28, 0x1FE00), Wr(kState + 32, kDst + 0xFE00), Wr(kState + 36, 0x10000);
    {
        MemoryWatch watch = WatchMemory();
        Run(CardRomDmaIrq_routine.address, {});
        ExpectLog(Log{{'D', 2}, {'P', 0x20000, kDst + 0x10000}});
        watch.ExpectChanges(
            {At32(kState + 28, 0x20000), At32(kState + 32, kDst + 0x10000), At32(kState + 36, 0xFE00)});
        watch.ExpectFieldWidths(Words);
    }
    ClearLog();
    Wr(kState + 28, 0x9000), Wr(kState + 32, kDst), Wr(kState + 36, 0x400);
    {
        MemoryWatch watch = WatchMemory();
        Run(CardRomDmaIrq_routine.address, {});
        ExpectLog(Log{{'D', 2}, {'P', 0x9200, kDst + 0x200}});
        watch.ExpectChanges({At32(kState + 28, 0x9200), At32(kState + 32, kDst + 0x200), At32(kState + 36, 0x200)});
        watch.ExpectFieldWidths(Words);
    }
    ClearLog();
    MemoryWatch watch = WatchMemory();
    Run(CardRomDmaIrq_routine.address, {});
    ExpectLog(Log{{'D', 2}, {'M', 0x80000}, {'A', 0x80000}, {'Q', kState + 268}, {'C', 0x77, kHigh | 1, 0}});
    // The last page: the result word cleared, the request's flags off; the callback and its argument stay.
    watch.ExpectChanges({At32(kState + 28, 0x9400), At32(kState + 32, kDst + 0x400), At32(kState + 36, 0),
                         At32(kState + 276, kHigh | 1), At32(kBlock, 0)});
    watch.ExpectFieldWidths(Words);
    // The card interrupt's bit masked and acknowledged once, at the last page; the next pages started before.
    ExpectCallsTo(SysIrqDisableMask_routine, {{0x80000}});
    ExpectCallsTo(SysIrqAcknowledge_routine, {{0x80000}});
    ExpectCallsTo(CardRomDmaPageStart_routine, {{}, {}, {}});
}

// One page by DMA: the channel set up from the card data word into the destination, the page command with
// the source's page number, then the page's control word starts the transfer.
TEST_F(CardRomTest, DmaPageStartSetsUpTheChannelAndSendsThePageCommand) {
    Fake(SysDmaCardSetup_routine.address, [](u32*) {});
    Fake(SysCardSendCommand_routine.address, [](u32*) {});
    constexpr u32 kTransfer = 0x02100E00; // the control register's pool word, moved into RAM
    Wr(0x02083DC8, kTransfer), Wr(kTransfer, 0x5A5A5A5A);
    Wr(kState + 40, 2), Wr(kState + 28, 0x12A00), Wr(kState + 32, kDst + 0x40), Wr(kState + 36, 0x600);
    Wr(kPage + 4, 0xA1416017);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Run(CardRomDmaPageStart_routine.address, {});
    ExpectCallList({{SysDmaCardSetup_routine.address, {2, 0x04100010, kDst + 0x40, 512}},
                    {SysCardSendCommand_routine.address, {0xB700012A, 0}}});
    watch.ExpectStores({{kTransfer, 4, 0xA1416017}}); // the request itself is the interrupt's to move on
}

// The control byte, then the eight command bytes most significant first, each a byte store.
TEST_F(CardRomTest, SendCommandWritesTheControlByteAndTheCommandBytes) {
    constexpr u32 kTransfer = 0x02100E00, kControl = 0x02100E10;
    Wr(0x02083D70, kTransfer), Wr(kTransfer, 0x7FFFFFFF), Wr(0x02083D74, kControl);
    PlantDistinct(kControl, 16);
    MemoryWatch watch = WatchMemory();
    Run(SysCardSendCommand_routine.address, {0xB7123456, 0x789ABCDE});
    // The control byte, then the command's eight bytes from the top, at +7 to +14.
    auto sent = [&](u64 command) {
        std::vector<BusStore> stores = {{kControl, 1, 0xC0}};
        for (u32 i = 0; i < 8; i++)
            stores.push_back({kControl + 7 + i, 1, static_cast<u32>(command >> (56 - 8 * i)) & 0xFF});
        return stores;
    };
    watch.ExpectStores(sent(0xB7123456789ABCDE));
    // While a transfer is still busy it waits for it, writing nothing.
    Wr(kTransfer, 0x80000000);
    int polls = 0;
    peer = [&](int) {
        if (++polls == 3) Wr(kTransfer, 0x7FFFFFFF);
    };
    PlantDistinct(kControl, 16, 2);
    MemoryWatch busy = WatchMemory();
    Run(SysCardSendCommand_routine.address, {0xB7000000, 0});
    EXPECT_GE(polls, 3);
    // The peer's end of the transfer, then the command.
    std::vector<BusStore> stores = {{kTransfer, 4, 0x7FFFFFFF}};
    for (const BusStore& b : sent(0xB700000000000000)) stores.push_back(b);
    busy.ExpectStores(stores);
}

TEST_F(CardRomTest, AsynchronousCpuReadsGoToTheCardThread) {
    Fake(CardRequestSubmit_routine.address, [this](u32* r) { log.push_back({'S', r[0]}); });
    OnGame([&] {
        u32* r = recomp.regs;
        r[13] -= 16;
        RecompWrite32(r[13], kDone), RecompWrite32(r[13] + 4, 0xA5), RecompWrite32(r[13] + 8, 1);
        r[0] = 0xFFFFFFFF, r[1] = 0x9000, r[2] = kDst, r[3] = 0x20;
        r[14] = fentest::kTestReturn;
        RecompCallAddress(CardRomRead_routine.address);
        r[13] += 16;
    });
    ExpectLog(Log{{'S', CardRomReadCpu_routine.address}});
    ExpectCallsTo(CardRequestSubmit_routine, {{CardRomReadCpu_routine.address}}); // (the task the thread runs)
    EXPECT_EQ(Rd(kState + 276), kHigh | 0x5u);
    EXPECT_EQ(Rd(kState + 56), kDone);
    EXPECT_EQ(Rd(kState + 60), 0xA5u);
    Wr(kRomBase, 0x100);
    Wr(kState + 276, kHigh | 1);
    ClearLog();
    Read(0x9000, kDst, 8);
    ExpectRom(kDst, 0x9100, 8); // the base is added to every offset
    // A base past 64 KiB is a whole word; the request's words are stored whole.
    Wr(kRomBase, 0x10100);
    MemoryWatch watch = WatchMemory();
    Read(0x9000, kDst + 0x100, 8);
    ExpectRom(kDst + 0x100, 0x19100, 8);
    watch.ExpectFieldWidths(Words);
}

// A second request waits on the request queue until the first ends; the card's
// page-read routine is the word the image holds for it.
TEST_F(CardRomTest, ASecondReadWaitsForTheFirstRequest) {
    Wr(kState + 276, kHigh | 1 | 4);
    Fake(SysThreadSleepOn_routine.address, [this](u32* r) {
        log.push_back({'Z', r[0]});
        Wr(kState + 276, kHigh | 1); // the first request ends
    });
    const size_t from = callLog.calls.size();
    Read(0x9000, kDst, 8);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], (std::vector<u32>{'Z', kState + 268}));
    // One sleep on the request queue, then none: the flag is looked at again after it.
    ExpectCallsTo(SysThreadSleepOn_routine, {{kState + 268}}, from);
    ExpectRom(kDst, 0x9000, 8);
    Wr(0x0208437C, 0x0209ABC4);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(CardRomPageReaderGet_routine.address, {}), 0x0209ABC4u);
    watch.ExpectUnchanged();
}

TEST_F(CardRomTest, DmaReadsStopTheChannelFirstAndWaitOnlyWhenSynchronous) {
    constexpr u32 kWait = 0x02300400;
    Fake(CardRomReadPrepare_routine.address, [this](u32* r) {
        log.push_back({'P', r[0], Rd(kState + 40), Rd(kState + 28), Rd(kState + 32), Rd(kState + 36)});
        r[0] = 1;
    });
    Fake(kWait, [this](u32*) { log.push_back({'W'}); });
    Wr(0x02084370, kWait);
    Wr(kRomBase, 0x20);
    Read(0x9000, kDst, 0x400, 3);
    ExpectLog(Log{{'D', 3}, {'P', kPage, 3, 0x9020, kDst, 0x400}, {'W'}});
    ExpectCallsTo(CardRomReadPrepare_routine, {{kPage}});
    ExpectCallsTo(kWait, {{}}); // once, synchronous
    EXPECT_EQ(Rd(kState + 276), kHigh | 0x5u) << "the interrupt handler ends the request";
}

} // namespace
} // namespace rom_test
