// The area accessors address the block read through their own pool word on
// every call; the forwarders reach their pool targets with the promised
// argument shapes and the caller's return address.
#include "game/main/scene/tests/scene_fixture.h"

namespace areas_test {
namespace {
using namespace scenetest;

class SceneAreasTest : public SceneTest {};

struct Accessor {
    const fen::Routine* at;
    const fen::Routine* empty;
    u32 atPool, emptyPool, area;
};
const Accessor kAccessors[] = {
    {&Area0EntryAt_routine, &Area0EntryEmpty_routine, 0x0205E980, 0x0205E9A4, 0x000},
    {&Area256Entry32At_routine, &Area256EntryEmpty_routine, 0x0205F0EC, 0x0205F114, 0x100},
    {&Area512EntryAt_routine, &Area512EntryEmpty_routine, 0x0205EAFC, 0x0205EB24, 0x200},
    {&Area768EntryAt_routine, &Area768EntryEmpty_routine, 0x0205EBEC, 0x0205EC14, 0x300},
    {&Area800EntryAt_routine, &Area800EntryEmpty_routine, 0x0205EC4C, 0x0205EC74, 0x320},
};

TEST_F(SceneAreasTest, EntryAddressesFollowTheBlockWordOfEveryCall) {
    for (const Accessor& a : kAccessors) {
        SCOPED_TRACE(a.area);
        PlantAnchorPools({a.atPool});
        for (u32 index : {0u, 1u, 7u}) {
            MemoryWatch watch = WatchMemory();
            GuestCallResult out = Call(*a.at, {index});
            watch.ExpectUnchanged();
            EXPECT_EQ(out.r0, kBlock + a.area + 32 * index);
            EXPECT_EQ(out.r1, kBlock + a.area);
        }
        Plant32(kAnchor + scene::kAnchorBlock, kBlock + 0x1000); // the block moved
        EXPECT_EQ(CallChanging(*a.at, {2}, {}), kBlock + 0x1000 + a.area + 64);
        Plant32(kAnchor + scene::kAnchorBlock, kBlock);
    }
    // Index 1 of the single-entry area at +0x300 is the entry at +0x320.
    EXPECT_EQ(CallChanging(Area768EntryAt_routine, {1}, {}), kBlock + 0x320);
}

TEST_F(SceneAreasTest, ResetEntryIsEmptyEverywhereButKeepsItsContents) {
    for (const Accessor& a : kAccessors) {
        SCOPED_TRACE(a.area);
        PlantAnchorPools({a.emptyPool});
        const u32 entry = kBlock + a.area;
        PutEntry(entry, {.state = 5,
                         .kind = 7,
                         .variant = 2,
                         .key = 9,
                         .key2 = 3,
                         .idA = -4,
                         .paramKind = 3,
                         .param = 700,
                         .extra = 1,
                         .extraValue = 55});
        EXPECT_EQ(CallChanging(*a.empty, {0}, {}), 0u);
        // The next entry empty, its other header bytes set: the state byte alone
        // decides, and the index picks the entry.
        PutEntry(entry + 32, {.state = 0, .kind = 0xC1, .variant = 0xC2, .key = 0xC4});
        Put8(entry + 32 + 3, 0xC3);
        EXPECT_EQ(CallChanging(*a.empty, {1}, {}), 1u);
        {
            MemoryWatch watch = WatchMemory();
            Call(Entry32Reset_routine, {entry, kBlock + a.area});
            // State, keys and parameter kind; kind, ids, parameter and extra part stay.
            watch.ExpectChanges({At8(entry, 0), At8(entry + 4, 0xFF), At8(entry + 5, 0), At8(entry + 0x16, 0)});
        }
        EXPECT_EQ(CallChanging(*a.empty, {0}, {}), 1u);
    }
}

TEST_F(SceneAreasTest, ForwardersReachTheirPoolTargetsWithTheirShapes) {
    constexpr u32 kComparePool = 0x0205F734;
    Plant32(kComparePool, 0x02012345);
    struct Case {
        const fen::Routine* routine;
        u32 anchorPool, targetPool;
        u32 r0in, r0, r1, r2;
    } cases[] = {
        {&Area0Forward_routine, 0x0205E968, 0x0205E96C, 5, 8, kBlock, 0},
        {&Area512Forward_routine, 0x0205EAE0, 0x0205EAE4, 5, 8, kBlock + 0x200, 0},
        {&ForwardArea24D_routine, 0x0205ED9C, 0x0205EDA0, 5, 8, kBlock + 0x100, 0},
        {&ForwardArea24B_routine, 0x0205F5C0, 0x0205F5C4, 5, 8, kBlock + 0x100, 0},
        {&ForwardArea24C_routine, 0x0205F72C, 0x0205F730, 5, 8, kBlock + 0x100, 0x02012345},
        {&ForwardArea24A_routine, 0x0205F0D0, 0x0205F0D4, kScratch, kScratch, 8, kBlock + 0x100},
        {&ForwardArea24E_routine, 0x0205F5A0, 0x0205F5A4, 3, kBlock + 0x160, kBlock + 0x100, 0},
        {&Area768EntryForward_routine, 0x0205EC30, 0x0205EC34, 0, kBlock + 0x300, kBlock + 0x300, 0},
        {&Area800EntryForward_routine, 0x0205EC90, 0x0205EC94, 0, kBlock + 0x320, kBlock + 0x320, 0},
        {&PoolForwardR1Zero_routine, 0, 0x0205EE1C, 77, 77, 0, 0},
    };
    u32 target = 0x02300000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address);
        target += 0x100;
        if (c.anchorPool) PlantAnchorPools({c.anchorPool});
        Plant32(c.targetPool, target);
        callLog.Reset();
        Spy(target, ReturnsValue(0x5A));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*c.routine, {c.r0in, 11, 0, 0}).r0, 0x5Au);
        watch.ExpectUnchanged();
        const bool threeArgs = c.r2 || c.routine == &ForwardArea24A_routine;
        ExpectCallsTo(target, {threeArgs ? ArgList{c.r0, c.r1, c.r2} : ArgList{c.r0, c.r1}});
        EXPECT_EQ(CallsTo(target).at(0).lr, fentest::kTestReturn) << "the target returns straight to the caller";
    }
}

} // namespace
} // namespace areas_test
