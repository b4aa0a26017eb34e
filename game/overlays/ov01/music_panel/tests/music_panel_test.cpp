// The music display panel with overlays 1 and 9 loaded side by side: the
// panel's player copies set up by overlay 9's real Ov9Head, its grid window
// on the real window module (the text-id label), the real animated-object
// set-up routines and attribute mask, and the resource release through its
// real veneer (panel_fixture.h).
#include <vector>

#include "game/overlays/ov01/music_panel/tests/panel_fixture.h"

namespace music_panel_test {
namespace {
using namespace wintest;
using namespace musicpaneltest;
namespace o1 = ov01;
namespace o9 = ov09;


class Ov1MusicPanelTest : public WithMusicPanel<WindowTest> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        SetUpPanel();
    }
    // The panel's own stores at its fields' widths: a small state, slot or flag over a small one
    // shows its width only here.
    void ExpectPanelWidths(fentest::MemoryWatch& watch) {
        const u32 p = panel;
        const auto widthOf = [p](u32 a) -> u32 {
            for (u32 word : {o1::kPeState, o1::kPeLiveMode, o1::kPeShownMode})
                if (a == p + word) return 4;
            for (u32 half : {o1::kPeSetSlot, o1::kPeExtraSlot, o1::kPeHeader + 4, o1::kPeHeader + 10})
                if (a == p + half) return 2;
            for (u32 byte :
                 {o1::kPeFrameFlag, o1::kPeWindow, o1::kPeLiveChanged, o1::kPeRedraw, o1::kPeRedraw + 1,
                  o1::kPeRedraw + 2, o1::kPeRedraw + 3, o1::kPeBusy, o1::kPeRedrawRequest, o1::kPeCloseRequest})
                if (a == p + byte) return 1;
            return a == kPanelVar ? 4 : 0;
        };
        // The allocator's double hands the block over filled with 0xA5, byte by byte.
        for (const fentest::BusStore& st : watch.Stores()) {
            const u32 width = widthOf(st.address);
            if (width != 0 && st.width != width && !(st.width == 1 && st.value == 0xA5))
                ADD_FAILURE() << "a store of " << st.width << " bytes to a field of " << width << " at 0x" << std::hex
                              << st.address;
        }
    }
    // A frame outside the test's own watch, its stores checked at their fields' widths.
    void Update() {
        if (nds->StoreLog()) return WithMusicPanel<WindowTest>::Update();
        fentest::MemoryWatch watch = WatchMemory();
        WithMusicPanel<WindowTest>::Update();
        ExpectPanelWidths(watch);
    }
    // What overlay 1's display entry leaves: the mode and the record copied, marked changed.
    void Live(u32 mode, u32 off, u32 value, bool byte) {
        Plant32(panel + o1::kPeLiveMode, mode);
        if (byte)
            Put8(panel + o1::kPeLiveCopy + off, value);
        else
            Plant32(panel + o1::kPeLiveCopy + off, value);
        Put8(panel + o1::kPeLiveChanged, 1);
    }
};

