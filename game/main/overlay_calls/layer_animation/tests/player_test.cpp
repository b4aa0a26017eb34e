// The player over the module's own routines (slots, frames, presets, quad
// layer), with the display, palette and map services and the pool targets of
// the forwarders as doubles: a sheet played to its end, the interpolated blend
// pair, fades, a looping quad image, and the saved settings.
#include <gtest/gtest.h>

#include "game/main/overlay_calls/layout.h"
#include "game/main/overlay_calls/tests/division.h"
#include "game/tests/fixture/game_test.h"

namespace player_test {
namespace {

using namespace fentest;
using namespace ovcalls;
using fen::u16;

constexpr u32 kAnchor = 0x021D0000, kWork = 0x021D1000, kTable = kWork + kWorkTable, kMap = 0x021D3000;
constexpr u32 kSheet = 0x021E0000, kFrameTable = kSheet + 0x40, kLoop = kSheet + 0x80, kFrames = 0x021E1000;
constexpr u32 kColours = 0x021E8000, kImage = 0x021F0000, kPlayer = 0x021F8000, kPos = 0x021F8100,
              kPalette = 0x021F8200;
constexpr u32 kPutCell = 0x0200B3FC, kGridSet = 0x02009454, kPairSet = 0x020094C4, kOrderSet = 0x020090A0;
constexpr u32 kGridGet = 0x02009498, kPairGet = 0x020094E8, kOrderGet = 0x020090F4, kGridRestore = 0x0200946C,
              kOrderRestore = 0x020090C0, kScaled = 0x0200C020, kMarkDirty = 0x0200A504, kSlotCopy = 0x01FF8CDC;
constexpr u32 kCallA = 0x02350000, kCallB = 0x02350100, kCallC = 0x02350200, kColoursLoad = 0x02350300,
              kQuadA = 0x02350400, kQuadB = 0x02350500;
constexpr u32 kFull = 3200; // K, the full fade level

class LayerPlayerTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        for (u32 pool :
             {0x02063A30u, 0x02063BB4u, 0x02063DE0u, 0x02063E3Cu, 0x02063E64u, 0x02063E90u, 0x02063EACu, 0x02063EDCu,
              0x02063F2Cu, 0x02063F74u, 0x02063FA0u, 0x02063FC0u, 0x02064074u, 0x02064094u, 0x020640B8u})
            Plant32(pool, kAnchor);
        // The work block with its empty resource slots, and the planted
        // resources' headers and frames: zero where the tests set nothing.
        PlantZero(kWork, kMap - kWork);
        PlantZero(kSheet, 0x100);
        PlantZero(kFrames, 0x800);
        PlantZero(kImage, 0x400);
        Plant32(kAnchor, kWork);
        Plant32(0x02064660, kFull);
        Plant32(0x020648F8, 0x0FFF);
        Plant32(kWork + kScreenMap, kMap);
        Plant32(kWork + 32 + kScreenMap, kMap + 0x100);
        Plant32(0x02063E40, kCallA), Plant32(0x02063E94, kCallB), Plant32(0x02063EB0, kCallC);
        Plant32(0x02064078, kColoursLoad), Plant32(0x02063FC4, kQuadA), Plant32(0x02064098, kQuadB);
        Double(0x0208FEA4, ovcallstest::DivideS32);
        Fake(kPutCell, [this](u32* r) {
            if (r[2] != 0) drawn.push_back(r[2] - 0x1000);
        });
        for (u32 a : {kGridSet, kPairSet, kOrderSet, kGridGet, kPairGet, kOrderGet, kGridRestore, kOrderRestore,
                      kScaled, kMarkDirty, kSlotCopy, kCallA, kColoursLoad, kQuadA, kQuadB})
            Spy(a);
        Returns(kCallB, kPalette);
        Returns(kCallC, kPos);
        // Slot 1: the sheet; slot 2: the quad image (plain data).
        Plant32(kTable + kSlotSize + kSlotSheet, kSheet);
        Plant32(kTable + 2 * kSlotSize + kSlotPlain, kImage);
        Plant32(kSheet + 0x04, kFrameTable);
        Plant32(kSheet + 0x10, kColours);
        Plant32(kSheet + 0x14, kLoop);
        Fill(kPlayer, 64, 0);
    }
    // A one-shot sheet: frame i is one cell 0x1000 + i.
    void Sheet(std::vector<std::tuple<s16, u32, s16, s16>> frames) { // duration, level, q0, q1
        Plant32(kSheet, static_cast<u32>(frames.size()));
        for (u32 i = 0; i < frames.size(); i++) {
            const u32 at = kFrames + 0x100 * i;
            auto [duration, level, q0, q1] = frames[i];
            Plant32(kFrameTable + 4 * i, at);
            Put16(at + 4, 1), Put16(at + 6, 1), Put16(at + 8, static_cast<u16>(duration));
            Put16(at + 0x0C, static_cast<u16>(q0)), Put16(at + 0x0E, static_cast<u16>(q1));
            Plant32(at + 0x1C, level);
            Put16(at + 0x24, static_cast<u16>(0x1000 + i));
        }
    }
    void Open(u32 id, u32 layer) {
        Call(LayerAnimPlayerSetId_routine, {kPlayer, id});
        EXPECT_EQ(Call(LayerAnimPlayerOpen_routine, {kPlayer, layer}).r0, 1u);
    }
    // Every step's stores are checked against the widths of the player's fields and the position words; a
    // step the test watches itself is checked where it asserts its changes.
    u32 Step() { return CallSeeingWidths(LayerAnimPlayerStep_routine, {kPlayer}); }
    // An open's whole effect: the sheet, no image, frame 0, opened and not finished, the position words
    // saved as halfwords and cleared, and the layer's order flag as `order` leaves it.
    static std::vector<ChangedBytes> OpenChanges(u32 order) {
        return {At32(kPlayer + 0x04, kSheet),
                At32(kPlayer + 0x08, 0),
                At32(kPlayer + 0x0C, 0),
                At32(kPlayer + 0x10, 0),
                At16(kPlayer + 0x38, 0x1234),
                At16(kPlayer + 0x3A, 0x8765),
                At8(kPlayer + 0x3D, 1),
                At8(kPlayer + 0x3E, 0),
                At32(kPos + 4, 0),
                At32(kPos + 8, 0),
                At8(kWork + 0x660, order)};
    }
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a == kPos + 4 || a == kPos + 8) return 4;
            if (a < kPlayer || a >= kPlayer + 0x40) return 0;
            switch (a - kPlayer) {
            case 0x00:
            case 0x38:
            case 0x3A: return 2;
            case 0x1C:
            case 0x3C:
            case 0x3D:
            case 0x3E: return 1;
            case 0x04:
            case 0x08:
            case 0x0C:
            case 0x10:
            case 0x14:
            case 0x20:
            case 0x24: return 4;
            default: return 0;
            }
        });
    }
    // The blend pairs set since the log was cleared, as (a, b).
    std::vector<std::pair<s32, s32>> Pairs() {
        std::vector<std::pair<s32, s32>> out;
        for (const fentest::Call& c : CallsTo(kPairSet))
            out.push_back({static_cast<s16>(c.r0), static_cast<s16>(c.r1)});
        return out;
    }
    std::vector<u32> drawn;
};

