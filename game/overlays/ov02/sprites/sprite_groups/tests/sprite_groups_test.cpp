// The sprite group utilities on planted groups and entries, with mask words
// that clear exactly the fields each routine writes; the frame copy runs the
// real CPU copy and fill routines, and the OBJ layout routine of the text
// module is a double per its contract.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace sprite_groups_test {
namespace {
using namespace ov02test;

class Ov2SpriteGroupTest : public Ov2Test {
protected:
    static constexpr u32 kGroup = 0x02120000, kEntries = 0x02120100, kXOut = 0x02120080, kYOut = 0x02120084;
    static constexpr u32 kXMask = 0x01FF0000, kPosKeep = 0xFE00FF00, kAffineKeep = 0xC1FFFCFF;
    static constexpr u32 kBankTable = 0x02121000, kBank = 0x02122000, kDest = 0x02123000, kPanel = 0x02124000;

    void SetUp() override {
        Ov2Test::SetUp();
        Plant32(0x0234D5BC, kXMask);
        Plant32(0x0234D528, kPosKeep);
        Plant32(0x0234D52C, kXMask);
        Plant32(0x0234D3BC, kAffineKeep);
        Plant32(0x0234D6A8, kBankTable);
    }
    // A group of `count` entries whose attribute words are given; the word
    // after the last entry is a sentinel that no routine may touch.
    void PlantGroup(const std::vector<u32>& words, u32 count, u32 attr2 = 0x5555) {
        Plant32(kGroup + kGroupEntries, kEntries);
        nds->ARM9Write8(kGroup + kGroupCount, static_cast<u8>(count));
        for (u32 i = 0; i <= words.size(); i++) {
            Plant32(Entry(i), i < words.size() ? words[i] : 0xDEADBEEF);
            Plant32(Entry(i) + 4, attr2 | 0xABCD0000);
        }
    }
    static u32 Entry(u32 i) { return kEntries + 8 * i; }
    static u32 At32(u32 x, u32 y, u32 other) { return other | (x << 16) | y; }
    u32 X(u32 i) { return (Peek32(Entry(i)) >> 16) & 0x1FF; }
    u32 Y(u32 i) { return Peek32(Entry(i)) & 0xFF; }
    static constexpr u32 kOther = 0xAC00A300; // bits outside X and Y in both attribute halfwords
};

TEST_F(Ov2SpriteGroupTest, EntryAddressAndPositionReadBack) {
    PlantGroup({At32(10, 5, kOther), At32(511, 255, kOther | 0xFE00FF00)}, 2);
    for (u32 i : {0u, 1u}) EXPECT_EQ(CallChanging(Ov2Entry8At_routine, {kGroup, i}, {}), Entry(i)) << i;
    Plant32(kXOut, 0xFFFFFFFF), Plant32(kYOut, 0xFFFFFFFF);
    MemoryWatch last = WatchMemory();
    Call(Ov2EntryGetPos_routine, {kGroup, 1, kXOut, kYOut});
    last.ExpectChanges({fentest::At32(kXOut, 511), fentest::At32(kYOut, 255)}); // the masked X moved down, full words
    MemoryWatch first = WatchMemory();
    Call(Ov2EntryGetPos_routine, {kGroup, 0, kXOut, kYOut});
    first.ExpectChanges({fentest::At32(kXOut, 10), fentest::At32(kYOut, 5)});
}

TEST_F(Ov2SpriteGroupTest, WholeGroupMoveKeepsOffsetsAndWraps) {
    PlantGroup({At32(10, 5, kOther), At32(20, 5, kOther), At32(30, 5, kOther)}, 3);
    MemoryWatch there = WatchMemory();
    Call(Ov2GroupSetPos_routine, {kGroup, static_cast<u32>(-1), 500, 250});
    // 30 + 490 wraps at 512; the other bits kept, nothing past the group.
    there.ExpectChanges({fentest::At32(Entry(0), At32(500, 250, kOther)),
                         fentest::At32(Entry(1), At32(510, 250, kOther)),
                         fentest::At32(Entry(2), At32(8, 250, kOther))});

    // Moving back up and left: negative differences wrap the same way.
    MemoryWatch back = WatchMemory();
    Call(Ov2GroupSetPos_routine, {kGroup, static_cast<u32>(-1), 5, 2});
    back.ExpectChanges({fentest::At32(Entry(0), At32(5, 2, kOther)), fentest::At32(Entry(1), At32(15, 2, kOther)),
                        fentest::At32(Entry(2), At32(25, 2, kOther))});
}

TEST_F(Ov2SpriteGroupTest, OneEntryMoveAndOneEntryGroup) {
    PlantGroup({At32(10, 5, kOther), At32(20, 6, kOther), At32(30, 7, kOther)}, 3);
    MemoryWatch one = WatchMemory();
    Call(Ov2GroupSetPos_routine, {kGroup, 2, 600, 300});
    one.ExpectChanges({fentest::At32(Entry(2), At32(600 & 0x1FF, 300 & 0xFF, kOther))});

    PlantGroup({At32(10, 5, kOther), At32(20, 6, kOther)}, 1);
    MemoryWatch alone = WatchMemory();
    Call(Ov2GroupSetPos_routine, {kGroup, static_cast<u32>(-1), 100, 50});
    alone.ExpectChanges({fentest::At32(Entry(0), At32(100, 50, kOther))}); // not the entry beyond the count
}

// One entry or every entry: the expected words come from a host model of each field.
TEST_F(Ov2SpriteGroupTest, StyleSettersChangeOnlyTheirFields) {
    struct Case {
        const char* what;
        const fen::Routine* routine;
        u32 a, b;
        u32 (*word)(u32 w, u32 a, u32 b);
        u16 (*attr2)(u16 h, u32 a, u32 b);
    };
    const auto keepWord = [](u32 w, u32, u32) { return w; };
    const auto keepAttr2 = [](u16 h, u32, u32) { return h; };
    const Case cases[] = {
        {"priority 3", &Ov2GroupSetPriority_routine, 3, 0, keepWord,
         [](u16 h, u32 a, u32) { return static_cast<u16>((h & ~0x0C00) | a << 10); }},
        {"hidden, parameter left out", &Ov2GroupSetAffine_routine, 0x200, 7,
         [](u32 w, u32, u32) { return (w & 0xC1FFFCFF) | 0x200; }, keepAttr2},
        {"plain", &Ov2GroupSetAffine_routine, 0, 7, [](u32 w, u32, u32) { return w & 0xC1FFFCFF; }, keepAttr2},
        {"affine with parameter", &Ov2GroupSetAffine_routine, 0x100, 9,
         [](u32 w, u32, u32) { return (w & 0xC1FFFCFF) | 0x100 | 9u << 25; }, keepAttr2},
        {"double-size affine with parameter", &Ov2GroupSetAffine_routine, 0x300, 31,
         [](u32 w, u32, u32) { return (w & 0xC1FFFCFF) | 0x300 | 31u << 25; }, keepAttr2},
        {"mode 1 palette 6", &Ov2GroupSetModePalette_routine, 1, 6,
         [](u32 w, u32 a, u32) { return (w & ~0x0C00u) | a << 10; },
         [](u16 h, u32, u32 b) { return static_cast<u16>((h & ~0xF000) | b << 12); }},
    };
    const std::vector<u32> words = {0xFFFFFFFF, 0x12345678, 0};
    for (const Case& c : cases) {
        for (s32 index : {1, -1}) {
            SCOPED_TRACE(testing::Message() << c.what << ", index " << index);
            PlantGroup(words, 3);
            MemoryWatch watch = WatchMemory();
            Call(*c.routine, {kGroup, static_cast<u32>(index), c.a, c.b});
            // The fourth halfword is never touched, nor anything past the group.
            std::vector<ChangedBytes> want;
            for (u32 i = 0; i < 3; i++)
                if (index < 0 || i == static_cast<u32>(index))
                    want.push_back(fentest::At32(Entry(i), c.word(words[i], c.a, c.b))),
                        want.push_back(fentest::At16(Entry(i) + 4, c.attr2(0x5555, c.a, c.b)));
            watch.ExpectChanges(want);
        }
    }
}

TEST_F(Ov2SpriteGroupTest, WholeGroupFormOfAnEmptyGroupWritesNothing) {
    PlantGroup({0x11111111}, 0);
    MemoryWatch watch = WatchMemory();
    Call(Ov2GroupSetPriority_routine, {kGroup, static_cast<u32>(-1), 3});
    Call(Ov2GroupSetAffine_routine, {kGroup, static_cast<u32>(-1), 0x200, 0});
    Call(Ov2GroupSetModePalette_routine, {kGroup, static_cast<u32>(-1), 2, 15});
    watch.ExpectUnchanged();
}

TEST_F(Ov2SpriteGroupTest, FrameCopyWritesTriplesWithAZeroFourthHalfword) {
    Plant32(kBankTable + 4 * 2, kBank);
    // Frame 0 is empty; frame 1 has four sprites whose triples start at a halfword boundary.
    Plant32(kBank + 0, 0), Plant32(kBank + 4, 0x40);
    Plant32(kBank + 8, 0x7777'0004), Plant32(kBank + 12, 0x42);
    for (u32 i = 0; i < 12; i++) nds->Poke16(kBank + 0x42 + 2 * i, static_cast<u16>(0x1000 + i));
    for (u32 i = 0; i < 6; i++) Plant32(kDest + 4 * 2 * i, 0xEEEEEEEE), Plant32(kDest + 4 * (2 * i + 1), 0xEEEEEEEE);

    MemoryWatch empty = WatchMemory();
    Call(Ov2FrameCopy_routine, {2, 0, kDest});
    empty.ExpectUnchanged(); // an empty frame writes nothing

    MemoryWatch watch = WatchMemory();
    Call(Ov2FrameCopy_routine, {2, 1, kDest});
    // Each triple and a zero fourth halfword; entries beyond the frame's count stay.
    std::vector<ChangedBytes> want;
    for (u32 e = 0; e < 4; e++) {
        for (u32 h = 0; h < 3; h++) want.push_back(fentest::At16(kDest + 8 * e + 2 * h, 0x1000 + 3 * e + h));
        want.push_back(fentest::At16(kDest + 8 * e + 6, 0));
    }
    watch.ExpectChanges(want);
}

TEST_F(Ov2SpriteGroupTest, SetupRectStylesTheGroupAndLaysItOverThePanel) {
    PlantGroup({0xFFFFFFFF, 0x0000A300, 0x00000C00}, 3, 0xFFFF);
    nds->Poke16(kPanel + 44, 0x0123);
    nds->ARM9Write8(kPanel + 46, 6);
    nds->ARM9Write8(kPanel + 47, 2);
    // The OBJ arrangement over the panel's 6 x 2 characters: every size class takes 2 x 2-character
    // OBJs (shape bits 0x40004000), so three OBJs side by side, four name units (one with the shift
    // of 2) apart.
    constexpr u32 kSizes = 0x02125000, kShapes = 0x02125100;
    for (u32 i = 0; i < 16; i++) Put16(kSizes + 2 * i, 0x0101);
    for (u32 i = 0; i < 16; i++) Plant32(kShapes + 4 * i, (i & 3) << 14 | (i >> 2) << 30);
    Plant32(kArrangeSizeTablePool, kSizes), Plant32(kObjShapeTablePool, kShapes);
    Plant32(kArrangeMaskAPool, 0xFE00FF00), Plant32(kArrangeMaskBPool, 0x3FFF3FFF);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2GroupSetupRect_routine, {kPanel, 40, 72, kGroup}, {2}).r0, 3u);
    // The three entries laid out (their fields below) and nothing else: not the entry after them, not
    // the group or the panel.
    watch.ExpectChanges(watch.AsLeftWithin({{Entry(0), Entry(3)}, {0x04000280, 0x040002C0}}));
    for (u32 i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const u32 w = Peek32(Entry(i));
        EXPECT_EQ(w & 0x3E000F00, 0u) << "plain, shown, mode 0";
        EXPECT_EQ(w & 0xC000C000, 0x40004000u) << "the 2 x 2 OBJ's shape and size";
        EXPECT_EQ((w >> 16 & 0x1FF) | (w & 0xFF) << 16, (40 + 16 * i) | 72 << 16) << "x and y";
        EXPECT_EQ(Peek16(Entry(i) + 4), 15u << 12 | 2 << 10 | (0x0123 + i)) << "palette 15, priority 2, name";
    }
}

} // namespace
} // namespace sprite_groups_test
