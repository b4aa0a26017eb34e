// The redraw series and the party re-setup around it: the steps in their
// order with the arguments each callee's contract names, the layer orders
// (through the real routines) on either side of the fades, and the redraw
// mark set last. The frame wait, the view byte, the control byte, the rows
// reset, the redraw flag, the effects wait, the display cells' set-up and the
// control block's forced reset with its panel rebuild are the real routines,
// recorded on the way, and so is the frame steps' overview flag clear (the
// frame steps' co-task yield, the screen entries behind the cells, overlay 10's effect test and the routines
// behind the panels' words doubled); the draw flags and the overview's layer
// switch run for real with neither overview layer in use; the fades and the
// palette clear are doubles.
#include <set>
#include <utility>
#include <vector>

#include "game/declarations/ov10.h"
#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/overlays/ov29/tests/panel_rebuild.h"

namespace redraw_test {
namespace {
using namespace ov29test;

constexpr u32 kOrderTable = 0x02250000, kControlVar = 0x02250100, kFrameFlags = 0x02250300, kHolder = 0x02250400,
              kRowsBlock = 0x02251000, kControl = 0x02254000;
// The display set's four cells (map records at +8 of each 24-byte cell), the
// shown levels' block (level 1 at +4), the raised-effect flag byte.
constexpr u32 kDisplaySetVar = 0x02255000, kDisplaySet = 0x02255100, kMaps = 0x02255400, kMapCells = 0x02255600;
constexpr u32 kMapBytes = 16;
constexpr u32 kShownVar = 0x02256000, kShown = 0x02256040, kEffectFlag = 0x02256100;
// The grid mode's global bytes and the overview record: neither map layer
// of the overview in use, so that its view blanking draws nothing.
constexpr u32 kGlobalBytes = 0x02257000, kOverviewRecord = 0x02257020;
constexpr u32 kEntryA = ForwardTableEntryA_routine.address, kEntryB = ForwardTableEntryB_routine.address,
              kRunning = Ov10EffectsRunning_routine.address, kSettle = Ov10EffectsSettle_routine.address;
constexpr u32 kDrawFlags = GridDrawFlagsSet_routine.address, kFadeSet = SetSlotAnimMode_routine.address,
              kFadeWait = WaitSlotAnim_routine.address, kPalette = ClearPaletteBuffer0_routine.address,
              kCells = DisplayCellsInit_routine.address, kControlReset = ModeControlForceReset_routine.address,
              kWaitFrames = ModeWaitFrames_routine.address, kViewByte = SetViewByte30_routine.address,
              kEffects = WaitEffectsDone_routine.address, kRows = ResetMessageRows_routine.address,
              kControlByte = ModeControlByte1Set_routine.address, kLayerSwitch = OverviewLayerASwitch_routine.address,
              kRedrawFlag = ModeRedrawFlagSet_routine.address;

// A step as seen by its double; `args` counts the registers its contract names.
struct Step {
    u32 routine, args, r0 = 0, r1 = 0, r2 = 0;
    bool operator==(const Step&) const = default;
};

class RedrawTest : public ModeStateTest, public ov29real::WithPanelRebuild<RedrawTest> {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState();
        Plant32(0x020090BC, kOrderTable);
        const auto seen = [this](u32*) {
            topOrder.push_back(Peek32(kOrderTable));
            redrawMark.push_back(Ms8(kMsTurnsOver));
        };
        for (u32 address : {kFadeSet, kFadeWait, kPalette}) Ov29Double(address, seen);
        const std::pair<u32, void (*)()> real[] = {{kWaitFrames, &ModeWaitFrames},
                                                   {kViewByte, &SetViewByte30},
                                                   {kRows, &ResetMessageRows},
                                                   {kControlByte, &ModeControlByte1Set},
                                                   {kRedrawFlag, &ModeRedrawFlagSet},
                                                   {kCells, &DisplayCellsInit},
                                                   {kControlReset, &ModeControlForceReset},
                                                   {kEffects, &WaitEffectsDone},
                                                   {kDrawFlags, &GridDrawFlagsSet},
                                                   {kLayerSwitch, &OverviewLayerASwitch}};
        for (auto [address, routine] : real) Ov29Through(address, routine, seen);
        // The control block with its panels, the frame flags (the grid on
        // screen: redraw steps), the message rows, each marked.
        Plant32(0x022E8CE4, kControlVar);
        for (u32 pool : {0x0204AEACu, 0x0204AECCu}) Plant32(pool, kGlobalBytes);
        Fill(kGlobalBytes, 16, 0);
        Plant32(0x0233A158, kOverviewRecord);
        Fill(kOverviewRecord, 0x20, 0);
        SetMs8(kMsGridDrawState + 0xE447, 1);
        SetMs8(kMsGridDrawState + 0xE448, 1);
        Plant32(kControlVar, kControl);
        Fill(kControl, 0x230, 0xEE);
        UsePanelRebuild(kControlVar);
        SetMs8(kMsTurnsOver, 0); // the turns still run
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu, 0x022EA31Cu, 0x022EA320u}) Plant32(pool, kFrameFlags);
        Fill(kFrameFlags, 8, 0);
        Put8(kFrameFlags + 3, 1);
        Plant32(ov29::kHolderPool, kHolder);
        Plant32(kHolder + ov29::kHolderState, kRowsBlock);
        Fill(kRowsBlock, ov29::kSecondBytes, 0);
        Put8(kRowsBlock + ov29::kSsRowWindow, ov29::kNoWindowWord); // no row window open
        for (u32 i = 0; i < ov29::kRows; i++) Put8(kRowsBlock + ov29::kRowBytes * i, 0x5A);
        Ov29Double(CoTaskYield_routine.address);
        Ov29Through(OverviewFlagsClear_routine.address, &OverviewFlagsClear);
        PlantDisplayCells();
        PlantEffectsWait();
    }
    // The display set's four cells, each map's cells marked.
    void PlantDisplayCells() {
        for (u32 pool : {0x02051EECu, 0x02051C20u, 0x02051DF8u, 0x02051E88u}) Plant32(pool, kDisplaySetVar);
        Plant32(kDisplaySetVar, kDisplaySet);
        Fill(kDisplaySet, 96, 0);
        for (u32 i = 0; i < 4; i++) {
            const u32 map = kMaps + 32 * i, cells = kMapCells + 0x20 * i;
            Fill(map, 32, 0);
            Plant32(map + 20, kMapBytes);
            Plant32(map + 24, cells);
            Fill(cells, 0x20, 0xEE);
            Plant32(kDisplaySet + 24 * i + 8, map);
        }
        // The screen entries: r0 the entry, 0 or 1.
        for (u32 a : {kEntryA, kEntryB}) Ov29Fake(a, [](u32* r) { EXPECT_LE(r[0], 1u) << "entry 0 or 1"; });
    }
    // No effects running, the shown level full, no raised effect level; the
    // mode's effect records marked, so that their reset shows.
    void PlantEffectsWait() {
        OverlayDouble(10, kRunning, [](u32* r) {
            EXPECT_LE(r[0], 1u) << "group 0 or 1";
            EXPECT_LE(r[1], 1u) << "kind 0 or 1";
            r[0] = 0;
        });
        OverlayDouble(10, kSettle);
        Plant32(0x022E3A3C, kEffectFlag);
        Put8(kEffectFlag, 0);
        for (u32 pool : {0x022DE5ECu, 0x022DE604u}) Plant32(pool, kShownVar);
        Plant32(kShownVar, kShown);
        Fill(kShown, 16, 0);
        Put16(kShown + 4, 256);
        SetMs32(kMsWord1A238, 12);
        for (u32 i = 0; i < 3; i++)
            for (u32 w = 0; w < 16; w += 4) SetMs32(kMsRecords618 + 16 * i + w, 5);
    }
    bool CellsCleared() {
        for (u32 i = 0; i < 4; i++) {
            const u32 map = kMaps + 32 * i, cells = kMapCells + 0x20 * i;
            if (Bytes(cells, kMapBytes) != std::vector<u8>(kMapBytes, 0) || Peek8(map + 1) != 1) return false;
        }
        return true;
    }
    // The screen entries each step's cells reached: address + entry.
    static std::vector<u32> ScreenEntries() {
        std::vector<u32> out;
        for (const fentest::Call& c : fentest::callLog.calls)
            if (c.address == kEntryA || c.address == kEntryB) out.push_back(c.address + c.r0);
        return out;
    }
    // The frames the waits took.
    static size_t Frames() { return CallsTo(CoTaskYield_routine.address).size(); }
    std::vector<Step> Steps(const std::vector<Step>& want) {
        std::vector<Step> out;
        // The series' own steps, not the calls inside them.
        const std::set<u32> inner = {
            CoTaskYield_routine.address, OverviewFlagsClear_routine.address, kEntryA, kEntryB, kRunning, kSettle,
            ov29real::kPanelsShown};
        std::vector<fentest::Call> calls;
        for (const fentest::Call& c : fentest::callLog.calls)
            if (!inner.count(c.address)) calls.push_back(c);
        for (size_t i = 0; i < calls.size(); i++) {
            const u32 n = i < want.size() ? want[i].args : 3;
            out.push_back(
                {calls[i].address, n, n > 0 ? calls[i].r0 : 0, n > 1 ? calls[i].r1 : 0, n > 2 ? calls[i].r2 : 0});
        }
        return out;
    }
    // Where the real steps keep their state (their own tests check it): the
    // layer orders, the frame flags, the message rows, the control block, the
    // display cells, the mode's effect records, its view words before the
    // view byte, and the overview's buffers.
    static std::vector<std::pair<u32, u32>> Theirs() {
        return {{kOrderTable, kOrderTable + 0x10},
                {kFrameFlags, kFrameFlags + 8},
                {kRowsBlock, kRowsBlock + ov29::kSecondBytes},
                {kControl, kControl + 0x230},
                {kMaps, kMapCells + 0x80},
                {kModeStateBlock + kMsRecords618, kModeStateBlock + kMsRecords618 + 0x40},
                {kModeStateBlock + kMsWord1A238, kModeStateBlock + kMsViewByte1A24C},
                {kModeStateBlock + kMsGridDrawState, kModeStateBlock + kMsGridDrawState + 0xE449}};
    }
    // The redraw mark, the series' own store, beside the view byte the view
    // step sets.
    static std::vector<fentest::ChangedBytes> Marks() {
        return {fentest::At8(kModeStateBlock + kMsViewByte1A24C, 1), fentest::At8(kModeStateBlock + kMsTurnsOver, 1)};
    }
    std::vector<u32> topOrder; // the top screen's first layer at each step
    std::vector<u8> redrawMark;
};