TEST_F(LayerPlayerTest, SheetPlaysEachFrameForItsDurationThenCloses) {
    Sheet({{2, 0xFF00, 0, 0}, {2, 0xFF00, 0, 0}, {2, 0xFF00, 0, 0}});
    Plant32(kPos + 4, 0x1234), Plant32(kPos + 8, 0xFFFF8765);
    // Stale fields the open must set, the zeros too.
    Plant32(kPlayer + 0x08, 0x5A5A5A5A), Plant32(kPlayer + 0x0C, 0x5A5A5A5A), Plant32(kPlayer + 0x10, 0x5A5A5A5A);
    Put8(kPlayer + 0x3E, 0x5A);
    Put8(kPlayer + 0x1D, 0x5A); // beside the fade byte (0): a fade read wider than a byte would show
    Put8(kPlayer + 0x3F, 0x5A); // beside the finished byte: so would a finished byte read or set wider
    CallChanging(LayerAnimPlayerSetId_routine, {kPlayer, 0x10001}, {At16(kPlayer, 1)}); // a halfword
    // The sheet, no image, the layer, frame 0, opened and not finished; the position words saved as
    // halfwords and cleared; the layer's order preset 1 recorded.
    EXPECT_EQ(CallChanging(LayerAnimPlayerOpen_routine, {kPlayer, 0}, OpenChanges(1)), 1u);
    // The display's settings are saved into the player, where closing restores them.
    // The order flag is clear: the grid targets of display 0 and order preset 1 (its four priorities),
    // then the sheet's colours and the screen call on layer 0's entry.
    ExpectCallList({{kGridGet, {kPlayer + 0x2C, 0}},
                    {kPairGet, {kPlayer + 0x32, kPlayer + 0x34, 0}},
                    {kOrderGet, {kPlayer + 0x28, 0}},
                    {kCallC, {kWork, kWork}},
                    {kGridSet, {0, 1, 0}},
                    {kGridSet, {2, 1, 0}},
                    {kOrderSet, {0, 2, 0}},
                    {kOrderSet, {1, 0, 0}},
                    {kOrderSet, {2, 1, 0}},
                    {kOrderSet, {3, 3, 0}},
                    {kColoursLoad, {kWork, kColours, 16}},
                    {kCallA, {kWork, 0}}});
    std::vector<u32> results, frames;
    for (u32 step = 1; step <= 8; step++) {
        SCOPED_TRACE(step);
        drawn.clear();
        // Stale: the map's changed byte, the screen's frame parameters, the recorded blend preset.
        Put8(kMap + 1, 0x5A), Fill(kWork + 0x16, 8, 0x5A), Put8(kWork + 0x662, 0x5A);
        const u32 frame = (step - 1) / 2;
        // A frame shown for its duration 2: drawn (the map changed, its parameters on the screen),
        // counted, blend preset 0 recorded, one frame of its delay gone; the frame after the last
        // clears the layer and marks the player finished; the step after that closes it.
        std::vector<ChangedBytes> changes;
        if (step <= 6 && step % 2 == 1)
            changes = {At8(kMap + 1, 1), ZerosAt(kWork + 0x16, 8), At32(kPlayer + 0x10, frame + 1),
                       At32(kPlayer + 0x14, 1), At8(kWork + 0x662, 0)};
        else if (step <= 6)
            changes = {At32(kPlayer + 0x14, 0), At8(kWork + 0x662, 0)};
        else if (step == 7)
            changes = {At8(kMap + 1, 1), At8(kPlayer + 0x3E, 1)};
        else
            changes = {At32(kPos + 4, 0x1234), At32(kPos + 8, 0xFFFF8765)};
        MemoryWatch watch = WatchMemory();
        results.push_back(Step());
        watch.ExpectChanges(changes);
        CheckStoreWidths(watch);
        frames.push_back(drawn.empty() ? 99 : drawn.back());
    }
    EXPECT_EQ(results, (std::vector<u32>{1, 1, 1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(frames, (std::vector<u32>{0, 99, 1, 99, 2, 99, 99, 99}));
    EXPECT_EQ(Peek8(kPlayer + 0x3E), 1u);
    // Closing put the position words back (sign-extended halfwords).
    EXPECT_EQ(Peek32(kPos + 4), 0x1234u);
    EXPECT_EQ(Peek32(kPos + 8), 0xFFFF8765u);

    // With the order flag set the open leaves the grid targets alone and takes order preset 0. The id is a
    // signed halfword: 0xFEFF is slot -257, below the table, where its sheet is planted.
    Call(LayerAnimPlayerSetId_routine, {kPlayer, 0xFEFF});
    Plant32(kTable - 257 * kSlotSize + kSlotSheet, kSheet);
    Put8(kWork + 0x664, 1), Put8(kWork + 0x660, 0x5A);
    Plant32(kPlayer + 0x08, 0x5A5A5A5A), Plant32(kPlayer + 0x0C, 0x5A5A5A5A), Plant32(kPlayer + 0x10, 0x5A5A5A5A);
    Put8(kPlayer + 0x3E, 0x5A), Plant32(kPlayer + 0x04, 0x5A5A5A5A), Put8(kPlayer + 0x3D, 0x5A);
    Put16(kPlayer + 0x38, 0x5A5A), Put16(kPlayer + 0x3A, 0x5A5A);
    // The slot's data is asked for by the id sign-extended, as the steps below ask for it.
    Through(LayerAnimSlotData_routine.address, &LayerAnimSlotData);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(LayerAnimPlayerOpen_routine, {kPlayer, 0}, OpenChanges(0)), 1u);
    ExpectCallList({{LayerAnimSlotData_routine.address, {0xFFFFFEFF}},
                    {kGridGet, {kPlayer + 0x2C, 0}},
                    {kPairGet, {kPlayer + 0x32, kPlayer + 0x34, 0}},
                    {kOrderGet, {kPlayer + 0x28, 0}},
                    {kCallC, {kWork, kWork}},
                    {kOrderSet, {0, 1, 0}},
                    {kOrderSet, {1, 0, 0}},
                    {kOrderSet, {2, 2, 0}},
                    {kOrderSet, {3, 3, 0}},
                    {kColoursLoad, {kWork, kColours, 16}},
                    {kCallA, {kWork, 0}}});
    // Its steps find the sheet through the same signed id: frame 0 drawn, and (its level full) blend
    // preset 0 with its pair.
    // Both take the id sign-extended, as an s16 in a register.
    Through(LayerAnimSlotData_routine.address, &LayerAnimSlotData);
    Through(LayerFrameDraw_routine.address, &LayerFrameDraw);
    drawn.clear();
    callLog.calls.clear();
    EXPECT_EQ(Step(), 1u);
    EXPECT_EQ(drawn, (std::vector<u32>{0}));
    EXPECT_EQ(Pairs(), (std::vector<std::pair<s32, s32>>{{0x40, 0x40}}));
    // (id, the frame-index word, column 0, row 0; clear flag 1, the delay word, layer 0)
    ExpectCallsTo(LayerFrameDraw_routine.address, {{0xFFFFFEFF, kPlayer + 0x10, 0, 0, 1, kPlayer + 0x14, 0}});
    ExpectCallsTo(LayerAnimSlotData_routine.address, {{0xFFFFFEFF}});
    // Opened on layer 1 with the order flag set: preset 0 for that layer's display, display 0's kept.
    Put8(kWork + 0x660, 0x5A), Put8(kWork + 0x661, 0x5B);
    Call(LayerAnimPlayerSetId_routine, {kPlayer, 0xFEFF});
    EXPECT_EQ(Call(LayerAnimPlayerOpen_routine, {kPlayer, 1}).r0, 1u);
    EXPECT_EQ(Peek8(kWork + 0x660), 0x5Au);
    EXPECT_EQ(Peek8(kWork + 0x661), 0u);
}

TEST_F(LayerPlayerTest, BlendPairFollowsTheDelayTowardTheNextLevel) {
    Sheet({{4, 0x8000, 0, 0}, {4, 0xC000, 0, 0}, {1, 0xFF00, 0, 0}});
    Open(1, 1);
    std::vector<std::pair<s32, s32>> pairs;
    const u32 expected[4][2] = {{0x40, 0x40}, {0x48, 0x38}, {0x50, 0x30}, {0x58, 0x28}};
    for (int step = 0; step < 4; step++) {
        callLog.calls.clear();
        Step();
        ASSERT_FALSE(Pairs().empty());
        pairs.push_back(Pairs().front());
        EXPECT_EQ(CallsTo(kPairSet).front().r2, 1u); // layer 1 is on display 1
        EXPECT_EQ(Peek8(kWork + 0x663), 2u);
        // The pair on display 1, then blend preset 2's five entries of display 1's row.
        ExpectCallsTo(kPairSet, {{expected[step][0], expected[step][1], 1}});
        ExpectCallsTo(kGridSet, {{0, 2, 1}, {1, 2, 1}, {2, 1, 1}, {3, 2, 1}, {4, 2, 1}});
    }
    EXPECT_EQ(pairs, (std::vector<std::pair<s32, s32>>{{0x40, 0x40}, {0x48, 0x38}, {0x50, 0x30}, {0x58, 0x28}}));
    for (int step = 0; step < 4; step++) Step(); // frame 1 toward 0xFF00: no pair, preset 0
    callLog.calls.clear();
    Step(); // the last frame: its own level, then blend preset 0's pair, both on display 1
    ExpectCallsTo(kPairSet, {{0xFF, 0, 1}, {0x40, 0x40, 1}});
    EXPECT_EQ(Peek8(kWork + 0x663), 0u);
    // Durations are halfwords: over 0x104 frames the level moves 0x3F a frame, under one pair step.
    // A negative duration is signed too: the delay left, -4 then -5 .. -7, never reaches 0, so the frame
    // holds and (d - left) / d runs 0, -1/4, -1/2, -3/4, the level moving away from the next one by
    // 0x1000 a step.
    using Pair = std::pair<s32, s32>;
    struct Held {
        std::vector<std::tuple<s16, u32, s16, s16>> sheet;
        std::vector<Pair> pairs;
    };
    const Held held[] = {
        {{{0x104, 0x8000, 0, 0}, {4, 0xC000, 0, 0}, {1, 0xFF00, 0, 0}}, std::vector<Pair>(4, {0x40, 0x40})},
        {{{-4, 0x8000, 0, 0}, {4, 0xC000, 0, 0}}, {{0x40, 0x40}, {0x38, 0x48}, {0x30, 0x50}, {0x28, 0x58}}},
    };
    for (const Held& h : held) {
        SCOPED_TRACE(std::get<0>(h.sheet[0]));
        Fill(kPlayer, 64, 0);
        Sheet(h.sheet);
        Open(1, 1);
        pairs.clear();
        for (int step = 0; step < 4; step++) {
            callLog.calls.clear();
            Step();
            ASSERT_FALSE(Pairs().empty());
            pairs.push_back(Pairs().front());
        }
        EXPECT_EQ(pairs, h.pairs);
    }
    // Levels are signed: -0x1080 shifts down to -17, whose remainder keeps the
    // sign and whose half truncates toward zero.
    struct Case {
        const char* name;
        std::vector<std::tuple<s16, u32, s16, s16>> frames;
        std::pair<s32, s32> pair;
    } cases[] = {{"toward the next level", {{4, 0xFFFFEF80, 0, 0}, {4, 0xFFFFEF80, 0, 0}}, {-8, 0x88}},
                 {"the last frame", {{4, 0xFFFFEF80, 0, 0}}, {-17, 0xFF + 17}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(kPlayer, 64, 0);
        Sheet(c.frames);
        Open(1, 1);
        callLog.calls.clear();
        Step();
        // Preset 2 sets no pair: the one call is the frame's, each value a signed word, on display 1.
        ExpectCallsTo(kPairSet, {{static_cast<u32>(c.pair.first), static_cast<u32>(c.pair.second), 1}});
        EXPECT_EQ(Peek8(kWork + 0x663), 2u);
    }
}

TEST_F(LayerPlayerTest, FadesScaleTheColoursAndStopTheBlendPair) {
    // q0 starts the fade (any bit of its halfword), q1 its signed pace: 99 jumps to the full level, 0 keeps
    // level 0, a negative one counts down from the full level.
    // Each on its layer: the palette buffer asked of that layer's entry, the pairs on that layer's display.
    struct Case {
        s16 q0, q1;
        u32 v, levelAfter, step, layer;
    } cases[] = {{1, 99, kFull / 100, kFull, 0, 0},
                 {1, 4, kFull / 4 / 100, kFull / 2, kFull / 4, 1},
                 {1, -4, kFull / 100, kFull - kFull / 4, static_cast<u32>(-static_cast<s32>(kFull / 4)), 0},
                 {1, 0, 0, 0, 0, 1},
                 {0x100, -300, kFull / 100, kFull - 10, static_cast<u32>(-10), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q1);
        Fill(kPlayer, 64, 0);
        Sheet({{3, 0x8000, c.q0, c.q1}, {3, 0xC000, 0, 0}});
        Open(1, c.layer);
        // Stale: the byte beside the fade byte, the level and the step the fade's start must set.
        Put8(kPlayer + 0x1D, 0x5A), Plant32(kPlayer + 0x20, 0x5A5A5A5A), Plant32(kPlayer + 0x24, 0xA5A5A5A5);
        callLog.calls.clear();
        Step();
        EXPECT_EQ(Peek8(kPlayer + 0x1C), 1u);
        EXPECT_EQ(Peek8(kPlayer + 0x1D), 0x5Au);
        EXPECT_EQ(Peek32(kPlayer + 0x24), c.step);
        // Layer entry s (32 bytes each) and the work block asked before each colour and before the mark;
        // the 16 colours scaled without a remap table, then the layer's palette buffer marked once.
        std::vector<fentest::CallRow> fade;
        for (u32 i = 0; i < 16; i++) {
            fade.push_back({kCallB, {kWork + 32 * c.layer, kWork}});
            fade.push_back({kScaled, {kPalette, kColours + 0x380 + 4 * i, 0xE0 + i, c.v, 0}});
        }
        fade.push_back({kCallB, {kWork + 32 * c.layer, kWork}});
        fade.push_back({kMarkDirty, {kPalette}});
        fentest::ExpectCallsAmong({kCallB, kScaled, kMarkDirty}, fade);
        // Preset 3's pair, then the fade's, on the layer's display (1 only for layer 1).
        ExpectCallsTo(kPairSet, {{0xFF, 0, c.layer}, {0x50, 0x50, c.layer}});
        EXPECT_EQ(Peek8(kWork + 0x662 + c.layer), 3u);
        EXPECT_EQ(Peek32(kPlayer + 0x20), c.levelAfter);
        callLog.calls.clear();
        Step(); // no frame change: no blend pair while the fade is on
        EXPECT_TRUE(Pairs().empty());
    }
    // Without q0 the pace still sets the level and the step over what they held, and nothing fades.
    const struct {
        s16 q1;
        u32 level, step;
    } paces[] = {
        {99, kFull, 0}, {4, kFull / 4, kFull / 4}, {-4, kFull, static_cast<u32>(-static_cast<s32>(kFull / 4))}};
    for (const auto& c : paces) {
        SCOPED_TRACE(c.q1);
        Fill(kPlayer, 64, 0);
        Sheet({{3, 0x8000, 0, c.q1}, {3, 0xC000, 0, 0}});
        Open(1, 0);
        Plant32(kPlayer + 0x20, 0x5A5A5A5A), Plant32(kPlayer + 0x24, 0xA5A5A5A5);
        callLog.calls.clear();
        Step();
        EXPECT_EQ(Peek32(kPlayer + 0x20), c.level);
        EXPECT_EQ(Peek32(kPlayer + 0x24), c.step);
        EXPECT_EQ(Peek8(kPlayer + 0x1C), 0u);
        EXPECT_TRUE(CallsTo(kScaled).empty());
    }
    // A full level past a halfword: the level, its step and the colours' scale are whole words, on the
    // fade's first frame and on the next frame's, where the level goes on by its step.
    constexpr u32 kWide = 0x30000;
    Plant32(0x02064660, kWide);
    const struct {
        s16 q1;
        u32 v1, level1, v2, level2;
    } wide[] = {{99, kWide / 100, kWide, kWide / 100, kWide}, {4, 0xC000 / 100, 0x18000, 0x18000 / 100, 0x24000}};
    auto scaled = [](u32 v) {
        std::vector<ArgList> rows;
        for (u32 i = 0; i < 16; i++) rows.push_back({kPalette, kColours + 0x380 + 4 * i, 0xE0 + i, v, 0});
        return rows;
    };
    for (const auto& c : wide) {
        SCOPED_TRACE(c.q1);
        Fill(kPlayer, 64, 0);
        Sheet({{3, 0x8000, 1, c.q1}, {3, 0xC000, 0, 0}});
        Open(1, 0);
        callLog.calls.clear();
        Step();
        ExpectCallsTo(kScaled, scaled(c.v1));
        EXPECT_EQ(Peek32(kPlayer + 0x20), c.level1);
        Step(), Step();
        callLog.calls.clear();
        Step(); // the second frame's: the fade goes on
        ExpectCallsTo(kScaled, scaled(c.v2));
        EXPECT_EQ(Peek32(kPlayer + 0x20), c.level2);
    }
}

TEST_F(LayerPlayerTest, PlainImageLoopsAndHolds) {
    // Quad image: frames of durations 2, 1, 1; tiles 128 x 96 (4 x 4 quads).
    Plant32(kImage + 8, 0x100), Plant32(kImage + 0x0C, 3), Plant32(kImage + 0x28, 0x80);
    Put16(kImage + 0x84, 128), Put16(kImage + 0x86, 96);
    for (u32 i = 0; i < 3; i++) Put16(kImage + 0x100 + 44 * i + 8, i == 0 ? 2 : 1);
    // The draw's image base (through its pool's global record) and its colour constant.
    Plant32(0x02064F8C, kPlayer + 0x400), Plant32(kPlayer + 0x400, kPlayer + 0x500);
    Plant32(kPlayer + 0x500 + 0xE0, 0x06800000), Plant32(0x02064F90, 0xABCD7FFF);
    // Stale fields the open sets, the zeros too: no sheet, the image, the layer, frame 0 with its delay.
    Plant32(kPlayer + 0x04, 0x5A5A5A5A), Plant32(kPlayer + 0x10, 0x5A5A5A5A), Plant32(kPlayer + 0x14, 0x5A5A5A5A);
    Put8(kPlayer + 0x3E, 0x5A), Put8(kPlayer + 0x3F, 0x5A);
    Call(LayerAnimPlayerSetId_routine, {kPlayer, 2});
    {
        MemoryWatch open = WatchMemory();
        EXPECT_EQ(Call(LayerAnimPlayerOpen_routine, {kPlayer, 1}).r0, 1u);
        open.ExpectChanges({At32(kPlayer + 0x04, 0), At32(kPlayer + 0x08, kImage), At32(kPlayer + 0x0C, 1),
                            At32(kPlayer + 0x10, 0), At32(kPlayer + 0x14, 2), At8(kPlayer + 0x3D, 1),
                            At8(kPlayer + 0x3E, 0)});
    }
    // The settings of layer 1's display are saved; the quad calls and the screen call go to the quad
    // layer's entry (layer 2).
    ExpectCallList({{kGridGet, {kPlayer + 0x2C, 1}},
                    {kPairGet, {kPlayer + 0x32, kPlayer + 0x34, 1}},
                    {kOrderGet, {kPlayer + 0x28, 1}},
                    {kQuadA, {kWork + 64, kImage, 0, kWork}},
                    {kQuadB, {kWork + 64, kImage}},
                    {kCallA, {kWork + 64, 0}}});
    EXPECT_EQ(Peek32(kPlayer + 0x14), 2u);
    // Each step draws the frame on show and spends one frame of its delay; at 0 the next frame (its
    // delay read), past the last frame 0 again. The quad entry's bytes are the draw's own.
    struct Shown {
        u32 index, delay;
    } steps[] = {{0, 1}, {0, 0}, {1, 0}, {2, 0}, {0, 1}};
    for (const Shown& st : steps) {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 1u);
        std::vector<ChangedBytes> changes = {At32(kPlayer + 0x10, st.index), At32(kPlayer + 0x14, st.delay)};
        for (const ChangedBytes& c : watch.AsLeftWithin({{kWork + 0x40, kWork + 0x58}})) changes.push_back(c);
        watch.ExpectChanges(changes);
        CheckStoreWidths(watch);
    }
    EXPECT_EQ(callLog.Count(kSlotCopy), 5u * 16u);
    CallChanging(LayerAnimPlayerHold_routine, {kPlayer, 0x201}, {At8(kPlayer + 0x3C, 1)}); // a byte
    const u32 delay = Peek32(kPlayer + 0x14);
    EXPECT_EQ(Step(), 1u);
    EXPECT_EQ(Peek32(kPlayer + 0x14), delay);
    EXPECT_EQ(Peek8(kWork + 0x40 + 0x16), 1u);
    // Released, a delay past a halfword is still running: spent by one as a whole word, the frame kept.
    Put8(kPlayer + 0x3C, 0);
    const u32 index = Peek32(kPlayer + 0x10);
    Plant32(kPlayer + 0x14, 0x10000);
    EXPECT_EQ(Step(), 1u);
    EXPECT_EQ(Peek32(kPlayer + 0x14), 0xFFFFu);
    EXPECT_EQ(Peek32(kPlayer + 0x10), index);
    // An empty player has nothing to play.
    Fill(kPlayer, 64, 0);
    EXPECT_EQ(Step(), 0u);
}

TEST_F(LayerPlayerTest, CloseRestoresTheSavedSettings) {
    // Layers 0 and 2 are on display 0, layer 1 on display 1; the quad layer (2) has no position words.
    for (u32 layer : {0u, 1u, 2u}) {
        SCOPED_TRACE(layer);
        const u32 display = layer == 1 ? 1 : 0;
        callLog.calls.clear();
        Fill(kPlayer, 64, 0);
        Plant32(kPlayer + 0x0C, layer);
        Put16(kPlayer + 0x32, 0x80F0), Put16(kPlayer + 0x34, 0x8020);
        Put16(kPlayer + 0x38, 0x8001), Put16(kPlayer + 0x3A, 0xF007);
        Plant32(kPos + 4, 0x55555555), Plant32(kPos + 8, 0x55555555);
        MemoryWatch watch = WatchMemory();
        Call(LayerAnimPlayerClose_routine, {kPlayer});
        // The position words sign-extended from the saved halfwords; the player itself is left.
        if (layer != 2)
            watch.ExpectChanges({At32(kPos + 4, 0xFFFF8001), At32(kPos + 8, 0xFFFFF007)});
        else
            watch.ExpectUnchanged();
        std::vector<CallRow> calls;
        if (layer != 2) calls.push_back({kCallC, {kWork + 32 * layer, kWork}}); // the layer entry, the work block
        calls.push_back({kGridRestore, {kPlayer + 0x2C, display}});
        calls.push_back({kPairSet, {0xFFFF80F0, 0xFFFF8020, display}});
        calls.push_back({kOrderRestore, {kPlayer + 0x28, display}});
        ExpectCallList(calls);
    }
    // Clearing goes to the routine of the pool word with the player's size.
    Spy(0x02350600);
    Plant32(0x020640C8, 0x02350600);
    callLog.calls.clear();
    CallChanging(LayerAnimPlayerClear_routine, {kPlayer}, {});
    ExpectCallsTo(0x02350600, {{kPlayer, 0x40}});
}

} // namespace
} // namespace player_test
