// The entry anchor and a 1,024-byte entry block in guest memory, the pool
// words that lead to the anchor, and an entry builder for the scene library's
// tests.
#pragma once

#include <initializer_list>
#include <vector>

#include "game/main/scene/layout.h"
#include "game/tests/fixture/game_test.h"

namespace scenetest {
using namespace fentest;
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

constexpr u32 kAnchor = 0x02150000;  // Entry32Anchor
constexpr u32 kBlock = 0x02160000;   // Entry32Block
constexpr u32 kScratch = 0x02170000; // arrays and records of a test

// An entry as the tests write it; fields left out are 0.
struct Entry {
    u32 state = 0, kind = 0, variant = 0, key = 0, key2 = 0;
    u32 random = 0;
    s32 idA = 0, idB = 0, idC = 0, idD = 0;
    u32 paramKind = 0, param = 0, extra = 0, extraValue = 0;
};

class SceneTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        callLog.Reset();
        Plant32(kAnchor + scene::kAnchorBlock, kBlock);
    }

    // Points each pool word at the entry anchor.
    void PlantAnchorPools(std::initializer_list<u32> pools) {
        for (u32 pool : pools) Plant32(pool, kAnchor);
    }

    void PutEntry(u32 address, const Entry& e) {
        using namespace scene;
        Put8(address + kEntryState, e.state);
        Put8(address + kEntryKind, e.kind);
        Put8(address + kEntryVariant, e.variant);
        Put8(address + kEntryKey, e.key);
        Put8(address + kEntryKey2, e.key2);
        Plant32(address + kEntryRandom, e.random);
        Put16(address + kEntryIdA, static_cast<u32>(e.idA));
        Put16(address + kEntryIdB, static_cast<u32>(e.idB));
        Put16(address + kEntryIdC, static_cast<u32>(e.idC));
        Put16(address + kEntryIdD, static_cast<u32>(e.idD));
        Put8(address + kEntryParamKind, e.paramKind);
        Put16(address + kEntryParam, e.param);
        Put8(address + kEntryExtra, e.extra);
        Put16(address + kEntryExtraValue, e.extraValue);
    }
    // An array of entries whose states are given, each otherwise tagged by
    // its position in byte +0x0C so that moves can be followed.
    void PutStates(u32 array, const std::vector<u32>& states) {
        for (u32 i = 0; i < states.size(); i++) {
            Fill(array + 32 * i, 32, static_cast<u8>(0x40 + i));
            Put8(array + 32 * i, states[i]);
        }
    }
};

} // namespace scenetest