TEST_F(Ov1MusicPanelTest, CreationLoadsTheFiguresAndSetsThemUp) {
    for (u32 p : {0u, 2u}) {
        SCOPED_TRACE(p);
        SetUp();
        pick = p;
        // The real parameter set-up, its call compared: the set's figure takes the panel's mask.
        Through(ObjRecSetParams6_routine.address, &ObjRecSetParams6);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Create();
            // The block as the allocator's double hands it over (0xA5), then
            // the panel's fields; the figures' records are their set-up's and
            // the player copies Ov9Head's (both checked below by field).
            std::vector<fentest::ChangedBytes> rows{{panel, std::vector<u8>(648, 0xA5)}};
            rows = rows + watch.AsLeftWithin({{panel + kFigures[0], panel + kFigures[3] + 124},
                                              {panel + o1::kPeLiveCopy, panel + o1::kPeLiveCopy + 52},
                                              {panel + o1::kPeShownCopy, panel + o1::kPeShownCopy + 52}});
            rows = rows + std::vector{fentest::At32(kPanelVar, panel),
                                      fentest::At8(panel + o1::kPeFrameFlag, 0),
                                      fentest::At32(panel + o1::kPeState, 0),
                                      fentest::At8(panel + o1::kPeWindow, 0xFE),
                                      fentest::At32(panel + o1::kPeLiveMode, 0),
                                      fentest::At8(panel + o1::kPeLiveChanged, 0),
                                      fentest::At32(panel + o1::kPeShownMode, 0),
                                      fentest::ZerosAt(panel + o1::kPeRedraw, 4),
                                      {panel + o1::kPeHeader, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF3, 0, 0, 0, 0, 0, 0}},
                                      fentest::At16(panel + o1::kPeSetSlot, kSetSlot),
                                      fentest::At16(panel + o1::kPeExtraSlot, kExtraSlot0 + p),
                                      fentest::At8(panel + o1::kPeBusy, 1),
                                      fentest::At8(panel + o1::kPeRedrawRequest, 1),
                                      fentest::At8(panel + o1::kPeCloseRequest, 0)};
            watch.ExpectChanges(rows);
            ExpectPanelWidths(watch);
            // Each figure's word +56 cleared last as its halfword (the activation cleared it byte by byte
            // before, so only the width shows).
            for (u32 i = 0; i < 4; i++) {
                const u32 at = panel + kFigures[i] + o1::kFigWord56;
                fentest::BusStore last{};
                for (const fentest::BusStore& st : watch.Stores())
                    if (st.address == at) last = st;
                EXPECT_EQ(last, (fentest::BusStore{at, 2, 0})) << "figure " << i;
            }
            // The mask as its set-up stores it (three AND halfwords of 0xFFFF, three OR halfwords of 0),
            // then the priority bits cleared in its second AND and OR words, as halfwords: the last over
            // the 0 just stored, so only the store shows.
            const u32 mask = panel + o1::kPeHeader;
            std::vector<fentest::BusStore> maskStores;
            for (const fentest::BusStore& st : watch.Stores())
                if (st.address >= mask && st.address < mask + 12 && !(st.width == 1 && st.value == 0xA5))
                    maskStores.push_back(st); // past the allocator's fill
            EXPECT_EQ(maskStores, (std::vector<fentest::BusStore>{{mask, 2, 0xFFFF},
                                                                  {mask + 2, 2, 0xFFFF},
                                                                  {mask + 4, 2, 0xFFFF},
                                                                  {mask + 6, 2, 0},
                                                                  {mask + 8, 2, 0},
                                                                  {mask + 10, 2, 0},
                                                                  {mask + 4, 2, 0xF3FF},
                                                                  {mask + 10, 2, 0}}));
        }
        ExpectCallsTo(MemAlloc_routine, {{648, 15}}); // (size, heap kind)
        // (figure, mask): the panel's own call comes first, the figure set-ups' own calls after it.
        const auto params = CallsTo(ObjRecSetParams6_routine.address);
        ASSERT_FALSE(params.empty());
        EXPECT_EQ((std::vector<u32>{params[0].r0, params[0].r1}),
                  (std::vector<u32>{panel + kFigures[0], panel + o1::kPeHeader}));
        ExpectCallsTo(Rand16Below_routine, {{3}}); // (bound): one of the three extra figures
        ExpectCallsTo(Res56Load_routine,
                      {{kResTable, kSetName}, {kResTable, kSetName + 0x10 * (p + 1)}}); // (table, name)
        EXPECT_EQ(State(), 0u);
        EXPECT_EQ(Peek8(panel + o1::kPeWindow), 0xFEu);
        EXPECT_EQ(Peek8(panel + o1::kPeRedrawRequest), 1u);
        EXPECT_EQ(Peek8(panel + o1::kPeCloseRequest), 0u);
        EXPECT_EQ(Busy(), 1u);
        ExpectCallsTo(o1::kGlueCreated, {{o1::kPanelHostRequest}});
        // Both player copies as Ov9Head leaves a record without a list.
        for (u32 copy : {o1::kPeLiveCopy, o1::kPeShownCopy}) {
            EXPECT_EQ(Peek32(panel + copy + o9::kTpEntries), 0u);
            EXPECT_EQ(Peek32(panel + copy + o9::kTpCount), 0u);
            EXPECT_EQ(Peek32(panel + copy + o9::kTpCurrent), 0xFFFFFFFFu);
            EXPECT_EQ(Peek32(panel + copy + o9::kTpPlayed), 0xFFFFFFFFu);
        }
        for (u32 off : {o1::kPeLiveMode, o1::kPeShownMode}) EXPECT_EQ(Peek32(panel + off), 0u);
        EXPECT_EQ(Peek8(panel + o1::kPeLiveChanged), 0u);
        for (u32 i = 0; i < 4; i++) EXPECT_EQ(Flag(i), 0u);
        EXPECT_EQ(Peek16(panel + o1::kPeSetSlot), kSetSlot);
        EXPECT_EQ(Peek16(panel + o1::kPeExtraSlot), kExtraSlot0 + p);
        // The shared mask: identity, its priority bits cleared.
        const u16 mask[6] = {0xFFFF, 0xFFFF, 0xF3FF, 0, 0, 0};
        for (u32 i = 0; i < 6; i++) EXPECT_EQ(Peek16(panel + o1::kPeHeader + 2 * i), mask[i]) << i;

        struct Want {
            u32 slot, number, value, k;
            s32 x, y;
        };
        const Want want[4] = {{kSetSlot, 4, 0, 4, 120, 80},
                              {kSetSlot, 8, 0x100, 5, 120, 100},
                              {kSetSlot, 8, 0x200, 6, 120, 120},
                              {kExtraSlot0 + p, 1, 0x300, 7, 80, 72}};
        // (figure, frame, 0, value; stack: k, 0, 1, 0)
        std::vector<fentest::ArgList> setups;
        for (u32 i = 0; i < 4; i++)
            setups.push_back({panel + kFigures[i], want[i].number, 0, want[i].value, want[i].k, 0, 1, 0});
        ExpectCallsTo(ObjRecSetup_routine, setups);
        for (u32 i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            const u32 fig = panel + kFigures[i];
            EXPECT_EQ(Peek16(fig + 112), want[i].slot) << "the sequence asked for";
            EXPECT_EQ(static_cast<s16>(Peek16(fig + o1::kFigX)), want[i].x);
            EXPECT_EQ(static_cast<s16>(Peek16(fig + o1::kFigY)), want[i].y);
            EXPECT_EQ(Peek16(fig + o1::kFigWord56), 0u);
            const u16 flags = Peek16(fig + o1::kFigFlags);
            EXPECT_EQ(flags & 1u, 1u) << "activated";
            EXPECT_EQ((flags & o1::kFigOwnParams) != 0, i < 3);
            // Figures 1 to 3 take the panel's mask, figure 4 keeps the identity one.
            EXPECT_EQ(Peek16(fig + 16 + 4), i < 3 ? 0xF3FFu : 0xFFFFu);
        }
    }
}

