// The fixture of the entity-wide effect routines (status setters, raisers,
// case routines): the status clear fixture (real message log, name
// formatter, mask rebuild and effect wrappers) with every pool word of a
// text holding a text id of its own, the condition test behind its veneer
// answering by the test's (entity, condition) set, the real held-record flag
// test, and rate records whose
// two bounds are equal, so that a roll gives a known duration without a draw.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "game/declarations/ov10.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/party_panels.h"
#include "game/tests/fixture/running_thread.h"
#include "game/overlays/ov29/tests/status_clear_fixture.h"
#include "game/overlays/ov29/tests/status_services.h"

namespace status_effect_fixture {
using namespace status_clear_fixture;

// The text id a pool word holds: unique per word.
constexpr u32 Id(u32 pool) { return 0x1000 + (pool & 0xFFF); }

template <class Self>
class StatusEffectFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kRates = 0x021A6000;
    // The routine the condition veneer continues at: a test address.
    static constexpr u32 kConditionTest = 0x02311200;

    // StatusEffectFixture's set-up: StatusClearFixture's, then its own.
    void SetUpStatusEffectFixture() {
        self().SetUpStatusClearFixture();
        self().Plant32(0x02301D80, kConditionTest);
        self().Ov29Fake(kConditionTest, [this](u32* r) { return Has(r[0], r[1]) ? 1u : 0u; });
        // The kind-1 leader test is translated: the real one, not the clear
        // fixture's stand-in.
        self().RemoveRow(Self::kLeaderTest);
        // The kind table of KindDefByte22 beside the fixture's others.
        self().Plant32(0x0205288C, Self::kKindPointer);
        // The mask rebuild's tables with 32 values a group (+0xD5 runs to 17).
        ov29status::PlantMaskTables([this](u32 a, u32 v) { self().Plant32(a, v); }, Self::kMaskTables, 256, 32, 100,
                                    ov29status::GroupBit);
    }
    bool Has(u32 entity, u32 condition) const {
        const auto it = conditions.find(entity);
        return it != conditions.end() && it->second.count(condition) != 0;
    }
    // Pool words that hold their own text ids.
    void PlantTexts(std::initializer_list<u32> pools) {
        for (u32 pool : pools) self().Plant32(pool, Id(pool));
    }
    // A rate record behind `pool` that always gives `duration`.
    void PlantRate(u32 pool, u32 duration) {
        const u32 at = kRates + 4 * (nextRate_++ % 64);
        self().Plant32(pool, at);
        self().Put16(at, duration);
        self().Put16(at + 2, duration);
    }
    // The rate record behind `pool` changed to `duration`.
    void SetRate(u32 pool, u32 duration) {
        self().Put16(self().Peek32(pool), duration);
        self().Put16(self().Peek32(pool) + 2, duration);
    }
    // A signed halfword global behind `pool`.
    void PlantS16(u32 pool, u32 value) {
        const u32 at = self().PlantPool(pool, 4);
        self().Put16(at, value);
    }

