// The manager's start on a work area of guest memory: the blocks laid out and
// cleared, the host's name, start list and tag copied in, the refusal of a
// second start; the period spread from the hardware address; the send sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/overlays/ov00/wireless/manager/tests/wl_fixture.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

namespace wl_state_test {
namespace {
using namespace wltest;

class WlStateTest : public WlTest {};

TEST_F(WlStateTest, StartLaysOutAndClearsTheBlocksBehindTheAlignedArea) {
    Fill(kWorkArea, kWlCtlBytes + kWlWorkBytes + 64, 0xAA);
    Fill(kStartTable, 16, 0xAA);
    Wr(kStartTable + kWtList, kStartList);
    PlantName(3);
    // Name characters are halfwords: these have both bytes set.
    for (u32 k = 0; k < 3; k++) Wr16(kNameRecord + kWnChars + 2 * k, 0x30A1 + 0x101 * k);
    PlantList({0});
    Wr(kSpreadCounter, 0);

    // The control block: cleared, then the start values, each stored with its width.
    struct Field {
        u32 offset, width, value;
    };
    const std::vector<Field> set = {
        {kWcUserWord, 4, 0x11223344},
        {kWcTag, 2, 0x5678},
        {kWcHalf14, 2, 0},
        {kWcUnitLimit, 2, 15},
        {kWcHalf18, 2, 0},
        {kWcHalf20, 2, 0},
        {kWcHalf22, 2, 1},
        // MAC bytes sum to 356; (0 + 356) x 7 = 2492, 12 mod 20.
        {kWcSpreadTime, 2, 212},
        {kWcUnitSize, 2, 256},
        {kWcUnitCount, 2, 8},
        {kWcHostArea, 4, kWork + 1024},
        {kWcSendBusy, 1, 0},
        {kWcRunning, 1, 0},
        {kWcHostParamA, 2, 0},
        {kWcHostParamB, 2, 0},
        {kWcCmd14Choice, 2, 1},
    };
    // Left as the clear left them.
    const std::vector<Field> cleared = {
        {kWcEventCallback, 4, 0}, {kWcStopPending, 2, 0},  {kWcPeerMask, 2, 0},     {0, 4, 0},
        {kWcBeginArg, 2, 0},      {kWcSearchResult, 4, 0}, {kWlCtlBytes - 4, 4, 0},
    };
    std::vector<fentest::BusStore> ctlStores;
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Start(kWorkArea, kNameRecord, 0x11223344, 0x5678, 0x1003), 0u);
    // The stores into it, in address order (the clear's zero words apart): the start values, then the name.
    for (const fentest::BusStore& st : watch.Stores())
        if (st.address >= kCtl && st.address < kCtl + kWlCtlBytes && !(st.width == 4 && st.value == 0))
            ctlStores.push_back({st.address - kCtl, st.width, st.value});
    std::sort(ctlStores.begin(), ctlStores.end(),
              [](const fentest::BusStore& a, const fentest::BusStore& b) { return a.address < b.address; });
    std::vector<fentest::BusStore> wantStores;
    for (const Field& f : set) wantStores.push_back({f.offset, f.width, f.value});
    for (u32 k = 0; k < 3; k++) wantStores.push_back({kWcNameChars + 2 * k, 2, 0x30A1 + 0x101 * k});
    EXPECT_EQ(ctlStores, wantStores);
    EXPECT_EQ(Rd(kGlobals + kWgCtl), kCtl);
    EXPECT_EQ(Rd(kGlobals + kWgWork), kWork);
    EXPECT_EQ(Rd16(kGlobals + kWgDmaChannel), 0x1003);
    // The start table's fixed values.
    EXPECT_EQ(Rd16(kStartTable + kWtHalf0), 5);
    EXPECT_EQ(Rd16(kStartTable + kWtHalf2), 40);
    EXPECT_EQ(Rd16(kStartTable + kWtHalf4), 40);
    EXPECT_EQ(Rd16(kStartTable + kWtHalf6), kTableWord);
    EXPECT_EQ(Rd(kStartTable + kWtWord12), 1u);

