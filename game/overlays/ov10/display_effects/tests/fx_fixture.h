// The effect system's guest memory: the system block, the reference table and
// the request queue behind the pointer variables every routine reaches through
// its own literal word, and overlay 10 marked as loaded.
#pragma once

#include <initializer_list>

#include "game/tests/fixture/game_test.h"

namespace fxtest {
using fen::s32;
using fen::u32;

constexpr u32 kSystemVar = 0x02118000, kRefVar = 0x02118004, kQueueVar = 0x02118008;
constexpr u32 kSystem = 0x02130000, kRefTable = 0x02138000, kQueue = 0x02138100;

// The literal words that name each pointer variable.
constexpr u32 kSystemPools[] = {0x022BD758, 0x022BDA78, 0x022BDC08, 0x022BDC60, 0x022BDE44, 0x022BDEB0,
                                0x022BDFBC, 0x022BE448, 0x022BE72C, 0x022BE77C, 0x022BE998, 0x022BE9E4,
                                0x022BF008, 0x022BF358, 0x022BF760, 0x022BF900, 0x022BF960, 0x022BFE9C};
constexpr u32 kRefPools[] = {0x022C0558, 0x022C0584, 0x022C05DC, 0x022C0678, 0x022C0758,
                             0x022C077C, 0x022C07CC, 0x022C07E4, 0x022C0810};
constexpr u32 kQueuePools[] = {0x022BFF74, 0x022BFFA0, 0x022BFFFC, 0x022C0064, 0x022C03F0};

constexpr u32 RecAt(u32 index) { return kSystem + 316 * index; }

class FxTest : public fentest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        PlantOverlaySignature(10);
        for (u32 pool : kSystemPools) Plant32(pool, kSystemVar);
        for (u32 pool : kRefPools) Plant32(pool, kRefVar);
        for (u32 pool : kQueuePools) Plant32(pool, kQueueVar);
        Plant32(kSystemVar, kSystem);
        Plant32(kRefVar, kRefTable);
        Plant32(kQueueVar, kQueue);
    }
    // Every record free (handle -1).
    void FreeAll() {
        for (u32 i = 0; i < 32; i++) Plant32(RecAt(i) + 12, 0xFFFFFFFF);
    }
    void Record(u32 index, u32 handle, u32 owner, u32 noWait, s32 posMode) {
        Plant32(RecAt(index) + 12, handle);
        Plant32(RecAt(index) + 4, owner);
        Put8(RecAt(index) + 96, noWait);
        Put8(RecAt(index) + 20 + 20, static_cast<u32>(posMode));
    }
};

} // namespace fxtest
