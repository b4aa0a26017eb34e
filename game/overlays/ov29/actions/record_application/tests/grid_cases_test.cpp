// The case routines that act on the grid, on the planted grid of the move
// fixture: the warp with its message (the real warp to the one open tile
// left) and the damage to the kind-1 entity in front of the user. The tile
// move, the warp, the names, the log, the frame waits, the front-tile lookup
// and the message box (message_boxes.h) are the real routines; the amount
// outcome, the grid kind's routine and the untranslated callees of the warp
// and the box stand in by their contracts.
#include <utility>

#include "game/overlays/ov29/tests/message_boxes.h"
#include "game/overlays/ov29/tests/move_fixture.h"

namespace grid_cases_test {
namespace {
using namespace move_fixture;

constexpr u32 kShownText = 0x0A01, kLogText = 0x0A02, kMissText = 0x0A03, kGoes = 0x0A04;
// The box's text pool word holds its id with a high halfword the text lookup
// leaves out: only the box's argument shows a halfword read.
constexpr u32 kIdHigh = 0x00010000;
constexpr u32 kCounter = 0x02242000, kVeneerA = 0x02242100, kGridKindRoutine = 0x02242200;
constexpr u32 kBox = OpenMessageBoxA_routine.address;
using Tile2 = std::pair<s32, s32>;

class GridCasesTest : public MoveFixture,
                      public ov29colours::WithGridColours<GridCasesTest>,
                      public ov29boxes::WithMessageBoxes<GridCasesTest> {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
        for (auto [pool, id] : {std::pair<u32, u32>{0x0231D7B8, kIdHigh | kShownText},
                                {0x0231D7BC, kLogText},
                                {0x0231D0B4, kMissText},
                                {0x023210F8, kGoes}})
            Plant32(pool, id);
        // The warp's own words: no turning, the veneer that ends it, the grid
        // kind allowing warps, no view change to make.
        Plant32(0x023210FC, kCounter);
        Plant32(kCounter, 1);
        Plant32(0x02321248, kVeneerA);
        Ov29Fake(kVeneerA, [](u32* r) {
            EXPECT_EQ(r[1], 0u);
            EXPECT_EQ(r[2], 1u);
        });
        Plant32(0x022E569C, 0x55); // the warp's effect
        SetMs8(kMsGridKind, 0);
        // The message display's flags: no floor being restored.
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsRestoreByte1A245, 0);
        const u32 leader = Stand(0, 40, 20);
        Put8(Data(leader) + kDataLeader, 1);
        CacheLeader(leader);
        Ov29Double(UpdateViewDisplay_routine.address);
        // The player holds both buttons: a wait for the message box ends at
        // once; in each frame the row display shows every row and goes idle.
        Put16(PlantPool(0x0234BABC, 4), 3);
        Ov29Fake(kYield, [](u32*) {
            RecompWrite16(kSecond + kSsRead, RecompRead16(kSecond + kSsWrite));
            RecompWrite32(kSecond + kSsRowState, kRowsIdle);
        });
        // OpenMessageBoxA(face, text id, wait flag): the shown target's box,
        // run for real over the message box's doubled allocation and print
        // (message_boxes.h), recorded.
        UseMessageBoxes();
        Ov29Through(kBox, &OpenMessageBoxA);
        // The routine GridKindDispatch continues at: 1 for the grid kinds of
        // the larger amounts.
        Plant32(0x022E089C, kGridKindRoutine);
        Ov29Fake(kGridKindRoutine, [this](u32*) { return gridKindAnswer; });
        // The front tile's step table.
        Plant32(0x022F88B8, kSteps);
        Plant32(0x022F88BC, kSteps + 2);
        user = Stand(1, 20, 10, 2); // facing right
        // As the floor starts them; no run flag to pass on while the log waits.
        SetMs32(kMsHalf1D8, 0xFFFFFFFF);
        SetMs8(kMsByte78B, 0);
        SetMs8(kMsByte78C, 0);
        target = Stand(6, 10, 10);
        Plant32(target + kEntHeight, 0); // on the ground: the warp's rise starts from 0
        Forget();
    }
    // The words the log's naming and wait store, as they were.
    std::vector<fentest::ChangedBytes> LogWords() {
        return {fentest::At32(kModeStateBlock + kMsHalf1D8, 0xFFFFFFFF),
                fentest::At8(kModeStateBlock + kMsByte78B, 0), fentest::At8(kModeStateBlock + kMsByte78C, 0)};
    }
    u32 gridKindAnswer = 0;
    u32 user = 0, target = 0;
};

