// Sheet frames drawn into a recording map double: run-length streams, the
// 32 x 24 clip that still consumes the stream, loops and one-shot ends; block
// and colour copies; the forwarders seen at their pool targets.
#include <gtest/gtest.h>

#include <tuple>

#include "game/main/overlay_calls/layout.h"
#include "game/tests/fixture/game_test.h"

namespace frames_test {
namespace {

using namespace fentest;
using namespace ovcalls;
using fen::u16;

constexpr u32 kAnchor = 0x021D0000, kWork = 0x021D1000, kMap = 0x021D3000, kSheet = 0x021D4000;
constexpr u32 kFrameTable = kSheet + 0x40, kLoop = kSheet + 0x80, kFrames = 0x021D5000, kDelay = 0x021D3F00;
constexpr u32 kPutCell = 0x0200B3FC, kRange = 0x0200A5B0, kBufWrite = 0x0200A29C, kStageCell = 0x0201E380;
constexpr u32 kTarget = 0x02330000;

using Cell = std::tuple<s32, s32, u32>; // column, row, value

class LayerFramesTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        for (u32 pool :
             {0x02063E3Cu, 0x02063E64u, 0x02063E90u, 0x02063EACu, 0x02063EDCu, 0x02063F2Cu, 0x02064048u, 0x02064074u})
            Plant32(pool, kAnchor);
        Plant32(kAnchor, kWork);
        Plant32(0x020648F8, 0x0FFF);
        for (u32 s = 0; s < 2; s++) Plant32(kWork + 32 * s + kScreenMap, kMap + 0x100 * s);
        Fake(kPutCell, [this](u32* r) {
            EXPECT_EQ(r[0], map);
            cells.push_back({static_cast<s32>(Peek32(r[1])), static_cast<s32>(Peek32(r[1] + 4)), r[2]});
        });
        Plant32(kSheet + 0x04, kFrameTable);
        Plant32(kSheet + 0x14, kLoop);
        Sheet(3, 0, 0, 0);
    }
    void Sheet(u32 frames, u32 loop, u32 start, u32 end) {
        Plant32(kSheet, frames);
        Put8(kLoop + 8, loop), Put8(kLoop + 9, start), Put8(kLoop + 10, end);
    }
    // Frame i: w x h, delay, parameters 0x11i0.., then its stream.
    void Frame(u32 i, s16 w, s16 h, s16 delay, const std::vector<u16>& stream) {
        const u32 at = kFrames + 0x1000 * i;
        Plant32(kFrameTable + 4 * i, at);
        Put16(at + 4, static_cast<u16>(w)), Put16(at + 6, static_cast<u16>(h)),
            Put16(at + 8, static_cast<u16>(delay));
        for (u32 k = 0; k < 4; k++) Put16(at + 0x0C + 2 * k, 0x1100 + 0x10 * i + k);
        for (size_t k = 0; k < stream.size(); k++) Put16(at + 0x24 + 2 * static_cast<u32>(k), stream[k]);
    }
    u32 Draw(u32 index, u32 x0, s16 y0, u32 clear = 0, u32 delay = kDelay) {
        Plant32(kIndex, index);
        return Call(LayerMapFrameDraw_routine, {kWork, kSheet, kIndex, x0}, {static_cast<u16>(y0), clear, delay}).r0;
    }
    static constexpr u32 kIndex = 0x021D3F10;
    u32 map = kMap;
    std::vector<Cell> cells;
};

