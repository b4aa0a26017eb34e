// Decorations against hand-worked placements: wrapping by the kind's period,
// parking outside the field, the kind-3 fade, drawing only shown slots; the
// loading of each kind's resources, and the release and parameter commands.
#include "game/declarations/hooks.h"
#include "game/overlays/ov11/backgrounds/map/tests/map_test.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace decorations_test {
namespace {

using namespace maptest;

constexpr u32 kState = 0x02190000, kSlots = 0x021A0000, kT1 = 0x021B0000, kT2 = 0x021B1000, kT3 = 0x021B2000;
constexpr u32 kPos = 0x02120000, kParamTable = 0x021C0000;

class DecorationsTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        for (u32 cell : {0x022F2AF8u, 0x022F2B24u}) Plant32(cell, kState);
        for (u32 cell : {0x022F2F0Cu, 0x022F2F54u}) Plant32(cell, kSlots);
        Plant32(0x022F2F10, kT1);
        Plant32(0x022F2F14, kT2);
        Plant32(0x022F2F18, kT3);
        Plant32(0x022F2F08, 1000); // kind 1's vertical period
        for (u32 a : {GfxParamsFromTable_routine.address, Pool68DrawEntry_routine.address,
                      GfxParams64Init_routine.address, ResFn1e020_routine.address})
            Spy(a);
        // The division hook, as the runtime serves it.
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        Poison(kState, 16);
        Plant32(kState + 8, kParamTable);
        // Every slot poisoned and hidden.
        Poison(kSlots, 48 * 72);
        for (u32 i = 0; i < 48; i++) Put8(Rec(i) + 0x3D, Peek8(Rec(i) + 0x3D) | 2);
        const s32 columns2[10] = {0, 100, 200, 300, -300, 0, 200, 400, 600, 800};
        for (u32 i = 0; i < 10; i++) Plant32(kT2 + 4 * i, static_cast<u32>(columns2[i]));
        for (u32 i = 0; i < 5; i++) Plant32(kT3 + 4 * i, 40 * i);
    }
    void Place(u32 kind, s32 x, s32 y) {
        Plant32(kState + 12, kind);
        Plant32(kPos, static_cast<u32>(x));
        Plant32(kPos + 4, static_cast<u32>(y));
        fentest::callLog.calls.clear();
        Call(DecorPlace_routine, {kState, kPos});
    }
    std::array<s32, 2> Slot(u32 i) { return {PeekS32(kSlots + 72 * i), PeekS32(kSlots + 72 * i + 4)}; }
    static u32 Rec(u32 i) { return kSlots + 72 * i + 8; }
    // What a placement stores into slot i placed at (x, y) with an opacity.
    std::vector<ChangedBytes> Placed(u32 i, s32 x, s32 y, u32 opacity) {
        const u32 rec = Rec(i);
        return {At32(kSlots + 72 * i, static_cast<u32>(x)),
                At32(kSlots + 72 * i + 4, static_cast<u32>(y)),
                At8(rec + 0x3C, 0),
                At16(rec, static_cast<u32>(x)),
                At16(rec + 2, static_cast<u32>(y)),
                At8(rec + 0x2F, opacity),
                At8(rec + 0x3D, Peek8(rec + 0x3D) & ~2u),
                At8(rec + 0x3E, 0x3F),
                At16(rec + 0x2A, 0x7E)};
    }
    u32 Opacity(u32 i) { return Peek8(kSlots + 72 * i + 8 + 0x2F); }
};