TEST_F(GridCasesTest, TheTargetIsWarpedAfterItsMessage) {
    for (bool shown : {true, false}) {
        Forget();
        Plant32(Tile(33, 7) + kTrOccupant, 0);
        Stand(6, 10, 10);
        AllTerrain(0);
        Terrain(10, 10, kTerrainOpen);
        Terrain(33, 7, kTerrainOpen);
        seen = [&](u32 e) { return shown && e == target; };
        Ov29Through(WaitMessageBoxFree_routine.address, &WaitMessageBoxFree);
        Ov29Through(WarpEntityToRandomTile_routine.address, &WarpEntityToRandomTile); // recorded
        nds->arm9.R[13] = kStackTop;
        fentest::MemoryWatch watch = WatchMemory();
        const auto out = CallOnGame(WarpTargetWithMessage_routine.address, {user, target}, {}, {}, 20000);
        ASSERT_TRUE(out.returned);
        ExpectCallsTo(WarpEntityToRandomTile_routine.address, {{user, target, 0, 0}});
        // An unseen target's log waits for the box with the frame step 10 (the box's own wait inside
        // OpenMessageBoxA for a shown one).
        if (!shown) {
            ExpectCallsTo(WaitMessageBoxFree_routine.address, {{10}});
        }
        // In both tiles only the occupant words: off the old, onto the new.
        watch.ExpectChangesWithin(
            {{Tile(10, 10), Tile(10, 10) + kTileBytes}, {Tile(33, 7), Tile(33, 7) + kTileBytes}},
            {fentest::At32(Tile(10, 10) + kTrOccupant, 0), fentest::At32(Tile(33, 7) + kTrOccupant, target)});
        EXPECT_EQ(TileOf(target), Tile2(33, 7)) << "the only open tile left";
        EXPECT_EQ(Peek32(Tile(33, 7) + kTrOccupant), target);
        EXPECT_EQ(Peek32(Tile(10, 10) + kTrOccupant), 0u);
        // A shown target's text in a box that waits; an unseen one's logged.
        ASSERT_EQ(CallsTo(kBox).size(), shown ? 1u : 0u);
        if (shown) {
            EXPECT_EQ((std::vector<u32>{CallsTo(kBox)[0].r0, CallsTo(kBox)[0].r1, CallsTo(kBox)[0].r2}),
                      (std::vector<u32>{0, kIdHigh | kShownText, 1}));
            ASSERT_EQ(boxPrints.size(), 1u);
            EXPECT_EQ(boxPrints[0].text, "T" + std::to_string(kShownText));
            boxPrints.clear();
        }
        EXPECT_TRUE(NoBoxOpen()) << "the box closed again";
        EXPECT_EQ(Logged(), shown ? std::vector<u32>{kGoes} : std::vector<u32>{}) << "logged only when seen";
        EXPECT_EQ(Named(0), PlainKindName(1)) << "the target named";
    }
}

TEST_F(GridCasesTest, WithoutTheFlagTheEntityInFrontOfTheUserIsHit) {
    // The amounts are signed halfwords.
    Put16(PlantPool(0x0231D0B8, 4), 0x0128);
    Put16(PlantPool(0x0231D0BC, 4), 0xFFE7);
    Plant32(0x0231D0B0, 0x1277);
    seen = [this](u32 e) { return e == target; }; // the user's projectile not shown
    // Nobody in front: the miss text, nobody damaged.
    fentest::MemoryWatch missed = WatchMemory();
    Call(ApplyToTargetOrFrontEntity_routine, {user, target, 0});
    missed.ExpectChangesWithin({{kModeStateBlock, kModeStateBlock + kModeStateMinBytes}}, LogWords());
    EXPECT_TRUE(damage.empty());
    EXPECT_EQ(Logged(), std::vector<u32>{kMissText});
    // A kind-1 entity on the tile in front, held by +0xC4 value 1: the hold
    // ends and the front entity, not the target, takes the amount of the
    // grid kind.
    const u32 front = Stand(7, 21, 10);
    // Under no status but the hold: its mask rebuilt afterwards shows none.
    PlantZero(Data(front) + kDataByteBC, kDataBytes119 - kDataByteBC);
    PlantZero(Data(front) + kDataCondEffective, 12);
    Put8(Data(front) + kDataStatusC4, 1);
    for (u32 answer : {0u, 1u}) {
        gridKindAnswer = answer;
        damage.clear();
        Forget();
        Put8(Data(front) + kDataStatusC4, 1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(ApplyToTargetOrFrontEntity_routine, {user, target, 0});
        // The hold ended and the status mask rebuilt are all the case
        // changes; the amount is the outcome's (its stand-in changes nothing).
        std::vector<fentest::ChangedBytes> rows = LogWords();
        rows.push_back(fentest::At8(Data(front) + kDataStatusC4, 0));
        rows.push_back(fentest::ZerosAt(Data(front) + kDataStatusMask, 8));
        watch.ExpectChangesWithin({{kModeStateBlock, kModeStateBlock + kModeStateMinBytes}}, rows);
        ASSERT_EQ(damage.size(), 1u) << answer;
        EXPECT_EQ(damage[0].attacker, user);
        EXPECT_EQ(damage[0].victim, front);
        EXPECT_EQ(damage[0].amount, answer ? 0x128u : 0xFFFFFFE7u);
        EXPECT_EQ(damage[0].flag, 1u);
        EXPECT_EQ(damage[0].b, 0x1277u) << "the pool word as the action id";
        EXPECT_EQ(Peek8(Data(front) + kDataStatusC4), 0u);
        EXPECT_TRUE(Logged().empty());
    }
}

} // namespace
} // namespace grid_cases_test