// The reset over fields that all hold something else: state 1 and busy, no redraw asked, both
// modes 0, both player copies as overlay 9's Ov9Head leaves a record without a list, no change
// and no figure flagged; the window, the slots and the close request kept.
TEST_F(Ov1MusicPanelTest, ResetReturnsToIdleWithFreshPlayerCopies) {
    Create();
    Put8(panel + o1::kPeFrameFlag, 1), Plant32(panel + o1::kPeState, 0x5A000006);
    Put8(panel + o1::kPeBusy, 0), Put8(panel + o1::kPeRedrawRequest, 1);
    Plant32(panel + o1::kPeLiveMode, 0x12345678), Plant32(panel + o1::kPeShownMode, 0x9ABCDEF0);
    PlantDistinct(panel + o1::kPeLiveCopy, 52, 0x31), PlantDistinct(panel + o1::kPeShownCopy, 52, 0x57);
    Put8(panel + o1::kPeLiveChanged, 1), Plant32(panel + o1::kPeRedraw, 0x01010101);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov1PanelEReset_routine, {});
    watch.ExpectChanges(
        watch.AsLeftWithin({{panel + o1::kPeLiveCopy, panel + o1::kPeLiveCopy + 52},
                            {panel + o1::kPeShownCopy, panel + o1::kPeShownCopy + 52}}) +
        std::vector{fentest::At8(panel + o1::kPeFrameFlag, 0), fentest::At32(panel + o1::kPeState, 1),
                    fentest::At8(panel + o1::kPeBusy, 1), fentest::At8(panel + o1::kPeRedrawRequest, 0),
                    fentest::At32(panel + o1::kPeLiveMode, 0), fentest::At32(panel + o1::kPeShownMode, 0),
                    fentest::At8(panel + o1::kPeLiveChanged, 0), fentest::ZerosAt(panel + o1::kPeRedraw, 4)});
    ExpectPanelWidths(watch);
    for (u32 copy : {o1::kPeLiveCopy, o1::kPeShownCopy}) {
        SCOPED_TRACE(copy);
        EXPECT_EQ(Peek32(panel + copy + o9::kTpEntries), 0u);
        EXPECT_EQ(Peek32(panel + copy + o9::kTpCount), 0u);
        EXPECT_EQ(Peek32(panel + copy + o9::kTpCurrent), 0xFFFFFFFFu);
        EXPECT_EQ(Peek32(panel + copy + o9::kTpPlayed), 0xFFFFFFFFu);
    }
}