TEST_F(LayerFramesTest, StreamRunsFillCellsAcrossRows) {
    // A cell past the sign bit of its halfword (palette 10) is handed on as the halfword it is.
    Frame(0, 3, 2, -7, {0x1001, 0x0003, 0xA002, 0x0000});
    Put8(kMap + 1, 0);
    Plant32(kIndex, 0), Plant32(kDelay, 0x5555);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Draw(0, 5, 2), 1u);
        // The cells are the map double's; the routine stores the delay sign-extended, the frame's four
        // parameters and the map's changed flag.
        watch.ExpectChanges({At32(kDelay, 0xFFFFFFF9), At16(kWork + kScreenFrameParams, 0x1100),
                             At16(kWork + kScreenFrameParams + 2, 0x1101),
                             At16(kWork + kScreenFrameParams + 4, 0x1102),
                             At16(kWork + kScreenFrameParams + 6, 0x1103), At8(kMap + 1, 1)});
    }
    EXPECT_EQ(cells, (std::vector<Cell>{{5, 2, 0x1001}, {6, 2, 0}, {7, 2, 0}, {5, 3, 0}, {6, 3, 0xA002}, {7, 3, 0}}));
    // Each call whole: (map, the position pair on the routine's stack, cell); the pair's words are above.
    const auto puts = CallsTo(kPutCell);
    ASSERT_EQ(puts.size(), 6u);
    const u32 pair = puts[0].sp;
    ExpectCallsTo(kPutCell, {{kMap, pair, 0x1001},
                             {kMap, pair, 0},
                             {kMap, pair, 0},
                             {kMap, pair, 0},
                             {kMap, pair, 0xA002},
                             {kMap, pair, 0}});
    // No delay word: nothing written there.
    Plant32(kDelay, 0x5555);
    Draw(0, 0, 0, 0, 0);
    EXPECT_EQ(Peek32(kDelay), 0x5555u);
}

TEST_F(LayerFramesTest, ClipToTheDrawnAreaStillConsumesTheStream) {
    std::vector<u16> stream;
    for (u32 k = 0; k < 120; k++) stream.push_back(0x1000 + k);
    Frame(1, 40, 3, 1, stream);
    struct Case {
        s32 x0, y0;
        std::vector<Cell> sample; // cells expected among those drawn
        size_t count;
    } cases[] = {
        {0, 0, {{0, 0, 0x1000}, {31, 0, 0x101F}, {0, 1, 0x1028}, {31, 2, 0x106F}}, 96},
        {-2, 0, {{0, 0, 0x1002}, {31, 0, 0x1021}, {0, 1, 0x102A}}, 96},
        {0, 22, {{0, 22, 0x1000}, {0, 23, 0x1028}}, 64}, // row 24 stops the frame
        {0, -1, {{0, 0, 0x1028}, {0, 1, 0x1050}}, 64},   // row -1 consumed, not drawn
        {30, 0, {{30, 0, 0x1000}, {31, 0, 0x1001}, {30, 1, 0x1028}}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x0 * 100 + c.y0);
        cells.clear();
        EXPECT_EQ(Draw(1, static_cast<u32>(c.x0), static_cast<s16>(c.y0)), 1u);
        EXPECT_EQ(cells.size(), c.count);
        for (const Cell& want : c.sample) EXPECT_NE(std::find(cells.begin(), cells.end(), want), cells.end());
        for (const Cell& got : cells) {
            EXPECT_GE(std::get<0>(got), 0);
            EXPECT_LE(std::get<0>(got), 31);
            EXPECT_GE(std::get<1>(got), 0);
            EXPECT_LE(std::get<1>(got), 23);
        }
    }
    // Width and height are signed halfwords: a negative one draws nothing; past
    // a signed byte the frame covers the drawn area (rows still stop at 24).
    struct Size {
        s16 w, h;
        size_t count;
    } sizes[] = {{-1, 2, 0}, {2, -1, 0}, {0x100, 0x180, 24 * 32}};
    for (const Size& z : sizes) {
        SCOPED_TRACE(testing::Message() << z.w << " x " << z.h);
        Frame(2, z.w, z.h, 1, {0x1005, 0x0FFF, 0x0FFF});
        cells.clear();
        EXPECT_EQ(Draw(2, 0, 0), 1u);
        ASSERT_EQ(cells.size(), z.count);
        if (z.count != 0) {
            EXPECT_EQ(cells.front(), (Cell{0, 0, 0x1005}));
            EXPECT_EQ(cells.back(), (Cell{31, 23, 0}));
        }
    }
}

