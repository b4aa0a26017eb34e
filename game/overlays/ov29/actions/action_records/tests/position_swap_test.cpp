// The tile swap: both protection rules with their exemption (the real
// condition veneer over a test condition test behind its word), the refusal
// message (the protected entity's name put in its slot by the real naming, the
// message through the real log), and the swap's calls: the real tile moves,
// the old tile's release and the tile redraws over a planted grid (recorded;
// an overview without glyphs: nothing painted), the real tile-class refresh,
// the real pixel positions, and the refresh veneer's routine behind its word
// (recorded).
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/log_services.h"

namespace position_swap_test {
namespace {
using namespace entity_grid_fixture;

constexpr u32 kHasCondition = EntityHasCondition_routine.address, kMove = MoveEntityToTile_routine.address,
              kClearOld = ClearTileOccupantIf_routine.address, kDrawTiles = DrawGridTiles_routine.address;
// The routine behind CallLiteralEntity0's word (entity, 0, 0); an overview
// record, its switches and the default glyphs.
constexpr u32 kRefresh = 0x02242000, kOverview = 0x02242100, kOverviewSwitches = 0x02242120,
              kGlyphDefaults = 0x02242130;
constexpr u32 kMessage = 0x0BAD;

class PositionSwapTest : public EntityGridFixture,
                         public ov29conditions::WithConditions<PositionSwapTest>,
                         public fentest::ClibFormat<PositionSwapTest>,
                         public ov29services::MainServices<PositionSwapTest>,
                         public ov29real::WithMessageLog<PositionSwapTest> {
protected:
    // The message state's argument block.
    static constexpr u32 kArgs = kLogSecond + ov29::kSsParams;

    void SetUp() override {
        EntityGridFixture::SetUp();
        UseMessageLog();
        Plant32(0x022EB2C4, kMessage);
        UseConditionTest();
        UseCreatureNames();
        MemberName(0, "Alice");
        Put16(ActorData(0) + kDataMember, 0); // A is member 0: "Alice"
        // Effects and names shown, not a restored floor.
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsRestoreByte1A245, 0);
        KindName(1);
        // The refresh behind the literal-entity veneer's word: recorded.
        Plant32(0x02321270, kRefresh);
        Spy(kRefresh);
        // The tile moves are jumps (history mode 1).
        Ov29Through(kMove, &MoveEntityToTile, [](u32* r) { EXPECT_EQ(r[3], 1u); });
        // The old tile's release and the redraws, recorded, over an overview
        // without glyphs and its switches (all 0).
        Ov29Through(kClearOld, &ClearTileOccupantIf);
        Ov29Through(kDrawTiles, &DrawGridTiles);
        const std::pair<u32, u32> drawPools[] = {
            {0x023398CC, kOverview}, {0x023398D0, kOverviewSwitches}, {0x023398C4, kGlyphDefaults}};
        for (const auto& [pool, value] : drawPools) Plant32(pool, value);
        Fill(kOverview, 0x40, 0);
        // The tile-class refresh: the tile by the entity's position, the
        // kind's byte 46 stored on terrain 0.
        Plant32(0x022E163C, GetTilePtr_routine.address);
        Put8(KindEntry(1) + 46, 9);
        a = PutActor(0);
        b = PutActor(5);
        Place(a, 3, 4);
        Place(b, 10, 0xFFFF);
        // As the floor starts them; no run flag to pass on while the log waits.
        SetMs32(kMsHalf1D8, 0xFFFFFFFF);
        SetMs8(kMsByte78B, 0);
        SetMs8(kMsByte78C, 0);
        // Translated since the fixture doubled them: the real ones answer.
        UseRealLookups();
    }
    void Place(u32 e, u32 x, u32 y) {
        Put16(e + kEntTileX, x);
        Put16(e + kEntTileY, y);
        Plant32(e + kEntPixelX, 0x11111111);
        Plant32(e + kEntPixelY, 0x22222222);
    }
    std::pair<s32, s32> Tile(u32 e) { return {S16(e + kEntTileX), S16(e + kEntTileY)}; }
    // What the log's naming and its wait leave in the mode's block, as they were.
    std::vector<fentest::ChangedBytes> Refused() {
        return {fentest::At32(kModeStateBlock + kMsHalf1D8, 0xFFFFFFFF),
                fentest::At8(kModeStateBlock + kMsByte78B, 0), fentest::At8(kModeStateBlock + kMsByte78C, 0)};
    }
    // After A on (3, 4) and B on (10, -1) swapped: each on the other's tile
    // with its old one as the tile before, its pixel position at the tile's
    // centre, its whole history the new tile, its tile class refreshed; B
    // the occupant of A's old tile.
    std::vector<fentest::ChangedBytes> Swapped() {
        using fentest::At16, fentest::At32, fentest::At8;
        std::vector<fentest::ChangedBytes> rows = Refused();
        const auto moved = [&](u32 e, s32 x, s32 y, s32 fromX, s32 fromY) {
            const u32 d = Peek32(e + kEntData);
            rows.push_back(At16(e + kEntTileX, static_cast<u32>(x)));
            rows.push_back(At16(e + kEntTileY, static_cast<u32>(y)));
            rows.push_back(At16(e + kEntPrevTileX, static_cast<u32>(fromX)));
            rows.push_back(At16(e + kEntPrevTileY, static_cast<u32>(fromY)));
            rows.push_back(At32(e + kEntPixelX, static_cast<u32>(x * 6144 + 3072)));
            rows.push_back(At32(e + kEntPixelY, static_cast<u32>(y * 6144 + 4096)));
            rows.push_back(At8(e + kEntArea, 0)); // the planted tiles' area
            for (u32 k = 0; k < 4; k++) {
                rows.push_back(At16(d + kDataHistory + 4 * k, static_cast<u32>(x)));
                rows.push_back(At16(d + kDataHistory + 4 * k + 2, static_cast<u32>(y)));
            }
            rows.push_back(At8(d + kDataTileClass, 9));
        };
        moved(a, 10, -1, 3, 4);
        moved(b, 3, 4, 10, -1);
        rows.push_back(At32(EntityGridFixture::Tile(3, 4) + kTileOccupant, b));
        return rows;
    }
    u32 a = 0, b = 0;
};

TEST_F(PositionSwapTest, ProtectionAndItsExemption) {
    struct Case {
        u32 kindA;
        std::set<std::pair<u32, u32>> conditions;
        u32 refusedName;                     // 0: swapped
        std::vector<fentest::ArgList> asked; // (entity, condition)
        std::string name;                    // the refused entity's name in slot 0
    };
    const u32 A = Actor(0), B = Actor(5);
    // clang-format off
    const Case cases[] = {
        {1, {},                    0, {{A, 14}, {A, 83}, {B, 14}}, ""},
        {1, {{A, 14}},             A, {{A, 14}},                   "Alice"},      // B's condition is not even asked
        {1, {{A, 14}, {A, 83}},    A, {{A, 14}},                   "Alice"},
        {1, {{B, 14}},             B, {{A, 14}, {A, 83}, {B, 14}}, "B78:K1:189"}, // a second-side actor by its kind's name
        {1, {{B, 14}, {A, 83}},    0, {{A, 14}, {A, 83}},          ""},           // a full actor with 83 moves a protected B
        {2, {{B, 14}, {A, 83}},    B, {{A, 14}, {B, 14}},          "B78:K1:189"}, // but not as another kind
        {0x10001, {{B, 14}, {A, 83}}, B, {{A, 14}, {B, 14}},       "B78:K1:189"}, // nor one whose kind word's low half alone is 1
        {2, {{A, 83}},             0, {{A, 14}, {B, 14}},          ""},
    };
    // clang-format on
    Ov29Through(FormatEntityName_routine.address, &FormatEntityName);
    for (const Case& c : cases) {
        ForgetCalls();
        Place(a, 3, 4);
        Place(b, 10, 0xFFFF);
        Plant32(a + kEntKind, c.kindA);
        held.clear();
        for (auto [entity, n] : c.conditions) held[entity].insert(n);
        logged.clear();
        Fill(kArgs + 0x38, 4, 0);
        Put8(ActorData(0) + kDataTileClass, 0);
        Put8(ActorData(5) + kDataTileClass, 0);
        shown = {B}; // either entity shown is enough
        fentest::MemoryWatch watch = WatchMemory();
        Call(SwapEntityPositions_routine, {a, b});
        watch.ExpectChangesWithin({{kModeStateBlock, kModeStateBlock + kModeStateMinBytes}},
                                  c.refusedName != 0 ? Refused() : Swapped());
        ExpectCallsTo(kHasCondition, c.asked);
        // (slot 0, the refused entity, 0): the name for the refusal.
        ExpectCallsTo(FormatEntityName_routine, c.refusedName != 0
                                                    ? std::vector<fentest::ArgList>{{0, c.refusedName, 0}}
                                                    : std::vector<fentest::ArgList>{});
        if (c.refusedName != 0) {
            // The protected actor's name into argument slot 0.
            EXPECT_EQ(SlotText(0), c.name);
            EXPECT_EQ(logged, (std::vector<ov29real::Logged>{{a, "T" + std::to_string(kMessage)}}))
                << "the refusal, logged for A";
            EXPECT_TRUE(CallsTo(kMove).empty());
            EXPECT_EQ(Tile(a), (std::pair<s32, s32>{3, 4}));
            EXPECT_EQ(Peek8(ActorData(0) + kDataTileClass), 0u) << "no refresh";
        } else {
            EXPECT_TRUE(logged.empty());
            EXPECT_EQ(SlotText(0), "");
            EXPECT_EQ(Peek8(ActorData(0) + kDataTileClass), 9u) << "both tile classes refreshed";
            EXPECT_EQ(Peek8(ActorData(5) + kDataTileClass), 9u);
            EXPECT_EQ(Tile(a), (std::pair<s32, s32>{10, -1}));
            EXPECT_EQ(Tile(b), (std::pair<s32, s32>{3, 4}));
            EXPECT_EQ(S32(a + kEntPixelX), 10 * 6144 + 3072);
            EXPECT_EQ(S32(a + kEntPixelY), -1 * 6144 + 4096);
            EXPECT_EQ(S32(b + kEntPixelX), 3 * 6144 + 3072);
            ExpectCallsTo(kRefresh, {{a, 0, 0}, {b, 0, 0}});
            // B stands on A's old tile, A's history is its new tile, A's old
            // tile was given up (B's was off the grid: nothing to give up).
            EXPECT_EQ(Peek32(EntityGridFixture::Tile(3, 4) + kTileOccupant), b);
            EXPECT_EQ(Peek16(Peek32(a + kEntData) + kDataHistory + 12), 10u);
            EXPECT_EQ(Peek16(Peek32(a + kEntData) + kDataHistory + 14), 0xFFFFu);
            ExpectCallsTo(kClearOld, {{a, 3, 4}});
        }
    }
}

TEST_F(PositionSwapTest, MovesUseTheOldTilesAndSelfSwapRecentres) {
    Call(SwapEntityPositions_routine, {a, b});
    // (entity, x, y, history mode): both jumps, B to A's tile from before the first move.
    ExpectCallsTo(kMove, {{a, 10, 0xFFFFFFFF, 1}, {b, 3, 4, 1}});
    EXPECT_EQ(CallOrder().back(), kRefresh);

    // Tiles are signed halfwords: each of the four past the sign bit or past
    // a byte, all different, so a tile read narrower or unsigned moves wrong.
    struct Tiles {
        s32 ax, ay, bx, by;
    };
    const Tiles rows[] = {{-2, -3, -4, -5}, {0x123, -0x180, -0x1FE, 0x1F7}, {-0x100, 0x181, 0x19C, -0x7F}};
    for (const Tiles& t : rows) {
        SCOPED_TRACE(std::to_string(t.ax) + "," + std::to_string(t.ay));
        ForgetCalls();
        Place(a, static_cast<u32>(t.ax) & 0xFFFF, static_cast<u32>(t.ay) & 0xFFFF);
        Place(b, static_cast<u32>(t.bx) & 0xFFFF, static_cast<u32>(t.by) & 0xFFFF);
        Call(SwapEntityPositions_routine, {a, b});
        ExpectCallsTo(kMove, {{a, static_cast<u32>(t.bx), static_cast<u32>(t.by), 1},
                              {b, static_cast<u32>(t.ax), static_cast<u32>(t.ay), 1}});
        EXPECT_EQ(Tile(a), (std::pair<s32, s32>{t.bx, t.by}));
        EXPECT_EQ(Tile(b), (std::pair<s32, s32>{t.ax, t.ay}));
    }

    // A with itself: two moves onto its own tile, the pixel position reset.
    ForgetCalls();
    Place(a, 7, 2);
    Call(SwapEntityPositions_routine, {a, a});
    ExpectCallsTo(kMove, {{a, 7, 2, 1}, {a, 7, 2, 1}});
    EXPECT_EQ(Tile(a), (std::pair<s32, s32>{7, 2}));
    EXPECT_EQ(S32(a + kEntPixelX), 7 * 6144 + 3072);
    EXPECT_EQ(S32(a + kEntPixelY), 2 * 6144 + 4096);
}

} // namespace
} // namespace position_swap_test