TEST_F(Ov1MusicPanelTest, TheLifeCycleFromCreationToClose) {
    Create();
    hostBusy = 1;
    Update();
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Busy(), 1u);
    hostBusy = 0;
    Update();
    EXPECT_EQ(State(), 2u) << "0 and 1 in one call: the redraw request opens the window";
    EXPECT_EQ(Peek8(panel + o1::kPeRedrawRequest), 0u);
    // The set-up opens the grid window, waits for it, resets and draws the grid.
    const std::vector<std::pair<u32, u32>> panelBytes = {{panel, panel + o1::kPeCloseRequest + 1},
                                                         {kPanelVar, kPanelVar + 4}};
    Put8(panel + o1::kPeRedrawRequest, 1); // asked again meanwhile: beside the busy byte, kept
    // The real label opener, its call compared: (template none, flags none, layout none, text id).
    Through(IdLabelWinCreate_routine.address, &IdLabelWinCreate);
    const size_t from = fentest::callLog.calls.size();
    fentest::MemoryWatch opening = WatchMemory();
    Call(Ov1PanelESetup_routine, {});
    ExpectCallsTo(IdLabelWinCreate_routine, {{0, 0, 0, kLabelWord}}, from);
    const s8 window = static_cast<s8>(Peek8(panel + o1::kPeWindow));
    ASSERT_GE(window, 0);
    // Within the panel (the window module's own bytes are its tests'): busy, the window, settling.
    opening.ExpectChangesWithin(panelBytes, {fentest::At8(panel + o1::kPeBusy, 1),
                                             fentest::At8(panel + o1::kPeWindow, static_cast<u32>(window)),
                                             fentest::At32(panel + o1::kPeState, 3)});
    ExpectPanelWidths(opening);
    EXPECT_EQ(Peek16(Peek32(Slot(static_cast<u32>(window)) + kSlotObject) + 164), kLabelWord)
        << "the opener's r3, its text id";
    Call(Ov1PanelESetup_routine, {});
    EXPECT_EQ(State(), 3u) << "the label is still opening";
    Frame();
    Frame();
    Put8(panel + o1::kPeFrameFlag, 1);
    // What the reset on the way clears, planted non-zero.
    Plant32(panel + o1::kPeLiveMode, 0x11111111), Plant32(panel + o1::kPeShownMode, 0x22222222);
    Plant32(panel + o1::kPeRedraw, 0x01010101), Put8(panel + o1::kPeLiveChanged, 1);
    Put8(panel + o1::kPeRedrawRequest, 1);
    const std::vector<std::pair<u32, u32>> copies = {{panel + o1::kPeLiveCopy, panel + o1::kPeLiveChanged},
                                                     {panel + o1::kPeShownCopy, panel + o1::kPeRedraw}};
    fentest::MemoryWatch drawing = WatchMemory();
    Call(Ov1PanelESetup_routine, {});
    // The player copies as overlay 9's head leaves them (its tests), the rest reset and drawn.
    const std::vector<fentest::ChangedBytes> reset = {
        fentest::At8(panel + o1::kPeFrameFlag, 0),     fentest::At8(panel + o1::kPeBusy, 1),
        fentest::At8(panel + o1::kPeRedrawRequest, 0), fentest::At32(panel + o1::kPeLiveMode, 0),
        fentest::At32(panel + o1::kPeShownMode, 0),    fentest::At8(panel + o1::kPeLiveChanged, 0),
        fentest::ZerosAt(panel + o1::kPeRedraw, 4)};
    drawing.ExpectChangesWithin(panelBytes,
                                drawing.AsLeftWithin(copies) + reset +
                                    std::vector<fentest::ChangedBytes>{fentest::At32(panel + o1::kPeState, 4)});
    ExpectPanelWidths(drawing);
    const auto grids = CallsTo(DisplayLayerLoadImage_routine.address);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].r0, kGrid);
    EXPECT_EQ(grids[0].r1 | grids[0].r2 | grids[0].r3, 0u);
    EXPECT_EQ(grids[0].stack[0], 1u);
    EXPECT_EQ(grids[0].stack[1], 1u);
    // (file, character offset, first row, palette bank; stack: layer, engine)
    ExpectCallsTo(DisplayLayerLoadImage_routine, {{kGrid, 0, 0, 0, 1, 1}});
    // The show step raises the frame flag (and moves the state on, a word); the frame step applies it.
    {
        fentest::MemoryWatch show = WatchMemory();
        EXPECT_EQ(Call(Ov1PanelEShow_routine, {}).r0, 0u);
        ExpectPanelWidths(show);
    }
    EXPECT_EQ(State(), 5u);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch frame = WatchMemory();
    Call(Ov1PanelEFrame_routine, {});
    // Mask bit (1, 2) of the settings, the flag taken back; no mode shown yet.
    frame.ExpectChanges({fentest::At32(kSettings, 1u << 6), fentest::At8(panel + o1::kPeFrameFlag, 0)});
    ExpectPanelWidths(frame);
    ExpectCallsTo(o1::kGlueFrame, {{16}});
    EXPECT_TRUE(CallsTo(ObjRecTick_routine.address).empty());
    Update();
    EXPECT_EQ(State(), 6u);
    EXPECT_EQ(Busy(), 0u);
    // A close request goes back through a host request to 0, then 1, 7 and 8.
    EXPECT_EQ(CallChanging(Ov1PanelEFree_routine, {0}, {fentest::At8(panel + o1::kPeCloseRequest, 1)}), 0u);
    Update();
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(HostRequests(), std::vector<u32>{16});
    Update();
    EXPECT_EQ(State(), 7u);
    EXPECT_EQ(HostRequests(), (std::vector<u32>{16, 16}));
    hostBusy = 1;
    Update();
    EXPECT_EQ(State(), 7u);
    hostBusy = 0;
    Update();
    EXPECT_EQ(State(), 8u);
    EXPECT_EQ(Peek8(panel + o1::kPeWindow), 0xFEu);
    EXPECT_EQ(SlotState(static_cast<u32>(window)), 0u) << "the grid window is closed";
    EXPECT_EQ(Busy(), 0u);
    // Now the release is allowed.
    fentest::callLog.calls.clear();
    Plant32(panel + o1::kPeLiveMode, 0x11111111), Plant32(panel + o1::kPeRedraw, 0x01010101);
    fentest::MemoryWatch freeing = WatchMemory();
    EXPECT_EQ(Call(Ov1PanelEFree_routine, {0}).r0, 1u);
    freeing.ExpectChangesWithin(
        panelBytes,
        freeing.AsLeftWithin(copies) + reset +
            std::vector<fentest::ChangedBytes>{fentest::At32(panel + o1::kPeState, 8), fentest::At32(kPanelVar, 0)});
    ExpectPanelWidths(freeing);
    const auto released = CallsTo(kReleaseTarget);
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0].r0, kResTable);
    EXPECT_EQ(released[0].r1, kSetSlot);
    EXPECT_EQ(released[1].r0, kResTable);
    EXPECT_EQ(released[1].r1, kExtraSlot0 + 1);
    // (resource table, slot): the set's slot, then the extra figure's
    ExpectCallsTo(kReleaseTarget, {{kResTable, kSetSlot}, {kResTable, kExtraSlot0 + 1}});
    const auto frees = CallsTo(MemFree_routine.address);
    ASSERT_EQ(frees.size(), 1u);
    EXPECT_EQ(frees[0].r0, panel);
    ExpectCallsTo(MemFree_routine, {{panel}});
    EXPECT_EQ(Peek32(kPanelVar), 0u);
}

