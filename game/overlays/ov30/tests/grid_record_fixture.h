// The grid-state record's fixture: overlay 29's entity fixture (a ModeState
// bound, its entity tables over their fixed records) with overlay 30 loaded
// beside it, the record's pool words planted (markers, the veneers' targets,
// the ModeState offsets the writer and readers name), a cursor and a record
// buffer in guest memory, and overlay 29's untranslated callees of the
// readers answering by their contracts.
#pragma once

#include <vector>

#include "game/tests/fixture/grid_entities.h"
#include "game/overlays/ov30/layout.h"

namespace ov30test {
using namespace entity_fixture;
using ov30::kCursorBytes;
using ov30::kCursorEnd;
using ov30::kCursorMoved;
using ov30::kCursorNext;
using ov30::kMarkerBytes;

class GridRecordTest : public EntityFixture {
protected:
    static constexpr u32 kCursor = 0x02250000;
    static constexpr u32 kBuffer = 0x02260000; // 0x5800 bytes
    static constexpr u32 kMarkers = 0x02250100;
    static constexpr u32 kTileScratch = 0x02250200; // what GridCellLookup hands out off the grid
    static constexpr u32 kClearedWord = 0x02250300;
    static constexpr u32 kDisplayIndexRoutine = 0x02250400, kDataBlockRoutine = 0x02250410;
    static constexpr u32 kPartyRunTable = 0x02250500; // the 72-byte party slot table
    static constexpr u32 kKindTable = 0x02250600;     // ModeTable16B's table, 2 bytes per kind
    static constexpr u32 kBeforeKind3 = 0x02344B1C, kAfterKind3 = 0x02344B30;

    // The record's pool words: markers by the writer's word, each 8 bytes of
    // its own; the ModeState offsets the header and the halfword sections
    // name (in a stretch of ModeState no section carries otherwise).
    enum Marker {
        kMarkerA,
        kMarkerEnd,
        kMarkerGrid,
        kMarkerFlags,
        kMarker3,
        kMarker2,
        kMarker5,
        kMarker1,
        kMarkerCount
    };
    static constexpr u32 kMarkerPools[kMarkerCount] = {0x02382D6C, 0x02382D7C, 0x02384090, 0x02384200,
                                                       0x02382E8C, 0x02382FB0, 0x02383080, 0x023831E0};
    static constexpr u32 kHeaderHalf = 0x2C880, kHeaderHalves = 0x2C8A0, kGridHalf = 0x2C8C4;
    static constexpr u32 kModeHalves[3] = {0x2C8D0, 0x2C8D8, 0x2C8E0};
    static constexpr u32 kBeforeThirdConstant = 0x4321;

    void SetUp() override {
        EntityFixture::SetUp();
        PlantOverlaySignature(30);
        for (u32 m = 0; m < kMarkerCount; m++) {
            for (u32 i = 0; i < kMarkerBytes; i++) Put8(MarkerAt(m) + i, 0xC0 + 8 * m + i);
            Plant32(kMarkerPools[m], MarkerAt(m));
        }
        // The veneers' targets: the cursor's own byte movers.
        Plant32(0x02385CEC, RecPutBytes_routine.address);
        Plant32(0x02385EC0, RecPutBytes_routine.address);
        Plant32(0x0238607C, RecGetBytes_routine.address);
        Plant32(0x02382D74, kHeaderHalf);
        Plant32(0x02382D78, kHeaderHalves);
        Plant32(0x02384098, kGridHalf);
        Plant32(0x02384838, kGridHalf);
        for (u32 i = 0; i < 3; i++) {
            Plant32(0x0238425C + 4 * i, kModeHalves[i]);
            Plant32(0x02384A84 + 4 * i, kModeHalves[i]);
        }
        Plant32(0x02384A90, 0xFFFF0000 | kBeforeThirdConstant);
        Plant32(0x023859D8, kClearedWord);
        Fill(kBuffer, ov30::kRecordBufferBytes, 0x5A);
        Fill(kCursor, kCursorBytes, 0);
        GridLookupByContract();
    }

    static constexpr u32 MarkerAt(u32 marker) { return kMarkers + kMarkerBytes * marker; }
    std::vector<u8> MarkerBytes(u32 marker) { return Bytes(MarkerAt(marker), kMarkerBytes); }

    // A cursor over the buffer, as the writer and the read driver set it up.
    void CursorAt(u32 address) {
        Plant32(kCursor + kCursorNext, address);
        Plant32(kCursor + kCursorEnd, address + ov30::kRecordBufferBytes);
        Plant32(kCursor + kCursorMoved, 0);
    }
    u32 Moved() { return Peek32(kCursor + kCursorMoved); }
    // Runs a section routine on the cursor.
    void Section(const fen::Routine& routine) { Call(routine, {kCursor}); }
    // A writer's whole effect: `bytes` of the record from the cursor's start (their values checked by
    // the test) and the cursor moved past them; the grid mode is only read.
    void ExpectWritten(fentest::MemoryWatch& watch, u32 start, u32 bytes) {
        watch.ExpectChanges({{start, Bytes(start, bytes)},
                             fentest::At32(kCursor + kCursorNext, start + bytes),
                             fentest::At32(kCursor + kCursorMoved, bytes)});
    }

