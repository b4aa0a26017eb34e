// The driver-layer utilities: the element-list splitter on hand-built scan
// descriptors, the two hardware-address values against a host model, the
// clock-seeded serial with the clock service doubled, and the forwarders
// reaching the real command wrappers.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/wireless/driver/tests/irq_paired.h"
#include "game/tests/fixture/wireless_driver.h"

namespace drv_utils_test {
namespace {
using namespace ov00test;

constexpr u32 kDesc = 0x02120000, kList = 0x02121000, kMixWord = 0x02122000, kSerial = 0x02122010;
constexpr u32 kCallback = 0x02300000;

class DrvUtilsTest : public IrqPairedDriverTest {
protected:
    void SetUp() override {
        IrqPairedDriverTest::SetUp();
        Fake(kCallback, [](u32*) {});
        for (u32 pool : {0x022BF778u, 0x022BF80Cu}) Wr(pool, kMixWord);
        for (u32 pool : {0x022BF77Cu, 0x022BF810u}) Wr(pool, 0x66666667); // 2^35 / 20 and 2^34 / 10, rounded up
        Wr(0x022BF9DC, kSerial);
        for (u32 pool : {0x022BF9ECu, 0x022BFDA8u}) Wr(pool, DrvCmdSend3_routine.address);
        for (u32 pool : {0x022BFB20u, 0x022BFB38u}) Wr(pool, DrvCmdSend0_routine.address);
    }
    // A descriptor with elements of the given lengths (ids 0x10, 0x11, ...).
    void Descriptor(u32 lengthHalves, u32 count, const std::vector<u32>& lengths) {
        Fill(kDesc, 600, 0);
        Wr16(kDesc, lengthHalves), Wr16(kDesc + 62, count);
        u32 p = kDesc + 64;
        for (u32 i = 0; i < lengths.size(); i++) {
            nds->ARM9Write8(p, static_cast<u8>(0x10 + i));
            nds->ARM9Write8(p + 1, static_cast<u8>(lengths[i]));
            p += 2 + lengths[i];
        }
    }
    struct Entry {
        u32 id, length, data;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> Parse() {
        Fill(kList, 140, 0xEE);
        // The table is built on the stack and copied out whole: its 132 bytes
        // (the fields read below) and nothing past them.
        fentest::MemoryWatch watch = WatchMemory();
        Run(DrvParseBeaconData_routine.address, {kList, kDesc});
        watch.ExpectChanges(watch.AsLeftWithin({{kList, kList + 132}}));
        std::vector<Entry> out;
        for (u32 i = 0; i < nds->ARM9Read8(kList); i++)
            out.push_back(
                {nds->ARM9Read8(kList + 4 + 8 * i), nds->ARM9Read8(kList + 5 + 8 * i), Rd(kList + 8 + 8 * i)});
        return out;
    }
    void Mac(std::vector<u8> bytes) { nds->Load(kMacSource, bytes); }
    // The interface's own bytes a command leaves (the interface record, the
    // staging block, the request ring and its queue, the FIFO's state),
    // whose tests read them; a forwarder's commands are read back below.
    std::vector<std::pair<u32, u32>> DriverOwn() const {
        return {{kInterface, kInterface + kDrvInterfaceBytes},
                {kQueue, kQueueBuffer + 40},
                {kRequests, kRequests + 10 * kDrvRequestBytes},
                {kStaging, kStaging + kDrvStagingBytes},
                {kFifoCallbacks, kFifoCallbacks + 0x200},
                {kFifoShared, kFifoShared + 0x1000},
                {0x04000000, 0x04001000}};
    }
};

TEST_F(DrvUtilsTest, ElementListSplitsIntoAtMostSixteenEntries) {
    std::vector<u32> lengths;
    for (u32 i = 0; i < 20; i++) lengths.push_back(2 + i % 3);
    Descriptor(250, 20, lengths);
    const std::vector<Entry> entries = Parse();
    ASSERT_EQ(entries.size(), 16u);
    u32 p = kDesc + 64;
    for (u32 i = 0; i < 16; i++) {
        EXPECT_EQ(entries[i], (Entry{0x10 + i, lengths[i], p + 2})) << i;
        p += 2 + lengths[i];
    }
}

TEST_F(DrvUtilsTest, ElementListEdgeCases) {
    struct Case {
        const char* what;
        u32 lengthHalves, count, noElements;
        std::vector<u32> lengths;
        u32 entries;
    } cases[] = {
        {"elements filling the area exactly", 32 + 5, 2, 0, {2, 4}, 2},      // area 10 bytes, used 4 + 6
        {"one byte too many drops the whole list", 32 + 3, 2, 0, {2, 1}, 0}, // area 6, used 4 + 3
        {"no element count", 100, 0, 0, {4}, 0},
        {"flagged as having no list", 100, 1, 1, {4}, 0},
        {"area measured modulo 256", 32 + 128 + 2, 2, 0, {2, 2}, 0}, // 260 bytes is 4
        {"the no-list flag in its high byte", 100, 1, 0x100, {4}, 0},
        {"the count is the halfword's low byte", 32 + 5, 0x102, 0, {2, 4}, 2},
    };
    for (const Case& c : cases) {
        Descriptor(c.lengthHalves, c.count, c.lengths);
        Wr16(kDesc + 60, c.noElements);
        EXPECT_EQ(Parse().size(), c.entries) << c.what;
    }
}

TEST_F(DrvUtilsTest, HardwareAddressValues) {
    struct Case {
        std::vector<u8> mac;
        u32 mix, period, scan;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, 0, 200, 30},
        {{1, 1, 1, 0, 0, 0}, 0, 201, 39},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x12345678, 0, 0},
    };
    for (Case& c : cases) {
        if (c.period == 0) { // a host model: 16-bit wrap of the product, then the remainder
            u32 sum = 0;
            for (u8 b : c.mac) sum += b;
            c.period = ((c.mix + sum) * 7 & 0xFFFF) % 20 + 200;
            c.scan = ((c.mix + sum) * 13 & 0xFFFF) % 10 + 30;
        }
        Mac(c.mac);
        Wr(kMixWord, c.mix);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(DrvHostPeriodFromMac_routine.address, {}), c.period) << c.mix;
        EXPECT_EQ(Run(DrvScanTimeFromMac_routine.address, {}), c.scan) << c.mix;
        watch.ExpectUnchanged();
    }
}

