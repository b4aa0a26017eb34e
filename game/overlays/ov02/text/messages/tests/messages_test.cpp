// Message texts drawn for real on the background panels (the dot font draws
// one pixel per character: "AB" shows at x and x + 6), with the real named
// load over a one-file ROM table; the release of a panel is the step
// machine's double.
#include <gtest/gtest.h>

#include "game/overlays/ov02/text/text_panels/tests/panel_fixture.h"
#include "game/tests/fixture/guest_string.h"

namespace messages_test {
namespace {
using namespace ov02test;

using Points = std::set<std::pair<s32, s32>>;

class Ov2MessagesTest : public Ov2TextPanelTest {
protected:
    static constexpr u32 kArchiveGlobals = 0x021000A0, kDesc = 0x02183000, kTable = 0x02183100, kItems = 0x02183200,
                         kFlag = 0x021000B0, kModeFlags = 0x02183400, kModeX = 0x02183420, kModeY = 0x02183440,
                         kName = 0x02183480, kLoader = 0x0234A000, kStoreAt = 0x021000B4, kExtra = 0x02183500;

    void SetUp() override {
        Ov2TextPanelTest::SetUp();
        // One archive behind all three globals: item i is "AB" shifted by i, at +8 i.
        for (u32 pool : {kNoticeArchivePool, kMessageArchivePool, kMessageTextArchivePool})
            Plant32(pool, kArchiveGlobals);
        Plant32(kArchiveGlobals, kDesc);
        Plant32(kDesc + kArchiveTable, kTable), Plant32(kDesc + kArchiveBase, kItems);
        for (u32 i = 0; i < 4; i++) {
            Plant32(kTable + 4 * i, 8 * i);
            Text({'A', 'B', 0, 0}, kItems + 8 * i);
        }
        for (u32 pool : {kNoticeFlagShowPool, kNoticeFlagHidePool, kNoticeFlagResetPool}) Plant32(pool, kFlag);
        Put8(kFlag, 0), Put8(kFlag + 1, 0xA5); // the neighbour shows a wider store
        Plant32(kModeFlagsTablePool, kModeFlags);
        Plant32(kModeFlags, 0), Plant32(kModeFlags + 4, kTextLineCentre), Plant32(kModeFlags + 8, kTextRectBottom);
        Plant32(kModeTextXTablePool, kModeX), Plant32(kModeTextYTablePool, kModeY);
        Put16(kModeX, 100), Put16(kModeY, 120), Put16(kModeX + 4, 150), Put16(kModeY + 4, 130);
        Plant32(kModeTextFlagsPool, 0);
        Text({'B', 'A', 0}, kExtra);
        // The named load of the notice: the file routines over a one-file table.
        Plant32(0x02334DA0, 0x02101000), Fill(0x02101000, 64, 0);
        Plant32(0x02334DA4, 0x02101080), PlantString(0x02101080, "ABCDEFG");
        Plant32(0x0234CF74, 0x02101090), PlantString(0x02101090, "_lz");
        Plant32(0x0234CF70, 0x021000C0), Plant32(0x0234CFA8, 0x021000C0);
        Plant32(0x021000C0, 0x02101100), Plant32(0x02101100 + 132, 0x02101200);
        PlantRing(0x02101200, 33, std::vector<u32>(32, 0));
        UseFileSystem();
        files["note_x.bin"] = {1, 2, 3, 4};
        PlantString(kName, "note_x.bin"); // an x in the sixth place: no mode letter
        Plant32(kNoticeLoadNamePool, kName), Plant32(kNoticeLoaderPool, kLoader);
        Plant32(kNoticeStoreValuePool, 0x5A5A0001), Plant32(kNoticeStoreAtPool, kStoreAt);
        Ov2Fake(kLoader, [this](u32* r) { loaded = Bytes(r[0], r[2]); });
    }
    void Mode(u32 m) { Put8(kStepControl + kStepMode, m); }
    // The panel's open and its text drawing run for real, recorded.
    void RecordPanelCalls() {
        Through(Ov2BgCanvasOpen_routine.address, &Ov2BgCanvasOpen);
        Through(Ov2CanvasTextInRect_routine.address, &Ov2CanvasTextInRect);
        Through(Ov2CanvasTextAt_routine.address, &Ov2CanvasTextAt);
    }
    // A message box shown on screen 0: its panel opened (the record, the buffer drawn on, the heap, the
    // transfer task, the control register as the panel's routines left them) and marked for
    // transfer; the message texts themselves unchanged.
    void ExpectShown(MemoryWatch& watch, const std::vector<u32>& headers) {
        const u32 panel = BgPanel(0), buffer = Peek32(panel + kPanelLink);
        watch.ExpectChangesWithin({{0x02000000, 0x03000000}, {0x04000000, 0x04001000}},
                                  HeapBookkeeping(kArena, headers) +
                                      watch.AsLeftWithin({{panel, panel + kTextPanelBytes},
                                                          {buffer, buffer + 32 * 32 * 32},
                                                          {kQueueTable, kQueueData + 2 * kQueueDataBytes},
                                                          {kBgCnt0, kBgCnt0 + 2},
                                                          {0x04000280, 0x040002C0}}) +
                                      std::vector{At8(kState + kStateTransferFlags, 1)});
    }
    std::vector<u8> loaded;
};

TEST_F(Ov2MessagesTest, ArchiveItemsAndDigits) {
    MemoryWatch item = WatchMemory();
    EXPECT_EQ(Call(Ov2ArchiveItem_routine, {kDesc, 0x10002}).r0, kItems + 16) << "16 bits of the number";
    item.ExpectUnchanged();
    MemoryWatch digit = WatchMemory();
    EXPECT_EQ(Call(Ov2ArchiveItemDigit_routine, {kDesc, 1, 3, 7}).r0, kItems + 8);
    digit.ExpectChanges({At16(kItems + 8 + 6, '7')}); // '7' as the fourth character, a halfword
    MemoryWatch none = WatchMemory();
    EXPECT_EQ(Call(Ov2ArchiveItemDigit_routine, {kDesc, 2, 0xFFFFFFFF, 7}).r0, kItems + 16);
    none.ExpectUnchanged(); // no position, no digit
}

TEST_F(Ov2MessagesTest, ModeTextFlagsFollowTheMode) {
    for (u32 m : {0u, 1u, 2u}) {
        Mode(m);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2ModeTextFlags_routine, {}).r0, Peek32(kModeFlags + 4 * m));
        watch.ExpectUnchanged();
    }
}

