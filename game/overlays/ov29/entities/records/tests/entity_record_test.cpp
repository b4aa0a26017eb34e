// The entity record's small routines: the existence test (both copies), the
// tile-to-pixel rule, the pixel setters and the scratch-record initialiser,
// against hand-worked positions.
#include "game/tests/fixture/grid_entities.h"

namespace entity_record_test {
namespace {
using namespace entity_fixture;

class EntityRecordTest : public EntityFixture {
protected:
    // A query's answer; it stores nothing.
    u32 Ask(const fen::Routine& routine, std::initializer_list<u32> args) { return CallChanging(routine, args, {}); }
};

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
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(CallAt(address, {c.pointer}).r0, c.want) << std::hex << address << " kind " << c.kind;
            watch.ExpectUnchanged();
        }
}

TEST_F(EntityRecordTest, DataBlockInBothCopies) {
    Plant32(kScratch + kEntData, 0x02234560);
    EXPECT_EQ(Ask(EntityDataBlock_routine, {kScratch}), 0x02234560u);
    EXPECT_EQ(Ask(EntityDataBlock_at_022E1610_routine, {kScratch}), 0x02234560u);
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
        fentest::MemoryWatch watch = WatchMemory();
        Call(SetEntityPixelFromTile_routine, {e, 0});
        watch.ExpectStores(
            {{e + kEntPixelX, 4, static_cast<u32>(c.px)}, {e + kEntPixelY, 4, static_cast<u32>(c.py)}});
    }
    // With a pair, the pair is taken and the tile ignored.
    Plant32(kScratch + 0x100, 0xFFFFF000);
    Plant32(kScratch + 0x104, 0x00012345); // whole words, both of them
    fentest::MemoryWatch watch = WatchMemory();
    Call(SetEntityPixelFromTile_routine, {e, kScratch + 0x100});
    watch.ExpectStores({{e + kEntPixelX, 4, 0xFFFFF000}, {e + kEntPixelY, 4, 0x00012345}});
}

TEST_F(EntityRecordTest, PixelSetAndMoveWrap) {
    const u32 e = kScratch;
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SetEntityPixelPos_routine, {e, 1000, 0x7FFFFFF0});
        watch.ExpectStores({{e + kEntPixelX, 4, 1000}, {e + kEntPixelY, 4, 0x7FFFFFF0}});
    }
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(MoveEntityPixelPos_routine, {e, static_cast<u32>(-3000), 0x20});
        // -2000, and the console's wrap-around.
        watch.ExpectStores({{e + kEntPixelX, 4, static_cast<u32>(-2000)}, {e + kEntPixelY, 4, 0x80000010u}});
    }
    Call(MoveEntityPixelPos_routine, {e, 0, static_cast<u32>(-0x20)});
    EXPECT_EQ(S32(e + kEntPixelX), -2000);
    EXPECT_EQ(Peek32(e + kEntPixelY), 0x7FFFFFF0u);
}

TEST_F(EntityRecordTest, ScratchRecordTouchesOnlyItsFields) {
    const u32 e = kScratch;
    PlantDistinct(e, kGridEntityBytes);
    fentest::MemoryWatch watch = WatchMemory();
    Call(InitEntityRecord_routine, {e});
    // Each field at its own width: a halfword stored as a word would clear
    // its neighbour as well.
    watch.ExpectStores({{e + kEntKind, 4, kKindScratch},
                        {e + kEntTileX, 2, 0},
                        {e + kEntTileY, 2, 0},
                        {e + kEntPixelX, 4, 0},
                        {e + kEntPixelY, 4, 0},
                        {e + kEntSerial, 2, 0},
                        {e + kEntByte22, 1, 0}});
    watch.ExpectChanges({fentest::At32(e + kEntKind, kKindScratch), fentest::ZerosAt(e + kEntTileX, 4),
                         fentest::ZerosAt(e + kEntPixelX, 8), fentest::ZerosAt(e + kEntSerial, 2),
                         fentest::At8(e + kEntByte22, 0)});
}

TEST_F(EntityRecordTest, TileUnderTheEntityComesFromThePoolRoutine) {
    constexpr u32 kLookup = 0x02300000, kTile = 0x02345678;
    Plant32(0x022E163C, kLookup);
    Returns(kLookup, kTile);
    const u32 e = kScratch;
    // Off the grid both ways (the lookup's own default-tile case), each half
    // past a byte: -257 and 287.
    Put16(e + kEntTileX, 0xFEFF);
    Put16(e + kEntTileY, 0x011F);
    EXPECT_EQ(Ask(CallWithEntityXY_routine, {e, 0xAAAA, 0xBBBB, 0xCCCC}), kTile);
    ExpectCallsTo(kLookup, {{0xFFFFFEFFu, 0x11F}}); // (x, y), signed
}

} // namespace
} // namespace entity_record_test
