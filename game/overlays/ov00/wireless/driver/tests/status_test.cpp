// The status-block readers on a started interface whose status block the
// test writes as the ARM7 would: the active check, the two minimum buffer
// sizes, the peer entry search, the link level, the status word and the copy.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/wireless/driver/tests/irq_paired.h"
#include "game/tests/fixture/wireless_driver.h"

namespace drv_status_test {
namespace {
using namespace ov00test;

constexpr u32 kRecord = 0x02120000, kCopy = 0x02130000;

class DrvStatusTest : public IrqPairedDriverTest {
protected:
    void SetUp() override {
        IrqPairedDriverTest::SetUp();
        ASSERT_EQ(Start(), 0u);
        // The ARM7 fills the whole block: each field a test does not plant holds a value of its
        // own, so a field read with its neighbour shows.
        PlantDistinct(kStatus, kDrvStatusBytes, 0x3D);
    }
    void St(u32 offset, u32 value) { Wr16(kStatus + offset, value); }
    // A reader's call: the argument registers it does not take planted apart
    // from every answer, so a result left unset shows; it stores nothing.
    u32 Ask(const fen::Routine& routine, std::initializer_list<u32> args = {}) {
        u32 out = 0;
        fentest::MemoryWatch watch = WatchMemory();
        OnGame([&] {
            for (u32 i = 0; i < 4; i++) recomp.regs[i] = 0xC0DE5A00 + i;
            out = Call(routine.address, args);
        });
        watch.ExpectUnchanged();
        return out;
    }
    void Stop() { Wr16(kInterface + kDiStarted, 0); }
};

TEST_F(DrvStatusTest, CheckActiveWantsStateTwoOrAbove) {
    const u32 expect[] = {3, 3, 0, 0, 0, 0};
    for (u32 state = 0; state < 6; state++) {
        SetState(state == 5 ? 0xFFFF : state);
        EXPECT_EQ(Ask(DrvCmdCheckActive_routine), expect[state]) << state;
    }
    Stop();
    EXPECT_EQ(Ask(DrvCmdCheckActive_routine), 3u);
}

TEST_F(DrvStatusTest, MinimumSizes) {
    struct Case {
        const char* what;
        u32 state, word12, sizeA, sizeB, mode, count;
        u32 a, b;
    } cases[] = {
        {"rounded up", 7, 0, 100, 100, 1, 0, 128, 320},
        {"a mode set in its high byte", 7, 0, 100, 100, 0x100, 0, 128, 320},
        {"already a multiple", 8, 0, 96, 100, 0, 3, 96, 704},
        {"no sizes while +12 is 1", 7, 1, 100, 100, 1, 3, 0, 0},
        {"state 9", 9, 0, 100, 100, 1, 3, 0, 0},
        {"largest fields", 8, 0, 0xFFFF, 0xFFFF, 0, 0xFFFF, 0x10000, (0xFFFFu * 0x1000Bu * 2 + 82) & ~63u},
    };
    // Each field is invalidated before it is read (address, bytes): the state, +12, then the sizes;
    // the count only for the formula that takes it.
    Spy(SysDCacheInvalidateRange_routine.address);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetState(c.state);
        Wr(kStatus + kDstWord12, c.word12);
        St(kDstSizeA, c.sizeA), St(kDstSizeB, c.sizeB), St(kDstSizeBMode, c.mode), St(kDstCountB, c.count);
        std::vector<fentest::ArgList> opening{{kStatus + kDstState, 2}};
        if (c.state == 7 || c.state == 8) opening.push_back({kStatus + kDstWord12, 4});
        const bool sized = opening.size() == 2 && c.word12 != 1;
        std::vector<fentest::ArgList> rowsA = opening, rowsB = opening;
        if (sized) {
            rowsA.push_back({kStatus + kDstSizeA, 4});
            rowsB.push_back({kStatus + kDstSizeBMode, 2});
            rowsB.push_back({kStatus + kDstSizeB, 2});
            if (c.mode == 0) rowsB.push_back({kStatus + kDstCountB, 2});
        }
        size_t from = fentest::callLog.calls.size();
        EXPECT_EQ(Ask(DrvBufMinSizeA_routine), c.a);
        ExpectCallsTo(SysDCacheInvalidateRange_routine, rowsA, from);
        from = fentest::callLog.calls.size();
        EXPECT_EQ(Ask(DrvBufMinSizeB_routine), c.b);
        ExpectCallsTo(SysDCacheInvalidateRange_routine, rowsB, from);
    }
    SetState(7);
    Stop();
    EXPECT_EQ(Ask(DrvBufMinSizeA_routine), 0u);
    EXPECT_EQ(Ask(DrvBufMinSizeB_routine), 0u);
}

TEST_F(DrvStatusTest, FindPeerEntryWalksTheRecordByItsStride) {
    // Three entries of 12 bytes; each entry's +4 is its peer number.
    Wr16(kRecord + 4, 3), Wr16(kRecord + 6, 12);
    for (u32 k = 0; k < 3; k++) Wr16(kRecord + 10 + 12 * k + 4, 4 + k);
    St(kDstPeerBitmap, 0xFFFF & ~(1u << 2));
    struct Case {
        u32 peer, result;
    } cases[] = {{4, kRecord + 10}, {6, kRecord + 34}, {7, 0}, {2, 0}, {0, 0}, {16, 0}};
    for (const Case& c : cases) EXPECT_EQ(Ask(DrvFindPeerEntry_routine, {kRecord, c.peer}), c.result) << c.peer;
    // The first and last peer numbers are looked for.
    Wr16(kRecord + 10 + 4, 1), Wr16(kRecord + 34 + 4, 15);
    for (const Case& c : {Case{1, kRecord + 10}, Case{15, kRecord + 34}})
        EXPECT_EQ(Ask(DrvFindPeerEntry_routine, {kRecord, c.peer}), c.result) << c.peer;
    Wr16(kRecord + 10 + 4, 4), Wr16(kRecord + 34 + 4, 6);
    // Count and peer numbers are whole halfwords: a count of 0x100 walks on, peer 0x104 is not peer 4.
    Wr16(kRecord + 4, 0x100);
    EXPECT_EQ(Ask(DrvFindPeerEntry_routine, {kRecord, 4}), kRecord + 10);
    Wr16(kRecord + 4, 3), Wr16(kRecord + 10 + 4, 0x104);
    EXPECT_EQ(Ask(DrvFindPeerEntry_routine, {kRecord, 4}), 0u);
    // A peer that is not present is not looked for in the record.
    Wr16(kRecord + 10 + 4, 2);
    EXPECT_EQ(Ask(DrvFindPeerEntry_routine, {kRecord, 2}), 0u);
    Wr16(kRecord + 4, 0);
    EXPECT_EQ(Ask(DrvFindPeerEntry_routine, {kRecord, 4}), 0u);
    // Peer 0 is never looked for, though bit 0 is set and an entry carries it.
    Wr16(kRecord + 4, 3), Wr16(kRecord + 10 + 4, 0);
    EXPECT_EQ(Ask(DrvFindPeerEntry_routine, {kRecord, 0}), 0u);
    // Not started: refused, though the record and the bitmap still hold peer 4.
    Wr16(kRecord + 10 + 4, 4);
    Stop();
    EXPECT_EQ(Ask(DrvFindPeerEntry_routine, {kRecord, 4}), 0u);
}

TEST_F(DrvStatusTest, LinkLevelOnlyWhileLinked) {
    struct Case {
        u32 state, bitmap, level, result;
    } cases[] = {{9, 0, 3, 0},
                 {9, 2, 3, 3},
                 {9, 0x0100, 3, 3}, // a peer in the bitmap's high byte
                 {10, 0, 3, 3},
                 {11, 0, 0x8001, 0x8001}, // the level halfword is unsigned
                 {11, 0, 0x0203, 0x0203},
                 {8, 2, 3, 0},
                 {12, 2, 3, 0},
                 {0x0109, 2, 3, 0}}; // the whole state halfword is compared
    Spy(SysDCacheInvalidateRange_routine.address);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.bitmap << " " << c.level);
        SetState(c.state);
        St(kDstPeerBitmap, c.bitmap);
        St(kDstLinkLevel, c.level);
        fentest::callLog.calls.clear();
        EXPECT_EQ(Ask(DrvLinkLevel_routine), c.result);
        // Each field is invalidated before it is read: the state, the bitmap in state 9, the level.
        std::vector<fentest::ArgList> rows{{kStatus + kDstState, 2}};
        if (c.state == 9) rows.push_back({kStatus + kDstPeerBitmap, 2});
        const bool linked = (c.state == 9 && c.bitmap != 0) || c.state == 10 || c.state == 11;
        if (linked) rows.push_back({kStatus + kDstLinkLevel, 2});
        ExpectCallsTo(SysDCacheInvalidateRange_routine, rows); // (address, bytes)
    }
    St(kDstLinkLevel, 3);
    Stop();
    SetState(10);
    EXPECT_EQ(Ask(DrvLinkLevel_routine), 0u);
}