    for (const std::vector<Field>* fields : {&set, &cleared})
        for (const Field& c : *fields) {
            SCOPED_TRACE(c.offset);
            const u32 a = kCtl + c.offset;
            EXPECT_EQ(c.width == 1 ? nds->ARM9Read8(a) : c.width == 2 ? Rd16(a) : Rd(a), c.value);
        }
    EXPECT_EQ(Rd(kCtl - 4), 0xAAAAAAAAu) << "nothing before the aligned block";
    // The work block: its first 4928 bytes cleared, the rest as it was.
    EXPECT_EQ(Rd16(kWork + kWwStarted), 1);
    EXPECT_EQ(Rd(kWork + kWwCmd14Pending), 0u);
    // The clear left the pending word zero already: only the last store's width shows it is set whole.
    std::vector<std::pair<u32, u32>> pendingStores; // (width, value)
    for (const fentest::BusStore& st : watch.Stores())
        if (st.address >= kWork + kWwCmd14Pending && st.address < kWork + kWwCmd14Pending + 4)
            pendingStores.push_back({st.width, st.value});
    ASSERT_FALSE(pendingStores.empty());
    EXPECT_EQ(pendingStores.back(), (std::pair<u32, u32>{4, 0}));
    EXPECT_EQ(Rd(kWork + kWwSharedDriver), 0u);
    EXPECT_EQ(Rd(kWork), 0u);
    EXPECT_EQ(Rd(kWork + kWwClearedBytes - 4), 0u);
    EXPECT_EQ(Rd(kWork + kWwClearedBytes), 0xAAAAAAAAu);
    EXPECT_EQ(Rd(kWork + kWwPeerCallback), 0xAAAAAAAAu);
    EXPECT_EQ(irqDepth, 0);
    EXPECT_EQ(irqRestores, (std::vector<u32>{0x80}));
}

TEST_F(WlStateTest, TheNameIsTerminatedOnlyWhenShorterThanTenCharacters) {
    // The work block's copy holds all ten cells of the record, with a 0 after
    // the name when there is room; the control block holds the name alone.
    const struct {
        u32 count;
        std::vector<u16> workChars;
    } cases[] = {
        {0, {0, 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}},
        {3, {'A', 'B', 'C', 0, 'E', 'F', 'G', 'H', 'I', 'J'}},
        {9, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 0}},
        {10, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Wr(kGlobals + kWgWork, 0);
        PlantName(c.count);
        PlantList({0});
        fentest::MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Start(kWorkArea, kNameRecord, 0, 0, 0), 0u);
        // A full name gets no terminator: the halfword past it is the started mark's, cleared then set.
        std::vector<std::pair<u32, u32>> pastName; // (width, value)
        for (const auto& st : watch.Stores())
            if (st.address == kWork + kWwStarted) pastName.push_back({st.width, st.value});
        EXPECT_EQ(pastName, (std::vector<std::pair<u32, u32>>{{2, 0}, {2, 1}}));
        std::vector<u16> ctl, ctlExpected, work;
        for (u32 k = 0; k <= kWnMaxChars; k++) {
            ctl.push_back(Rd16(kCtl + kWcNameChars + 2 * k));
            ctlExpected.push_back(k < c.count ? static_cast<u16>('A' + k) : 0);
        }
        for (u32 k = 0; k < kWnMaxChars; k++) work.push_back(Rd16(kWork + kWwStartName + kWnChars + 2 * k));
        EXPECT_EQ(ctl, ctlExpected);
        EXPECT_EQ(work, c.workChars);
        EXPECT_EQ(nds->ARM9Read8(kWork + kWwStartName), 0x5A) << "the flags byte copied";
        EXPECT_EQ(nds->ARM9Read8(kWork + kWwStartName + kWnCount), c.count);
        EXPECT_EQ(Rd16(kWork + kWwStarted), 1) << "the record's copy ends before the started mark";
    }
}

TEST_F(WlStateTest, TheStartListIsCopiedUpToItsZeroOrSixteenEntries) {
    std::vector<u16> twenty;
    for (u16 i = 1; i <= 20; i++) twenty.push_back(0x100 + i);
    const struct {
        const char* name;
        std::vector<u16> list;
        u32 copied;
    } cases[] = {
        {"empty", {0}, 0}, {"three", {0x8107, 0x0800, 0xFF09, 0, 5}, 3}, {"longer than sixteen", twenty, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Wr(kGlobals + kWgWork, 0);
        PlantName(0);
        PlantList(c.list);
        fentest::MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Start(kWorkArea, kNameRecord, 0, 0, 0), 0u);
        // The table's list address is advanced as a whole word at each entry taken.
        std::vector<fentest::BusStore> listStores;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address >= kStartTable + kWtList && st.address < kStartTable + kWtList + 4)
                listStores.push_back(st);
        std::vector<fentest::BusStore> wantListStores;
        for (u32 i = 1; i <= c.copied; i++) wantListStores.push_back({kStartTable + kWtList, 4, kStartList + 2 * i});
        EXPECT_EQ(listStores, wantListStores);
        for (u32 i = 0; i < kWcStartListMax; i++)
            EXPECT_EQ(Rd16(kCtl + kWcStartList + 2 * i), i < c.copied ? c.list[i] : 0) << i;
        EXPECT_EQ(Rd(kStartTable + kWtList), kStartList + 2 * c.copied) << "the table keeps the advanced address";
    }
}

TEST_F(WlStateTest, TheTagIsTheCallersLowHalfOrTheNextClockSeededSerial) {
    PlantName(0);
    PlantList({0});
    ASSERT_EQ(Start(kWorkArea, kNameRecord, 0, 0x12345, 0), 0u);
    EXPECT_EQ(Rd16(kCtl + kWcTag), 0x2345);
    EXPECT_EQ(Rd(kSerialCell), 0x1233u) << "no serial taken";

    Wr(kGlobals + kWgWork, 0);
    ASSERT_EQ(Start(kWorkArea, kNameRecord, 0, kWlStartTagFromClock, 0), 0u);
    EXPECT_EQ(Rd16(kCtl + kWcTag), 0x1234);
    EXPECT_EQ(Rd(kSerialCell), 0x1234u);
}

