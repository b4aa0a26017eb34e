// The fixture of the effect drivers and the ambient routines: the effect
// fixture of the entity-wide routines (real message log, names, status
// mask, frame waits and effect wrappers; conditions from the test's set;
// pool texts and fixed rates) with the mode's real random generator, a grid
// of tiles behind the real tile lookups, the colour records and shown-value
// block the ambient fade reads, and the cue tables of the focus cue. The
// effect dispatcher's routines are doubled by their contracts on request
// (`UseDispatcherContracts`).
#pragma once

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "game/declarations/ov10.h"
#include "game/overlays/ov29/tests/effect_use.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/status_effect_fixture.h"
#include "game/overlays/ov29/tests/generator.h"

namespace effect_drivers_fixture {
using namespace status_effect_fixture;
using ov29generator::Draw;
using entity_grid_fixture::kStepX;
using entity_grid_fixture::kStepY;
using ov29effectuse::kEffectRunState;
using ov29effectuse::kGridKindRoutine;
using ov29effectuse::kSlotSwapId;

template <class Self>
class EffectDriversFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    // The tiles (56 x 32 of 20 bytes) and the default tile.
    static constexpr u32 kTiles = 0x02280000, kDefaultTile = 0x0228C000, kDefaultTileWord = 0x0228C020,
                         kTileScratch = 0x0228C040;
    static constexpr u32 kStepTable = 0x0228C100;
    // The shown-value block with its colour records, the cue tables.
    static constexpr u32 kShownBlockCell = 0x0228C200, kShownBlock = 0x0228C300, kColourRecords = 0x02290000;
    static constexpr u32 kCueSounds = 0x0228C400, kCueTable = 0x0228C500;
    static constexpr u32 kSine = 0x0228D000, kRelationTable = 0x0228C800, kDirectionSigns = 0x0228C900;
    static constexpr u32 kRecords = 0x0229A000; // the tests' instances and records
    static constexpr u32 kStatusVeneerTarget = 0x0229B900, kBlockClassTable = 0x0229B920;
    // The definition records (26 bytes per id) behind their descriptor, the
    // text buffers and the line style of the instance names.
    static constexpr u32 kDefDesc = 0x022A0000, kDefRecords = 0x022A0100, kDefIds = 600;
    static constexpr u32 kTextBuffers = 0x022A4000, kNameStyle = 0x022A4400, kNameFormat = 0x022A4500;