// Remainders keep the sign of the position: a negative x shifts the grid
// right. All 25 slots of the grid are placed, shown and drawn; the rest stay
// as they were.
TEST_F(DecorationsTest, GridKindsWrapAndParkOutsideTheField) {
    // x rem 512 = -10, y rem 768 = 232: columns 0 100 200 300 -300, rows 0 200 400 600 800.
    const s32 xs[5] = {10, 110, 210, 300, 300}, ys[5] = {-232, -32, 168, 300, 300};
    Plant32(kState + 12, 2);
    Plant32(kPos, static_cast<u32>(-10));
    Plant32(kPos + 4, 1000);
    std::vector<ChangedBytes> want;
    for (u32 i = 0; i < 25; i++) {
        const auto slot = Placed(i, xs[i % 5], ys[i / 5], 0x80);
        want.insert(want.end(), slot.begin(), slot.end());
    }
    // The last slot, shown before and past the kind's count, is drawn where it stands: the draw walks all 48.
    Put8(Rec(47) + 0x3D, Peek8(Rec(47) + 0x3D) & ~2u);
    MemoryWatch diff = WatchMemory();
    Call(DecorPlace_routine, {kState, kPos});
    diff.ExpectChanges(want);
    // (record, table, 0, image, two stack words 0) per slot of the kind; the slots past its count stay hidden.
    std::vector<fentest::ArgList> fills, drawn;
    for (u32 i = 0; i < 25; i++) fills.push_back({Rec(i), kParamTable, 0, 0, 0, 0}), drawn.push_back({Rec(i)});
    drawn.push_back({Rec(47)});
    ExpectCallsTo(GfxParamsFromTable_routine.address, fills);
    ExpectCallsTo(Pool68DrawEntry_routine.address, drawn);
    Put8(Rec(47) + 0x3D, Peek8(Rec(47) + 0x3D) | 2);

    // y rem 768 = 132: the third row lands at 268, past the field's edge but short of the parking line.
    Place(2, -10, 900);
    EXPECT_EQ(Slot(5), (std::array<s32, 2>{10, 68}));
    EXPECT_EQ(Slot(10), (std::array<s32, 2>{10, 300}));

    // x at the field's edges (256 and -256) stays; past them it parks, also short of the parking line.
    struct Edge {
        s32 pos, column;
        std::array<s32, 2> slot;
    } edges[] = {{-56, 2, {256, 0}}, {-56, 3, {300, 0}}, {20, 3, {300, 0}}, {-44, 4, {-256, 0}}, {-43, 4, {300, 0}}};
    for (const Edge& e : edges) {
        Place(2, e.pos, 0);
        EXPECT_EQ(Slot(static_cast<u32>(e.column)), e.slot) << e.pos << " column " << e.column;
    }
    // The same for y, rows 0 and 200 of column 0 (x 0).
    struct EdgeY {
        s32 pos;
        u32 slot;
        s32 y;
    } edgesY[] = {{-56, 5, 256}, {-57, 5, 300}, {256, 0, -256}, {257, 0, 300}};
    for (const EdgeY& e : edgesY) {
        Place(2, 0, e.pos);
        EXPECT_EQ(Slot(e.slot), (std::array<s32, 2>{0, e.y})) << e.pos;
    }

    Place(3, 250, 0); // x rem 240 = 10
    EXPECT_EQ(Slot(1), (std::array<s32, 2>{30, 0}));
    EXPECT_EQ(Slot(0), (std::array<s32, 2>{-10, 0}));
}

TEST_F(DecorationsTest, KindOneUsesItsTableImagesAndPeriod) {
    Plant32(kT1, 50), Plant32(kT1 + 4 * 35, 60), Plant32(kT1 + 4 * 70, 7);
    Plant32(kT1 + 4, static_cast<u32>(-80)), Plant32(kT1 + 4 * 36, 0), Plant32(kT1 + 4 * 71, 8);
    Place(1, 0x480 + 5, 1003); // remainders 5 and 3; the field starts at 924 - 1000 = -76
    EXPECT_EQ(Slot(0), (std::array<s32, 2>{45, 57}));
    EXPECT_EQ(Slot(1), (std::array<s32, 2>{300, -3}));
    EXPECT_EQ(CallsTo(GfxParamsFromTable_routine.address).at(1).r3, 8u);
    EXPECT_EQ(Opacity(0), 0x34u);
    std::vector<fentest::ArgList> drawn;
    for (u32 i = 0; i < 35; i++) drawn.push_back({Rec(i)});
    ExpectCallsTo(Pool68DrawEntry_routine.address, drawn);
}

TEST_F(DecorationsTest, FadeCountsDownOncePerPlacement) {
    struct Case {
        s16 count, length, countAfter;
        u32 opacity;
    };
    // A length of 0 divides by 0: the division hook's quotient is 0.
    const Case cases[] = {{4, 4, 3, 120}, {1, 4, 0, 0}, {0, 4, 0, 0},   {5, -1, 5, 160},
                          {3, 7, 2, 45},  {2, 0, 1, 0}, {-3, 4, -3, 0}, {0x7FFF, 0x7FFF, 0x7FFE, 159}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Put16(kState + 2, static_cast<u16>(c.count));
        Put16(kState + 4, static_cast<u16>(c.length));
        Place(3, 0, 0);
        EXPECT_EQ(static_cast<s16>(Peek16(kState + 2)), c.countAfter);
        EXPECT_EQ(static_cast<s16>(Peek16(kState + 4)), c.length);
        for (u32 i = 0; i < 25; i++) ASSERT_EQ(Opacity(i), c.opacity) << i;
    }
    Place(0, 0, 0);
    EXPECT_TRUE(CallsTo(GfxParamsFromTable_routine.address).empty());
}

TEST_F(DecorationsTest, SetParamOnlyForTheFadingKind) {
    for (u32 kind : {3u, 2u, 0x103u}) {
        for (u32 selector : {1u, 0u, 0x101u}) {
            SCOPED_TRACE(testing::Message() << kind << " " << selector);
            Poison(kState, 16);
            Plant32(kState + 12, kind);
            MemoryWatch diff = WatchMemory();
            Call(DecorSetParam_routine, {selector, 0x10009});
            if (kind == 3 && selector == 1)
                diff.ExpectChanges({At16(kState + 2, 9), At16(kState + 4, 9)});
            else
                diff.ExpectUnchanged();
        }
    }
    // A length past a byte is copied whole.
    Poison(kState, 16);
    Plant32(kState + 12, 3);
    MemoryWatch diff = WatchMemory();
    Call(DecorSetParam_routine, {1, 0x18123});
    diff.ExpectChanges({At16(kState + 2, 0x8123), At16(kState + 4, 0x8123)});
}