TEST_F(DrvStatusTest, StatusWordBlockAddressAndSharedCopy) {
    Wr16(kStatusWord, 0x1FFE);
    EXPECT_EQ(Ask(DrvStatusWord_routine), 0x1FFEu);
    Wr16(kStatusWord, 0x9FFE);
    EXPECT_EQ(Ask(DrvStatusWord_routine), 0x9FFEu) << "a mask of 16 bits, not sign-extended";
    EXPECT_EQ(Ask(DrvStatusBlock_routine), kStatus);
    for (u32 i = 0; i < kDrvStatusBytes; i += 4) Wr(kStatus + i, 0x01010101 * (i & 0xFF));
    Fill(kCopy, 2048, 0xEE);
    Spy(SysDCacheInvalidateRange_routine.address);
    {
        const size_t from = fentest::callLog.calls.size();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(DrvCopySharedData_routine.address, {kCopy}), 0u);
        watch.ExpectChanges({{kCopy, Bytes(kStatus, kDrvSharedCopyBytes)}}); // not a byte past the copy
        // The copied bytes are dropped from the cache first, from the block's start.
        ExpectCallsTo(SysDCacheInvalidateRange_routine, {{kStatus, kDrvSharedCopyBytes}}, from);
    }
    EXPECT_EQ(Ask(DrvCopySharedData_routine, {0}), 6u);
    Stop();
    EXPECT_EQ(Ask(DrvStatusWord_routine), 0x8000u);
    EXPECT_EQ(Ask(DrvStatusBlock_routine), 0u);
    EXPECT_EQ(Ask(DrvCopySharedData_routine, {kCopy}), 3u);
}

} // namespace
} // namespace drv_status_test