TEST_F(Ov1MusicPanelTest, EachStepStateSaysWhetherThePanelIsBusy) {
    // (state, host busy) -> the state and busy byte left; no change pending.
    // Where the step reads no request, both requests stand raised beside the
    // busy byte and stay so.
    struct Case {
        u32 state, hostBusy, next, busy, requests, hostRequests = 0;
    } cases[] = {
        {1, 1, 1, 1, 1}, // idle, the host still busy
        {1, 0, 1, 0, 0}, // idle with nothing asked
        {5, 1, 5, 1, 1}, // the show's wait, the host still busy
        {5, 0, 6, 0, 0}, // shown at once, nothing changed
        {0, 1, 0, 1, 1}, // waiting for the host
        {8, 0, 8, 0, 1}, // closed
        {7, 1, 7, 9, 1}, // closing, the host still busy
        {2, 0, 2, 9, 0}, // the set-up's and the show's own states: untouched
        {3, 1, 3, 9, 0},
        {4, 0, 4, 9, 0},
        // Both requests raised: idle starts closing, shown goes back to wait
        // for the host; the busy byte alone is stored, the requests stand.
        {1, 0, 7, 1, 1, 1},
        {6, 0, 0, 1, 1, 1},
        {7, 0, 8, 0, 1}, // closing without a window: nothing to close
        // A state word past a halfword is no step's, whatever its low half.
        {0x10001, 0, 0x10001, 9, 0},
        {0x80000005, 0, 0x80000005, 9, 0},
    };
    Spy(IdLabelWinClose_routine.address); // no window here: a call would be for the -2 id
    Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.hostBusy);
        Plant32(panel + o1::kPeState, c.state);
        Put8(panel + o1::kPeCloseRequest, c.requests), Put8(panel + o1::kPeRedrawRequest, c.requests);
        Put8(panel + o1::kPeLiveChanged, 0);
        Put8(panel + o1::kPeBusy, c.busy == 9 ? 0x5A : c.busy ^ 1);
        hostBusy = c.hostBusy;
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Update();
        std::vector<fentest::ChangedBytes> rows;
        if (c.busy != 9) rows.push_back(fentest::At8(panel + o1::kPeBusy, c.busy));
        if (c.next != c.state) rows.push_back(fentest::At32(panel + o1::kPeState, c.next));
        watch.ExpectChanges(rows);
        ExpectPanelWidths(watch);
        EXPECT_EQ(HostRequests(), std::vector<u32>(c.hostRequests, 16));
        ExpectCallsTo(IdLabelWinClose_routine, {});
    }
}