TEST_F(LayerFramesTest, OneShotEndsAndLoopsRestart) {
    for (u32 i = 0; i < 5; i++) Frame(i, 1, 1, static_cast<s16>(10 + i), {static_cast<u16>(0x1000 + i)});
    // One-shot sheet of 3 frames: index 3 draws nothing and changes nothing but the clear.
    Plant32(kDelay, 0x5555);
    Fill(kWork + kScreenFrameParams, 8, 0xEE);
    EXPECT_EQ(Draw(3, 0, 0, 1), 0u);
    EXPECT_EQ(cells.size(), 64u * 32u);
    for (const Cell& c : cells) EXPECT_EQ(std::get<2>(c), 0u);
    EXPECT_EQ(Peek32(kDelay), 0x5555u);
    EXPECT_EQ(Bytes(kWork + kScreenFrameParams, 8), std::vector<fen::u8>(8, 0xEE));
    EXPECT_EQ(Peek32(kIndex), 3u);
    EXPECT_EQ(Draw(0x10000, 0, 0), 0u) << "the index is a whole word";
    // Looping from 2 up to 5: index 5 restarts at 2, and so does one past a halfword; index 4 is drawn as
    // it is.
    Sheet(5, 1, 2, 5);
    for (auto [index, drawn] : {std::pair{5u, 2u}, std::pair{0x10001u, 2u}, std::pair{4u, 4u}, std::pair{1u, 1u}}) {
        cells.clear();
        EXPECT_EQ(Draw(index, 0, 0), 1u);
        EXPECT_EQ(Peek32(kIndex), drawn);
        EXPECT_EQ(cells, (std::vector<Cell>{{0, 0, 0x1000 + drawn}}));
        EXPECT_EQ(Peek32(kDelay), 10 + drawn);
    }
    // Loop bytes above 0x7F are unsigned: a sheet of 201 looping from 130 up to 200, its table
    // naming frame 1 at 150 and frame 2 at 130.
    constexpr u32 kBigTable = kFrames + 0x8000;
    Plant32(kSheet + 0x04, kBigTable);
    Plant32(kBigTable + 4 * 150, kFrames + 0x1000), Plant32(kBigTable + 4 * 130, kFrames + 0x2000);
    Sheet(201, 1, 130, 200);
    for (auto [index, drawn, frame] : {std::tuple{150u, 150u, 1u}, std::tuple{200u, 130u, 2u}}) {
        cells.clear();
        EXPECT_EQ(Draw(index, 0, 0), 1u);
        EXPECT_EQ(Peek32(kIndex), drawn);
        EXPECT_EQ(cells, (std::vector<Cell>{{0, 0, 0x1000 + frame}}));
        EXPECT_EQ(Peek32(kDelay), 10 + frame);
    }
}

TEST_F(LayerFramesTest, FrameDrawThroughASlotAndLayerClears) {
    Frame(2, 1, 1, 3, {0x1234});
    Plant32(kWork + kWorkTable + 3 * kSlotSize + kSlotSheet, kSheet);
    Plant32(kWork + kWorkTable - 2 * kSlotSize + kSlotSheet, kSheet); // slot -2, below the table
    map = kMap + 0x100;
    // The slot id and the row offset are halfwords, the slot id signed; the clear flag is a byte.
    // The frame's delay, its four parameters on layer 1's screen, the map marked changed; the index stays.
    for (u32 slot : {0x10003u, 0xABCDFFFEu}) {
        SCOPED_TRACE(slot);
        cells.clear();
        Plant32(kIndex, 2);
        Plant32(kDelay, 0x5A5A5A5A), Put8(kMap + 0x101, 0), Fill(kWork + 32 + kScreenFrameParams, 8, 0x5A);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(LayerFrameDraw_routine, {slot, kIndex, 4, 0x50006}, {0x5A00, kDelay, 1}).r0, 1u);
        watch.ExpectChanges({At32(kDelay, 3),
                             {kWork + 32 + kScreenFrameParams, {0x20, 0x11, 0x21, 0x11, 0x22, 0x11, 0x23, 0x11}},
                             At8(kMap + 0x101, 1)});
        EXPECT_EQ(cells, (std::vector<Cell>{{4, 6, 0x1234}}));
    }
    // Clears: layer 2 has no map; layer 1's whole 64 x 32 map gets cell 0.
    cells.clear();
    CallChanging(LayerAnimScreenClear_routine, {2}, {});
    EXPECT_TRUE(cells.empty());
    Put8(kMap + 0x101, 0);
    CallChanging(LayerAnimScreenClear_routine, {1}, {At8(kMap + 0x101, 1)}); // the map marked changed
    ASSERT_EQ(cells.size(), 2048u);
    EXPECT_EQ(cells.front(), (Cell{0, 0, 0}));
    EXPECT_EQ(cells[64], (Cell{0, 1, 0}));
    EXPECT_EQ(cells.back(), (Cell{63, 31, 0}));
    EXPECT_EQ(Peek8(kMap + 0x101), 1u);
}

