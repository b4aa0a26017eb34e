// The slot parts that need no file: segment descriptors by kind with their
// destination checks and staging, the segment bases and block numbers, the
// range checks, the text length and the announce list.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/wireless/manager/tests/wl_fixture.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

namespace wl_slots_test {
namespace {
using namespace wltest;

constexpr u32 kKinds = 0x02192000, kImage = 0x02193000, kDesc = 0x02192100, kCursor = 0x02192200;
constexpr u32 kInfo = 0x02194000, kBase = 0x02194800, kList = 0x02192300, kText = 0x02192400;
constexpr u32 kLimitA = 0x023E0000, kLimitB = 0x037F8000, kHeaderAt = 0x027FFE00;

class WlSlotsTest : public WlTest {
protected:
    // A check or reader's result, and that it stored nothing.
    u32 Quiet(u32 address, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Run(address, args);
        watch.ExpectUnchanged();
        ExpectFlagsWidth(watch);
        return result;
    }
    // A descriptor's flags word goes back whole: its staged bit changes the low half only.
    static void ExpectFlagsWidth(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([](u32 a) { return a == kDesc + kWgdFlags ? 4u : 0u; });
    }
    void SetUp() override {
        WlTest::SetUp();
        Started();
        for (u32 pool : {kWlSlotKindTablePool, kWlRangeKindTablePool, kWlRange9KindTablePool}) Wr(pool, kKinds);
        SetKinds(0, 1, 2);
        for (u32 pool : {kWlDescribeLimitAPool, kWlRangeLimitAPool}) Wr(pool, kLimitA);
        for (u32 pool : {kWlDescribeLimitBPool, kWlRangeLimitBPool}) Wr(pool, kLimitB);
        for (u32 pool : {kWlDescribeHeaderAddressPool, kWlRange9HeaderAddressPool}) Wr(pool, kHeaderAt);
        Wr(kWlAnnounceListPool, kList);
        Spy(HookDivU32_routine.address, fentest::UnsignedDivide);
    }
    void SetKinds(u32 a, u32 b, u32 c) { Wr(kKinds, a), Wr(kKinds + 4, b), Wr(kKinds + 8, c); }
    void SetSegments(u32 dest0, u32 size0, u32 dest1, u32 size1) {
        Wr(kImage + kWhFirstLoad, dest0);
        Wr(kImage + kWhFirstSize, size0);
        Wr(kImage + 0x38, dest1);
        Wr(kImage + kWhSecondSize, size1);
    }
};

TEST_F(WlSlotsTest, ASegmentIsDescribedByItsKindAndAnImpossibleDestinationStopsTheConsole) {
    const struct {
        const char* name;
        u32 kind, dest, size;
        bool halts;
        u32 receive, staged, size2; // receive 1 = the cursor
    } cases[] = {
        {"kind 0", 0, 0x02004000, 0x1000, false, 0x02004000, 0, 0x1000},
        {"kind 0 below main memory", 0, 0x01FFFFFF, 0x10, true, 0, 0, 0},
        {"kind 0 from 0x022C0000", 0, 0x022C0000, 0, true, 0, 0, 0},
        {"kind 0 past 0x022C0000", 0, 0x022BF000, 0x1001, true, 0, 0, 0},
        {"kind 0 from main memory's start up to 0x022C0000", 0, 0x02000000, 0x2C0000, false, 0x02000000, 0, 0x2C0000},
        {"kind 1 in place", 1, 0x02200000, 0x100000, false, 0x02200000, 1, 0x100000},
        {"kind 1 staged above 0x02300000", 1, 0x02380000, 0x10000, false, 1, 1, 0x10000},
        {"kind 1 staged across 0x02300000", 1, 0x022F0000, 0x40000, false, 1, 1, 0x40000},
        {"kind 1 too large to stage", 1, 0x022F0000, 0x40001, true, 0, 0, 0},
        {"kind 1 ending at the first area's limit", 1, kLimitA - 0x10000, 0x10000, true, 0, 0, 0},
        {"kind 1 ending just below it", 1, kLimitA - 0x10000, 0xFFFF, false, 1, 1, 0xFFFF},
        {"kind 1 in the second area", 1, kLimitB, 0x17000, false, 1, 1, 0x17000},
        {"kind 1 past the second area", 1, kLimitB, 0x17001, true, 0, 0, 0},
        {"kind 2", 2, 0x02004000, 0x1000, false, kHeaderAt, 0, kWiHeaderBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        SetSegments(c.dest, c.size, c.dest, c.size);
        Wr(kKinds + 12, c.kind);
        Wr(kCursor, 0x022C1000);
        Fill(kDesc, 12, 0xEE);
        // Other flag bits in both halves: the staged bit alone changes, the word read whole.
        Wr(kDesc + kWgdFlags, 0x5A5A0000u | (c.staged ? 0xF0u : 0xF1u));
        expectHang = c.halts;
        maxSlices = c.halts ? 2000 : 100000;
        if (c.halts) {
            Run(WlSegmentDescribe_routine.address, {kImage, kKinds + 12, kDesc, kCursor});
            expectHang = false;
            EXPECT_FALSE(finished);
            irqDepth = 0; // the halt's masked span never ends
            continue;
        }
        const u32 receive = c.receive == 1 ? 0x022C1000 : c.receive;
        {
            // The descriptor's four words and the cursor, nothing else.
            fentest::MemoryWatch watch = WatchMemory();
            Run(WlSegmentDescribe_routine.address, {kImage, kKinds + 12, kDesc, kCursor});
            watch.ExpectChanges({fentest::At32(kDesc + kWgdReceive, receive),
                                 fentest::At32(kDesc + kWgdDest, c.kind == 2 ? kHeaderAt : c.dest),
                                 fentest::At32(kDesc + kWgdSize, c.size2),
                                 fentest::At32(kDesc + kWgdFlags, 0x5A5A0000u | (c.staged ? 0xF1u : 0xF0u)),
                                 fentest::At32(kCursor, c.receive == 1 ? 0x022C1000 + c.size : 0x022C1000)});
            ExpectFlagsWidth(watch);
        }
        expectHang = false;
        EXPECT_EQ(Rd(kDesc + kWgdReceive), receive);
        EXPECT_EQ(Rd(kDesc + kWgdDest), c.kind == 2 ? kHeaderAt : c.dest);
        EXPECT_EQ(Rd(kDesc + kWgdSize), c.size2);
        EXPECT_EQ(Rd(kDesc + kWgdFlags), 0x5A5A0000u | (c.staged ? 0xF1u : 0xF0u)) << "bit 0 only";
        EXPECT_EQ(Rd(kCursor), c.receive == 1 ? 0x022C1000 + c.size : 0x022C1000) << "the cursor";
    }
    // Any other kind writes nothing.
    Fresh();
    Fill(kDesc, 16, 0xEE);
    Wr(kKinds + 12, 3);
    Quiet(WlSegmentDescribe_routine.address, {kImage, kKinds + 12, kDesc, kCursor});
}

TEST_F(WlSlotsTest, StagedSegmentsFollowEachOtherFrom0x022C0000) {
    SetKinds(1, 1, 1);
    SetSegments(0x02004000, 0x100, 0x02380000, 0x3000);
    Wr(kImage + 0x24, 0x02000800);
    Wr(kImage + 0x34, 0x02380000);
    for (u32 i = 0; i < kWiTrailerBytes; i++) nds->ARM9Write8(kImage + kWiHeaderBytes + i, static_cast<u8>(i));
    PlantDistinct(kInfo, kWlSlotBytes, 3);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(WlSlotFillInfo_routine.address, {kInfo, kImage});
        // The descriptors are the describe routine's (its own test checks them);
        // the staging cursor is the call's stack. Each segment's receive area
        // follows the last one's, the last segment's too.
        const u32 segments = kInfo + kWsSegments;
        std::vector<fentest::ChangedBytes> rows = watch.AsLeftWithin({{segments, segments + 3 * kWgdBytes}});
        for (u32 k = 0; k < 3; k++) {
            rows.push_back(fentest::At32(segments + kWgdBytes * k + kWgdReceive, 0x022C0000 + 0x3000 * k));
            rows.push_back(fentest::At32(segments + kWgdBytes * k + kWgdDest, 0x02380000));
        }
        rows.push_back(fentest::At32(kInfo + kWsEntryA, 0x02000800));
        rows.push_back(fentest::At32(kInfo + kWsEntryB, 0x02380000));
        rows.push_back({kInfo + kWsTrailer, Bytes(kImage + kWiHeaderBytes, kWiTrailerBytes)});
        watch.ExpectChanges(rows);
        ExpectFlagsWidth(watch);
    }
    EXPECT_EQ(Rd(kInfo + kWsEntryA), 0x02000800u);
    EXPECT_EQ(Rd(kInfo + kWsEntryB), 0x02380000u);
    for (u32 k = 0; k < 3; k++) {
        EXPECT_EQ(Rd(kInfo + kWsSegments + kWgdBytes * k + kWgdReceive), 0x022C0000 + 0x3000 * k) << k;
        EXPECT_EQ(Rd(kInfo + kWsSegments + kWgdBytes * k + kWgdDest), 0x02380000u) << k;
    }
    EXPECT_EQ(Bytes(kInfo + kWsTrailer, kWiTrailerBytes), Bytes(kImage + kWiHeaderBytes, kWiTrailerBytes));
}

TEST_F(WlSlotsTest, SegmentsGetTheirBasesAndFirstBlocksOfThePayloadSize) {
    // A payload size past one byte and segment sizes past 16 bits: each read whole.
    Wr(kWork + kWwPayloadSize, 0x1000);
    auto segment = [&](u32 k, u32 dest, u32 size) {
        Wr(kInfo + kWsSegments + kWgdBytes * k + kWgdDest, dest);
        Wr(kInfo + kWsSegments + kWgdBytes * k + kWgdSize, size);
    };
    segment(0, 0x02004000, 0x12000); // 18 blocks exactly
    segment(1, 0x02200000, 0x12001); // one byte more: 19
    segment(2, kHeaderAt, kWiHeaderBytes);
    Fill(kBase, 20, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(WlSlotSegments_routine.address, {kBase, kInfo}), 1u);
    // The three bases and the four block numbers, as words and halfwords.
    watch.ExpectChanges({fentest::At32(kBase, 0), fentest::At32(kBase + 4, 0x12000),
                         fentest::At32(kBase + 8, 0x24001), fentest::At16(kBase + 12, 0),
                         fentest::At16(kBase + 14, 18), fentest::At16(kBase + 16, 37),
                         fentest::At16(kBase + 18, 38)});
    ExpectFlagsWidth(watch);
    EXPECT_EQ(Rd(kBase), 0u);
    EXPECT_EQ(Rd(kBase + 4), 0x12000u);
    EXPECT_EQ(Rd(kBase + 8), 0x24001u);
    std::vector<u16> blocks;
    for (u32 k = 0; k < 4; k++) blocks.push_back(Rd16(kBase + 12 + 2 * k));
    EXPECT_EQ(blocks, (std::vector<u16>{0, 18, 37, 38})) << "first blocks, then the total";

    // Block numbers are unsigned halfwords: past 0x7FFF they stay, past 0xFFFF they wrap.
    Wr(kWork + kWwPayloadSize, 0x10);
    segment(0, 0x02004000, 0x90000); // 0x9000 blocks
    segment(1, 0x02200000, 0x80010); // 0x8001 more: wraps to 0x1001
    Fill(kBase, 20, 0xEE);
    EXPECT_EQ(Run(WlSlotSegments_routine.address, {kBase, kInfo}), 1u);
    blocks.clear();
    for (u32 k = 0; k < 4; k++) blocks.push_back(Rd16(kBase + 12 + 2 * k));
    EXPECT_EQ(blocks, (std::vector<u16>{0, 0x9000, 0x1001, 0x1001 + kWiHeaderBytes / 0x10}));
    segment(0, 0x02004000, 0x12000);
    segment(1, 0x02200000, 0x12001);
    Wr(kWork + kWwPayloadSize, 0x1000);

    // A segment out of its range: refused at that segment.
    Fill(kBase, 20, 0xEE);
    segment(1, 0x022F0000, 0x20001);
    EXPECT_EQ(Run(WlSlotSegments_routine.address, {kBase, kInfo}), 0u);
    EXPECT_EQ(Rd16(kBase + 14), 18) << "segment 1's first block";
    EXPECT_EQ(Rd16(kBase + 16), 0xEEEE) << "nothing past the refused segment";
    EXPECT_EQ(Quiet(WlSlotSegments_routine.address, {kBase, 0}), 0u);
}

TEST_F(WlSlotsTest, RangesAreCheckedByKind) {
    const struct {
        u32 kind, dest, size, ok;
    } cases[] = {
        {0, 0x02000000, 0x2C0000, 1}, {0, 0x02000000, 0x2C0001, 0},   {0, 0x01FFFFFF, 1, 0},
        {1, 0x02200000, 0x100000, 1}, {1, 0x02200000, 0x100001, 0},   {1, 0x02300000, 0x40000, 1},
        {1, 0x02300000, 0x40001, 0},  {1, 0x023C0000, 0x20000, 0}, // end reaches the first limit
        {1, kLimitB, 0x17000, 1},     {1, kLimitB - 1, 0x10, 0},      {1, 0x01FFF000, 0x100, 0},
        {2, kHeaderAt, 352, 1},       {2, kHeaderAt, 353, 0},         {2, kHeaderAt - 1, 1, 0},
        {3, 0x02000000, 1, 0},        {0x00010000, 0x02000000, 1, 0}, // a kind past a halfword is none of them
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << std::hex << c.dest << " " << c.size);
        Wr(kKinds, c.kind);
        EXPECT_EQ(Quiet(WlSegmentRangeOk_routine.address, {0, c.dest, c.size}), c.ok);
    }
    // The main-memory check on its own takes kind 1 up to 0x02300000 wherever it starts.
    Wr(kKinds, 1);
    EXPECT_EQ(Quiet(WlSegmentRangeOk9_routine.address, {0, 0x02000000, 0x300000}), 1u);
    EXPECT_EQ(Quiet(WlSegmentRangeOk9_routine.address, {0, 0x02000000, 0x300001}), 0u);
    for (u32 kind : {0x00010000u, 0x00010001u}) {
        Wr(kKinds, kind);
        EXPECT_EQ(Quiet(WlSegmentRangeOk9_routine.address, {0, 0x02000000, 1}), 0u) << std::hex << kind;
    }
}

TEST_F(WlSlotsTest, TheRunningTestTextLengthAndAnnounceList) {
    for (u32 running : {0u, 1u, 2u}) {
        nds->ARM9Write8(kCtl + kWcRunning, static_cast<u8>(running));
        EXPECT_EQ(Quiet(WlIsRunning_routine.address, {}), running == 1 ? 1u : 0u) << running;
    }
    for (u32 n : {0u, 1u, 48u}) {
        // Characters whose low byte is 0 count as well.
        for (u32 i = 0; i < n; i++) Wr16(kText + 2 * i, i % 2 ? 0xFF00 : 'a' + i % 26);
        Wr16(kText + 2 * n, 0);
        EXPECT_EQ(Quiet(WlStrLen16_routine.address, {kText}), n);
    }
    const u32 a = 0x02195000, b = 0x02196000, c = 0x02197000;
    for (u32 area : {a, b, c}) Wr(area + kWaListLink, 0xDEADBEEF);
    Wr(kList + kWlListHead, 0);
    // Each append ends the new area's link and hangs it on the head or the last area.
    const struct {
        u32 area, linkedFrom;
    } appends[] = {{a, kList + kWlListHead}, {b, a + kWaListLink}, {c, b + kWaListLink}};
    for (const auto& p : appends) {
        fentest::MemoryWatch watch = WatchMemory();
        Run(WlSlotListAppend_routine.address, {p.area});
        watch.ExpectChanges({fentest::At32(p.area + kWaListLink, 0), fentest::At32(p.linkedFrom, p.area)});
        ExpectFlagsWidth(watch);
    }
}

} // namespace
} // namespace wl_slots_test
