// The fixture of the record flights and placements: the drivers' fixture
// with the real frame waits (each co-task yield one frame), the real sprite
// queue of the tile objects behind its words with every sprite of a frame
// collected, Sin4096's quarter wave, and the tile objects' class and held
// bytes. The overview map's tile repaint runs for real (the map not loaded,
// so that it paints nothing), its tiles recorded, and so does the display of
// the objects at a position (the whole view's redraw, a widescreen hook's
// routine, doubled); the message box (a whole box run with its waits) is
// doubled by its contract; the two veneer targets (the lost-record effect,
// the placed sound) are recorded.
#pragma once

#include "game/overlays/ov29/tests/sprite_queue.h"

#include <cmath>
#include <functional>
#include <vector>

#include "game/overlays/ov29/effect_drivers/tests/drivers_fixture.h"
#include "game/overlays/ov29/tests/byte_halves.h"

namespace flight_fixture {
using namespace drivers_fixture;

// One sprite handed to TileGraphicsQueue, as the object stood when it was.
struct Sprite {
    u32 frame, obj;
    s32 x, y, height; // pixels and the height word
    u32 fixedLook, checkTile, look, depth;
};
// A position in tiles or pixels.
struct Pos {
    s32 x, y;
    bool operator==(const Pos&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Pos& p) { return os << "(" << p.x << "," << p.y << ")"; }

template <class Self>
class FlightFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kFrameFlags = 0x022B3000, kSine = 0x022B4000, kClassTable = 0x022B3100,
                         kTotalsHeld = 0x022B3110;
    // The sprite template, the look tables, the queue object and its buffer.
    static constexpr u32 kTemplate = 0x022B2000, kFlips = 0x022B2010, kLooks = 0x022B2020, kQueueCell = 0x022B2030,
                         kQueue = 0x022B2100, kHeads = 0x022B2200, kEntries = 0x022B2600;
    static constexpr u32 kQueueOam = 32, kQueueCount = 64, kQueueLevels = 320, kQueueCapacity = 128;
    static constexpr u32 kSpriteMask = 0xFFFF000F;
    static constexpr u32 kPixelEffect = 0x022B3200, kPlacedSound = 0x022B3210, kOverviewRecord = 0x022B3300;
    static constexpr u32 kRevealRecordCell = 0x022B3400, kRevealRecord = 0x022B3410; // ShowObjectsAtPos's record
    static constexpr u32 kGridTiles = DrawGridTiles_routine.address, kShowObjects = ShowObjectsAtPos_routine.address,
                         kBox = OpenMessageBoxA_routine.address;

