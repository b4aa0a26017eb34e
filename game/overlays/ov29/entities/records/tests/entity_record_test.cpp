// The entity record's small routines: the existence test (both copies), the
// tile-to-pixel rule, the pixel setters and the scratch-record initialiser,
// against hand-worked positions.
#include "game/tests/fixture/grid_entities.h"

namespace entity_record_test {
namespace {
using namespace entity_fixture;

class EntityRecordTest : public EntityFixture {};

TEST_F(EntityRecordTest, ExistenceTestInBothCopies) {
    const u32 e = kScratch;
    struct Case {
        u32 pointer, kind, want;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 0},                   // null: nothing is read (page 0 holds no record)
        {e, kKindFree, 0},
        {e, kKindActor, 1},
        {e, kKindSpecial, 1},
        {e, kKindScratch, 1},        // a scratch record still exists
        {e, 0x80000000, 1},
    };
    // clang-format on
    for (u32 address : {EntityExists_routine.address, EntityExists_at_022E0354_routine.address})
        for (const Case& c : cases) {
            Plant32(e, c.kind);
            EXPECT_EQ(CallAt(address, {c.pointer}).r0, c.want) << std::hex << address << " kind " << c.kind;
        }
}

TEST_F(EntityRecordTest, DataBlockInBothCopies) {
    Plant32(kScratch + kEntData, 0x02234560);
    EXPECT_EQ(Call(EntityDataBlock_routine, {kScratch}).r0, 0x02234560u);
    EXPECT_EQ(Call(EntityDataBlock_at_022E1610_routine, {kScratch}).r0, 0x02234560u);
}

TEST_F(EntityRecordTest, PixelPositionFromTile) {
    struct Case {
        s32 x, y, px, py;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0,      3072, 4096},
        {2, 1,      15360, 10240},
        {55, 31,    6144 * 55 + 3072, 6144 * 31 + 4096},
        {-1, -2,    -3072, -8192},      // no clamping
        {-32768, 32767, -32768 * 6144 + 3072, 32767 * 6144 + 4096},
    };
    // clang-format on
    const u32 e = kScratch;
    for (const Case& c : cases) {
        Put16(e + kEntTileX, static_cast<u32>(c.x));
        Put16(e + kEntTileY, static_cast<u32>(c.y));
        Call(SetEntityPixelFromTile_routine, {e, 0});
        EXPECT_EQ(S32(e + kEntPixelX), c.px) << c.x;
        EXPECT_EQ(S32(e + kEntPixelY), c.py) << c.y;
    }
    // With a pair, the pair is taken and the tile ignored.
    Plant32(kScratch + 0x100, 0xFFFFF000);
    Plant32(kScratch + 0x104, 77);
    Call(SetEntityPixelFromTile_routine, {e, kScratch + 0x100});
    EXPECT_EQ(S32(e + kEntPixelX), -4096);
    EXPECT_EQ(S32(e + kEntPixelY), 77);
}

TEST_F(EntityRecordTest, PixelSetAndMoveWrap) {
    const u32 e = kScratch;
    Call(SetEntityPixelPos_routine, {e, 1000, 0x7FFFFFF0});
    Call(MoveEntityPixelPos_routine, {e, static_cast<u32>(-3000), 0x20});
    EXPECT_EQ(S32(e + kEntPixelX), -2000);
    EXPECT_EQ(Peek32(e + kEntPixelY), 0x80000010u); // the console's wrap-around
    Call(MoveEntityPixelPos_routine, {e, 0, static_cast<u32>(-0x20)});
    EXPECT_EQ(Peek32(e + kEntPixelY), 0x7FFFFFF0u);
}

TEST_F(EntityRecordTest, ScratchRecordTouchesOnlyItsFields) {
    const u32 e = kScratch;
    Fill(e, kGridEntityBytes, 0xA5);
    Call(InitEntityRecord_routine, {e});
    for (u32 i = 0; i < kGridEntityBytes; i++) {
        const bool word = i < 4 || (i >= kEntPixelX && i < kEntPixelY + 4);
        const bool half = (i >= kEntTileX && i < kEntTileY + 2) || (i >= kEntSerial && i < kEntSerial + 2);
        const u32 want = i == kEntKind ? kKindScratch : word || half || i == kEntByte22 ? 0 : 0xA5;
        EXPECT_EQ(Peek8(e + i), want) << "+0x" << std::hex << i;
    }
}

TEST_F(EntityRecordTest, TileUnderTheEntityComesFromThePoolRoutine) {
    constexpr u32 kLookup = 0x02300000, kTile = 0x02345678;
    Plant32(0x022E163C, kLookup);
    Returns(kLookup, kTile);
    const u32 e = kScratch;
    Put16(e + kEntTileX, 0xFFFF); // -1: the lookup's own default-tile case
    Put16(e + kEntTileY, 31);
    EXPECT_EQ(Call(CallWithEntityXY_routine, {e, 0xAAAA, 0xBBBB, 0xCCCC}).r0, kTile);
    const auto calls = CallsTo(kLookup);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].r0, 0xFFFFFFFFu);
    EXPECT_EQ(calls[0].r1, 31u);
}

} // namespace
} // namespace entity_record_test
