// The quad layer over a planted quad image: the grid of records handed to the
// ITCM slot list (captured whole), blend bytes, the signed scroll remainder
// and hold, frame delays and image copies.
#include <gtest/gtest.h>

#include "game/main/overlay_calls/layout.h"
#include "game/main/overlay_calls/tests/division.h"
#include "game/tests/fixture/game_test.h"

namespace quad_test {
namespace {

using namespace fentest;
using namespace ovcalls;
using fen::u16;

constexpr u32 kAnchor = 0x021D0000, kWork = 0x021D1000, kQuad = kWork + 0x40, kImage = 0x021E0000;
constexpr u32 kGlobal = 0x021DF000, kImageRecord = 0x021DF100;
constexpr u32 kFramesAt = 0x10100, kDataAt = 0x11000, kTilesAt = 0x10080; // in the image
constexpr u32 kSlotCopy = 0x01FF8CDC, kQueue = 0x0201E050, kTarget = 0x02340000;

struct Quad {
    std::vector<fen::u8> bytes;
    s16 Half(u32 at) const { return static_cast<s16>(bytes[at] | bytes[at + 1] << 8); }
};

class QuadLayerTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        for (u32 pool : {0x02063F74u, 0x02063FA0u, 0x02063FC0u, 0x02064094u}) Plant32(pool, kAnchor);
        Plant32(kAnchor, kWork);
        Plant32(0x02064F8C, kGlobal);
        Plant32(kGlobal, kImageRecord);
        Plant32(kImageRecord + 0xE0, 0x06800000);
        Plant32(0x02064F90, 0xABCD7FFF);
        Double(0x0208FEA4, ovcallstest::DivideS32);
        Fake(kSlotCopy, [this](u32* r) { quads.push_back({Bytes(r[0], 52)}); });
        Plant32(kQuad + 4, 0x06000000);
        Put16(kQuad + 8, 3);
        // Image: attribute 0xFFFF, 3 frames at +0x10100, data at +0x11000 (size 0x200, stride 0x400), tiles at
        // +0x10080: offsets into a file past 64 KiB, each read as a whole word.
        Put16(kImage + 4, 0xFFFF);
        Plant32(kImage + 8, kFramesAt), Plant32(kImage + 0x0C, 3), Plant32(kImage + 0x10, kDataAt);
        Plant32(kImage + 0x14, 0x200), Plant32(kImage + 0x18, 0x400), Plant32(kImage + 0x28, kTilesAt);
        Tile(0, 64, 64);
        Tile(1, 60, 50);
        for (u32 i = 0; i < 3; i++) FrameAt(i, static_cast<s16>(5 + i), static_cast<u16>(0x4000 * (i + 1)), 0, 0, 0);
    }
    void Tile(u32 k, s16 w, s16 h) {
        const u32 at = kImage + kTilesAt + 8 * k;
        Put16(at, 0x11 + k), Put16(at + 2, 0x22 + k), Put16(at + 4, static_cast<u16>(w)),
            Put16(at + 6, static_cast<u16>(h));
    }
    void FrameAt(u32 i, s16 delay, u16 level, s16 dx, s16 dy, s16 image) {
        const u32 at = kImage + kFramesAt + 44 * i;
        Put16(at + 8, static_cast<u16>(delay)), Put16(at + 0x0A, level);
        Put16(at + 0x14, static_cast<u16>(dx)), Put16(at + 0x16, static_cast<u16>(dy));
        Put16(at + 0x18, static_cast<u16>(image));
    }
    void Scroll(s16 x, s16 y) { Put16(kQuad + 0x12, static_cast<u16>(x)), Put16(kQuad + 0x14, static_cast<u16>(y)); }
    std::vector<Quad> quads;
};

