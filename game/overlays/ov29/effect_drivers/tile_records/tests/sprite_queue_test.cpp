// The tile object's sprite for one frame, handed to the real sprite queue of
// the display panels: the on-screen bounds, the tile and shown checks, the
// look (fixed, replaced through the two look tables, or the id's own) and
// the depth priority. The template's expectations are worked by hand from
// the mask word 0xFFFF000F (keeps +6 bits 0-3, +2 bits 9-15, +4 bits 10-15).
#include "game/overlays/ov29/effect_drivers/tests/flight_fixture.h"

namespace sprite_queue_test {
namespace {
using namespace flight_fixture;
using fentest::At16;
using fentest::At32;
using fentest::MemoryWatch;

constexpr u32 kPalette = 0x022B2800;
constexpr s32 kViewX = 100, kViewY = 50, kOffsetY = 8;

struct Queued {
    u32 h0, h2, h4, level;
    bool operator==(const Queued&) const = default;
};
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Queued& q) {
    return os << std::hex << "{" << q.h0 << "," << q.h2 << "," << q.h4 << std::dec << " level " << q.level << "}";
}

class SpriteQueueTest : public FlightFixture {
protected:
    void SetUp() override {
        FlightFixture::SetUp();
        SetMs16(kMsViewX, static_cast<u32>(kViewX));
        SetMs16(kMsViewY, static_cast<u32>(kViewY));
        SetMs32(kMsViewOffsetY, static_cast<u32>(kOffsetY));
        // Look table row 4: flip bits 2 (bit 1 of the horizontal-vertical pair), look 40.
        Put8(kFlips + 4, 0x06);
        Put8(kLooks + 4, 40);
        Put8(kLooks + 5, 45); // row 5's look beside it: a row's look is its byte alone
        // Id 30's look 7, id 31's look 0 and id 32's look 59; the palette veneer's routine.
        IdRecord(30, 0, 0, 0);
        IdRecord(31, 0, 0, 0);
        IdRecord(32, 0, 0, 0);
        Put8(kRec16Table + 16 * 30 + 5, 7);
        // Id 0x109 as id 30, and id 9, which its low byte names, as id 32:
        // an id cut to a byte takes another look and palette.
        IdRecord(0x109, 0, 0, 0);
        IdRecord(9, 0, 0, 0);
        Put8(kRec16Table + 16 * 0x109 + 5, 7);
        Put8(kRec16Table + 16 * 9 + 5, 59);
        Plant32(0x0200D204, kPalette);
        Fake(kPalette, [](u32* r) { return r[0] == 30 || r[0] == 0x109 ? 0x35u : 0x12u; });
        obj = kScratchRecords + 0x200;
        rec = kScratchRecords + 0x400;
        // Every field of the object its own value: a field read at its
        // neighbour's offset shows.
        PlantDistinct(obj, 0xC0, 41);
        Plant32(obj, 3);
        Plant32(obj + kEntData, rec);
        Place(200, 120, 0, 30);
        ResetTemplate();
    }
    void ResetTemplate() {
        for (u32 h = 0; h < 8; h += 2) Put16(kTemplate + h, 0xFFFF);
    }
    // The object at screen pixel (x, y) over tile (3, 4), height h, its record of id `id`.
    void Place(s32 x, s32 y, s32 h, s32 id) {
        Put16(obj + kEntTileX, 3);
        Put16(obj + kEntTileY, 4);
        Plant32(obj + kEntPixelX, static_cast<u32>(x + kViewX) << 8);
        Plant32(obj + kEntPixelY, static_cast<u32>(y - kOffsetY + kViewY) << 8);
        Plant32(obj + kEntHeight, static_cast<u32>(h));
        Put16(rec + 4, static_cast<u32>(id));
    }
    u32 Draw(u32 fixedLook, u32 checkTile, u32 lookIndex, u32 depthFlag) {
        EmptyQueue();
        return Call(TileGraphicsQueue_routine, {obj, fixedLook, checkTile, lookIndex}, {depthFlag}).r0;
    }
    // A draw that must change nothing: refused before the template is touched.
    void ExpectRefused(u32 fixedLook, u32 checkTile, u32 lookIndex, u32 depthFlag) {
        EmptyQueue();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TileGraphicsQueue_routine, {obj, fixedLook, checkTile, lookIndex}, {depthFlag}).r0, 0u);
        watch.ExpectUnchanged();
    }
    // The entries the queue took, with the level each hangs on.
    std::vector<Queued> Taken() {
        std::vector<Queued> out;
        for (u32 level = 0; level < kQueueLevels; level++) {
            const u32 i = Peek16(kHeads + 2 * level);
            if (i == 0xFFFF) continue;
            const u32 e = kEntries + 8 * i;
            out.push_back({Peek16(e), Peek16(e + 2), Peek16(e + 4), level});
        }
        return out;
    }
    u32 obj = 0, rec = 0;
};