    // FlightFixture's set-up: DriversFixture's, then its own.
    void SetUpFlightFixture() {
        self().SetUpDriversFixture();
        // The frame wait with the redraw step off; each yield ends a frame.
        self().Fill(kFrameFlags, 8, 0);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu}) self().Plant32(pool, kFrameFlags);
        self().Ov29Fake(CoTaskYield_routine.address, [this](u32*) {
            frames++;
            if (onFrame) onFrame();
        });
        // Sin4096: a quarter wave of amplitude 4096.
        self().Plant32(0x02001978, kSine);
        self().Plant32(0x0200197C, 0x3FF);
        for (u32 k = 0; k < 1024; k++)
            self().Put16(kSine + 2 * k,
                         static_cast<u32>(static_cast<s32>(std::lround(4096 * std::sin(2 * M_PI * k / 4096)))));
        // The tile objects: every grid kind of class 0, nothing held.
        self().Plant32(0x022E03AC, kClassTable);
        self().Fill(kClassTable, 16, 0);
        self().Plant32(0x02345690, kTotalsHeld);
        self().Put8(kTotalsHeld, 0);
        UseSpriteQueue();
        self().Ov29Through(TileGraphicsQueue_routine.address, &TileGraphicsQueue, [this](u32* r) {
            sprites.push_back({frames, r[0], static_cast<s32>(self().Peek32(r[0] + kEntPixelX)) >> 8,
                               static_cast<s32>(self().Peek32(r[0] + kEntPixelY)) >> 8,
                               static_cast<s32>(self().Peek32(r[0] + kEntHeight)), r[1], r[2], r[3],
                               fen::StackArg(0)});
        });
        // DrawGridTiles (x, y) repaints a tile of the overview map, which is
        // not loaded: no glyphs, drawing off.
        self().Plant32(0x023398C4, kOverviewRecord);
        self().Plant32(0x023398CC, kOverviewRecord);
        self().Plant32(0x023398D0, kOverviewRecord + 0x20);
        self().Fill(kOverviewRecord, 0x40, 0);
        self().Ov29Through(kGridTiles, &DrawGridTiles, [this](u32* r) {
            redrawn.push_back({static_cast<s32>(r[0]), static_cast<s32>(r[1])});
        });
        // ShowObjectsAtPos (position) runs for real, its positions recorded:
        // a tile object there made active and its tile repainted (the
        // revealing record holds nothing back), the view redrawn by the
        // widescreen hook's DrawGridView (doubled); no KeyPos2 is set.
        self().Plant32(0x022EDF58, kRevealRecordCell);
        self().Plant32(kRevealRecordCell, kRevealRecord);
        self().Fill(kRevealRecord, 0x20, 0);
        self().SetMs16(kMsKeyPos2, 0xFFFF);
        self().SetMs16(kMsKeyPos2 + 2, 0xFFFF);
        self().Ov29Double(DrawGridView_routine.address);
        self().Ov29Through(kShowObjects, &ShowObjectsAtPos, [this](u32* r) {
            shownAt.push_back(
                {static_cast<s16>(ov29test::HalfAt(r[0])), static_cast<s16>(ov29test::HalfAt(r[0] + 2))});
        });
        // OpenMessageBoxA (0, text id, 1).
        self().Ov29Fake(kBox, [this](u32* r) {
            EXPECT_EQ(r[0], 0u);
            EXPECT_EQ(r[2], 1u);
            boxes.push_back(r[1]);
        });
        // The lost-record effect (pixel pair, effect 144, wait 1) and the
        // placed sound behind the two veneers' words.
        self().Plant32(0x022E564C, kPixelEffect);
        self().Fake(kPixelEffect, [this](u32* r) {
            EXPECT_EQ(r[1], 144u);
            EXPECT_EQ(r[2], 1u);
            effects.push_back({static_cast<s32>(self().Peek32(r[0])), static_cast<s32>(self().Peek32(r[0] + 4))});
        });
        self().Plant32(0x022EACC8, kPlacedSound);
        self().Fake(kPlacedSound, [this](u32* r) {
            EXPECT_EQ(r[0], 7u);
            sounds++;
        });
        self().Fake(self().PlantPool(0x0200D204, 4),
                    [](u32*) { return 0u; }); // the palette veneer's routine: palette 0
        self().SetMs16(kMsViewX, 0);
        self().SetMs16(kMsViewY, 0);
        self().ForgetCalls();
    }

    // TileGraphicsQueue's words: the view at ModeState +0x1A224, the
    // template, the two look tables, the mask and an empty queue.
    void UseSpriteQueue() {
        ov29test::PlantSpriteQueue(
            *self().nds, {kMsViewX, kTemplate, kFlips, kLooks, kSpriteMask, kQueueCell, kQueue, kHeads, kEntries});
    }
    // Empties the queue for the next frame's sprites.
    void EmptyQueue() {
        self().Plant32(kQueue + kQueueCount, 0);
        self().Plant32(kQueue + kQueueOam + 8, 0);
        self().Fill(kHeads, 2 * kQueueLevels, 0xFF);
    }

    // A neighbour list of (dx, dy) rows behind the pool word (if any), ended by dx 99.
    void OffsetList(u32 pool, u32 at, std::initializer_list<Pos> rows) {
        if (pool != 0) self().Plant32(pool, at);
        u32 p = at;
        for (const Pos& row : rows) {
            self().Put16(p, static_cast<u32>(row.x));
            self().Put16(p + 2, static_cast<u32>(row.y));
            p += 4;
        }
        self().Put16(p, 99);
        self().Put16(p + 2, 0);
    }
    // An object record of kind `kind` on tile (x, y) at the tile's corner
    // plus 4 pixels, carrying the 6-byte record `rec`.
    u32 Object(u32 at, u32 kind, s32 x, s32 y, u32 rec) {
        self().Fill(at, 0xC0, 0);
        self().Plant32(at + kEntKind, kind);
        self().Put16(at + kEntTileX, static_cast<u32>(x));
        self().Put16(at + kEntTileY, static_cast<u32>(y));
        self().Plant32(at + kEntPixelX, static_cast<u32>((x * 24 + 4) * 256));
        self().Plant32(at + kEntPixelY, static_cast<u32>((y * 24 + 4) * 256));
        self().Put8(at + kEntActive, 1);
        self().Plant32(at + kEntData, rec);
        return at;
    }
    // The tile object lying on (x, y) and the record it carries.
    u32 ObjectOn(s32 x, s32 y) { return self().Peek32(self().Tile(x, y) + kTrObject); }
    Rec RecordOn(s32 x, s32 y) { return self().GetRec(self().Peek32(ObjectOn(x, y) + kEntData)); }
    void Terrain(s32 x, s32 y, u32 flags) { self().Put16(self().Tile(x, y) + kTrFlags, flags); }
    // The tiles of the rectangle all open.
    void Open(s32 x0, s32 y0, s32 x1, s32 y1) {
        for (s32 y = y0; y <= y1; y++)
            for (s32 x = x0; x <= x1; x++) Terrain(x, y, 1);
    }
    // Of the grid, the object pool and `more`: the rows given, the objects
    // made in the pool as the real pair op left them (its tests see them),
    // and each listed tile's object word as left.
    void ExpectGridAndPool(fentest::MemoryWatch& watch, std::initializer_list<Pos> tiles,
                           const std::vector<fentest::ChangedBytes>& rows, std::vector<std::pair<u32, u32>> more) {
        const std::pair<u32, u32> pool{Self::Kind3(0), Self::Kind3(kPoolRecords)};
        std::vector<fentest::ChangedBytes> all = watch.AsLeftWithin({pool});
        for (const Pos& p : tiles)
            all.push_back(fentest::At32(self().Tile(p.x, p.y) + kTrObject, ObjectOn(p.x, p.y)));
        more.insert(more.end(), {pool, {self().Tile(0, 0), self().Tile(0, kGridRows)}});
        watch.ExpectChangesWithin(more, all + rows);
    }
    // An object's flight ending on tile (x, y)'s corner, on the ground.
    static std::vector<fentest::ChangedBytes> LandedOn(u32 obj, s32 x, s32 y) {
        return {fentest::At32(obj + kEntPixelX, static_cast<u32>((x * 24 + 4) * 256)),
                fentest::At32(obj + kEntPixelY, static_cast<u32>((y * 24 + 4) * 256)),
                fentest::At32(obj + kEntHeight, 0)};
    }
    // The pixel position of an object.
    Pos PixelOf(u32 obj) {
        return {static_cast<s32>(self().Peek32(obj + kEntPixelX)), static_cast<s32>(self().Peek32(obj + kEntPixelY))};
    }

    u32 frames = 0, sounds = 0;
    std::function<void()> onFrame; // runs at the end of each frame
    std::vector<Sprite> sprites;
    std::vector<Pos> redrawn, shownAt, effects;
    std::vector<u32> boxes;
};

class FlightFixture : public ov29test::ModeStateTest,
                      public EntityFixturePart<FlightFixture>,
                      public EntityGridFixturePart<FlightFixture>,
                      public ov29generator::WithGenerator<FlightFixture>,
                      public fentest::ClibFormat<FlightFixture>,
                      public ov29services::MainServices<FlightFixture>,
                      public ov29real::WithMessageLog<FlightFixture>,
                      public UpkeepFixturePart<FlightFixture>,
                      public DriversFixturePart<FlightFixture>,
                      public FlightFixturePart<FlightFixture> {
public:
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpFlightFixture();
    }
};

} // namespace flight_fixture