TEST_F(DecorationsTest, LoadHidesTheSlotsAndLoadsTheKindsResources) {
    // Name cells in pool order: kind 1's two pictures and table, kind 2's, kind 3's.
    constexpr u32 kNames = 0x021E0000, kTable = 0x021E8000;
    for (u32 i = 0; i < 7; i++) Plant32(0x022F2AA8 + 4 * i, kNames + 0x10 * i);
    Plant32(0x022F2AA0, kState);
    for (u32 a : {ResLoadByName_routine.address, ObjRecVeneer1e12c_routine.address, ResFn1e13c_routine.address})
        Spy(a);
    Fake(ResLoadByNameAlloc_routine.address, [](u32*) { return kTable; });
    struct Load {
        u32 name, kind, arg1, arg2;
    };
    struct Case {
        u32 kind;
        std::vector<Load> pictures;
        u32 tableName; // 0: no table
    };
    const Case cases[] = {
        {1, {{kNames, 0, 0, 0}, {kNames + 0x10, 0, 0x4000, 1}}, kNames + 0x20},
        {2, {{kNames + 0x30, 6, 0, 0}}, kNames + 0x40},
        {3, {{kNames + 0x50, 6, 0, 0}}, kNames + 0x60},
        {0, {}, 0},
        {4, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        fentest::callLog.calls.clear();
        Poison(kState, 16);
        for (u32 i = 0; i < 48; i++) Put8(Rec(i) + 0x3D, 0x41);
        MemoryWatch diff = WatchMemory();
        Call(DecorLoad_routine, {c.kind});
        std::vector<ChangedBytes> want = {At8(kState, 1), At16(kState + 2, 0xFFFF), At16(kState + 4, 0xFFFF),
                                          At32(kState + 12, c.kind)};
        if (c.tableName) want.push_back(At32(kState + 8, kTable));
        for (u32 i = 0; i < 48; i++) want.push_back(At8(Rec(i) + 0x3D, 0x43)); // every slot hidden
        diff.ExpectChanges(want);
        // Every slot's block first; then per picture (handle, name, kind), (handle, two arguments, 0),
        // (handle), one handle on the caller's stack serving all three; then the table (name, 0).
        // (r4, r5, lr pushed, then the handle's 8 bytes)
        const u32 handle = kStackTop - 12 - 8;
        std::vector<fentest::CallRow> calls;
        for (u32 i = 0; i < 48; i++) calls.push_back({GfxParams64Init_routine.address, {kSlots + 72 * i + 8}});
        for (const Load& load : c.pictures) {
            calls.push_back({ResLoadByName_routine.address, {handle, load.name, load.kind}});
            calls.push_back({ObjRecVeneer1e12c_routine.address, {handle, load.arg1, load.arg2, 0}});
            calls.push_back({ResFn1e13c_routine.address, {handle}});
        }
        if (c.tableName) calls.push_back({ResLoadByNameAlloc_routine.address, {c.tableName, 0}});
        ExpectCallList(calls);
    }
}

TEST_F(DecorationsTest, ReleaseHidesEverySlotAndFreesTheLoadedFile) {
    constexpr u32 kFileRecord = 0x021D0000;
    Plant32(0x022F2AFC, kFileRecord);
    for (u8 loaded : {1, 0}) {
        fentest::callLog.calls.clear();
        for (u32 i = 0; i < 48; i++) Put8(Rec(i) + 0x3D, 0x10);
        Put8(kState, loaded ? 0x80 : 0);
        Plant32(kState + 12, 3);
        MemoryWatch diff = WatchMemory();
        Call(DecorRelease_routine, {});
        std::vector<ChangedBytes> want;
        for (u32 i = 0; i < 48; i++) want.push_back(At8(Rec(i) + 0x3D, 0x12));
        if (loaded) want.push_back(At8(kState, 0)), want.push_back(At32(kState + 12, 0));
        diff.ExpectChanges(want);
        std::vector<fentest::ArgList> inits;
        for (u32 i = 0; i < 48; i++) inits.push_back({kSlots + 72 * i + 8}); // each slot's own block
        ExpectCallsTo(GfxParams64Init_routine, inits);
        ExpectCallsTo(ResFn1e020_routine,
                      loaded ? std::vector<fentest::ArgList>{{kFileRecord}} : std::vector<fentest::ArgList>{});
    }
}

} // namespace
} // namespace decorations_test