    static constexpr u32 Tile(u32 x, u32 y) { return Ms(kMsTiles) + y * kTileRowBytes + x * kTileBytes; }
    static constexpr u32 TemplateTile(u32 a, u32 b) {
        return Ms(kMsTemplateTileRecords) + a * kTemplateRecordColumnBytes + b * kTileBytes;
    }

    // GridCellLookup (untranslated): the grid's tile for 0 <= x < 56 and
    // 0 <= y < 32, else a scratch copy of the default tile.
    void GridLookupByContract() {
        Ov29Fake(GridCellLookup_routine.address, [](u32* r) {
            const s32 x = static_cast<s32>(r[0]), y = static_cast<s32>(r[1]);
            if (x >= 0 && x < static_cast<s32>(kGridColumns) && y >= 0 && y < static_cast<s32>(kGridRows))
                return Tile(static_cast<u32>(x), static_cast<u32>(y));
            for (u32 i = 0; i < kTileBytes; i += 4) fen::St32(kTileScratch + i, 0);
            return kTileScratch;
        });
    }

    // The readers' creation routines of overlay 29 that have no translation,
    // answering by their contracts: the item object (kind 3) with a copy of
    // its data on its tile, the feature entity on the secondary feature's
    // tile, the party's slot runs, the display index and the two markers;
    // the routines the veneers reach recorded.
    void ReaderServicesByContract() {
        Ov29Fake(TileEntityPairOpB_routine.address, [](u32* r) {
            for (u32 i = 0; i < kPoolRecords; i++) {
                const u32 e = fen::Ld32(Ms(kMsPoolTableA) + 4 * i);
                if (fen::Ld32(e + kEntKind) != kKindFree) continue;
                const u32 data = Ms(kMsKind3Data) + i * kKind3DataBytes;
                for (u32 b = 0; b < kKind3DataBytes; b++) fen::St8(data + b, fen::Ld8(r[1] + b));
                fen::St32(e + kEntKind, kKindObject3);
                fen::St32(e + kEntData, data);
                const u32 x = fen::Ld16(r[0]), y = fen::Ld16(r[0] + 2);
                fen::St16(e + kEntTileX, x);
                fen::St16(e + kEntTileY, y);
                fen::St32(Tile(x, y) + kTrObject, e);
                return;
            }
        });
        Ov29Fake(PlaceKind5EntityOnTile_routine.address, [](u32* r) {
            const u32 x = fen::Ld16(r[0]), y = fen::Ld16(r[0] + 2);
            r[0] = 0;
            if (fen::Ld16(Ms(kMsSpecialPos)) == 0xFFFF || fen::Ld16(Ms(kMsSpecialPos) + 2) == 0xFFFF) return;
            const u32 k = fen::Ld32(Ms(kMsSingleRecordPtr));
            fen::St32(k + kEntKind, kKindSpecial);
            fen::St16(k + kEntTileX, x);
            fen::St16(k + kEntTileY, y);
            fen::St32(k + kEntHeight, 0);
            fen::St8(k + kEntByte22, 0);
            fen::St16(k + kEntSerial, 0);
            fen::St32(Tile(x, y) + kTrObject, k);
            fen::St8(k + kEntActive, 0);
        });
        PlantZero(kSecondBlockTable, kSecondBlockBytes); // the second list's blocks all free
        // First fit in the 72-byte party table, `partyRun` bytes a kind.
        Fill(kPartyRunTable, 72, 0);
        Ov29Fake(FindPartyBlocks_routine.address, [this](u32* r) -> u32 {
            if (static_cast<s32>(fen::StackArg(0)) < 0 || partyRunFails) return 0;
            for (u32 start = 0; start + partyRun <= 72; start++) {
                u32 n = 0;
                while (n < partyRun && fen::Ld8(kPartyRunTable + start + n) == 0) n++;
                if (n < partyRun) continue;
                fen::St32(r[0], start);
                fen::St32(r[1], partyRun);
                return 1;
            }
            return 0;
        });
        Ov29Fake(MarkPartyBlocks_routine.address, [](u32* r) {
            for (u32 i = 0; i < r[1]; i++) fen::St8(kPartyRunTable + r[0] + i, 1);
        });
        Ov29Double(SetFlag32_routine.address);
        Ov29Double(OverviewLeaderSet_routine.address);
        Ov29Double(kBeforeKind3);
        Ov29Double(kAfterKind3);
        // ForwardToLiteralA's and CallWithDataBlock's targets.
        Plant32(ForwardToLiteralA_routine.address + 8, kDisplayIndexRoutine);
        Fake(kDisplayIndexRoutine, [this](u32*) { return nextDisplayIndex++; });
        Plant32(0x023021FC, kDataBlockRoutine);
        Spy(kDataBlockRoutine);
        // ModeTable16B over a table of kind * 3.
        Plant32(0x022F73A0, kKindTable - 0x10), Plant32(kKindTable - 0x10, kKindTable);
        Plant32(0x022F73A4, 0);
        for (u32 kind = 0; kind < 64; kind++) Put16(kKindTable + 2 * kind, kind * 3);
        // Kinds the tests name need blocks; any other kind (a negative one reads
        // below the table) none, so that every list's actors fit.
        PlantZero(kKindByMod - 2 * 599, 4 * 600);
        for (u32 kind = 0; kind < 64; kind++) KindBlocks(kind, 2);
    }

    u32 partyRun = 6, nextDisplayIndex = 3;
    bool partyRunFails = false;
};

} // namespace ov30test
