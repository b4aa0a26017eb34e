// Records thrown from a tile to the free tiles around a centre and one
// object flown to a tile, on the real frame waits, sprite queue, sine,
// division, tile objects and log: rows given out in list order and never
// twice, the record without a tile and its messages (none without the
// flag), the record lost on a vanishing tile; the 24-frame arc with its
// turning look and its truncated steps, the object already there, the
// flight the held view gates off.
#include "game/overlays/ov29/effect_drivers/tests/flight_fixture.h"

namespace scatter_flight_test {
namespace {
using namespace flight_fixture;

constexpr u32 kList = 0x022B5000, kRecs = 0x022B5100, kExtra = 0x022B5200, kStart = 0x022B5300, kCentre = 0x022B5310,
              kTarget = 0x022B5320;
constexpr u32 kSeveral = 0x023467D0, kLost = 0x023467D8, kSome = 0x023467DC;
constexpr u32 kVanish = 3;

class ScatterFlightTest : public FlightFixture {
protected:
    void SetUp() override {
        FlightFixture::SetUp();
        Ov29Through(ModeWaitFrame_routine.address, &ModeWaitFrame); // recorded: each frame's tag
        PlantTexts({kSeveral, kLost, kSome});
        Plant32(0x023467D4, kExtra);
        PlantExtraWords(kExtra, 0x33333331);
        actor = Named(1, 5);
        shown.insert(actor);
        for (u32 i = 0; i < 4; i++) {
            PutRec(kRecs + 6 * i, {0x01, 0, i, static_cast<s32>(30 + i)});
            IdRecord(30 + i, 1, 0, 0);
        }
        PutPos(kStart, 6, 6);
        PutPos(kCentre, 10, 10);
        Open(8, 8, 12, 12);
        ForgetCalls();
    }
    void PutPos(u32 at, s32 x, s32 y) {
        Put16(at, static_cast<u32>(x));
        Put16(at + 2, static_cast<u32>(y));
    }
    u32 Scatter(u32 n, u32 msg = 1) {
        return Call(ScatterRecordsToTiles_routine, {actor, kStart, kCentre, kRecs}, {n, kList, msg}).r0;
    }
    // A throw under a watch: the grid and pool change by the new objects on
    // `tiles` only (the flying ones are the routine's stack); the records,
    // the positions and the list kept.
    u32 ScatterChanging(u32 n, std::initializer_list<Pos> tiles, u32 msg = 1) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 placed = Scatter(n, msg);
        ExpectGridAndPool(watch, tiles, {}, {{kList, kList + 0x40}, {kRecs, kRecs + 24}, {kStart, kTarget + 4}});
        return placed;
    }
    u32 Fly(u32 obj, s32 x, s32 y, u32 gate) {
        PutPos(kTarget, x, y);
        return Call(FlyObjectToTile_routine, {obj, kTarget, gate}).r0;
    }
    s32 Sine(u32 angle) { return static_cast<s32>(Call(Sin4096_routine, {angle}).r0); }
    // The look index drawn in frame f: advanced after frames 0, 4, 8 ...
    static u32 LookOfFrame(u32 f) { return (f + 3) / 4; }
    u32 actor = 0;
};

TEST_F(ScatterFlightTest, RecordsTakeTheFreeRowsInListOrderAndNeverOneRowTwice) {
    // Closed, off the grid (a dx of -157, low byte 99: not the list's end),
    // free, occupied, marked, free, free.
    OffsetList(0, kList, {{0, -1}, {-157, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, 2}, {2, 0}});
    Put16(Tile(10, 9) + kTrFlags, 0);
    Plant32(Tile(10, 11) + kTrObject, kScratchRecords);
    Put16(Tile(9, 10) + kTrFlags, 1 | kTerrainMarked);
    Ov29Through(TileEntityPairOpB_routine.address, &TileEntityPairOpB);
    ASSERT_EQ(ScatterChanging(3, {{11, 10}, {10, 12}, {12, 10}}), 3u);
    // Each record laid from its own slot of the array, flag 1, on its tile
    // (the pair read bytewise, from the routine's frame still there).
    const auto laid = CallsTo(TileEntityPairOpB_routine.address);
    ASSERT_EQ(laid.size(), 3u);
    const Pos tiles[] = {{11, 10}, {10, 12}, {12, 10}};
    for (u32 k = 0; k < 3; k++) {
        EXPECT_EQ((std::vector<u32>{laid[k].r1, laid[k].r2}), (std::vector<u32>{kRecs + 6 * k, 1})) << k;
        std::vector<u32> b;
        for (u32 i = 0; i < 4; i++) b.push_back(Peek8(laid[k].r0 + i));
        EXPECT_EQ(b, (std::vector<u32>{static_cast<u32>(tiles[k].x), 0, static_cast<u32>(tiles[k].y), 0})) << k;
    }
    EXPECT_EQ(RecordOn(11, 10), (Rec{0x01, 0, 0, 30}));
    EXPECT_EQ(RecordOn(10, 12), (Rec{0x01, 0, 1, 31}));
    EXPECT_EQ(RecordOn(12, 10), (Rec{0x01, 0, 2, 32}));
    EXPECT_EQ(redrawn, (std::vector<Pos>{{11, 10}, {10, 12}, {12, 10}}));
    EXPECT_TRUE(LoggedIds().empty());
    EXPECT_EQ(frames, 24u);
    ExpectCallsTo(ModeWaitFrame_routine.address, std::vector<fentest::ArgList>(24, {19})); // the hop's tag
    EXPECT_EQ(sprites.size(), 72u) << "three records a frame";
}

TEST_F(ScatterFlightTest, RowsWestAndNorthOfTheCentreAreFree) {
    // A row of -1 read short is 255 tiles the other way, off the grid.
    OffsetList(0, kList, {{-1, 0}, {0, -1}, {-2, -1}});
    ASSERT_EQ(ScatterChanging(3, {{9, 10}, {10, 9}, {8, 9}}), 3u);
    EXPECT_EQ(RecordOn(9, 10), (Rec{0x01, 0, 0, 30}));
    EXPECT_EQ(RecordOn(10, 9), (Rec{0x01, 0, 1, 31}));
    EXPECT_EQ(RecordOn(8, 9), (Rec{0x01, 0, 2, 32}));
    EXPECT_EQ(redrawn, (std::vector<Pos>{{9, 10}, {10, 9}, {8, 9}}));
    // Column 0 and row 0 are tiles like any: only below 0 is there none.
    PutPos(kCentre, 1, 1);
    Open(0, 0, 1, 1);
    OffsetList(0, kList, {{-1, 0}, {0, -1}});
    sprites.clear();
    LoggedIds();
    ASSERT_EQ(ScatterChanging(2, {{0, 1}, {1, 0}}), 2u);
    EXPECT_EQ(RecordOn(0, 1), (Rec{0x01, 0, 0, 30}));
    EXPECT_EQ(RecordOn(1, 0), (Rec{0x01, 0, 1, 31}));
    EXPECT_EQ(sprites.size(), 48u) << "both fly";
    EXPECT_TRUE(LoggedIds().empty()) << "none told as without a tile";
}

TEST_F(ScatterFlightTest, OnlyTheListsFirstThirtyRowsAreTried) {
    // Rows onto the closed tile (10, 5), none the end mark, with one free
    // row: the 30th is tried, the 31st never.
    const auto rows = [this](u32 freeRow, s32 dx) {
        for (u32 k = 0; k < 32; k++) {
            Put16(kList + 4 * k, k == freeRow ? static_cast<u32>(dx) : 0);
            Put16(kList + 4 * k + 2, k == freeRow ? 0 : static_cast<u32>(-5));
        }
        Put16(kList + 4 * 32, 99);
    };
    rows(29, 1);
    ASSERT_EQ(ScatterChanging(1, {{11, 10}}), 1u);
    EXPECT_EQ(RecordOn(11, 10).id, 30);
    rows(30, 2);
    ASSERT_EQ(ScatterChanging(1, {}), 0u);
    EXPECT_EQ(ObjectOn(12, 10), 0u) << "row 30 not tried";
    EXPECT_EQ(LoggedIdsAbout(actor), (std::vector<u32>{Id(kLost)}));
    EXPECT_EQ(frames, 24u) << "only the first throw's hop";
}

TEST_F(ScatterFlightTest, TheHopStartsOnTheStartTileAndStepsATwentyFourthOfTheWayEachFrame) {
    OffsetList(0, kList, {{1, 0}});
    SetMs8(kMsRestoreByte1A245, 1); // the draw flag every sprite of the hop takes
    // The hopping object's set-up as its first frame finds it (it lives on
    // the stack, poisoned before the call).
    std::vector<u32> set;
    onFrame = [&] {
        if (!set.empty() || sprites.empty()) return;
        const u32 o = sprites.back().obj;
        set = {Peek32(o + kEntKind), Peek8(o + kEntSlot), Peek8(o + kEntActive), Peek8(o + kEntByte22),
               Peek16(o + kEntSerial)};
    };
    ASSERT_EQ(ScatterChanging(1, {{11, 10}}), 1u);
    onFrame = nullptr;
    EXPECT_EQ(set, (std::vector<u32>{kKindObject3, 0, 1, 0, 0}));
    ASSERT_EQ(sprites.size(), 24u);
    // From (6, 6) to (11, 10): 120 and 96 pixels, 5 x 256 and 4 x 256 a frame.
    for (u32 f = 0; f < 24; f++) {
        SCOPED_TRACE(f);
        const Sprite& s = sprites[f];
        EXPECT_EQ(s.frame, f);
        EXPECT_EQ(s.x, 6 * 24 + 4 + 5 * static_cast<s32>(f + 1));
        EXPECT_EQ(s.y, 6 * 24 + 4 + 4 * static_cast<s32>(f + 1));
        EXPECT_EQ(s.height, Sine(85 * f) * 12);
        EXPECT_EQ(s.look, LookOfFrame(f) & 7);
        EXPECT_EQ(s.checkTile, 1u);
        EXPECT_EQ(s.fixedLook, 1u);
        EXPECT_EQ(s.depth, 0u);
    }
    EXPECT_GT(sprites[12].height, 4000 * 12) << "the top of the arc";
    // Upwards from (6, 14) to the same tile: y falls 4 x 256 a frame.
    Plant32(Tile(11, 10) + kTrObject, 0);
    PutPos(kStart, 6, 14);
    sprites.clear();
    ASSERT_EQ(Scatter(1), 1u);
    ASSERT_EQ(sprites.size(), 24u);
    for (u32 f = 0; f < 24; f++) {
        EXPECT_EQ(sprites[f].x, 6 * 24 + 4 + 5 * static_cast<s32>(f + 1)) << f;
        EXPECT_EQ(sprites[f].y, 14 * 24 + 4 - 4 * static_cast<s32>(f + 1)) << f;
    }
    // Westwards from (16, 14): x falls 5 x 256 a frame, a negative step word.
    Plant32(Tile(11, 10) + kTrObject, 0);
    PutPos(kStart, 16, 14);
    sprites.clear();
    ASSERT_EQ(Scatter(1), 1u);
    ASSERT_EQ(sprites.size(), 24u);
    for (u32 f = 0; f < 24; f++) {
        EXPECT_EQ(sprites[f].x, 16 * 24 + 4 - 5 * static_cast<s32>(f + 1)) << f;
        EXPECT_EQ(sprites[f].y, 14 * 24 + 4 - 4 * static_cast<s32>(f + 1)) << f;
    }
}

TEST_F(ScatterFlightTest, ARecordWithoutATileIsLeftOutAndReportedOnce) {
    OffsetList(0, kList, {{1, 0}, {0, 1}});
    ASSERT_EQ(ScatterChanging(4, {{11, 10}, {10, 11}}), 2u);
    EXPECT_EQ(LoggedIdsAbout(actor), (std::vector<u32>{Id(kSome)}));
    EXPECT_EQ(RecordOn(11, 10).id, 30);
    EXPECT_EQ(RecordOn(10, 11).id, 31);
    EXPECT_EQ(sprites.size(), 48u) << "only the two with a tile fly";
    // Without the flag the same throw logs nothing.
    OffsetList(0, kList, {{-1, 0}, {0, -1}});
    ASSERT_EQ(ScatterChanging(4, {{9, 10}, {10, 9}}, 0), 2u);
    EXPECT_TRUE(LoggedIds().empty());
}

TEST_F(ScatterFlightTest, NoTileForAnyRecordThrowsNothingAndSaysSo) {
    OffsetList(0, kList, {});
    ASSERT_EQ(ScatterChanging(1, {}), 0u);
    EXPECT_EQ(LoggedIdsAbout(actor), (std::vector<u32>{Id(kLost)}));
    EXPECT_EQ(ArgWord(0), 0x40000u);
    EXPECT_EQ(SlotRecord(0), GetRec(kRecs));
    ExpectSlotExtras(0, 0x33333331);
    EXPECT_EQ(frames, 0u);
    ASSERT_EQ(ScatterChanging(2, {}), 0u);
    EXPECT_EQ(LoggedIdsAbout(actor), (std::vector<u32>{Id(kSeveral)}));
    ASSERT_EQ(Scatter(1, 0), 0u);
    ASSERT_EQ(Scatter(2, 0), 0u);
    EXPECT_TRUE(LoggedIds().empty());
}

TEST_F(ScatterFlightTest, ARecordLandingOnAVanishingTileIsLostWithItsName) {
    OffsetList(0, kList, {{1, 0}, {0, 1}});
    Put16(Tile(10, 11) + kTrFlags, kVanish);
    ASSERT_EQ(ScatterChanging(2, {{11, 10}}), 1u);
    EXPECT_EQ(ObjectOn(10, 11), 0u);
    EXPECT_EQ(redrawn, (std::vector<Pos>{{11, 10}}));
    EXPECT_EQ(LoggedIdsAbout(actor), (std::vector<u32>{Id(kLost)}));
    EXPECT_EQ(SlotRecord(0), GetRec(kRecs + 6)) << "the lost one named";
    // Without the flag it is lost silently.
    Plant32(Tile(11, 10) + kTrObject, 0);
    ASSERT_EQ(Scatter(2, 0), 1u);
    EXPECT_TRUE(LoggedIds().empty());
}

TEST_F(ScatterFlightTest, AnObjectFliesInAnArcAndIsSetOnTheTargetCorner) {
    const u32 rec = kRecs;
    const u32 obj = Object(kScratchRecords + 0x200, kKindObject3, 4, 4, rec);
    Plant32(obj + kEntPixelX, Peek32(obj + kEntPixelX) + 5); // off the corner by 5/256
    PutPos(kTarget, 8, 2);
    SetMs8(kMsRestoreByte1A245, 1); // the draw flag of every sprite, the last one's too
    fentest::MemoryWatch watch = WatchMemory();
    Fly(obj, 8, 2, 0);
    ExpectGridAndPool(watch, {}, LandedOn(obj, 8, 2), {{obj, obj + 0xC0}, {kTarget, kTarget + 4}});
    // dx = 96 x 256 - 5, dy = -48 x 256: steps 1023 and -512, truncated.
    ASSERT_EQ(sprites.size(), 25u);
    for (u32 f = 0; f < 24; f++) {
        SCOPED_TRACE(f);
        EXPECT_EQ(sprites[f].x, ((4 * 24 + 4) * 256 + 5 + 1023 * static_cast<s32>(f + 1)) >> 8);
        EXPECT_EQ(sprites[f].y, ((4 * 24 + 4) * 256 - 512 * static_cast<s32>(f + 1)) >> 8);
        EXPECT_EQ(sprites[f].height, Sine(85 * f) * 12);
        EXPECT_EQ(sprites[f].look, LookOfFrame(f) & 7);
        EXPECT_EQ(sprites[f].checkTile, 0u);
        EXPECT_EQ(sprites[f].fixedLook, 1u);
        EXPECT_EQ(sprites[f].depth, 0u) << "depth mode 0";
    }
    // The last sprite on the corner, on a checked tile, without a look index.
    EXPECT_EQ(sprites[24].x, 8 * 24 + 4);
    EXPECT_EQ(sprites[24].y, 2 * 24 + 4);
    EXPECT_EQ(sprites[24].height, 0);
    EXPECT_EQ(sprites[24].checkTile, 1u);
    EXPECT_EQ(sprites[24].look, 0xFFu);
    EXPECT_EQ(sprites[24].fixedLook, 1u);
    EXPECT_EQ(sprites[24].depth, 0u);
    EXPECT_EQ(PixelOf(obj), (Pos{(8 * 24 + 4) * 256, (2 * 24 + 4) * 256}));
    EXPECT_EQ(Peek32(obj + kEntHeight), 0u);
    EXPECT_EQ(frames, 25u);
}

TEST_F(ScatterFlightTest, AnObjectAlreadyThereOrGatedOffMovesAtOnce) {
    const u32 obj = Object(kScratchRecords + 0x200, kKindObject3, 4, 4, kRecs);
    const struct {
        const char* what;
        s32 offX, offY;
        u32 gate, held;
        u32 sprites, frames;
        s32 ty = 4; // the tile row of the object and the target
    } cases[] = {
        {"11/256 off", 11, -11, 0, 0, 1, 1},
        {"12/256 off flies", 12, 0, 0, 0, 25, 25},
        {"gated while the view is held", 3000, 0, 1, 1, 0, 1},
        {"gated, view free", 3000, 0, 1, 0, 25, 25},
        {"ungated while held", 3000, 0, 0, 1, 25, 25},
        {"11/256 off on a row past a halfword of 1/256", 11, -11, 0, 0, 1, 1, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(obj + kEntPixelX, static_cast<u32>((4 * 24 + 4) * 256 + c.offX));
        Plant32(obj + kEntPixelY, static_cast<u32>((c.ty * 24 + 4) * 256 + c.offY));
        Plant32(obj + kEntHeight, 0x500);
        SetMs8(kMsDisplay1A23E, c.held);
        sprites.clear();
        frames = 0;
        PutPos(kTarget, 4, c.ty);
        fentest::MemoryWatch watch = WatchMemory();
        Fly(obj, 4, c.ty, c.gate);
        ExpectGridAndPool(watch, {}, LandedOn(obj, 4, c.ty), {{obj, obj + 0xC0}, {kTarget, kTarget + 4}});
        EXPECT_EQ(sprites.size(), c.sprites);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(PixelOf(obj), (Pos{(4 * 24 + 4) * 256, (c.ty * 24 + 4) * 256}));
        EXPECT_EQ(Peek32(obj + kEntHeight), 0u);
    }
}

} // namespace
} // namespace scatter_flight_test