// The opener may give no window (-2, kept as the byte 0xFE): the settling step asks about it as the
// word -2, and while it is busy only the busy byte is stored.
TEST_F(Ov1MusicPanelTest, SettlingAsksAboutTheWindowByItsSignedId) {
    Create();
    Plant32(panel + o1::kPeState, 3);
    Put8(panel + o1::kPeWindow, 0xFE), Put8(panel + o1::kPeBusy, 0);
    Returns(LabelWinIsBusy_at_0202FEF0_routine.address, 1);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov1PanelESetup_routine, {});
    watch.ExpectChanges({fentest::At8(panel + o1::kPeBusy, 1)});
    ExpectPanelWidths(watch);
    ExpectCallsTo(LabelWinIsBusy_at_0202FEF0_routine, {{0xFFFFFFFE}}); // (window id)
    ExpectCallsTo(Ov1PanelEReset_routine, {});
}

TEST_F(Ov1MusicPanelTest, AForcedReleaseClosesAnOpenWindow) {
    Create();
    Update();
    Call(Ov1PanelESetup_routine, {});
    const u32 window = Peek8(panel + o1::kPeWindow);
    EXPECT_EQ(Call(Ov1PanelEFree_routine, {1}).r0, 1u);
    EXPECT_EQ(SlotState(window), 0u);
    EXPECT_EQ(CallsTo(kReleaseTarget).size(), 2u);
    EXPECT_EQ(Peek32(kPanelVar), 0u);
}

TEST_F(Ov1MusicPanelTest, TheShownPanelFlagsTheFiguresWhoseInputsChanged) {
    struct Case {
        const char* what;
        u32 mode; // live mode; the shown one is 2
        u32 off, value;
        bool byte;
        bool changed;
        u8 flags[4];
        u8 busy;
        u32 shown = 0, shownMode = 2; // the shown copy's word at off (0: as created) and the shown mode
    };
    // clang-format off
    const Case cases[] = {
        {"playing flag", 2, o9::kTpPlaying, 1, true, true, {0, 0, 1, 1}, 1},
        {"key lock", 2, o9::kTpLocked, 1, true, true, {1, 0, 0, 0}, 1},
        {"button 1 timer", 2, o9::kTpButton1, 3, false, true, {1, 0, 0, 0}, 1},
        {"repeat", 2, o9::kTpRepeat, 1, true, true, {0, 1, 0, 0}, 1},
        {"button 2 timer", 2, o9::kTpButton2, 4, false, true, {0, 1, 0, 0}, 1},
        {"word +48", 2, o9::kTpWord48, 0xFFFFFFFD, false, true, {0, 0, 1, 0}, 1},
        {"current track only", 2, o9::kTpCurrent, 3, false, true, {0, 0, 0, 0}, 1},
        {"display mode", 3, o9::kTpCurrent, 0xFFFFFFFF, false, true, {1, 1, 1, 1}, 1},
        {"not marked changed", 3, o9::kTpPlaying, 1, true, false, {0, 0, 0, 0}, 0},
        // Whole words: a difference in the upper half alone is a change.
        {"button 1 timer, upper half", 2, o9::kTpButton1, 0x10000, false, true, {1, 0, 0, 0}, 1},
        {"button 2 timer, upper half", 2, o9::kTpButton2, 0x40000, false, true, {0, 1, 0, 0}, 1},
        {"display mode, upper half", 0x10002, o9::kTpCurrent, 3, false, true, {1, 1, 1, 1}, 1},
        {"shown display mode, upper half", 2, o9::kTpCurrent, 3, false, true, {1, 1, 1, 1}, 1, 0, 0x10002},
        {"shown button 1 timer, upper half", 2, o9::kTpButton1, 5, false, true, {1, 0, 0, 0}, 1, 0x10005},
        {"shown button 2 timer, upper half", 2, o9::kTpButton2, 5, false, true, {0, 1, 0, 0}, 1, 0x30005},
        {"shown word +48, upper half", 2, o9::kTpWord48, 5, false, true, {0, 0, 1, 0}, 1, 0x20005},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Create();
        Plant32(panel + o1::kPeState, 6);
        Plant32(panel + o1::kPeLiveMode, 2);
        Plant32(panel + o1::kPeShownMode, c.shownMode);
        if (c.shown) Plant32(panel + o1::kPeShownCopy + c.off, c.shown);
        Put8(panel + o1::kPeRedrawRequest, 0);
        Live(c.mode, c.off, c.value, c.byte);
        if (!c.changed) Put8(panel + o1::kPeLiveChanged, 0);
        Put8(panel + o1::kPeBusy, 1 - c.busy); // so that the busy store shows
        // Flags still raised from before (not 1, not 0): each store is its own byte.
        PlantBytes(panel + o1::kPeRedraw, {0x5A, 0x5B, 0x5C, 0x5D});
        fentest::MemoryWatch watch = WatchMemory();
        Update();
        // The flagged figures, the live copy taken as shown, the change taken back.
        std::vector<fentest::ChangedBytes> changes = {fentest::At8(panel + o1::kPeBusy, c.busy)};
        for (u32 i = 0; i < 4; i++)
            if (c.flags[i]) changes.push_back(fentest::At8(panel + o1::kPeRedraw + i, 1));
        if (c.changed) {
            changes.push_back(fentest::At8(panel + o1::kPeLiveChanged, 0));
            changes.push_back(fentest::At32(panel + o1::kPeShownMode, c.mode));
            changes.push_back({panel + o1::kPeShownCopy, Bytes(panel + o1::kPeLiveCopy, o9::kTpSize)});
        }
        watch.ExpectChanges(changes);
        ExpectPanelWidths(watch);
    }
}