TEST_F(SpriteQueueTest, TheTemplateTakesPositionLookPaletteAndTheDepthPriority) {
    // X 200, Y 120; depth (8 - 50 + 162 + 8) / 2 = 64; look 7: character 0x11E; palette 5.
    EmptyQueue();
    MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Call(TileGraphicsQueue_routine, {obj, 0, 0, 0xFF}, {1}).r0, 1u);
    // The template: object mode 0; flip bits cleared, x 200; palette 5,
    // priority 3, character 0x11E; y 120 in bits 4-15, bits 0-3 kept. The
    // queue's first entry on level 64, the only one there, and its counts.
    watch.ExpectChanges({At16(kTemplate + 0, 0xF3FF), At16(kTemplate + 2, 0xC0C8), At16(kTemplate + 4, 0x5D1E),
                         At16(kTemplate + 6, 0x078F), At16(kEntries + 0, 0xF378), At16(kEntries + 2, 0xC0C8),
                         At16(kEntries + 4, 0x5D1E), At16(kEntries + 6, 0xFFFF), At16(kHeads + 2 * 64, 0),
                         At32(kQueue + kQueueCount, 1), At32(kQueue + kQueueOam + 8, 1)});
    // Without the depth flag every sprite hangs on level 1.
    ResetTemplate();
    ASSERT_EQ(Draw(0, 0, 0xFF, 0x100), 1u) << "only the flag's low byte counts";
    ASSERT_EQ(Taken().size(), 1u);
    EXPECT_EQ(Taken()[0].level, 1u);
}

TEST_F(SpriteQueueTest, AHeightLiftsTheSpriteButNotItsDepth) {
    Place(200, 120, 0x1000, 30); // 16 pixels up
    ASSERT_EQ(Draw(0, 0, 0xFF, 1), 1u);
    EXPECT_EQ(Peek16(kTemplate + 6), 0x068Fu) << "y 104";
    ASSERT_EQ(Taken().size(), 1u);
    EXPECT_EQ(Taken()[0].level, 64u);
}

// A view scrolled above and left of the grid's origin: its position counts signed.
TEST_F(SpriteQueueTest, AViewLeftOfAndAboveTheOriginMovesTheSpriteOnward) {
    SetMs16(kMsViewX, static_cast<u32>(-20) & 0xFFFF);
    SetMs16(kMsViewY, static_cast<u32>(-10) & 0xFFFF);
    Plant32(obj + kEntPixelX, 30 << 8);
    Plant32(obj + kEntPixelY, 40 << 8);
    ASSERT_EQ(Draw(0, 0, 0xFF, 1), 1u);
    EXPECT_EQ(Peek16(kTemplate + 2), 0xC000u | 50) << "x 30 + 20";
    EXPECT_EQ(Peek16(kTemplate + 6), (58u << 4) | 0xF) << "y 8 + 40 + 10";
    ASSERT_EQ(Taken().size(), 1u);
    EXPECT_EQ(Taken()[0].level, 33u) << "depth (58 + 8) / 2";
}

