// The variables library's fixture: descriptor tables, the 1024-byte global
// area and a local context in guest memory, every pool word that leads to
// them planted, and the mode byte's record.
#pragma once

#include <gtest/gtest.h>

#include "game/declarations/main.h"
#include "game/main/variables/layout.h"
#include "game/tests/fixture/game_test.h"

namespace varstest {
using namespace fentest;
using fen::s16;
using fen::s32;

constexpr u32 kGlobalTable = 0x02190000; // 0x400 descriptors
constexpr u32 kLocalTable = 0x02194000;
constexpr u32 kArea = 0x02198000;
constexpr u32 kContext = 0x02199000;
constexpr u32 kModeRecord = 0x0219A000;

class VarsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        for (u32 pool : {0x0204B4E0u, 0x0204B494u, 0x0204B42Cu, 0x0204B2FCu}) Plant32(pool, kGlobalTable);
        for (u32 pool : {0x0204B4E8u, 0x0204B498u, 0x0204B430u}) Plant32(pool, kLocalTable);
        for (u32 pool : {0x0204B4E4u, 0x0204B2F8u}) Plant32(pool, kArea);
        for (u32 pool : {0x0204AFCCu, 0x0204B024u, 0x0204AFF4u, 0x0204B014u}) Plant32(pool, kModeRecord);
        Fill(kGlobalTable, 0x400 * 16, 0);
        Fill(kLocalTable, 0x40 * 16, 0);
        Fill(kArea, 1024, 0);
        Fill(kContext, 256, 0);
        Fill(kModeRecord, 16, 0);
    }

    // A descriptor: global ids below 0x400, local ids from the local table.
    void Define(u32 id, s16 kind, s16 location, s16 count = 1, s16 start = 0, s16 bit = 0) {
        const u32 d = id < 0x400 ? kGlobalTable + 16 * id : kLocalTable + 16 * (id - 0x400);
        Put16(d + 0, static_cast<u16>(kind));
        Put16(d + 2, 0xBEEF);
        Put16(d + 4, static_cast<u16>(location));
        Put16(d + 6, static_cast<u16>(bit));
        Put16(d + 8, static_cast<u16>(count));
        Put16(d + 10, static_cast<u16>(start));
        Plant32(d + 12, 0xDEADBEEF);
    }
    void Mode(u32 m) { Put8(kModeRecord, m); }

    // The routines by name, context 0 unless given.
    s32 Get(u32 id, u32 context = 0) { return static_cast<s32>(Call(GameVarGet_routine, {context, id}).r0); }
    s32 GetAt(u32 id, u32 i, u32 context = 0) {
        return static_cast<s32>(Call(GameVarGetAt_routine, {context, id, i}).r0);
    }
    void Set(u32 id, u32 v, u32 context = 0) { Call(GameVarSet_routine, {context, id, v}); }
    void SetAt(u32 id, u32 i, u32 v, u32 context = 0) { Call(GameVarSetAt_routine, {context, id, i, v}); }
};

} // namespace varstest