TEST_F(Ov1MusicPanelTest, TheShowStepRedrawsTheFlaggedFigures) {
    struct Case {
        const char* what;
        u32 mode;
        u8 locked, repeat, playing;
        s32 timer1, timer2, word48;
        u32 frames[4];
        s32 x1, y1, x2, y2, x3;
        int livePlaying = -1; // the live copy's playing byte, the shown copy's when -1
    };
    // clang-format off
    const Case cases[] = {
        {"plain, mode 2", 2, 0, 0, 0, 0, 0, 0, {2, 6, 0, 1}, 160, 22, 180, 22, 136},
        {"lit buttons, mode 1", 1, 0, 0, 1, 4, 2, 7, {5, 9, 1, 0}, 228, 82, 228, 96, 139},
        {"locked and repeating, lit", 3, 1, 1, 1, 1, 1, -3, {3, 7, 1, 0}, 228, 82, 228, 96, 135},
        {"locked and repeating, timers run out", 2, 1, 1, 0, -1, -2, -4, {4, 8, 0, 1}, 160, 22, 180, 22, 134},
        // The mode is a whole word: 0x10002 is not the track list's 2.
        {"mode 0x10002", 0x10002, 0, 0, 0, 0, 0, 0, {2, 6, 0, 1}, 228, 82, 228, 96, 136},
        // The playing figure follows the live copy, the fourth figure the shown one.
        {"live copy playing, shown not", 2, 0, 0, 0, 0, 0, 0, {2, 6, 1, 1}, 160, 22, 180, 22, 136, 1},
        {"shown copy playing, live not", 2, 0, 0, 1, 0, 0, 0, {2, 6, 0, 0}, 160, 22, 180, 22, 136, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Create();
        fentest::callLog.calls.clear();
        const u32 shown = panel + o1::kPeShownCopy;
        Plant32(panel + o1::kPeShownMode, c.mode);
        Put8(shown + o9::kTpLocked, c.locked);
        Put8(shown + o9::kTpRepeat, c.repeat);
        Put8(shown + o9::kTpPlaying, c.playing);
        Put8(panel + o1::kPeLiveCopy + o9::kTpPlaying,
             c.livePlaying < 0 ? c.playing : static_cast<u8>(c.livePlaying));
        Put8(panel + o1::kPeLiveCopy + o9::kTpLocked, 0x80); // beside the live playing byte, not read
        // Old positions past a byte: each halfword is replaced whole.
        for (u32 fig : {o1::kPeFigure1, o1::kPeFigure2, o1::kPeFigure3}) Plant32(panel + fig + o1::kFigX, 0x7A5B6C5D);
        Plant32(shown + o9::kTpButton1, static_cast<u32>(c.timer1));
        Plant32(shown + o9::kTpButton2, static_cast<u32>(c.timer2));
        Plant32(shown + o9::kTpWord48, static_cast<u32>(c.word48));
        for (u32 i = 0; i < 4; i++) Put8(panel + o1::kPeRedraw + i, 1);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1PanelEShow_routine, {}).r0, 0u);
        // The figures as the set-up leaves them (its tests), placed, and their flags taken back; only a drawn
        // panel moves on.
        watch.ExpectChanges(watch.AsLeftWithin({{panel + o1::kPeFigure1, panel + o1::kPeFigure4 + 124}}) +
                            std::vector<fentest::ChangedBytes>{
                                fentest::ZerosAt(panel + o1::kPeRedraw, 4),
                                fentest::At16(panel + o1::kPeFigure1 + o1::kFigX, static_cast<u32>(c.x1)),
                                fentest::At16(panel + o1::kPeFigure1 + o1::kFigY, static_cast<u32>(c.y1)),
                                fentest::At16(panel + o1::kPeFigure2 + o1::kFigX, static_cast<u32>(c.x2)),
                                fentest::At16(panel + o1::kPeFigure2 + o1::kFigY, static_cast<u32>(c.y2)),
                                fentest::At16(panel + o1::kPeFigure3 + o1::kFigX, static_cast<u32>(c.x3)),
                                fentest::At16(panel + o1::kPeFigure3 + o1::kFigY, 156)});
        ExpectPanelWidths(watch);
        const auto setups = Setups();
        ASSERT_EQ(setups.size(), 4u);
        const u32 values[4] = {0, 0x100, 0x200, 0x300}, ks[4] = {4, 5, 6, 7};
        for (u32 i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(setups[i].r0, panel + kFigures[i]);
            EXPECT_EQ(setups[i].r1, c.frames[i]);
            EXPECT_EQ(setups[i].r2, 0u);
            EXPECT_EQ(setups[i].r3, values[i]);
            EXPECT_EQ(
                (std::vector<u32>{setups[i].stack[0], setups[i].stack[1], setups[i].stack[2], setups[i].stack[3]}),
                (std::vector<u32>{ks[i], 0, 1, 0}));
            EXPECT_EQ(Flag(i), 0u);
        }
        // Each set-up whole: (figure, frame, 0, value; stack: k, 0, 1, 0).
        std::vector<fentest::ArgList> rows;
        for (u32 i = 0; i < 4; i++) rows.push_back({panel + kFigures[i], c.frames[i], 0, values[i], ks[i], 0, 1, 0});
        ExpectCallsTo(ObjRecSetup_routine, rows);
        const auto at = [&](u32 fig, u32 off) { return static_cast<s16>(Peek16(panel + fig + off)); };
        EXPECT_EQ(at(o1::kPeFigure1, o1::kFigX), c.x1);
        EXPECT_EQ(at(o1::kPeFigure1, o1::kFigY), c.y1);
        EXPECT_EQ(at(o1::kPeFigure2, o1::kFigX), c.x2);
        EXPECT_EQ(at(o1::kPeFigure2, o1::kFigY), c.y2);
        EXPECT_EQ(at(o1::kPeFigure3, o1::kFigX), c.x3);
        EXPECT_EQ(at(o1::kPeFigure3, o1::kFigY), 156);
        EXPECT_EQ(at(o1::kPeFigure4, o1::kFigX), 80) << "figure 4 stays where it was made";
    }
    // Unflagged figures are left alone.
    SetUp();
    Create();
    fentest::callLog.calls.clear();
    Put8(panel + o1::kPeRedraw + 1, 1);
    Call(Ov1PanelEShow_routine, {});
    ASSERT_EQ(Setups().size(), 1u);
    EXPECT_EQ(Setups()[0].r0, panel + o1::kPeFigure2);
    ExpectCallsTo(ObjRecSetup_routine, {{panel + o1::kPeFigure2, 6, 0, 0x100, 5, 0, 1, 0}});
}