TEST_F(SpriteQueueTest, OnlyASpriteWithinTheScreenBoundsIsQueued) {
    const struct {
        s32 x, y;
        bool queued;
    } cases[] = {{-32, 0, true},   {-33, 0, false},  {287, 0, true},   {288, 0, false},
                 {0, -32, true},   {0, -33, false},  {0, 224, true},   {0, 225, false},
                 {-32, -32, true}, {287, 224, true}, {-40, 300, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        Place(c.x, c.y, 0, 30);
        if (!c.queued) {
            ExpectRefused(0, 0, 0xFF, 0);
            continue;
        }
        EXPECT_EQ(Draw(0, 0, 0xFF, 0), 1u); // level 1: a depth above the screen is negative
        EXPECT_EQ(Taken().size(), 1u);
    }
    // The low 9 bits of x and 12 bits of y: (-32, -32) is x 0x1E0, y 0xFE0.
    Place(-32, -32, 0, 30);
    ResetTemplate();
    ASSERT_EQ(Draw(0, 0, 0xFF, 0), 1u);
    EXPECT_EQ(Peek16(kTemplate + 2), 0xC1E0u);
    EXPECT_EQ(Peek16(kTemplate + 6), 0xFE0Fu);
}

TEST_F(SpriteQueueTest, TheTileCheckSkipsHiddenAndClosedTilesAndBlendsOnClassTwo) {
    const struct {
        const char* what;
        u32 cls;
        bool shown, check;
        u32 result, mode;
    } cases[] = {
        {"class 0", 0, true, true, 0, 0},
        {"class 1 not shown", 1, false, true, 0, 0},
        {"class 1 shown", 1, true, true, 1, 0},
        {"class 2 shown", 2, true, true, 1, 1},
        {"class 3 shown", 3, true, true, 1, 0},
        {"unchecked, class 0", 0, false, false, 1, 0},
        {"unchecked, class 2", 2, false, false, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put16(Tile(3, 4) + kTrFlags, c.cls);
        shown.clear();
        if (c.shown) shown.insert(obj);
        ResetTemplate();
        if (!c.result) {
            ExpectRefused(0, c.check, 0xFF, 1);
            continue;
        }
        EXPECT_EQ(Draw(0, c.check, 0xFF, 1), 1u);
        EXPECT_EQ(Taken().size(), 1u);
        EXPECT_EQ(Peek16(kTemplate), 0xF3FF | c.mode << 10);
    }
}

TEST_F(SpriteQueueTest, TheLookIsFixedReplacedThroughTheTablesOrTheIdsOwn) {
    const struct {
        const char* what;
        u32 fixed;
        s32 id;
        u32 index, h2, h4;
    } cases[] = {
        // Fixed: palette 10, look 23 (character 0x13E), the tables untouched.
        {"fixed", 1, 30, 4, 0xC0C8, 0xAD3E},
        // Look 0 and 59 take row 4: flip bits 2, look 40 (character 0x160); palette 2.
        {"look 0 replaced", 0, 31, 4, 0xE0C8, 0x2D60},
        {"look 59 replaced", 0, 32, 4, 0xE0C8, 0x2D60},
        // No row: look 0 stays (character 0x110), look 59 stays (0x186).
        {"look 0, no row", 0, 31, 0xFF, 0xC0C8, 0x2D10},
        {"look 59, no row", 0, 32, 0xFF, 0xC0C8, 0x2D86},
        // Look 7 is its own even with a row.
        {"look 7 with a row", 0, 30, 4, 0xC0C8, 0x5D1E},
        {"look 7 of an id past a byte", 0, 0x109, 4, 0xC0C8, 0x5D1E},
    };
    Put8(kRec16Table + 16 * 32 + 5, 59);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Place(200, 120, 0, c.id);
        ResetTemplate();
        ASSERT_EQ(Draw(c.fixed, 0, c.index, 1), 1u);
        EXPECT_EQ(Peek16(kTemplate + 2), c.h2);
        EXPECT_EQ(Peek16(kTemplate + 4), c.h4);
    }
}

TEST_F(SpriteQueueTest, AnObjectThatDoesNotExistIsNotDrawn) {
    Plant32(obj, 0);
    ExpectRefused(0, 0, 0xFF, 1);
}

TEST_F(SpriteQueueTest, AFullQueueStillAnswersOne) {
    ASSERT_EQ(Draw(0, 0, 0xFF, 1), 1u);
    Plant32(kQueue + kQueueCount, 128); // the panel's limit for one frame
    EXPECT_EQ(Call(TileGraphicsQueue_routine, {obj, 0, 0, 0xFF}, {1}).r0, 1u);
    EXPECT_EQ(Peek32(kQueue + kQueueOam + 8), 1u) << "no second entry";
}

} // namespace
} // namespace sprite_queue_test
