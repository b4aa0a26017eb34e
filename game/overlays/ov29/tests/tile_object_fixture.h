// The fixture of the tile-object routines: the entity fixture with a grid of
// tile records in guest memory behind the grid's two real lookups, the
// view redraw recorded and the tile repaint run recorded, the mode's real random stream on a
// planted seed with a host model of it, the message state's SecondState
// behind its holder, the tile-object kind weights the real kind picker reads,
// and the main program's heap, texts and formatter (main_services.h), the
// real message log over that holder (log_services.h) and the real naming
// down to the creature names (creature_names.h) on request.
#pragma once

#include <string>
#include <vector>

#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/overlays/ov29/tests/creature_names.h"
#include "game/tests/fixture/grid_entities.h"
#include "game/overlays/ov29/tests/log_services.h"
#include "game/overlays/ov29/tests/message_state.h"

namespace tile_object_fixture {
using namespace entity_fixture;

template <class Self>
class TileObjectFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kTiles = 0x021C0000, kDefaultTile = 0x021BFF00, kDefaultTileWord = 0x021BFF20,
                         kDefaultCopy = 0x021BFF40;
    static constexpr u32 kKindWeightsVar = 0x021BFE00, kKindWeights = 0x021BFE40;
    static constexpr u32 kCellLookup = GridCellLookup_routine.address, kTilePtr = GetTilePtr_routine.address,
                         kDrawView = DrawGridView_routine.address, kDrawTiles = DrawGridTiles_routine.address;
    // The random state (mode, counter, seed source, seed, stream index), the
    // side streams, and the generator's words.
    static constexpr u32 kRandState = 0x021BFE80, kRandStreams = 0x021BFEA0;
    static constexpr u32 kMultiplier = 0x5D588B65, kIncrement = 0x00269EC3;
    static constexpr u32 kRsCounter = 4, kRsSeed = 12;
    // The message state: its holder and SecondState block, where the real
    // log (UseMessageLog) keeps them too.
    static constexpr u32 kHolder = Self::kLogHolder, kSecond = Self::kLogSecond;

    // TileObjectFixture's set-up: EntityFixture's, then its own.
    void SetUpTileObjectFixture() {
        self().SetUpEntityFixture();
        self().Fill(kTiles, kGridRows * kTileRowBytes, 0);
        self().Fill(kDefaultTile, kTileBytes, 0);
        self().Put16(kDefaultTile + kTrFlags, 2);
        self().PlantTileLookups(kTiles, kDefaultTile, kDefaultTileWord, kDefaultCopy);
        // The view redraw, a widescreen hook's routine, recorded; the tile's
        // repaint for real (recorded) on the overview map without its glyphs.
        self().Ov29Double(kDrawView);
        self().UseOverviewWithoutGlyphs();
        self().Ov29Through(kDrawTiles, &DrawGridTiles);
        // The random stream: main sequence, seed from PlantDraws.
        for (u32 pool : {0x022EAA88u, 0x022EAC60u, 0x022EAC74u}) self().Plant32(pool, kRandState);
        self().Plant32(0x022EAA8C, kMultiplier);
        self().Plant32(0x022EAA90, kRandStreams);
        self().Plant32(0x022EAA94, kIncrement);
        self().Fill(kRandState, 20, 0);
        self().Fill(kRandStreams, 20, 0);
        PlantSeed(0x2468ACE1);
        // The message state as its initialiser leaves it: no row window.
        ov29msg::PlantMessageState(*self().nds, kHolder, kSecond);
        // RandomTileObjectKind's weights: cumulative, out of 1000.
        self().Plant32(0x022E7A80, 1000);
        self().Plant32(0x022E7A84, kKindWeightsVar);
        self().Plant32(kKindWeightsVar, kKindWeights);
        self().Plant32(0x022E7A88, 0);
        KindWeights({});
    }

    static constexpr u32 Tile(u32 x, u32 y) { return kTiles + (y * kGridColumns + x) * kTileBytes; }
    // An open tile (terrain class 1) with nothing on it.
    void Open(u32 x, u32 y, u32 terrain = kTerrainOpen) {
        self().Fill(Tile(x, y), kTileBytes, 0);
        self().Put16(Tile(x, y) + kTrFlags, terrain);
    }
    // The cumulative weights of kinds 0..24; a draw d gives the first kind
    // whose nonzero weight is at least d.
    void KindWeights(const std::vector<u32>& cumulative) {
        for (u32 i = 0; i < 25; i++) self().Put16(kKindWeights + 2 * i, i < cumulative.size() ? cumulative[i] : 0);
    }
    // Only kind k can be drawn.
    void OnlyKind(u32 k) {
        std::vector<u32> w(k + 1, 0);
        w[k] = 1000;
        KindWeights(w);
    }
    // A kind-2 object of kind `kind` in pool slot `slot`, linked into tile (x, y).
    u32 PutObject(u32 slot, u32 x, u32 y, u32 kind, u32 owner = 0, u32 revealed = 0) {
        const u32 o = self().Kind2(slot), data = self().Ms(kMsKind2Data) + slot * kKind2DataBytes;
        self().Plant32(o + kEntKind, kKindObject2);
        self().Plant32(o + kEntData, data);
        self().Put16(o + kEntTileX, x);
        self().Put16(o + kEntTileY, y);
        self().Put8(o + kEntActive, revealed);
        self().PlantBytes(data, {static_cast<u8>(kind), static_cast<u8>(owner), 0, 0});
        self().Plant32(Tile(x, y) + kTrObject, o);
        return o;
    }
    // Marks every object slot but the last `free` ones as in use.
    void UseObjectSlots(u32 free) {
        for (u32 k = 0; k + free < kPoolRecords; k++) self().Plant32(self().Kind2(k) + kEntKind, kKindObject2);
    }
    u32 ObjectKind(u32 object) { return self().Peek8(self().Peek32(object + kEntData) + kTodKind); }