TEST_F(QuadLayerTest, GridCoversTheScreen) {
    // The frame's tile entry and the layer's image slot are signed halfwords: entry -1 sits before the table.
    Tile(0xFFFFFFFF, 60, 50);
    Tile(0x102, 128, 144); // an entry and sizes past a signed byte
    struct Case {
        s16 image, x0, y0;
        u32 columns, rows;
        s16 w, h;
        u16 slot;
    } cases[] = {{0, 0, 0, 6, 5, 64, 64, 3},
                 {1, -7, 9, 7, 6, 60, 50, 3},
                 {-1, -7, 9, 7, 6, 60, 50, 0xFFFE},
                 {0x102, 3, -5, 4, 4, 128, 144, 0x180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        quads.clear();
        FrameAt(0, 5, 0x4000, 0, 0, c.image);
        Put16(kQuad + 8, c.slot);
        Scroll(c.x0, c.y0);
        EXPECT_EQ(CallChanging(QuadLayerRender_routine, {kQuad, kImage, 0, 5}, {}), 1u); // the quads: a double
        ASSERT_EQ(quads.size(), c.columns * c.rows);
        for (u32 n = 0; n < quads.size(); n++) {
            const Quad& q = quads[n];
            const s32 col = static_cast<s32>(n % c.columns) - 1, row = static_cast<s32>(n / c.columns) - 1;
            EXPECT_EQ(q.bytes[0x30], 34 + n);
            const s32 left = c.x0 + c.w * col, right = left + c.w, top = c.y0 + c.h * row, bottom = top + c.h;
            const s32 corners[8] = {left, top, right, top, left, bottom, right, bottom};
            for (u32 k = 0; k < 8; k++) EXPECT_EQ(q.Half(0x16 + 2 * k), corners[k]) << n << " corner " << k;
        }
        const Quad& q = quads[0];
        EXPECT_EQ(q.Half(0x02), 57);
        EXPECT_EQ(static_cast<u32>(q.bytes[4] | q.bytes[5] << 8 | q.bytes[6] << 16 | q.bytes[7] << 24), 0x06000000u);
        EXPECT_EQ(static_cast<u32>(q.bytes[8] | q.bytes[9] << 8 | q.bytes[10] << 16 | q.bytes[11] << 24),
                  0x06800000u + static_cast<u32>(static_cast<s16>(c.slot)) * 512);
        EXPECT_EQ(q.Half(0x0C), 0x11 + c.image);
        EXPECT_EQ(q.Half(0x0E), 0x22 + c.image);
        EXPECT_EQ(q.Half(0x10), c.w);
        EXPECT_EQ(q.Half(0x12), c.h);
        EXPECT_EQ(static_cast<u16>(q.Half(0x14)), 0xE7FFu);
        for (u32 k = 0; k < 4; k++) EXPECT_EQ(static_cast<u16>(q.Half(0x26 + 2 * k)), 0x7FFFu);
        EXPECT_EQ(q.Half(0x2E), 0);
        EXPECT_EQ(q.bytes[0x32], 0u);
    }
}

TEST_F(QuadLayerTest, BlendFromTheNextFrameAndTheLastOwn) {
    // Levels 0x4000, 0x8000, 0xC000: frame 0 blends toward 0x80 >> 3, the last to its own.
    struct Case {
        u32 frame, blend;
    } cases[] = {{0, 0x80 >> 3}, {1, 0xC0 >> 3}, {2, 0xC0 >> 3}};
    for (const Case& c : cases) {
        quads.clear();
        CallChanging(QuadLayerRender_routine, {kQuad, kImage, c.frame, 0}, {});
        EXPECT_EQ(quads.at(0).bytes[0x31], c.blend) << c.frame;
    }
    // A next level of 0: the frame's own level.
    FrameAt(1, 5, 0, 0, 0, 0);
    quads.clear();
    CallChanging(QuadLayerRender_routine, {kQuad, kImage, 0, 0}, {});
    EXPECT_EQ(quads.at(0).bytes[0x31], 0x40 >> 3);
    // Past the frame count: nothing.
    quads.clear();
    EXPECT_EQ(CallChanging(QuadLayerRender_routine, {kQuad, kImage, 3, 0}, {}), 0u);
    EXPECT_TRUE(quads.empty());
}

TEST_F(QuadLayerTest, ScrollKeepsTheDividendsSignAndHoldStopsIt) {
    struct Case {
        s16 x, y, dx, dy;
        u32 hold;
        s16 x1, y1;
    } cases[] = {
        {1, 0, -3, 0, 0, -2, 0},
        {60, 10, 5, 60, 0, 1, 6},
        {-63, 0, -1, -64, 0, 0, 0},
        {1, 2, 9, 9, 1, 1, 2},
        // Scrolls and steps past a signed byte: 400 leaves 16.
        {0x180, 0x180, 0x10, 0x10, 0, 16, 16},
        {0x10, 0x10, 0x180, 0x180, 0, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 100 + c.dx);
        FrameAt(0, 5, 0x4000, c.dx, c.dy, 0);
        Scroll(c.x, c.y);
        Put8(kQuad + 0x16, 0x5A);
        MemoryWatch watch = WatchMemory();
        Call(QuadLayerDraw_routine, {kImage, 0, 5, c.hold});
        // The scroll halfwords and the hold byte; the quads go to the slot list (a double).
        watch.ExpectChanges({At16(kQuad + 0x12, static_cast<u16>(c.x1)), At16(kQuad + 0x14, static_cast<u16>(c.y1)),
                             At8(kQuad + 0x16, c.hold)});
    }
    // A tile height past a byte wraps the scroll whole: 0x120 by 0x110 leaves 0x10.
    Tile(0, 64, 0x110);
    FrameAt(0, 5, 0x4000, 0, 0x20, 0);
    Scroll(0x50, 0x100);
    Put8(kQuad + 0x16, 0x5A);
    MemoryWatch watch = WatchMemory();
    Call(QuadLayerDraw_routine, {kImage, 0, 5, 0});
    watch.ExpectChanges({At16(kQuad + 0x12, 0x10), At16(kQuad + 0x14, 0x10), At8(kQuad + 0x16, 0)});
}

// Tile sizes are signed halfwords: a negative one gives a negative grid count (no quads, whatever
// the other size) and remainders by the negative size, not by a size past 0x8000.
TEST_F(QuadLayerTest, NegativeTileSizesDrawNothingAndStillWrapTheScroll) {
    struct Case {
        s16 w, h;
    } cases[] = {{-64, 50}, {64, -50}, {-64, -50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w * 1000 + c.h);
        quads.clear();
        Tile(0, c.w, c.h);
        FrameAt(0, 5, 0x4000, 5, 60, 0);
        Scroll(60, 10);
        Put8(kQuad + 0x16, 0x5A);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(QuadLayerDraw_routine, {kImage, 0, 5, 0}).r0, 1u);
        EXPECT_TRUE(quads.empty());
        watch.ExpectChanges({At16(kQuad + 0x12, static_cast<u16>(65 % c.w)),
                             At16(kQuad + 0x14, static_cast<u16>(70 % c.h)), At8(kQuad + 0x16, 0)});
    }
}