TEST_F(Ov2MessagesTest, NoticeShowsOnceUntilHidden) {
    MemoryWatch idle = WatchMemory();
    EXPECT_EQ(Call(Ov2NoticeHide_routine, {}).r0, 0u);
    idle.ExpectUnchanged(); // nothing to end
    EXPECT_EQ(Call(Ov2NoticeShow_routine, {1, 0xFFFFFFFF, 0}).r0, 1u);
    EXPECT_EQ(loaded, (std::vector<u8>{1, 2, 3, 4}));
    EXPECT_EQ(Peek32(kStoreAt), 0x5A5A0001u);
    EXPECT_EQ(Peek8(kFlag), 1u);
    EXPECT_EQ(Peek8(kFlag + 1), 0xA5u);
    EXPECT_EQ(Peek8(kState + kStateTransferFlags + 1), 1u) << "screen 1's panel marked";
    EXPECT_EQ(Drawn(BgPanel(1)), (Points{{20, 0}, {26, 0}}));
    const u32 tasks = static_cast<u32>(Queued(1).size());
    loaded.clear();
    MemoryWatch again = WatchMemory();
    EXPECT_EQ(Call(Ov2NoticeShow_routine, {2, 0xFFFFFFFF, 0}).r0, 0u);
    again.ExpectUnchanged(); // no second panel
    EXPECT_TRUE(loaded.empty());
    EXPECT_EQ(Queued(1).size(), tasks);
    const u32 buffer = Peek32(BgPanel(1) + kPanelLink), node = Peek32(BgPanel(1) + kPanelTask);
    ASSERT_NE(buffer, 0u);
    EXPECT_EQ(Call(Ov2NoticeHide_routine, {}).r0, 1u);
    EXPECT_EQ(Peek32(BgPanel(1) + kPanelLink), 0u) << "screen 1's panel released";
    const u32 ring = Peek32(QueueAt(1) + kQueueReleaseRing);
    EXPECT_EQ(Peek32(ring + kRingSlots + 4 * (Peek8(ring + kRingTop) - 1)), node) << "its transfer task ended";
    EXPECT_EQ(Peek8(kFlag), 0u);
}