TEST_F(DrvUtilsTest, SerialSeedsFromTheClockOnce) {
    int inits = 0, reads = 0;
    u32 status = 0;
    Fake(SysRtcInit_routine.address, [&](u32*) { inits++; });
    Fake(SysRtcGetTime_routine.address, [&](u32* r) {
        reads++;
        Wr(r[0] + 0, 9), Wr(r[0] + 4, 12), Wr(r[0] + 8, 34); // hour, minute, second
        r[0] = status;
    });
    // Each call stores the serial word it answers, and nothing else.
    const auto next = [&](u32 serial) {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(DrvClockSeededSerial_routine.address, {}), serial);
        watch.ExpectChanges({fentest::At32(kSerial, serial)});
    };
    Wr(kSerial, 0x10000);
    next(0x0C23);
    next(0x0C24);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(inits, 1);
    Wr(kSerial, 0xFFFF);
    next(0);
    // A failed clock read leaves the serial to start at 1.
    status = 1;
    Wr(kSerial, 0x10000);
    next(1);
    next(2);
    EXPECT_EQ(reads, 2);
}

TEST_F(DrvUtilsTest, ForwardersFixTheModeWord) {
    struct Case {
        const fen::Routine& routine;
        u32 flag, mode;
    } cases[] = {{DrvForwardD_routine, 7, 0},
                 {DrvForwardC_routine, 7, 1},
                 {DrvForwardC_routine, 0x80000000, 1}, // any bit of the word counts
                 {DrvForwardC_routine, 0, 3}};
    for (const Case& c : cases) {
        Wr16(kInterface + kDiStarted, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(c.routine.address, {kStaging, kCallback, 1, c.flag}), 2u);
        watch.ExpectChanges(watch.AsLeftWithin(DriverOwn()));
        const std::vector<u32> sent = Arm7Received();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(Rd16(sent[0] >> 6), 0u);
        EXPECT_EQ(Rd((sent[0] >> 6) + 16), c.mode) << c.flag;
    }
    SetState(0);
    for (auto [routine, mode] : {std::pair{&DrvForwardB_routine, 0u}, {&DrvForwardE_routine, 1u}}) {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(routine->address, {kCallback, 9}), 2u);
        watch.ExpectChanges(watch.AsLeftWithin(DriverOwn()));
        const std::vector<u32> sent = Arm7Received();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(Rd16(sent[0] >> 6), 3u);
        EXPECT_EQ(Rd((sent[0] >> 6) + 16), mode);
        Arm7Reply(sent[0] >> 6, 0);
    }
    // The plain forwarder hands the registers on unchanged.
    std::vector<u32> seen;
    Fake(0x02310000, [&](u32* r) {
        seen = {r[0], r[1], r[2], r[3]};
        r[0] = 2;
    });
    Wr(0x022C13B4, 0x02310000);
    EXPECT_EQ(RunChanging(DrvForwardF_routine.address, {1, 2, 3, 4}, {}), 2u);
    EXPECT_EQ(seen, (std::vector<u32>{1, 2, 3, 4}));
}

} // namespace
} // namespace drv_utils_test