TEST_F(QuadLayerTest, DelaysImagesAndForwarders) {
    constexpr u32 kDelay = 0x021DF200;
    FrameAt(2, -0x104, 0, 0, 0, -0x101); // a delay and an image below -128: the copy from before the data
    Plant32(kDelay, 0x5555);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(QuadFrameDelayGet_routine, {kImage, 2, kDelay}).r0, 1u);
        watch.ExpectChanges({At32(kDelay, 0xFFFFFEFC)}); // sign-extended
    }
    Plant32(kDelay, 0x5555);
    {
        MemoryWatch watch = WatchMemory();
        for (u32 i : {3u, 0xFFFFFFFFu}) EXPECT_EQ(Call(QuadFrameDelayRead_routine, {0, kImage, i, kDelay}).r0, 0u);
        watch.ExpectUnchanged();
    }

    Spy(kQueue);
    // The copies are queued, not made: nothing is stored.
    EXPECT_EQ(CallChanging(QuadFrameImageLoad_routine, {kQuad, kImage, 2}, {}), 1u);
    EXPECT_EQ(CallChanging(QuadFrameImageLoad_routine, {kQuad, kImage, 3}, {}), 0u);
    CallChanging(QuadImageCopy_routine, {kQuad, kImage, 0x40, 2}, {});
    std::vector<fentest::Call> copies = CallsTo(kQueue);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].r0, kImage + kDataAt - 0x101 * 0x400);
    EXPECT_EQ(copies[0].r1, 0x06000000u);
    EXPECT_EQ(copies[1].r0, kImage + kDataAt + 0x800);
    EXPECT_EQ(copies[1].r1, 0x06000040u);
    for (const fentest::Call& c : copies) {
        EXPECT_EQ(c.r2, 0x200u);
        EXPECT_EQ(c.r3, 0u);
    }
    // A size and a stride past 64 KiB, each taken whole.
    Plant32(kImage + 0x14, 0x10200), Plant32(kImage + 0x18, 0x10400);
    callLog.calls.clear();
    CallChanging(QuadImageCopy_routine, {kQuad, kImage, 0x40, 2}, {});
    ExpectCallsTo(kQueue, {{kImage + kDataAt + 2 * 0x10400, 0x06000040, 0x10200, 0}});

    Spy(kTarget);
    Plant32(0x02063FC4, kTarget);
    Plant32(0x02064098, kTarget);
    CallChanging(QuadLayerCallA_routine, {kImage, 7}, {});
    CallChanging(QuadLayerCallB_routine, {kImage}, {});
    std::vector<fentest::Call> seen = CallsTo(kTarget);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::vector<u32>({seen[0].r0, seen[0].r1, seen[0].r2, seen[0].r3}),
              std::vector<u32>({kQuad, kImage, 7, kWork}));
    EXPECT_EQ(seen[1].r0, kQuad);
    EXPECT_EQ(seen[1].r1, kImage);

    // The delay read stood in for: the quad layer, image, index and the caller's own word handed
    // on, and its result handed back.
    Spy(QuadFrameDelayRead_routine.address, [](u32* r) { r[0] = 0xFFFFFFFF; });
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(QuadFrameDelayGet_routine, {kImage, 5, kDelay + 4}, {}), 0xFFFFFFFFu);
    ExpectCallsTo(QuadFrameDelayRead_routine.address, {{kQuad, kImage, 5, kDelay + 4}});
}

// The hold byte set directly: its low byte alone, between the scroll's halfword and the next byte.
TEST_F(QuadLayerTest, HoldSetWritesTheHoldByteAlone) {
    for (u32 value : {0x1A5u, 0x100u}) {
        SCOPED_TRACE(value);
        PlantDistinct(kQuad + 0x12, 8, 0x91);
        CallChanging(QuadLayerHoldSet_routine, {kQuad, value}, {At8(kQuad + 0x16, value & 0xFF)});
    }
}

} // namespace
} // namespace quad_test