    // EffectDriversFixture's set-up: StatusEffectFixture's, then its own.
    void SetUpEffectDriversFixture() {
        self().SetUpStatusEffectFixture();
        self().UseGenerator();
        self().RemoveRow(EntityFlags62_routine.address); // the real carried-record test
        self().Fill(kTiles, kGridColumns * kGridRows * kTileBytes, 0);
        self().Fill(kDefaultTile, kTileBytes, 0);
        for (u32 d = 0; d < 8; d++) {
            self().Put16(kStepTable + 4 * d, static_cast<u32>(kStepX[d]));
            self().Put16(kStepTable + 4 * d + 2, static_cast<u32>(kStepY[d]));
        }
        // The direction steps behind the pool words of the adjacency test and
        // the target list.
        for (u32 pool : {0x022FB6E0u, 0x023243ACu}) self().Plant32(pool, kStepTable);
        self().Plant32(0x022F8828, kStepTable); // FrontTileTest's x and y columns
        self().Plant32(0x022F882C, kStepTable + 2);
        // The routines' own words holding the ModeState pointer word's address.
        for (u32 pool :
             {0x023243B0u, 0x02324740u, 0x023230F4u, 0x0232390Cu, 0x02323C3Cu, 0x02333FA4u, 0x02346340u, 0x02332F08u})
            self().Plant32(pool, kModeStatePointerWord);
        // Sin4096's quarter wave of amplitude 4096; the relation table of
        // EntityConditionState (1, foes, between the two sides); the
        // direction between two positions by the signs of dy and dx.
        self().Plant32(0x02001978, kSine);
        self().Plant32(0x0200197C, 0x3FF);
        for (u32 k = 0; k < 1024; k++)
            self().Put16(kSine + 2 * k,
                         static_cast<u32>(static_cast<s32>(std::lround(4096 * std::sin(2 * M_PI * k / 4096)))));
        self().Plant32(0x023018A8, kRelationTable);
        for (u32 i = 0; i < 64; i++) self().Put8(kRelationTable + i, ((i >> 2) & 1) != ((i >> 1) & 1) ? 1 : 0);
        const u32 directions[9] = {5, 4, 3, 6, 0, 2, 7, 0, 1};
        self().Plant32(0x022E9088, kDirectionSigns);
        for (u32 i = 0; i < 9; i++) self().Plant32(kDirectionSigns + 4 * i, directions[i]);
        // The real tile lookups through the pointer table planted over the
        // tiles, the default tile behind its word and the lookup's scratch copy.
        for (u32 pool : {0x0233615Cu, 0x023361C8u}) self().Plant32(pool, kDefaultTileWord);
        self().Plant32(kDefaultTileWord, kDefaultTile);
        self().Plant32(0x023361CC, kTileScratch);
        for (s32 y = 0; y < 32; y++)
            for (s32 x = 0; x < 56; x++)
                self().Plant32(self().Ms(kMsTilePtrTable) + static_cast<u32>(y) * kTilePtrRowBytes +
                                   4 * static_cast<u32>(x),
                               Tile(x, y));
        // The grid kind's 12-byte table rows and class bytes of the real
        // grid-kind accessors, all 0.
        self().Plant32(0x02337EBC, kGridKindRows);
        self().Fill(kGridKindRows, 12 * 200, 0);
        self().Plant32(0x02337E90, kGridKindClasses);
        self().Fill(kGridKindClasses, 200, 0);
        // The shown-value block behind the words of all five of its routines
        // (its levels too, which the fades step); colour record n at
        // kColourRecords + 1024 n.
        for (u32 pool : {0x022DE494u, 0x022DE5ECu, 0x022DE604u, 0x022DE61Cu, 0x022DE634u})
            self().Plant32(pool, kShownBlockCell);
        self().Plant32(kShownBlockCell, kShownBlock);
        self().Fill(kShownBlock, 0x60, 0);
        self().Plant32(kShownBlock + 72, kColourRecords);
        // The focus cue: no sound, no display effect.
        self().Plant32(0x022E60D4, kModeStatePointerWord);
        self().Plant32(0x022E60D8, kCueSounds);
        self().Plant32(0x022E60DC, kCueTable);
        self().Plant32(0x022E60E0, kCueTable);
        for (u32 i = 0; i < 16; i++) {
            self().Put16(kCueSounds + 2 * i, 0x3F00);
            self().Plant32(kCueTable + 4 * i, 0xFFFFFFFF);
        }
        self().Fill(kRecords, 0x1000, 0);
        // The definitions: every reader's descriptor, the id sets' literals
        // out of the way, the use texts by id, the instance names as "T<8174 + id>".
        for (u32 pool : {0x020139E8u, 0x02013860u, 0x02013B2Cu, 0x02013B6Cu, 0x02013AC0u})
            self().Plant32(pool, kDefDesc);
        self().Fill(kDefDesc, 16, 0);
        self().Plant32(kDefDesc + 8, kDefRecords);
        self().Fill(kDefRecords, 26 * kDefIds, 0);
        for (u32 pool : {0x02013AC4u, 0x02013AC8u, 0x02013ACCu}) self().PlantPool(pool, 4);
        for (u32 pool : {0x02014CE8u, 0x02013E10u, 0x02014D14u, 0x02014D80u, 0x02014DB8u, 0x02014DFCu})
            self().Plant32(pool, 0x7000);
        self().Plant32(0x02013C60, TextByIdToScratch_routine.address);
        self().UseFormatter();
        self().Plant32(0x02024FE4, kTextBuffers);
        self().Fill(kTextBuffers, 8 * 128, 0);
        self().Plant32(0x02013738, kNameStyle);
        self().Fill(kNameStyle, 16, 0);
        self().PlantString(kNameFormat, "%s%s");
        self().Plant32(0x02013740, kNameFormat);
        // The log's two text veneers continue at the real line append.
        self().Plant32(0x0234B34C, LogAppend_routine.address);
        self().Plant32(0x0234B4C8, LogAppend_routine.address);
        // Overlay 10's effect tests, which have no translation: no effect of
        // a group (0 or 1) and kind (0 or 1) runs; the settle step is safe at
        // any time.
        self().OverlayDouble(10, Ov10EffectsRunning_routine.address, [](u32* r) {
            EXPECT_LE(r[0], 1u) << "an effect group";
            EXPECT_LE(r[1], 1u) << "a kind";
            r[0] = 0;
        });
        self().OverlayDouble(10, Ov10EffectsSettle_routine.address);
        // The routines behind the status veneers' words (ROM): one recorded
        // test routine of (entity, argument); the tile class table of the
        // setters' blocking tests shields nothing.
        for (u32 pool : {0x022E41D8u, 0x022E41ECu, 0x022E45C4u, 0x022E46CCu})
            self().Plant32(pool, kStatusVeneerTarget);
        self().Spy(kStatusVeneerTarget);
        self().Plant32(0x02301B24, kBlockClassTable);
        self().Fill(kBlockClassTable, 16, 0);
        self().Forget();
    }