TEST_F(LayerFramesTest, BlocksAndParametersCopy) {
    constexpr u32 kBlocks = 0x021D6000, kDest = 0x021D7000, kParams = 0x021D3F40;
    for (u32 k = 0; k < 32; k++) Plant32(kBlocks + 4 * k, 0xB0000000 + k);
    Plant32(kWork + 32 + kScreenBlocks, kDest);
    Fill(kDest, 0x100, 0xEE);
    Plant32(kWork + kWorkTable + 5 * kSlotSize + kSlotSheet, kSheet);
    Plant32(kSheet + 0x0C, kBlocks);
    // The sheet's last block is a signed word: -1 copies nothing.
    for (u32 last : {0u, 2u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(last);
        Fill(kDest, 0x100, 0xEE);
        Plant32(kSheet + 0x08, last);
        MemoryWatch watch = WatchMemory();
        Call(LayerBlocksLoad_routine, {5, 0x20, 1});
        // Blocks 0 to last, 32 bytes each, at the offset: nothing before or after.
        std::vector<ChangedBytes> words;
        for (u32 k = 0; k < 8 * (last + 1); k++) words.push_back(At32(kDest + 0x20 + 4 * k, 0xB0000000 + k));
        watch.ExpectChanges(words);
    }
    for (u32 k = 0; k < 4; k++) Put16(kWork + kScreenFrameParams + 2 * k, 0x700 + k);
    Fill(kParams, 8, 0xEE);
    MemoryWatch watch = WatchMemory();
    Call(LayerFrameParamsGet_routine, {kParams, 3, 0});
    watch.ExpectChanges({{kParams, {0, 7, 1, 7, 2, 7}}}); // three halfwords, the fourth not
}

// The copies called directly: the last block index is signed (-1 copies
// nothing), the parameter count unsigned (0 copies nothing).
TEST_F(LayerFramesTest, CopiesCalledDirectly) {
    constexpr u32 kBlocks = 0x021D6000, kDest = 0x021D7000, kParams = 0x021D3F40;
    for (u32 k = 0; k < 24; k++) Plant32(kBlocks + 4 * k, 0x8C000000 + 0x10101 * k);
    Plant32(kWork + kScreenBlocks, kDest);
    for (s32 last : {-1, 0, 1}) {
        SCOPED_TRACE(last);
        PlantDistinct(kDest, 0x80, 0x61);
        std::vector<ChangedBytes> words;
        for (u32 k = 0; static_cast<s32>(k) < 8 * (last + 1); k++)
            words.push_back(At32(kDest + 0x14 + 4 * k, 0x8C000000 + 0x10101 * k));
        CallChanging(LayerBlocksCopy_routine, {kWork, kBlocks, 0x14, static_cast<u32>(last)}, words);
    }
    for (u32 k = 0; k < 4; k++) Put16(kWork + 32 + kScreenFrameParams + 2 * k, 0x8E01 + 0x111 * k);
    PlantDistinct(kParams, 10, 0x62);
    CallChanging(LayerScreenParamsCopy_routine, {kWork + 32, kParams, 0}, {});
    CallChanging(
        LayerScreenParamsCopy_routine, {kWork + 32, kParams, 4},
        {At16(kParams, 0x8E01), At16(kParams + 2, 0x8F12), At16(kParams + 4, 0x9023), At16(kParams + 6, 0x9134)});
    // The clear: only the map's changed byte of its own, between two others.
    PlantDistinct(kMap, 4, 0x63);
    Put8(kMap + 1, 0);
    callLog.calls.clear();
    CallChanging(LayerMapClear_routine, {kWork}, {At8(kMap + 1, 1)});
    ASSERT_EQ(cells.size(), 2048u);
    EXPECT_EQ(cells[63], (Cell{63, 0, 0}));
    EXPECT_EQ(cells[64 * 31], (Cell{0, 31, 0}));
    for (s32 i = 0; i < 2048; i++) EXPECT_EQ(cells[i], (Cell{i % 64, i / 64, 0})) << "row by row, to (63, 31)";
    // (map, the position's two words at the bottom of the caller's frame, cell 0), every cell.
    const auto puts = CallsTo(kPutCell);
    ASSERT_FALSE(puts.empty());
    EXPECT_EQ(puts[0].r1, puts[0].sp);
    ExpectCallsTo(kPutCell, std::vector<ArgList>(2048, ArgList{kMap, puts[0].sp, 0}));
}

TEST_F(LayerFramesTest, ColoursIntoEitherPaletteBuffer) {
    constexpr u32 kBufA = 0x021D8000, kBufB = 0x021D8100, kColours = 0x021D8200;
    Spy(kRange), Spy(kBufWrite);
    struct Case {
        u32 a, b, n, writes;
    } cases[] = {{kBufA, kBufB, 3, 3}, {kBufA, 0, 3, 0}, {0, kBufB, 2, 2}, {0, kBufB, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + c.b + c.n);
        callLog.calls.clear();
        Plant32(kWork + kScreenPaletteA, c.a), Plant32(kWork + kScreenPaletteB, c.b);
        Put8(kBufA + 8, 0), Put8(kBufB + 8, 0);
        // Each buffer written is marked changed; nothing else is stored.
        std::vector<ChangedBytes> marks;
        if (c.a) marks.push_back(At8(kBufA + 8, 1));
        if (c.writes) marks.push_back(At8(kBufB + 8, 1));
        CallChanging(LayerColoursWrite_routine, {kWork, kColours, c.n}, marks);
        // The whole range into A first, then B colour by colour.
        std::vector<fentest::CallRow> calls;
        if (c.a) calls.push_back({kRange, {c.a, 0xE0, kColours, c.n}});
        for (u32 i = 0; i < c.writes; i++) calls.push_back({kBufWrite, {c.b, 0xE0 + i, kColours + 4 * i}});
        ExpectCallList(calls);
        EXPECT_EQ(Peek8(kBufA + 8), c.a ? 1u : 0u);
        EXPECT_EQ(Peek8(kBufB + 8), c.writes ? 1u : 0u);
    }
}

TEST_F(LayerFramesTest, MapRowWriteAndForwarders) {
    constexpr u32 kGlobal = 0x021D9000, kBuffers = 0x021DA000, kRecord = 0x021D9100, kSource = 0x021D9200;
    Spy(kStageCell);
    Plant32(0x02064FE0, kGlobal);
    Plant32(kGlobal, kBuffers);
    Put16(kRecord + 8, 0xFF7E); // a row below -128: a signed halfword, not a byte
    CallChanging(LayerMapRowWrite_routine, {kRecord, kSource, 3}, {}); // the cells go through the double
    ExpectCallList({{kStageCell, {kBuffers + 0xCC, kSource, 0xFFFFFF7E, 0}},
                    {kStageCell, {kBuffers + 0xCC, kSource + 4, 0xFFFFFF7E, 1}},
                    {kStageCell, {kBuffers + 0xCC, kSource + 8, 0xFFFFFF7E, 2}}});

    Spy(kTarget);
    Plant32(kWork + kWorkTable + 2 * kSlotSize + kSlotSheet, kSheet);
    Plant32(kSheet + 0x10, 0x021DB000);
    Plant32(kWork + kWorkTable - 2 * kSlotSize + kSlotSheet, kSheet + 0x100);
    Plant32(kSheet + 0x110, 0x021DB100);
    struct Case {
        const fen::Routine& routine;
        u32 pool;
        std::initializer_list<u32> args;
        u32 r0, r1, r2;
    } cases[] = {
        {LayerAnimScreenCallA_routine, 0x02063E40, {0xAA, 1}, kWork + 32, 0xAA, 0},
        {LayerAnimScreenCallB_routine, 0x02063E94, {2}, kWork + 64, kWork, 0},
        {LayerAnimScreenCallC_routine, 0x02063EB0, {1}, kWork + 32, kWork, 0},
        {LayerColoursLoad_routine, 0x02064078, {2, 1}, kWork + 32, 0x021DB000, 16},
        {LayerColoursLoad_routine, 0x02064078, {0x7FFFFFFE, 0}, kWork, 0x021DB100, 16}, // slot -2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pool);
        callLog.calls.clear();
        Plant32(c.pool, kTarget);
        CallChanging(c.routine, c.args, {}); // forwarders: nothing stored
        std::vector<fentest::Call> seen = CallsTo(kTarget);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].r0, c.r0);
        EXPECT_EQ(seen[0].r1, c.r1);
        if (c.r2) {
            EXPECT_EQ(seen[0].r2, c.r2);
        }
        EXPECT_EQ(seen[0].lr, fentest::kTestReturn);
    }
}

} // namespace
} // namespace frames_test