TEST_F(Ov1MusicPanelTest, TheFrameStepAdvancesTheFiguresOfTheShownMode) {
    struct Case {
        u32 mode;
        s32 word48;
        std::vector<u32> figures;
    };
    const Case cases[] = {
        {0, 5, {}},
        {1, 5, {o1::kPeFigure1, o1::kPeFigure2}},
        {2, 5, {o1::kPeFigure1, o1::kPeFigure2}},
        {3, 0, {o1::kPeFigure1, o1::kPeFigure2, o1::kPeFigure4}},
        {3, 1, {o1::kPeFigure1, o1::kPeFigure2, o1::kPeFigure4, o1::kPeFigure3}},
        {3, -1, {o1::kPeFigure1, o1::kPeFigure2, o1::kPeFigure4}},
        // Whole mode words: 0x10000 is not 0, 0x10003 not the pair list's 3.
        {0x10000, 5, {o1::kPeFigure1, o1::kPeFigure2}},
        {0x10003, 5, {o1::kPeFigure1, o1::kPeFigure2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SetUp();
        Create();
        fentest::callLog.calls.clear();
        Plant32(panel + o1::kPeShownMode, c.mode);
        Plant32(panel + o1::kPeShownCopy + o9::kTpWord48, static_cast<u32>(c.word48));
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1PanelEFrame_routine, {});
        watch.ExpectUnchanged(); // no frame flag: no setting, no glue
        ExpectPanelWidths(watch);
        std::vector<fentest::CallRow> ticks;
        for (u32 figure : c.figures) ticks.push_back({ObjRecTick_routine.address, {panel + figure}});
        ExpectCallList(ticks);
    }
}

} // namespace
} // namespace music_panel_test
