// Size, centre, facing and flag queries by slot, and the box searches over
// actors and areas: half-open overlap with signed coordinates, class masks,
// free slots, the skipped own slot and the lowest match.
#include "game/overlays/ov11/actors/actor_records/tests/actor_fixture.h"

namespace geometry_test {
namespace {
using namespace actor_fixture;

constexpr u32 kPair = 0x02130000, kMin = 0x02130010, kMax = 0x02130018;

class ActorGeometryTest : public ActorFixture {
protected:
    static u32 FlagsAt(int kind) { return kind == 4 ? kAreaFlags : ActorKindOf(kind).flags; }
    static u32 BoxAt(int kind) { return kind == 4 ? kAreaBox : ActorKindOf(kind).box; }
    void Box(int kind, u32 slot, s32 x0, s32 y0, s32 x1, s32 y1, u32 flags) {
        const u32 b = Rec(kind, slot) + BoxAt(kind);
        Plant32(b, static_cast<u32>(x0));
        Plant32(b + 4, static_cast<u32>(y0));
        Plant32(b + 8, static_cast<u32>(x1));
        Plant32(b + 12, static_cast<u32>(y1));
        Plant32(Rec(kind, slot) + FlagsAt(kind), flags);
    }
    void Search(s32 x0, s32 y0, s32 x1, s32 y1) {
        Plant32(kMin, static_cast<u32>(x0));
        Plant32(kMin + 4, static_cast<u32>(y0));
        Plant32(kMax, static_cast<u32>(x1));
        Plant32(kMax + 4, static_cast<u32>(y1));
    }
    std::vector<s32> Pair() { return {S32(kPair), S32(kPair + 4)}; }
};

TEST_F(ActorGeometryTest, SlotQueries) {
    // Each query writes its out record, and nothing else, for a used and a free slot.
    const auto ask = [&](const fen::Routine& routine, u32 slot, s32 result, std::vector<ChangedBytes> out) {
        SCOPED_TRACE(testing::Message() << std::hex << routine.address << " slot " << slot);
        PlantDistinct(kPair, 8, slot);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Signed(Call(routine, {slot, kPair}).r0), result);
        diff.ExpectChanges(out);
    };
    for (int kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        const ActorKind& A = ActorKindOf(kind);
        Use(kind, 4, 0x8021);
        Box(kind, 4, -0x1000, 0x12000, 0x1000, 0x3000, 0x80654321);
        Plant32(Rec(kind, 4) + A.halfSize, 0x10800);
        Plant32(Rec(kind, 4) + A.halfSize + 4, 0x20300);
        const fen::Routine& centre = kind == 1   ? EntityKind1Centre_routine
                                     : kind == 2 ? EntityKind2Centre_routine
                                                 : EntityKind3Centre_routine;
        // The box corner plus the half size, and the id signed.
        ask(centre, 4, -0x7FDF, {At32(kPair, 0xF800), At32(kPair + 4, 0x32300)});
        ask(centre, 5, -1, {ZerosAt(kPair, 8)});
        // The slot is the word's signed low halfword, not range-checked: 0x1FFFF is the record before the table.
        Use(kind, ~0u, 0x8022);
        Box(kind, ~0u, 0x11000, 0x20500, 0x1800, 0x900, 0x80654321);
        Plant32(Rec(kind, ~0u) + A.halfSize, 0x30100);
        Plant32(Rec(kind, ~0u) + A.halfSize + 4, 0x40200);
        ask(centre, 0x1FFFF, -0x7FDE, {At32(kPair, 0x41100), At32(kPair + 4, 0x60700)});
    }
    Plant32(Rec(1, 4) + 0x0C, 0x13000);
    Plant32(Rec(1, 4) + 0x10, 0xFFFF1800);
    Put8(Rec(1, 4) + 0x15A, 0x85);
    ask(EntityKind1Size_routine, 4, -0x7FDF, {At32(kPair, 0x13000), At32(kPair + 4, 0xFFFF1800)});
    ask(EntityKind1Size_routine, 5, -1, {ZerosAt(kPair, 8)});
    ask(EntityKind1Facing_routine, 4, -0x7FDF, {At8(kPair, 0x85)});
    ask(EntityKind1Facing_routine, 5, -1, {At8(kPair, 0xFF)});
    // The kind-2 flag word is written for a free slot too.
    Plant32(Rec(2, 5) + 0x12C, 0x80000777);
    ask(EntityKind2Flags_routine, 4, -0x7FDF, {At32(kPair, 0x80654321)});
    ask(EntityKind2Flags_routine, 5, -1, {At32(kPair, 0x80000777)});
}

TEST_F(ActorGeometryTest, BoxSearches) {
    struct Finder {
        int kind;
        const fen::Routine* routine;
    } finders[] = {{1, &EntityKind1FindInBox_routine},
                   {2, &EntityKind2FindInBox_routine},
                   {2, &EntityKind2FindInBoxB_routine},
                   {4, &AreaFindInBox_routine}};
    // Records: slot 2 [-0x1000, 0) x [0, 0x800) class 0x100; slot 3 free over the
    // same box; slot 6 [0x800, 0x1000) x [0, 0x800) class 0x1100; slot 7 the same box as 6, class 0x100.
    const struct {
        s32 x0, y0, x1, y1;
        u32 mask;
        s32 found;
    } cases[] = {
        {-0x800, 0, -0x7FF, 1, 0x100, 2},
        {-0x2000, -0x10, -0x1000, 0x10, 0x100, -1}, // touches x0
        {0, 0, 0x800, 0x800, 0x100, -1},
        {-0x10, 0x800, 0x10, 0x900, 0x100, -1}, // touches x1, y1
        {-0x10, -0x100, 0x10, 0, 0x100, -1},
        {-0x10, -0x100, 0x10, 1, 0x100, 2},
        {-0x800, -0x200, -0x7FF, -0x100, 0x100, -1}, // wholly above y0 = 0
        {0x900, 0x10, 0xA00, 0x20, 0x100, 6},
        {0x900, 0x10, 0xA00, 0x20, 0x1000, 6},
        {0x900, 0x10, 0xA00, 0x20, 0x2000, -1},
        {0x900, 0x10, 0xA00, 0x20, 0, -1},
        {-0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x1000, 6},
    };
    for (const Finder& s : finders) {
        SCOPED_TRACE(s.routine->address);
        Use(s.kind, 2, 0x01FF); // used: only the whole halfword -1 is a free slot
        Box(s.kind, 2, -0x1000, 0, 0, 0x800, 0x100);
        Put16(Rec(s.kind, 3) + IdAt(s.kind), 0xFFFF);
        Box(s.kind, 3, -0x1000, 0, 0, 0x800, 0x100);
        Use(s.kind, 6, 1);
        Box(s.kind, 6, 0x800, 0, 0x1000, 0x800, 0x1100);
        Use(s.kind, 7, 1);
        Box(s.kind, 7, 0x800, 0, 0x1000, 0x800, 0x100);
        // The last slot alone covers a box of its own.
        const u32 last = Slots(s.kind) - 1;
        Use(s.kind, last, 0x7FFF);
        Box(s.kind, last, 0x4000, 0x4000, 0x4800, 0x4800, 0x100);
        for (const auto& c : cases) {
            Search(c.x0, c.y0, c.x1, c.y1);
            MemoryWatch diff = WatchMemory();
            const u32 got = s.kind == 1 ? Call(*s.routine, {0xFFFFFFFF, c.mask, kMin, kMax}).r0
                                        : Call(*s.routine, {c.mask, kMin, kMax}).r0;
            EXPECT_EQ(Signed(got), c.found) << std::hex << c.x0 << "," << c.y0 << " mask " << c.mask;
            diff.ExpectUnchanged();
        }
        Search(0x47FF, 0x47FF, 0x5000, 0x5000);
        const u32 got = s.kind == 1 ? Call(*s.routine, {0xFFFFFFFF, 0x100, kMin, kMax}).r0
                                    : Call(*s.routine, {0x100, kMin, kMax}).r0;
        EXPECT_EQ(got, last);
    }
    // Kind 1 skips the searching actor's own slot, and finds the next one.
    Search(0x900, 0x10, 0xA00, 0x20);
    EXPECT_EQ(Signed(Call(EntityKind1FindInBox_routine, {6, 0x100, kMin, kMax}).r0), 7);
    EXPECT_EQ(Signed(Call(EntityKind1FindInBox_routine, {7, 0x100, kMin, kMax}).r0), 6);
}

} // namespace
} // namespace geometry_test