TEST_F(Ov2MessagesTest, NoticeWritesItsDigitAndResetClearsTheFlag) {
    Mode(2); // bottom of the 64-pixel rectangle: one line of 10 + 1 - 1 pixels
    RecordPanelCalls();
    EXPECT_EQ(Call(Ov2NoticeShow_routine, {3, 1, 4}).r0, 1u);
    // Screen 1's panel with font 0; item 3 in the notice's rectangle with the mode's flags.
    ExpectCallsTo(Ov2BgCanvasOpen_routine, {{1, 0}});
    ExpectCallsTo(Ov2CanvasTextInRect_routine, {{BgPanel(1), 20, 0, 216, 64, 2, kTextRectBottom, kItems + 24}});
    EXPECT_EQ(Peek16(kItems + 24 + 2), '4');
    EXPECT_EQ(Drawn(BgPanel(1)), (Points{{20, 54}, {26, 54}})) << "'A', then a code without a glyph";
    MemoryWatch reset = WatchMemory();
    Call(Ov2NoticeReset_routine, {});
    reset.ExpectChanges({At8(kFlag, 0)});
}

TEST_F(Ov2MessagesTest, MessageBoxAlignsByMode) {
    struct Case {
        u32 mode;
        s32 x, y;
    };
    // Centred: (231 / 2) - (13 + 1) / 2 = 108 from x 13.
    for (const Case c : {Case{0, 13, 40}, Case{1, 121, 40}, Case{2, 13, 40 + 112 - 10}}) {
        Mode(c.mode);
        Put8(kState + kStateTransferFlags, 0);
        const std::vector<u32> headers = HeapHeaders();
        ForgetCalls();
        RecordPanelCalls();
        MemoryWatch watch = WatchMemory();
        Call(Ov2MessageShow_routine, {1});
        ExpectShown(watch, headers);
        ExpectCallsTo(Ov2BgCanvasOpen_routine, {{0, 0}});
        ExpectCallsTo(Ov2CanvasTextInRect_routine,
                      {{BgPanel(0), 13, 40, 230, 112, 2, Peek32(kModeFlags + 4 * c.mode), kItems + 8}});
        EXPECT_EQ(Drawn(BgPanel(0)), (Points{{c.x, c.y}, {c.x + 6, c.y}})) << c.mode;
        EXPECT_EQ(Peek8(kState + kStateTransferFlags), 1u);
        PlantQueues(8);
    }
}

TEST_F(Ov2MessagesTest, MessageBoxWithTheCallersString) {
    struct Case {
        u32 mode;
        s32 x, y; // where the mode's tables put "BA": B advances 7 + 1
    };
    for (const Case c : {Case{0, 100, 120}, Case{1, 150, 130}}) {
        Mode(c.mode);
        Put8(kState + kStateTransferFlags, 0);
        const std::vector<u32> headers = HeapHeaders();
        ForgetCalls();
        RecordPanelCalls();
        MemoryWatch watch = WatchMemory();
        Call(Ov2MessageShowWithText_routine, {kExtra, 0});
        ExpectShown(watch, headers);
        ExpectCallsTo(Ov2BgCanvasOpen_routine, {{0, 0}});
        ExpectCallsTo(Ov2CanvasTextInRect_routine,
                      {{BgPanel(0), 13, 60, 230, 94, 2, Peek32(kModeFlags + 4 * c.mode), kItems}});
        ExpectCallsTo(Ov2CanvasTextAt_routine,
                      {{BgPanel(0), static_cast<u32>(c.x), static_cast<u32>(c.y), 2, 0, kExtra}});
        const s32 mx = c.mode == 1 ? 121 : 13;
        EXPECT_EQ(Drawn(BgPanel(0)), (Points{{mx, 60}, {mx + 6, 60}, {c.x, c.y}, {c.x + 8, c.y}})) << c.mode;
        PlantQueues(8);
    }
}

} // namespace
} // namespace messages_test