    // What an entity's change between the two ids of the pair 300/301 reaches,
    // run for real: the look table, the game's 16-bit generator, the tile
    // class and kind bytes over the real tile lookup and grid-kind table (the
    // tile open and of no class, no action tile), the frame waits, the memory
    // sync under one running thread, the party panels filled from the party
    // slots (party_panels.h), the effect wait, the overview flags' clear and
    // the marker. Doubled, by their contracts: the kind's sprite resources
    // reloaded from the game's pack files, the object engine's start over
    // them, overlay 10's effect tests and the routines behind the
    // shown-panels and marker-release words.
    static constexpr u32 kPairFirst = 300, kPairSecond = 301;
    static constexpr u32 kIdServices = 0x023D6000, kLookCell = kIdServices, kLooks = kIdServices + 0x10,
                         kRandCell = kIdServices + 0x400, kOpenTile = kIdServices + 0x410,
                         kShownCell = kIdServices + 0x780, kShown = kIdServices + 0x790,
                         kThreads = kIdServices + 0x800, kMutex = kIdServices + 0xB00, kMarkerRelease = 0x023D5110;
    void UseIdChangeServices() {
        self().Plant32(0x02054AD0, static_cast<u32>(-static_cast<s32>(kPairFirst)));
        self().Plant32(0x0231B680, kPairFirst);
        self().Plant32(0x0231B684, kPairSecond);
        // ModeTable16B: the look of an id, 0x100 + id.
        self().Plant32(0x022F73A0, kLookCell);
        self().Plant32(kLookCell, kLooks);
        self().Plant32(0x022F73A4, 0);
        for (u32 id = 0; id < 0x180; id++) self().Put16(kLooks + 2 * id, 0x100 + id);
        self().Plant32(0x02002270, kRandCell);
        self().Put16(kRandCell, 0);
        for (u32 pool : entity_grid_fixture::kKindTablePools) self().Plant32(pool, Self::kKindPointer);
        self().Fill(kOpenTile, kTileBytes, 0);
        self().PlantTileLookups(self().Ms(kMsTiles), kOpenTile, kOpenTile + 0x20, kOpenTile + 0x40);
        self().Plant32(0x022E163C, GetTilePtr_routine.address);
        self().UseGridKindTable(0);
        ov29real::PlantRunningThread(*self().nds, kThreads);
        ov29real::PlantPrioMutex(*self().nds, 0x02001804, kMutex, 16);
        self().UsePartyPanels();
        UseEffectWait();
        // OverviewFlagsClear (): the overview's queued flags, which a redrawn
        // frame frees; recorded.
        self().Ov29Through(OverviewFlagsClear_routine.address, &OverviewFlagsClear);
        self().Put8(self().PlantPool(0x022E3A3C, 4), 0);
        self().Plant32(0x022F0530, kMarkerRelease);
        self().Fake(kMarkerRelease, [](u32*) {});
        // SwapKindResource(old id, new id): the pack's sprite resources.
        self().Ov29Fake(SwapKindResource_routine.address, [](u32* r) {
            EXPECT_LT(r[0], 600u) << "a kind id";
            EXPECT_LT(r[1], 600u) << "a kind id";
        });
        // ObjRecSetupAndStart(object, animation, facing, first unit; stacked
        // palette, random mask, loop, target): the object engine.
        self().Fake(ObjRecSetupAndStart_routine.address, [](u32* r) {
            EXPECT_LT(r[1], 0x100u) << "an animation";
            EXPECT_LT(r[2], 8u) << "a facing";
        });
    }
    // The effect wait: overlay 10 runs nothing; the shown level full.
    void UseEffectWait() {
        self().OverlayDouble(10, Ov10EffectsRunning_routine.address, fentest::ReturnsValue(0));
        self().OverlayDouble(10, Ov10EffectsSettle_routine.address);
        for (u32 pool : {0x022DE494u, 0x022DE5ECu, 0x022DE604u, 0x022DE61Cu, 0x022DE634u})
            self().Plant32(pool, kShownCell);
        self().Plant32(kShownCell, kShown);
        self().Fill(kShown, 0x60, 0);
        self().Put16(kShown + 2 + 2, 256);
    }
    // The kinds' swaps and the objects started since the last Forget.
    std::vector<std::pair<u32, u32>> Swaps() {
        std::vector<std::pair<u32, u32>> out;
        for (const auto& c : self().CallsTo(SwapKindResource_routine.address)) out.emplace_back(c.r0, c.r1);
        return out;
    }

    std::map<u32, std::set<u32>> conditions;

private:
    u32 nextRate_ = 0;
};

class StatusEffectFixture : public ov29test::ModeStateTest,
                            public EntityFixturePart<StatusEffectFixture>,
                            public fentest::ClibFormat<StatusEffectFixture>,
                            public ov29services::MainServices<StatusEffectFixture>,
                            public ov29planted::WithPlantedNames<StatusEffectFixture>,
                            public StatusClearFixturePart<StatusEffectFixture>,
                            public ov29panels::WithPartyPanels<StatusEffectFixture>,
                            public StatusEffectFixturePart<StatusEffectFixture> {
public:
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpStatusEffectFixture();
    }
};

} // namespace status_effect_fixture