const std::vector<Step> kRedrawSteps = {
    {kDrawFlags, 1, 0}, {kFadeSet, 3, 2, 0x1000, 0}, {kFadeSet, 3, 2, 0x1000, 1},
    {kFadeWait, 1, 0},  {kDrawFlags, 1, 1},          {kPalette, 0},
    {kCells, 0},        {kControlReset, 0},          {kWaitFrames, 2, 2, 79},
    {kViewByte, 1, 1},
};

TEST_F(RedrawTest, RedrawSeriesInOrder) {
    Plant32(kOrderTable, 1);
    fentest::MemoryWatch watch = WatchMemory();
    Call(ModeRedrawSequence_routine, {});
    watch.ExpectChanges(Marks() + watch.AsLeftWithin(Theirs()));
    EXPECT_EQ(Steps(kRedrawSteps), kRedrawSteps);
    // Plain order (layer 0 first) from the fades on, swapped again after the wait.
    EXPECT_EQ(topOrder, (std::vector<u32>{1, 0, 0, 0, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(redrawMark, std::vector<u8>(10, 0));
    EXPECT_EQ(Ms8(kMsTurnsOver), 1u);
    EXPECT_EQ(Peek32(kOrderTable + 4), 0u);
    EXPECT_EQ(Peek32(kOrderTable + 8), 2u);
    EXPECT_EQ(Frames(), 2u);
    EXPECT_EQ(Ms8(kMsViewByte1A24C), 1u);
    EXPECT_EQ(Ms8(kMsGridDrawState + 0xE447), 0u) << "the overview's layer A switch off";
    EXPECT_EQ(Ms8(kMsGridDrawState + 0xE448), 0u) << "and layer B's";
    // The cells cleared and marked, then both screens' entries 0 and 1.
    EXPECT_TRUE(CellsCleared());
    EXPECT_EQ(ScreenEntries(), (std::vector<u32>{kEntryA, kEntryA + 1, kEntryB, kEntryB + 1}));
    // The control block forced back, its panels rebuilt (an empty party).
    EXPECT_EQ(Peek32(kControl + 0x0C), 3u);
    EXPECT_EQ(Peek16(kControl + 0x10), 0xFFFFu);
    EXPECT_EQ(Peek16(kControl + 8), 0xFFFFu);
    ExpectPanelsCleared(kControl);
}

TEST_F(RedrawTest, PartyResetupWrapsTheSeries) {
    fentest::MemoryWatch watch = WatchMemory();
    Call(PartyResetupSequence_routine, {});
    watch.ExpectChanges(Marks() + watch.AsLeftWithin(Theirs()));
    std::vector<Step> want = {{kEffects, 1, 0}, {kRows, 1, 0}, {kControlByte, 1, 0}, {kLayerSwitch, 1, 0}};
    want.insert(want.end(), kRedrawSteps.begin(), kRedrawSteps.end());
    want.push_back({kRedrawFlag, 1, 0});
    EXPECT_EQ(Steps(want), want);
    // The mark is set before the series and again at its end.
    EXPECT_EQ(redrawMark.at(3), 0u);
    EXPECT_EQ(redrawMark.at(4), 1u);
    EXPECT_EQ(Ms8(kMsTurnsOver), 1u);
    for (u32 i = 0; i < ov29::kRows; i++) EXPECT_EQ(Peek8(kRowsBlock + ov29::kRowBytes * i), 0u) << "row " << i;
    EXPECT_EQ(Peek8(kControl + 1), 0u);
    EXPECT_EQ(Peek8(kControl), 0xEEu);
    EXPECT_EQ(Peek8(kFrameFlags + 3), 0u) << "the redraw flag cleared last";
    EXPECT_EQ(Frames(), 2u) << "no effect to wait for: the series' two frames only";
    // The effects wait with nothing running: group 0 asked for both kinds,
    // nothing settled, the mode's effect records reset.
    std::vector<std::pair<u32, u32>> asked;
    for (const auto& c : CallsTo(kRunning)) asked.emplace_back(c.r0, c.r1);
    EXPECT_EQ(asked, (std::vector<std::pair<u32, u32>>{{0, 0}, {0, 1}}));
    EXPECT_TRUE(CallsTo(kSettle).empty());
    EXPECT_EQ(Ms32(kMsWord1A238), 0u);
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(Ms32(kMsRecords618 + 16 * i), 0xFFFFFFFFu) << i;
}

} // namespace
} // namespace redraw_test
