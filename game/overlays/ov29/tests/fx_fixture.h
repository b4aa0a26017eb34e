// The fixture of the entity-wide effect routines (status setters, raisers,
// case routines): the status clear fixture (real message log, name
// formatter, mask rebuild and effect wrappers) with every pool word of a
// text holding a text id of its own, the condition test behind its veneer
// answering by the test's (entity, condition) set, and rate records whose
// two bounds are equal, so that a roll gives a known duration without a draw.
#pragma once

#include <set>

#include "game/overlays/ov29/tests/sclear_fixture.h"

namespace fx_fixture {
using namespace sclear_fixture;

// The text id a pool word holds: unique per word.
constexpr u32 Id(u32 pool) { return 0x1000 + (pool & 0xFFF); }

class FxFixture : public StatusClearFixture {
protected:
    static constexpr u32 kRates = 0x021A6000;
    // The routine the condition veneer continues at: a test address.
    static constexpr u32 kConditionTest = 0x02311200;

    void SetUp() override {
        StatusClearFixture::SetUp();
        Plant32(0x02301D80, kConditionTest);
        Ov29Fake(kConditionTest, [this](u32* r) { return Has(r[0], r[1]) ? 1u : 0u; });
        // The kind-1 leader test is translated: the real one, not the clear
        // fixture's stand-in.
        RemoveRow(kLeaderTest);
        // The kind table of KindDefByte22 beside the fixture's others.
        Plant32(0x0205288C, kKindPointer);
        // The mask rebuild's tables with 32 values a group (+0xD5 runs to 17).
        for (u32 g = 0; g < 15; g++) {
            Plant32(0x022E3D94 + 4 * g, kMaskTables + 256 * g);
            for (u32 v = 0; v < 32; v++) {
                Plant32(kMaskTables + 256 * g + 8 * v, v == 0 ? 0 : 1u << g);
                Plant32(kMaskTables + 256 * g + 8 * v + 4, 0);
            }
        }
    }
    bool Has(u32 entity, u32 condition) const {
        const auto it = conditions.find(entity);
        return it != conditions.end() && it->second.count(condition) != 0;
    }
    // Pool words that hold their own text ids.
    void PlantTexts(std::initializer_list<u32> pools) {
        for (u32 pool : pools) Plant32(pool, Id(pool));
    }
    // A rate record behind `pool` that always gives `duration`.
    void PlantRate(u32 pool, u32 duration) {
        const u32 at = kRates + 4 * (nextRate_++ % 64);
        Plant32(pool, at);
        Put16(at, duration);
        Put16(at + 2, duration);
    }
    // The rate record behind `pool` changed to `duration`.
    void SetRate(u32 pool, u32 duration) {
        Put16(Peek32(pool), duration);
        Put16(Peek32(pool) + 2, duration);
    }
    // A signed halfword global behind `pool`.
    void PlantS16(u32 pool, u32 value) {
        const u32 at = PlantPool(pool, 4);
        Put16(at, value);
    }

    std::map<u32, std::set<u32>> conditions;

private:
    u32 nextRate_ = 0;
};

} // namespace fx_fixture
