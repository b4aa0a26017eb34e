// The layout generator's steps on the real tile grid and the mode's real
// random stream: the tile grid fixture with the generator, the stream's mode
// switches, LayoutGenState and the generator's data (the direction steps, the
// corner patterns, the walk counts, the centre chances, the caps, the hidden
// flag, the scale factors, the fixed-layout file record) behind their pool
// words, a cell grid with its boundary arrays in the test area, and the
// percent roll's target (a word of the game image) answering with the test's
// value.
#pragma once

#include <functional>

#include <string>
#include <vector>

#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace layout_fixture {
using namespace tile_grid_fixture;

template <class Self>
class LayoutFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kGenState = 0x02250000, kSteps = 0x02250100, kCornerPatterns = 0x02250140,
                         kWalkCounts = 0x02250180, kCentreChances = 0x022501C0, kMarkedRoomCap = 0x02250240,
                         kHazardThreshold = 0x02250244, kOccupantCap = 0x02250248, kHiddenFlag = 0x0225024C,
                         kFactorA = 0x02250250, kFactorB = 0x02250254, kFileWord = 0x02250260,
                         kFileRecord = 0x02250270, kRollTarget = 0x02250300;
    // A cell grid and its boundary arrays for the steps.
    static constexpr u32 kCells = 0x02260000, kXb = 0x02262000, kYb = 0x02262100;
    // The ModeState fields the object-mark step names through its pool words.
    static constexpr u32 kObjectBonusField = 0x1A0F0, kObjectCountField = 0x1A0F2;
    static constexpr u32 kBoxStart = 0x7FFF;
    static constexpr u32 kFloorParams = 0x2A000; // FloorParams inside ModeState

    // LayoutFixture's set-up: TileGridFixture's, then its own.
    void SetUpLayoutFixture() {
        self().SetUpTileGridFixture();
        self().UseGenerator();
        self().Plant32(0x022EAC60, ov29generator::kState); // RandStateSetMode's and RandStateClearMode's words
        self().Plant32(0x022EAC74, ov29generator::kState);
        self().PlantSeed(0x2468ACE1);
        for (u32 pool : {0x0233AE6Cu, 0x0233B18Cu, 0x0233FF90u, 0x0234021Cu, 0x0233CF80u, 0x0233E058u})
            self().Plant32(pool, kGenState);
        self().Fill(kGenState, 0x40, 0);
        for (u32 pool : {0x0233FF8Cu, 0x02340218u, 0x022E0430u, 0x0233FBE4u})
            self().Plant32(pool, kModeStatePointerWord);
        for (u32 pool : {0x0233CF7Cu, 0x0233F118u}) self().Plant32(pool, kSteps);
        const s32 dx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dy[8] = {1, 1, 0, -1, -1, -1, 0, 1};
        for (u32 d = 0; d < 8; d++) {
            self().Put16(kSteps + 4 * d, static_cast<u32>(dx[d]));
            self().Put16(kSteps + 4 * d + 2, static_cast<u32>(dy[d]));
        }
        self().Plant32(0x0233F11C, kCornerPatterns);
        self().Fill(kCornerPatterns, 32, 0);
        self().Plant32(0x02341E68, kWalkCounts);
        for (u32 i = 0; i < 8; i++) self().Plant32(kWalkCounts + 4 * i, i % 4);
        self().Plant32(0x02342B78, kCentreChances);
        self().Fill(kCentreChances, 0x80, 0);
        self().Plant32(0x02341460, kObjectBonusField);
        self().Plant32(0x02341464, kObjectCountField);
        self().Plant32(0x02341468, kMarkedRoomCap);
        self().Put16(kMarkedRoomCap, 12);
        self().Plant32(0x0234146C, kHazardThreshold);
        self().Put8(kHazardThreshold, 20);
        self().Plant32(0x02341768, kOccupantCap);
        self().Put16(kOccupantCap, 8);
        for (u32 pool : {0x02342D94u, 0x02342EB4u, 0x02342F2Cu}) self().Plant32(pool, kHiddenFlag);
        self().Put8(kHiddenFlag, 0);
        self().Plant32(0x02342F04, kFactorA);
        self().Plant32(0x02342EB8, kFactorB);
        self().Plant32(kFactorA, 0x100);
        self().Plant32(kFactorB, 0x100);
        self().Plant32(0x0233FF98, kBoxStart);
        for (u32 pool : {0x02343E1Cu, 0x02343DD4u}) self().Plant32(pool, kFileWord);
        self().Plant32(kFileWord, kFileRecord);
        self().Fill(kFileRecord, 12, 0);
        self().Plant32(0x0233AE90, kRollTarget);
        self().Ov29Fake(kRollTarget, [this](u32* r) {
            rollBounds.push_back(r[0]);
            return roll;
        });
        self().Fill(kCells, kLayoutCellGridBytes, 0xEE);
        // An ordinary run on grid kind 0 without a floor task, the floor
        // parameters 0 until a test sets them.
        self().SetMs8(kMsRunKind, 0);
        self().SetMs8(kMsGridKind, 0);
        self().SetMs8(kMsFloorTask + kFtActive, 0);
        // The floor the mode check compares: run kind 2 brings the floor rule in.
        self().SetMs8(kMsFloor, 0);
        self().SetMs8(kMsFloorCompare, 0);
        self().Fill(self().Ms(kFloorParams), 0x20, 0);
        self().ForgetCalls();
    }

    u32 roll = 0;
    std::vector<u32> rollBounds;

    // The generator's top level over the same state: its own pool words (the
    // ModeState pointer word, FloorParams' offset, the kind-byte table, the
    // halfword it clears), the connectivity check's, the marker value's two
    // ids, and the target of the veneer it starts with (a word of the game
    // image; nothing the generator reads comes from it), recorded.
    static constexpr u32 kKindBytes = 0x02251000, kPassBlock = 0x02251100, kVeneerTarget = 0x02251200,
                         kClearedHalf = 0x19930;
    static constexpr u32 kEvenId = 0x0123, kOddId = 0x0456;
    void UseGeneratorTop() {
        self().Plant32(0x0233AE64, kModeStatePointerWord);
        self().Plant32(0x0233AE68, kFloorParams);
        self().Plant32(0x0233AE70, kKindBytes);
        self().Plant32(0x0233AE74, kClearedHalf);
        self().Fill(kKindBytes, 0x40, 0);
        self().Plant32(0x02342174, kModeStatePointerWord);
        self().Plant32(0x02342178, kPassBlock);
        self().Fill(kPassBlock, 0x30, 0);
        self().Plant32(0x022F7404, kEvenId);
        self().Plant32(0x022F7408, kOddId);
        self().Plant32(0x0233A62C, kVeneerTarget);
        self().Ov29Double(kVeneerTarget);
    }

    // Every tile reset as the grid reset leaves it, without the border ring.
    void Walls() {
        self().Fill(self().Tile(0, 0), kGridRows * kTileRowBytes, 0);
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++) self().Put8(self().Tile(x, y) + kTrRoom, kTrNoRoom);
    }
    // Floor over x0..x1-1, y0..y1-1 with a room index.
    void Floor(u32 x0, u32 y0, u32 x1, u32 y1, u32 room = kTrNoRoom) {
        for (u32 x = x0; x < x1; x++)
            for (u32 y = y0; y < y1; y++) {
                self().SetFlags(x, y, (self().Flags(x, y) & ~3u) | 1);
                self().Put8(self().Tile(x, y) + kTrRoom, room);
            }
    }
    u32 Kind(u32 x, u32 y) { return self().Flags(x, y) & 3; }
    u32 Room(u32 x, u32 y) { return self().Peek8(self().Tile(x, y) + kTrRoom); }
    u32 Marks(u32 x, u32 y) { return self().Peek16(self().Tile(x, y) + kTrSpawnMarks); }
    void SetMarks(u32 x, u32 y, u32 m) { self().Put16(self().Tile(x, y) + kTrSpawnMarks, m); }
    // The terrain of rows y0.. as characters '0'..'3', columns x0..x1-1.
    std::vector<std::string> Picture(u32 x0, u32 y0, u32 x1, u32 y1) {
        std::vector<std::string> rows;
        for (u32 y = y0; y < y1; y++) {
            std::string row;
            for (u32 x = x0; x < x1; x++) row.push_back(static_cast<char>('0' + Kind(x, y)));
            rows.push_back(row);
        }
        return rows;
    }

    // The random stream's own bytes as the draws left them (its tests check them).
    std::vector<fentest::ChangedBytes> StreamAsLeft(fentest::MemoryWatch& watch) {
        return watch.AsLeftWithin({{ov29generator::kState, ov29generator::kStreams + 0x100}});
    }
    // Byte `field` of every cell of an nx x ny layout, the last one too: value(i, j).
    std::vector<fentest::ChangedBytes> CellBytes(u32 nx, u32 ny, u32 field,
                                                 const std::function<u32(u32, u32)>& value) {
        std::vector<fentest::ChangedBytes> rows;
        for (u32 i = 0; i < nx; i++)
            for (u32 j = 0; j < ny; j++) rows.push_back(fentest::At8(Cell(i, j) + field, value(i, j)));
        return rows;
    }
    // Every tile's flags (a halfword) and room byte: the terrain kind and room
    // given, the flags' other bits as the watch found them.
    std::vector<fentest::ChangedBytes> TileRows(fentest::MemoryWatch& watch, const std::function<u32(u32, u32)>& kind,
                                                const std::function<u32(u32, u32)>& room) {
        std::vector<fentest::ChangedBytes> rows;
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++) {
                const u32 tile = self().Tile(x, y),
                          flags = watch.Before(tile + kTrFlags) | watch.Before(tile + kTrFlags + 1) << 8;
                rows.push_back(fentest::At16(tile + kTrFlags, (flags & ~3u) | kind(x, y)));
                rows.push_back(fentest::At8(tile + kTrRoom, room(x, y)));
            }
        return rows;
    }

    // A whole layout step's own state as it left it: the tiles, the cells,
    // the generator's block, the stream and the lookup's scratch copy; a
    // store anywhere else shows.
    std::vector<fentest::ChangedBytes> LayoutAsLeft(fentest::MemoryWatch& watch,
                                                    std::vector<std::pair<u32, u32>> more = {}) {
        more.insert(more.end(), {{self().Tile(0, 0), self().Tile(0, 0) + kGridRows * kTileRowBytes},
                                 {kCells, kCells + kLayoutCellGridBytes},
                                 {kGenState, kGenState + 0x30},
                                 {ov29generator::kState, ov29generator::kStreams + 0x100},
                                 {Self::kTileScratch, Self::kTileScratch + kTileBytes}});
        return watch.AsLeftWithin(more);
    }
    // Every tile's spawn marks as the call left them: a store beside them shows.
    std::vector<fentest::ChangedBytes> MarksAsLeft(fentest::MemoryWatch& watch) {
        std::vector<std::pair<u32, u32>> ranges;
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++) {
                const u32 at = self().Tile(x, y) + kTrSpawnMarks;
                ranges.push_back({at, at + 2});
            }
        return watch.AsLeftWithin(ranges);
    }

    // The width of the generator's field a store lands in, 0 off them: the
    // tile records' halfword flags, display and shape, their bytes and
    // words; the cells' halfword rectangles and byte flags; the generator
    // state's fields and the special area's box. A small value stored over a small one shows its
    // width no other way.
    u32 LayoutFieldWidth(u32 a) {
        const u32 tiles = self().Tile(0, 0);
        if (a >= tiles && a < tiles + kGridRows * kTileRowBytes) {
            const u32 o = (a - tiles) % kTileBytes;
            return o < kTrFeatureCode ? 2 : o < kTrOccupant ? 1 : 4;
        }
        const u32 box = self().Ms(kMsSpecialBox);
        if (a >= box && a < box + 16) return 4;
        if (a >= kCells && a < kCells + kLayoutCellGridBytes)
            return (a - kCells) % kLayoutColumnBytes % kLayoutCellBytes < kLcEmpty ? 2 : 1;
        if (a >= kGenState && a < kGenState + 0x40) {
            const u32 o = a - kGenState;
            if (o < kLgsRunRepeats) return 1;
            if (o < kLgsRoomCount) return 2;
            if (o < kLgsHiddenX) return 4;
            if (o < kLgsSpecialCentreY + 2) return 2;
            return o >= kLgsLayoutKind ? 4 : 0;
        }
        return 0;
    }
    void ExpectLayoutWidths(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([this](u32 a) { return LayoutFieldWidth(a); });
    }
    // `run` under a watch of its own where the test has none open, every
    // store checked at its field's width.
    template <class Run>
    void SeeingLayoutWidths(Run run) {
        if (self().nds->openWatches != 0) return run();
        fentest::MemoryWatch watch(*self().nds);
        run();
        ExpectLayoutWidths(watch);
    }

    // The cell grid.
    static constexpr u32 Cell(u32 i, u32 j) { return kCells + i * kLayoutColumnBytes + j * kLayoutCellBytes; }
    u32 C8(u32 i, u32 j, u32 field) { return self().Peek8(Cell(i, j) + field); }
    void SetC8(u32 i, u32 j, u32 field, u32 v) { self().Put8(Cell(i, j) + field, v); }
    s32 C16(u32 i, u32 j, u32 field) { return static_cast<s16>(self().Peek16(Cell(i, j) + field)); }
    // A cell cleared as the cell reset leaves it, with its rectangle.
    void PutCell(u32 i, u32 j, u32 x0, u32 y0, u32 x1, u32 y1, bool room = true) {
        self().Fill(Cell(i, j), kLayoutCellBytes, 0);
        self().Put16(Cell(i, j) + kLcX0, x0);
        self().Put16(Cell(i, j) + kLcY0, y0);
        self().Put16(Cell(i, j) + kLcX1, x1);
        self().Put16(Cell(i, j) + kLcY1, y1);
        self().Put8(Cell(i, j) + kLcIsRoom, room ? 1 : 0);
    }
    void Bounds(u32 array, std::initializer_list<u32> values) {
        u32 k = 0;
        for (u32 v : values) self().Plant32(array + 4 * k++, v);
    }

    u32 Gen8(u32 field) { return self().Peek8(kGenState + field); }
    s32 Gen16(u32 field) { return static_cast<s16>(self().Peek16(kGenState + field)); }
    s32 Gen32(u32 field) { return static_cast<s32>(self().Peek32(kGenState + field)); }
    void SetGen8(u32 field, u32 v) { self().Put8(kGenState + field, v); }
    void SetGen16(u32 field, u32 v) { self().Put16(kGenState + field, v); }
    void SetGen32(u32 field, u32 v) { self().Plant32(kGenState + field, v); }
    u32 Params(u32 field) { return self().Ms(kFloorParams) + field; }

    // A call of a step that may take many frames of cycles, in slices of 1M
    // cycles so that whole layouts stay quick.
    fentest::GuestCallResult Run(const fen::Routine& routine, std::initializer_list<u32> args,
                                 std::initializer_list<u32> stackArgs = {}) {
        self().nds->arm9.R[13] = Self::kStackTop;
        fentest::GuestCallResult out = fentest::CallGuest(*self().nds, routine.address, args, stackArgs, 100000,
                                                          [this](int) { self().nds->arm9Target += 1u << 20; });
        EXPECT_TRUE(out.returned);
        EXPECT_EQ(out.nextPc, fentest::kTestReturn) << "routine returned elsewhere";
        return out;
    }

    // Run for a routine that stores nothing: its result, memory unchanged.
    u32 RunPure(const fen::Routine& routine, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch(*self().nds);
        const u32 result = Run(routine, args).r0;
        watch.ExpectUnchanged();
        return result;
    }

    // The host model of the main sequence from a seed: the draws a step must
    // make, in order.
    struct Stream {
        u32 seed;
        u32 Next16() { return (seed = seed * ov29generator::kMultiplier + 1) >> 16; }
        u32 Below(u32 n) { return Next16() * n >> 16; }
        u32 Range(s32 a, s32 b) {
            if (a == b) return static_cast<u32>(a);
            const s32 lo = a < b ? a : b, span = a < b ? b - a : a - b;
            return static_cast<u32>(lo + static_cast<s32>(static_cast<u32>(span) * Next16() >> 16));
        }
    };
    Stream HostStream() { return Stream{self().Peek32(ov29generator::kState + ov29generator::kMainSeed)}; }
};

class LayoutFixture : public ov29test::ModeStateTest,
                      public EntityFixturePart<LayoutFixture>,
                      public ov29layers::WithGridLayerSet<LayoutFixture>,
                      public TileGridFixturePart<LayoutFixture>,
                      public ov29generator::WithGenerator<LayoutFixture>,
                      public LayoutFixturePart<LayoutFixture> {
public:
    using LayoutFixturePart<LayoutFixture>::Run;
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpLayoutFixture();
    }
};

} // namespace layout_fixture
