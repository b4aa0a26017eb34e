// The fixed-kind table's six accessors over a planted table, the veneer,
// and the tile above an entity: the sealed area opened (the real opening,
// on a floor whose room is open already, so that it only says so) with the
// grid redrawn, or the entity told through the real log.
#include "game/overlays/ov29/tests/log_services.h"
#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace fixed_kinds_test {
namespace {
using namespace tile_grid_fixture;

constexpr u32 kTable = 0x021F3000, kTarget = 0x021F4000, kNotSealed = 0x0517, kRestoreValue = 0x44;
constexpr u32 kRestore = OpenSealedRoom_routine.address, kRedraw = RedrawGridArea_routine.address;

ov29real::Logged Line(u32 key, u32 id) { return {key, "T" + std::to_string(id)}; }

class FixedKindsTest : public TileGridFixture,
                       public fentest::ClibFormat<FixedKindsTest>,
                       public ov29services::MainServices<FixedKindsTest>,
                       public ov29real::WithMessageLog<FixedKindsTest> {
protected:
    void SetUp() override {
        TileGridFixture::SetUp();
        UseMessageLog();
        // Field f of entry i: byte 16 * f + i % 16 + i / 16 over 256 entries,
        // the odd entries' with the top bit flipped (an unsigned byte).
        for (u32 i = 0; i < 256; i++)
            for (u32 f = 0; f < 12; f++) Put8(kTable + 12 * i + f, Byte(f, i));
        const u32 pools[6] = {0x023440D8, 0x02344108, 0x02344138, 0x0234415C, 0x02344174, 0x0234418C};
        for (u32 k = 0; k < 6; k++) Plant32(pools[k], kTable + field[k]);
        Plant32(0x02343D28, kNotSealed);
        Plant32(0x02343D2C, kRestoreValue);
        Ov29Through(kRestore, &OpenSealedRoom);
        // The overview map not loaded: RedrawGridArea repaints nothing.
        Plant32(0x023398CC, 0x021F5200);
        Fill(0x021F5200, 0x20, 0);
        Plant32(0x023398C4, 0x021F5220); // the default glyphs, read before that test
        Plant32(0x021F5220, 0x5678A1B2);
        Plant32(0x02339D78, 0x021F5300);
        Fill(0x021F5300, 0x20, 0);
        Plant32(0x0204AECC, 0x021F5400); // GlobalByte1Get's record
        Fill(0x021F5400, 8, 0);
        Ov29Through(kRedraw, &RedrawGridArea);
        ForgetCalls();
    }
    // The message log's own bytes (its tests check them).
    std::vector<fentest::ChangedBytes> LogAsLeft(fentest::MemoryWatch& watch) {
        std::vector<std::pair<u32, u32>> ranges = ov29msg::LogOwnRanges(kLogHolder, kLogSecond, kModeStateBlock);
        for (const auto& r : ov29services::TextScratchRanges()) ranges.push_back(r);
        return watch.AsLeftWithin(ranges);
    }
    // The redraw's request for a whole upload of the grid's graphics.
    fentest::ChangedBytes WholeUpload() { return fentest::At8(Ms(kMsGridDrawState + 0xE445), 1); }
    static u32 Byte(u32 f, u32 i) { return ((f * 16 + i % 16 + i / 16) ^ (i & 1) << 7) & 0xFF; }
    const u32 field[6] = {1, 2, 5, 0, 9, 11};
};

TEST_F(FixedKindsTest, FlagsAnswerOneOutsideTheFixedKinds) {
    const fen::Routine* flags[3] = {&FixedKindFlagA_routine, &FixedKindFlagB_routine, &FixedKindFlagC_routine};
    for (u32 k = 0; k < 3; k++)
        for (u32 kind : {0u, 1u, 2u, 100u, 164u, 165u, 255u, 0x80000001u}) {
            const bool fixed = kind >= 1 && kind <= 164;
            EXPECT_EQ(CallChanging(*flags[k], {kind}, {}), fixed ? Byte(field[k], kind) : 1u)
                << k << " kind " << kind;
        }
}

TEST_F(FixedKindsTest, BytesReadWithoutABoundTest) {
    const fen::Routine* bytes[3] = {&FixedKindByteD_routine, &FixedKindByteE_routine, &FixedKindByteF_routine};
    for (u32 k = 0; k < 3; k++)
        for (u32 i : {0u, 1u, 164u, 165u, 255u})
            EXPECT_EQ(CallChanging(*bytes[k], {i}, {}), Byte(field[3 + k], i)) << k << " " << i;
}

TEST_F(FixedKindsTest, VeneerJumpsWithEverythingAsItCame) {
    Plant32(0x02344144, kTarget);
    u32 seen[4] = {};
    Ov29Fake(kTarget, [&](u32* r) {
        for (u32 i = 0; i < 4; i++) seen[i] = r[i];
        return 0x5150u;
    });
    EXPECT_EQ(CallChanging(FixedKindVeneer_routine, {1, 2, 3, 4}, {}), 0x5150u);
    EXPECT_EQ(std::vector<u32>(seen, seen + 4), (std::vector<u32>{1, 2, 3, 4}));
    EXPECT_EQ(CallsTo(kTarget)[0].lr, fentest::kTestReturn);
}

TEST_F(FixedKindsTest, TileAboveOpensTheSealedArea) {
    const u32 e = PutActor(5);
    Put16(e + kEntTileX, 20);
    Put16(e + kEntTileY, 9);
    shown = {e};
    SetFlags(20, 8, 0x1000);
    SetMs8(kMsByte40C5, 1); // the floor's sealed room opened before
    fentest::MemoryWatch watch = WatchMemory();
    Call(CheckTileAboveEntity_routine, {e});
    watch.ExpectChanges(LogAsLeft(watch) + std::vector<fentest::ChangedBytes>{WholeUpload()});
    // OpenSealedRoom (entity, tile, value, value + 1).
    ExpectCallsTo(kRestore, {{e, Tile(20, 8), kRestoreValue, kRestoreValue + 1}});
    std::vector<u32> order = CallOrder();
    std::erase_if(order, [](u32 a) { return a != kRestore && a != kRedraw; });
    EXPECT_EQ(order, (std::vector<u32>{kRestore, kRedraw}));
    EXPECT_EQ(TakeLogged(), std::vector{Line(e, kRestoreValue + 1)}) << "the opening's second text";
}

TEST_F(FixedKindsTest, TileAboveWithoutTheFlagTellsTheEntity) {
    const u32 e = PutActor(5);
    shown = {e};
    Put16(e + kEntTileX, 20);
    Put16(e + kEntTileY, 9);
    SetFlags(20, 9, 0x1000);
    Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
    // Every flag but bit 12 set above: none of them opens anything.
    for (u32 flags : {0x2000u, 0xEFFFu}) {
        SetFlags(20, 8, flags);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(CheckTileAboveEntity_routine, {e});
        watch.ExpectChanges(LogAsLeft(watch));
        EXPECT_TRUE(CallsTo(kRestore).empty());
        EXPECT_TRUE(CallsTo(kRedraw).empty());
        // LogMessageIfSeen(entity, message id).
        ExpectCallsTo(LogMessageIfSeen_routine.address, {{e, kNotSealed}});
        EXPECT_EQ(TakeLogged(), std::vector{Line(e, kNotSealed)}) << std::hex << flags;
    }

    // From row 0 the tile above is a fresh copy of the default tile.
    Put16(e + kEntTileY, 0);
    Put16(kDefaultTile + kTrFlags, 0x1000);
    Put16(kTileScratch + kTrFlags, 0);
    SetMs8(kMsByte40C5, 1);
    fentest::MemoryWatch watch = WatchMemory();
    Call(CheckTileAboveEntity_routine, {e});
    // The lookup's copy of the default tile in its scratch record.
    watch.ExpectChanges(
        LogAsLeft(watch) + watch.AsLeftWithin({{kTileScratch, kTileScratch + kTileBytes}}) +
        std::vector<fentest::ChangedBytes>{fentest::At16(kTileScratch + kTrFlags, 0x1000), WholeUpload()});
    ExpectCallsTo(kRestore, {{e, kTileScratch, kRestoreValue, kRestoreValue + 1}});
}

} // namespace
} // namespace fixed_kinds_test