TEST_F(WlStateTest, ASecondStartWhileStartedIsRefusedAndChangesNothing) {
    Started();
    Wr16(kCtl + kWcUnitSize, 300);
    Wr(kCtl + kWcUserWord, 0x77);
    {
        // Not a byte anywhere: the globals, blocks and start table stay. The
        // stack word Start places is planted first so that it shows no change.
        Wr(kStackTop - 8, 1);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Start(kWorkArea + 0x100, kNameRecord, 1, 2, 1), 2u);
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(irqRestores.empty()) << "interrupts not touched";

    // Once the ended manager has cleared its started mark, a start lays the blocks out again.
    Wr16(kWork + kWwStarted, 0);
    EXPECT_EQ(Start(kWorkArea, kNameRecord, 0, 0, 0), 0u);
    EXPECT_EQ(Rd16(kCtl + kWcUnitSize), 256);
    EXPECT_EQ(Rd16(kWork + kWwStarted), 1);
}

TEST_F(WlStateTest, TheSpreadIsTheCounterAndAddressSumTimesSevenModuloTwenty) {
    // MAC 00 09 BF 12 34 56: the bytes sum to 356.
    for (u32 counter : {0u, 1u, 0x20000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x12345678u}) {
        SCOPED_TRACE(counter);
        Wr(kSpreadCounter, counter);
        const u32 t = (counter + 356) * 7;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlMacSpread_routine.address, {}), t % 20);
        watch.ExpectUnchanged();
    }
}

TEST_F(WlStateTest, SizesAreCheckedAgainstTheirBoundsAndTheBufferSum) {
    const struct {
        u32 a, g, b, valid;
    } cases[] = {
        {256, 8, 1, 1},
        {227, 8, 1, 0},
        {228, 8, 1, 1},
        {512, 8, 1, 1},
        {513, 8, 1, 0},
        {256, 17, 1, 0},
        {256, 16, 1, 1},
        {256, 7, 1, 0},
        {0xFFFFFFFF, 8, 1, 0},
        {256, 8, 15, 1}, // 1024 + 272 x 15 + 482 = 5586, just
                         // below the limit
        {257, 8, 15, 0}, // 5590
        {256, 9, 15, 0}, // 1024 + 276 x 15 + 482 = 5646
        {256, 8, 0, 1},
        {256, 8, 0x08000000, 1}, // 272 x b wraps to 0x80000000: the sum is negative, below
                                 // the limit compared signed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.g << " " << c.b);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlSizesValid_routine.address, {c.a, c.g, c.b}), c.valid);
        watch.ExpectUnchanged();
    }
    // The sum must stay below the limit: with the limit word at the sum itself it does not.
    Wr(kWlSizeSumLimitPool, 5586);
    EXPECT_EQ(Run(WlSizesValid_routine.address, {256, 8, 15}), 0u);
    Wr(kWlSizeSumLimitPool, 5587);
}

TEST_F(WlStateTest, SizesAreSetOnlyWhileTheManagerIsNotRunning) {
    Started();
    {
        Wr16(kCtl + kWcUnitCount, 0x0109); // the unit count set to 8 again shows, in both bytes
        // Both bytes of the sizes change, so that a narrow store shows.
        Wr16(kCtl + kWcUnitSize, 0xA5A5), Wr16(kCtl + kWcUnitLimit, 0xA5A5);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlSetSizes_routine.address, {300, 1}), 1u);
        watch.ExpectChanges({fentest::At16(kCtl + kWcUnitSize, 300), fentest::At16(kCtl + kWcUnitLimit, 1),
                             fentest::At16(kCtl + kWcUnitCount, 8)});
    }
    {
        // Checked with a peer send size of 8: 15 peers of 256 bytes fit (5586), as they would not with 9.
        Wr16(kCtl + kWcUnitCount, 0x0109);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlSetSizes_routine.address, {256, 15}), 1u);
        watch.ExpectChanges({fentest::At16(kCtl + kWcUnitSize, 256), fentest::At16(kCtl + kWcUnitLimit, 15),
                             fentest::At16(kCtl + kWcUnitCount, 8)});
    }

    const struct {
        const char* name;
        u32 running, size, limit;
    } refused[] = {{"running", 1, 256, 1}, {"size too small", 0, 227, 1}, {"sum too large", 0, 256, 16}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        nds->ARM9Write8(kCtl + kWcRunning, static_cast<u8>(c.running));
        Wr16(kCtl + kWcUnitCount, 9);
        irqRestores.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlSetSizes_routine.address, {c.size, c.limit}), 0u);
        watch.ExpectUnchanged();
        EXPECT_EQ(irqDepth, 0);
        EXPECT_EQ(irqRestores, std::vector<u32>{0x80}) << "the state the mask handed back";
    }
}

} // namespace
} // namespace wl_state_test
