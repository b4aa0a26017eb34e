// The effect tables and the handle lookups on a planted system block.
#include <vector>

#include "game/declarations/hooks.h"
#include "game/declarations/ov10.h"
#include "game/overlays/ov10/display_effects/tests/fx_fields.h"

namespace fx_tables_test {
namespace {
using fen::s32;
using fen::u32;
using namespace fxtest;

class FxTablesTest : public FxFieldsTest {};

TEST_F(FxTablesTest, TableReadersAndSmallMaps) {
    constexpr u32 kDefs = 0x02120000, kRec24 = 0x02121000, kRec6 = 0x02122000, kT2 = 0x02123000, kT4 = 0x02124000,
                  kT4B = 0x02125000, kRec24B = 0x02126000;
    Plant32(0x022BFEB0, kDefs);
    Plant32(0x022BFEC4, kRec24);
    Plant32(0x022BFED8, kRec6);
    Plant32(0x022BFEEC, kT2);
    Plant32(0x022BFF00, kT4);
    Plant32(0x022BFF14, kT4B);
    Plant32(0x022BFF2C, kRec24B);
    Plant32(0x022BFE08, 777);
    Put8(kDefs + 28 * 3 + 25, 0xFF);
    Put8(kDefs + 28 * 4 + 25, 0x7F);
    Put16(kT2 + 2 * 5, 0x8001);
    Put16(kT4 + 4 * 5, 0x0102);
    Put16(kT4 + 4 * 6, 0x8203);
    Put16(kT4B + 4 * 5, 0xFFFE);
    Put16(kT4B + 4 * 6, 0x0180); // the high byte is no sign of the low one
    Plant32(kRec24B + 24 * 2, 0xCAFEF00D);
    struct Case {
        const fen::Routine& routine;
        u32 arg, want;
    };
    // clang-format off
    const Case cases[] = {
        {Ov10RecordByte25_routine, 3, 0xFFFFFFFF},
        {Ov10RecordByte25_routine, 4, 0x7F},
        {Ov10FxDefAt_routine, 3, kDefs + 84},
        {Ov10Rec24At_routine, 2, kRec24 + 48},
        {Ov10Rec6At_routine, 7, kRec6 + 42},
        {Ov10Table2At_routine, 5, 0xFFFF8001},
        {Ov10Table4At_routine, 5, 0x0102},
        {Ov10Table4At_routine, 6, 0xFFFF8203},
        {Ov10Table4BAt_routine, 5, 0xFFFFFFFE},
        {Ov10Table4BAt_routine, 6, 0x0180},
        {Ov10Rec24Word0_routine, 2, 0xCAFEF00D},
        {Ov10Low16_routine, 0x12345678, 0x5678},
        {Ov10FileNumberA_routine, 10, 278},
        {Ov10FileNumberA_routine, 0xFFFF, 267},
        {Ov10FileNumberB_routine, 10, 300},
        {Ov10FxIdIsSpecial_routine, 101, 1},
        {Ov10FxIdIsSpecial_routine, 444, 1},
        {Ov10FxIdIsSpecial_routine, 777, 1},
        {Ov10FxIdIsSpecial_routine, 100, 0},
        {Ov10FxRowMap_routine, 0, 0},
        {Ov10FxRowMap_routine, 1, 1},
        {Ov10FxRowMap_routine, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    // clang-format on
    fentest::MemoryWatch watch = WatchMemory();
    for (const Case& c : cases)
        EXPECT_EQ(Call(c.routine, {c.arg}).r0, c.want) << std::hex << c.routine.address << " " << c.arg;
    for (u32 kind : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Call(Ov10FxKindIsSprite_routine, {kind}).r0, kind >= 1 && kind <= 4 ? 1u : 0u) << kind;
        EXPECT_EQ(Call(Ov10FxKindIsFile_routine, {kind}).r0, kind == 5 || kind == 6 ? 1u : 0u) << kind;
    }
    watch.ExpectUnchanged(); // readers all
}

TEST_F(FxTablesTest, HandleLookupsFindTheFirstRecordAndTheirOwnRules) {
    FreeAll();
    Record(3, 7, /*owner*/ 0, /*noWait*/ 0, /*posMode*/ 2);
    Record(5, 9, 7, 1, -3);
    Record(6, 9, 7, 0, 4);
    Record(31, 0x12345, 7, 0, 1);
    Record(10, 0x44, 0x10000, 0, 5); // an owner tag set only above its low halfword
    Record(0, 0x77, 7, 0, 3);        // record 0 live: a handle not found is not taken for it
    struct Case {
        u32 handle;
        s32 index;
        u32 get, slot;
        s32 posMode;
    };
    // clang-format off
    const Case cases[] = {
        {0xFFFFFFFF, -1, 0,            0, -1},   // free records hold -1 but never answer
        {7,           3, 0,            1,  2},   // owner 0: found, but not by Ov10FxGet
        {9,           5, RecAt(5),     0, -3},   // the first of two; its no-wait flag answers
        {0x12345,    31, RecAt(31),    1,  1},
        {0x44,       10, RecAt(10),    1,  5},   // the whole tag counts
        {0x77,        0, RecAt(0),     1,  3},
        {42,         -1, 0,            0, -1},
    };
    // clang-format on
    fentest::MemoryWatch watch = WatchMemory();
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<s32>(Call(Ov10FxIndexOf_routine, {c.handle}).r0), c.index) << c.handle;
        EXPECT_EQ(Call(Ov10FxGet_routine, {c.handle}).r0, c.get) << c.handle;
        EXPECT_EQ(Call(Ov10SlotLookup_routine, {c.handle}).r0, c.slot) << c.handle;
        EXPECT_EQ(static_cast<s32>(Call(Ov10FxPosModeGet_routine, {c.handle}).r0), c.posMode) << c.handle;
    }
    watch.ExpectUnchanged();
}

TEST_F(FxTablesTest, SystemWordsAndReferenceEntries) {
    Plant32(kSystem + 0x2784, 0x80000001); // the whole word
    Put8(kSystem + 0x279E, 0x12);
    Put8(kSystem + 0x279F, 0xF0);
    fentest::MemoryWatch words = WatchMemory();
    EXPECT_EQ(Call(Ov10FxModeGet_routine, {}).r0, 0x80000001u);
    EXPECT_EQ(Call(Ov10FxRowByteGet_routine, {0}).r0, 0x12u);
    EXPECT_EQ(Call(Ov10FxRowByteGet_routine, {1}).r0, 0xF0u);
    words.ExpectUnchanged();

    Plant32(kRefTable + 32 + 16 + 4, 0x10000); // a count past a halfword is still in use
    Plant32(kRefTable + 16 + 4, 0);            // row 0's entry unused
    fentest::MemoryWatch refs = WatchMemory();
    EXPECT_EQ(Call(Ov10FxRefEntry_routine, {2, 1}).r0, kRefTable + 48);
    EXPECT_EQ(Call(Ov10FxRefInUse_routine, {2, 1}).r0, 1u);
    EXPECT_EQ(Call(Ov10FxRefInUse_routine, {2, 0}).r0, 0u);
    refs.ExpectUnchanged();
    Plant32(kRefTable + 32 + 16, 0xFFFFFFFF); // the key does not matter, only the count
    Plant32(kRefTable + 32 + 16 + 4, 0);
    EXPECT_EQ(Call(Ov10FxRefInUse_routine, {2, 1}).r0, 0u);
}

TEST_F(FxTablesTest, Rec24LookupSeeksTheSignedRemainderBy600) {
    constexpr u32 kRec24 = 0x02121000, kRec6 = 0x02122000;
    Plant32(0x022BFEC4, kRec24);
    Plant32(0x022BFED8, kRec6);
    Spy(HookDivS32_routine.address, fentest::SignedDivide);
    // Record 1: default -7, three entries from Ov10Rec6 index 0x8002 (an
    // unsigned halfword).
    constexpr u32 kFirst = 0x8002;
    Put8(kRec24 + 24 + 17, 0xF9);
    Put16(kRec24 + 24 + 20, 3);
    Put16(kRec24 + 24 + 22, kFirst);
    const s32 keys[] = {5, -1, 599, 7, 5};      // past the count: a key of its own, then the first again
    const s32 values[] = {11, -12, 13, 14, 15}; // signed bytes too
    for (u32 i = 0; i < 5; i++) {
        Put16(kRec6 + 6 * (kFirst + i), static_cast<u32>(keys[i]));
        Put8(kRec6 + 6 * (kFirst + i) + 3, static_cast<u32>(values[i]));
    }
    // Record 2: a count of -1 from entry 0, so no entries.
    Put8(kRec24 + 48 + 17, 0x03);
    Put16(kRec24 + 48 + 20, 0xFFFF);
    Put16(kRec24 + 48 + 22, 0);
    // Entry 0 holds record 2's key, so a count taken unsigned would find it.
    Put16(kRec6, 5);
    Put8(kRec6 + 3, 0x55);
    // Record 3: 0x103 entries from index 0x200, the key only in the last.
    Put8(kRec24 + 72 + 17, 0x04);
    Put16(kRec24 + 72 + 20, 0x103);
    Put16(kRec24 + 72 + 22, 0x200);
    Put16(kRec6 + 6 * (0x200 + 0x102), 9);
    Put8(kRec6 + 6 * (0x200 + 0x102) + 3, 0x66);
    fentest::MemoryWatch watch = WatchMemory();
    for (s32 value : {605, -1, 1199, 5, 3, 7, -601, static_cast<s32>(0x80000000)}) {
        fentest::callLog.calls.clear();
        const s32 key = static_cast<s32>(static_cast<fen::s64>(value) % 600); // truncating, as the game divides
        s32 want = -7;
        for (u32 i = 0; i < 3; i++)
            if (keys[i] == key) {
                want = values[i];
                break;
            }
        EXPECT_EQ(static_cast<s32>(Call(Ov10Rec24Lookup_routine, {static_cast<u32>(value), 1}).r0), want) << value;
        ExpectCallsTo(HookDivS32_routine, {{static_cast<u32>(value), 600}});
    }
    EXPECT_EQ(Call(Ov10Rec24Lookup_routine, {5, 2}).r0, 3u);
    EXPECT_EQ(Call(Ov10Rec24Lookup_routine, {609, 3}).r0, 0x66u);
    watch.ExpectUnchanged();
}

} // namespace
} // namespace fx_tables_test