    // The view centred on (x, y) with the whole grid seen: positions within
    // 8 columns and 5 rows of it are near the view centre.
    void ViewAt(u32 x, u32 y) {
        self().SetMs16(kMsViewCentre, x);
        self().SetMs16(kMsViewCentre + 2, y);
        self().SetMs8(kMsViewCentre + 0x23, 1);
    }

    // The random stream's host model. A draw below n scales the next 16-bit
    // value: (v * n) >> 16, the product wrapping at 32 bits; a percentage
    // roll is a draw below 100.
    // A draw below `bound` of `value`, or of any value up to `upTo`.
    struct Draw {
        u32 bound, value, upTo = 0;
        bool Gives(u32 d) const { return d >= value && d <= (upTo > value ? upTo : value); }
    };
    static u32 Below(u32 v16, u32 n) { return ((v16 & 0xFFFF) * n) >> 16; }
    static u32 Step(u32 seed) { return seed * kMultiplier + 1; }
    void PlantSeed(u32 seed) {
        self().Plant32(kRandState + kRsSeed, seed);
        self().Plant32(kRandState + kRsCounter, 0);
    }
    // The draws below `bounds` the planted seed gives, in order.
    std::vector<u32> ModelDraws(const std::vector<u32>& bounds) {
        std::vector<u32> out;
        u32 seed = self().Peek32(kRandState + kRsSeed);
        for (u32 n : bounds) {
            seed = Step(seed);
            out.push_back(Below(seed >> 16, n));
        }
        return out;
    }
    // Plants a seed whose next draws are these: the first draw's state is
    // chosen in the value's range, the seed before it found through the
    // multiplier's inverse, the later draws searched for.
    void PlantDraws(const std::vector<Draw>& wanted) {
        if (wanted.empty()) return PlantSeed(0x2468ACE1);
        u32 inverse = kMultiplier;
        for (int i = 0; i < 5; i++) inverse *= 2 - kMultiplier * inverse;
        const Draw first = wanted[0];
        u32 lo = 0;
        while (lo < 0x10000 && !first.Gives(Below(lo, first.bound))) lo++;
        for (u32 low = 0; low < 0x10000; low++)
            for (u32 v = lo; v < 0x10000 && first.Gives(Below(v, first.bound)); v++) {
                u32 seed = v << 16 | low;
                bool all = true;
                for (size_t i = 1; i < wanted.size() && all; i++) {
                    seed = Step(seed);
                    all = wanted[i].Gives(Below(seed >> 16, wanted[i].bound));
                }
                if (all) return PlantSeed(((v << 16 | low) - 1) * inverse);
            }
        ADD_FAILURE() << "no seed gives these draws";
    }
    // StreamRandBelow(n) doubled: a value below n from `draws`, 0 past them;
    // the bounds asked for in `drawBounds`. For long runs of draws no seed
    // can be searched for.
    void ScriptDraws(std::vector<u32> script) {
        draws = std::move(script);
        drawBounds.clear();
        Ov29Fake(StreamRandBelow_routine.address, [this](u32* r) {
            drawBounds.push_back(r[0]);
            u32 v = 0;
            if (!draws.empty()) {
                v = draws.front();
                draws.erase(draws.begin());
            }
            EXPECT_LT(v, r[0]) << "a scripted draw outside its bound";
            return v;
        });
    }
    std::vector<u32> draws, drawBounds;

    // Draws of the main sequence made since the seed was planted.
    u32 DrawsMade() { return self().Peek32(kRandState + kRsCounter); }
    // The text in message slot `slot`.
    std::string SlotName(u32 slot) { return self().SlotText(kSecond, slot); }
    // The SecondState's text parameter block and its number words.
    static constexpr u32 kParams = kSecond + kSsParams;
    u32 NumberWord(u32 slot) { return self().Peek32(kSecond + kSsWordsCAC + 4 * slot); }
};

class TileObjectFixture : public ov29test::ModeStateTest,
                          public EntityFixturePart<TileObjectFixture>,
                          public fentest::ClibFormat<TileObjectFixture>,
                          public ov29services::MainServices<TileObjectFixture>,
                          public ov29real::WithMessageLog<TileObjectFixture>,
                          public ov29names::WithCreatureNames<TileObjectFixture>,
                          public TileObjectFixturePart<TileObjectFixture> {
public:
    // The creature names' naming over the main services' and the log's.
    using ov29names::WithCreatureNames<TileObjectFixture>::SlotText,
        ov29names::WithCreatureNames<TileObjectFixture>::UseCreatureNames;
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpTileObjectFixture();
    }
};

} // namespace tile_object_fixture