    static constexpr u32 Tile(s32 x, s32 y) {
        return kTiles + kTileBytes * static_cast<u32>(y * static_cast<s32>(kGridColumns) + x);
    }
    // An actor standing on (x, y) facing `dir`, its tile's occupant.
    u32 Stand(u32 slot, s32 x, s32 y, u32 dir = 0) {
        const u32 e = self().Healthy(slot);
        self().Put16(e + kEntTileX, static_cast<u32>(x));
        self().Put16(e + kEntTileY, static_cast<u32>(y));
        self().Put8(self().ActorData(slot) + kDataDirection, dir);
        self().Plant32(Tile(x, y) + kTrOccupant, e);
        return e;
    }
    // Every tile open (terrain class 1).
    void OpenGrid() {
        for (s32 y = 0; y < 32; y++)
            for (s32 x = 0; x < 56; x++) self().Put16(Tile(x, y) + kTrFlags, 1);
    }
    void Third(u32 k, u32 entity) { self().Plant32(self().Ms(kMsThirdListPtrs) + 4 * k, entity); }
    // An actor of id 0 whose relation code comes from its side alone (not
    // the leader, marked, kept, watched, hidden or out of play), under no
    // status (+0xBD up to +0x119), with no effective condition and no record
    // held: what a test means by an actor it only places.
    void PlainActor(u32 e) {
        const u32 d = self().Data(e);
        self().Fill(d + kDataId, 2, 0);
        for (u32 field :
             {kDataLeader, kDataByte08, kDataKeep, kDataByteBC, kDataWatched, kDataHeldItem + kGameRecFlags})
            self().Fill(d + field, 1, 0);
        self().Fill(d + kDataStatusBD, kDataBytes119 - kDataStatusBD, 0);
        self().Fill(d + kDataCondEffective, 12, 0);
    }

    // The effective condition bit n of an entity (EntityHasConditionB's).
    void ConditionB(u32 entity, u32 n, bool on = true) {
        const u32 word = self().Data(entity) + kDataCondEffective + 4 * (n / 32);
        self().Plant32(word, on ? self().Peek32(word) | 1u << (n % 32) : self().Peek32(word) & ~(1u << (n % 32)));
    }

    // Definition record `id`: bytes by offset.
    void Def(u32 id, std::initializer_list<std::pair<u32, u32>> bytes) {
        for (const auto& [offset, value] : bytes) self().Put8(kDefRecords + 26 * id + offset, value);
    }
    // Target code 0 and 1 of definition `id` (its s16 +4 and +6).
    void DefCodes(u32 id, u32 code0, u32 code1) {
        self().Put16(kDefRecords + 26 * id + 4, code0);
        self().Put16(kDefRecords + 26 * id + 6, code1);
    }

    // An 8-byte instance (flags +0, state +2, id +4, uses +6).
    void PutInst(u32 at, u32 id, u32 flags = 1, u32 uses = 0, u32 state = 0) {
        // The spare byte and the bonus are set, so that a byte read too wide
        // (the flags, the uses) or the id read as a word sees them.
        self().Put8(at + kEeFlags, flags);
        self().Put8(at + kEeFlags + 1, 0x5A);
        self().Put16(at + kEeState, state);
        self().Put16(at + kEeEffectId, id);
        self().Put8(at + kEeUses, uses);
        self().Put8(at + kEeBonus, 0xA7);
    }

    // The text ids logged since the last call (or Forget), in order.
    std::vector<u32> LoggedIds() {
        std::vector<u32> out = self().Logged();
        self().lines.clear();
        return out;
    }

    // The grid kind's 12-byte table rows and class bytes.
    static constexpr u32 kGridKindRows = 0x0228F000, kGridKindClasses = 0x0228FA00;
    // The slot uses (ResolveSlotEffect) on the real effect resolution
    // (effect_use.h) over the open grid; the user must stand on it.
    void UseSlotEffects(u32 user) {
        OpenGrid();
        self().ov29effectuse::template WithEffectUse<Self>::UseSlotEffects(user);
    }
    // A definition the slot uses resolve once on the user itself.
    void SelfDef(u32 id) {
        Def(id, {{13, 1}, {8, 1}});
        DefCodes(id, 0x72, 0);
    }


    // A double of a routine not translated yet, answering by its contract
    // through `answer`; the calls are recorded.
    template <class Body>
    void Contract(u32 address, Body body) {
        Ov29Fake(address, std::move(body));
    }
};

class EffectDriversFixture : public ov29test::ModeStateTest,
                             public EntityFixturePart<EffectDriversFixture>,
                             public fentest::ClibFormat<EffectDriversFixture>,
                             public ov29services::MainServices<EffectDriversFixture>,
                             public ov29planted::WithPlantedNames<EffectDriversFixture>,
                             public StatusClearFixturePart<EffectDriversFixture>,
                             public ov29panels::WithPartyPanels<EffectDriversFixture>,
                             public StatusEffectFixturePart<EffectDriversFixture>,
                             public ov29generator::WithGenerator<EffectDriversFixture>,
                             public ov29steps::WithStepTests<EffectDriversFixture>,
                             public ov29waits::WithEffectWaits<EffectDriversFixture>,
                             public ov29effectuse::WithEffectUse<EffectDriversFixture>,
                             public EffectDriversFixturePart<EffectDriversFixture> {
public:
    using EffectDriversFixturePart<EffectDriversFixture>::UseSlotEffects;
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpEffectDriversFixture();
        // An entity argument gone wrong on its way to the log fails the test.
        this->shownOfRecordsOnly = true;
    }
};

} // namespace effect_drivers_fixture
