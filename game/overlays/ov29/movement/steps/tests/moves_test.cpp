// Knock-back, dash, slide, hop and the landing and arrival follow-ups on the
// planted grid. The tile move, the tile-entry tests, the names, the message
// log, the frame waits, the sight test's callers, the animation setters, the
// leader test, the landing routines, the sound path, the fixed-kind flag, the
// immunity test and the area reveal are the real routines; the damage, which
// no translated routine serves yet, is doubled to its contract.
#include <utility>

#include "game/overlays/ov29/tests/move_fixture.h"
#include "game/overlays/ov29/tests/record_watch.h"

namespace moves_test {
namespace {
using namespace move_fixture;

constexpr u32 kVeneerA = 0x02242100, kVeneerB = 0x02242110, kAmount = 0x02242200;
// The knock's damage amount is an s16: with its sign bit set it is handed on
// sign-extended, its high byte with it.
constexpr u32 kAmountHalf = 0xFF27, kHurt = 0xFFFFFF27;
constexpr u32 kKnockKind = 801, kKnockSame = 802, kKnockProtected = 803, kKnockGoes = 804;
constexpr u32 kDashProtected = 811, kDashKind = 812, kSlideText = 821;
constexpr u32 kKnockSound = 0x120, kSlideSound = 0x121, kKnockDef = 0x30, kBlockerB = 0x44;
constexpr u32 kKindFlag = FixedKindFlagB_routine.address, kExempt = EffectExcludedFor_routine.address,
              kC4Event = EntityStatusC4Event_routine.address, kTrigger = CheckTriggerTile_routine.address,
              kAnim = SetEntityAnimation_routine.address, kReveal = RevealAreaAt_routine.address,
              kLeaderEvents = LeaderEventSequence_routine.address;
constexpr u32 kGridKind = 140;
constexpr u32 kSlideTag = 0x19, kHopTag = 0x1A, kDashTag = 0x3A;
using Tile2 = std::pair<s32, s32>;

class MovesTest : public MoveFixture {
protected:
    // The knock-back's frame: nine saved registers, then 16 bytes.
    static constexpr u32 kKnockFrame = kStackTop - 9 * 4 - 16;
    // The slide's and the hop's: seven saved registers, then 8 bytes, the
    // running tile pair at its foot.
    static constexpr u32 kStepFrame = kStackTop - 7 * 4 - 8;
    // The values stored at `at`, in order: a mover's pixel steps.
    static std::vector<u32> StoredAt(fentest::MemoryWatch& watch, u32 at) {
        std::vector<u32> values;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address == at) values.push_back(st.value);
        return values;
    }
    void SetUp() override {
        MoveFixture::SetUp();
        const u32 words[][2] = {{0x02320154, kModeStatePointerWord},
                                {0x02320158, kKnockKind},
                                {0x0232015C, kKnockSame},
                                {0x02320160, kKnockProtected},
                                {0x02320164, kKnockSound},
                                {0x02320168, kKnockGoes},
                                {0x0232016C, kSteps},
                                {0x02320170, kAmount},
                                {0x02320174, kKnockDef},
                                {0x02320178, kBlockerB},
                                {0x0231FDD0, kDashProtected},
                                {0x0231FDD4, kModeStatePointerWord},
                                {0x0231FDD8, kDashKind},
                                {0x0231FDDC, kSteps},
                                {0x02320330, kSteps},
                                {0x02320334, kSteps + 2},
                                {0x02320338, kSlideSound},
                                {0x02321234, kModeStatePointerWord},
                                {0x02321248, kVeneerA},
                                {0x0232125C, kVeneerB}};
        for (const auto& w : words) Plant32(w[0], w[1]);
        Put16(kAmount, kAmountHalf);
        Ov29Double(kVeneerA);
        Ov29Double(kVeneerB);
        // A grid kind past 0x7F, still one the table answers for (1 to 164).
        SetMs8(kMsGridKind, kGridKind);
        UseFixedKindTable(1);
        Ov29Through(kKindFlag, &FixedKindFlagB, [](u32* r) { EXPECT_EQ(r[0], kGridKind) << "the grid kind"; });
        // EffectExcludedFor (entity, instance of the knock-back's definition)
        // for real: an entity whose lift rises is exempt (Exempt).
        Ov29Through(kExempt, &EffectExcludedFor,
                    [this](u32* r) { EXPECT_EQ(Peek16(r[1] + 4), kKnockDef) << "the instance's definition"; });
        Ov29Through(kC4Event, &EntityStatusC4Event);
        Ov29Through(kTrigger, &CheckTriggerTile);
        Ov29Through(kAnim, &SetEntityAnimation);
        // Fresh actors in a plain view: no status, lift or condition but a
        // test's, no display flag set, the turns running.
        PlantZero(Ms(kMsEntityData), 20 * kDataBytes);
        PlantZero(Ms(kMsViewFields), 0x3C);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        leader = Stand(0, 40, 20);
        Put8(Data(leader) + kDataLeader, 1);
        CacheLeader(leader);
        actor = Stand(6, 5, 5);
        target = Stand(5, 10, 13, 1); // off the diagonal: x read for y shows
        Forget();
    }
    std::vector<u32> Landed(u32 veneer) {
        std::vector<u32> out;
        for (const auto& c : CallsTo(veneer)) out.push_back(c.r0);
        return out;
    }

    // The fixed-kind table's flag B of the grid kind, nonzero allowing the move.
    void KindAllows(u32 allows) { FixedKind(kGridKind, kFixedFlagB, allows); }
    // An entity whose lift rises (mode 1), which the knock-back does not hurt.
    void Exempt(u32 entity, bool exempt) { Put8(Data(entity) + kDataLiftMode, exempt ? 1 : 0); }
    // The moves' translated callees run for real and recorded, so that each
    // argument shows in the call.
    void RecordCallees() {
        const std::pair<u32, void (*)()> real[] = {{SetEntityAnimDirect_routine.address, &SetEntityAnimDirect},
                                                   {PlaySoundIfSet_routine.address, &PlaySoundIfSet},
                                                   {LogMessageIfSeen_routine.address, &LogMessageIfSeen},
                                                   {LogMessageIfSeen2_routine.address, &LogMessageIfSeen2},
                                                   {NeighbourTileTestC_routine.address, &NeighbourTileTestC},
                                                   {MoveEntityToTile_routine.address, &MoveEntityToTile},
                                                   {HopEntityToTile_routine.address, &HopEntityToTile},
                                                   {SetEntityPixelFromTile_routine.address, &SetEntityPixelFromTile},
                                                   {ClearSpecialC4BDStatus_routine.address, &ClearSpecialC4BDStatus},
                                                   {DefInstInit_routine.address, &DefInstInit}};
        for (const auto& [address, fn] : real) Ov29Through(address, fn);
    }
    u32 leader = 0, actor = 0, target = 0;
};

TEST_F(MovesTest, KnockBackRefusalsChangeNothing) {
    struct Case {
        const char* what;
        u32 allows;
        bool same, protect;
        u32 text, names;
    } cases[] = {{"forbidding grid kind", 0, false, false, kKnockKind, 0},
                 {"actor is the target", 1, true, false, kKnockSame, 1},
                 {"protected target", 1, false, true, kKnockProtected, 1}};
    RecordCallees();
    for (const auto& c : cases) {
        Forget();
        KindAllows(c.allows);
        held.clear();
        if (c.protect) held[target] = {14};
        {
            // Not a byte of either entity's records or of the target's tile.
            const ov29watch::RecordWatch watch(*nds, {{target, kGridEntityBytes},
                                                      {Data(target), kDataBytes},
                                                      {actor, kGridEntityBytes},
                                                      {Data(actor), kDataBytes},
                                                      {Tile(10, 13), kTileBytes}});
            Call(KnockBackEntity_routine, {c.same ? target : actor, target, 2});
            watch.ExpectUnchanged();
        }
        EXPECT_EQ(Logged(), (std::vector<u32>{c.text})) << c.what;
        ExpectCallsTo(LogMessageIfSeen2_routine, {{c.same ? target : actor, target, c.text}});
        // Each refusal names the target in slot 0 (not the actor).
        EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>(c.names, {0, Data(target)}))) << c.what;
        EXPECT_TRUE(FrameTags().empty()) << c.what;
        EXPECT_TRUE(damage.empty()) << c.what;
    }
}

TEST_F(MovesTest, KnockBackIntoAnEntityHopsBackAndHurtsBoth) {
    const u32 blocker = Stand(7, 11, 13);
    RecordCallees();
    std::vector<u32> xs;
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(KnockBackEntity_routine, {actor, target, 2});
        for (const fentest::BusStore& st : watch.AllStores())
            if (st.address == target + kEntPixelX && st.width == 4) xs.push_back(st.value);
    }
    // The hop back starts where the slide stopped: a twelfth of the way a step.
    ASSERT_GE(xs.size(), 14u);
    const s32 from = static_cast<s32>(xs[xs.size() - 14]), step = (10 * 6144 + 3072 - from) / 12;
    for (s32 i = 1; i <= 12; i++) EXPECT_EQ(static_cast<s32>(xs[xs.size() - 14 + i]), from + step * i) << i;
    EXPECT_EQ(Logged(), (std::vector<u32>{kKnockGoes}));
    EXPECT_EQ(Sounds(), (std::vector<u32>{kKnockSound}));
    EXPECT_EQ(Peek8(Data(target) + kDataDirection), 6u) << "faces back the way it came";
    // Six frames toward the blocker, thirteen hopping back.
    std::vector<u32> tags = Repeat(kSlideTag, 6);
    for (u32 t : Repeat(kHopTag, 13)) tags.push_back(t);
    EXPECT_EQ(FrameTags(), tags);
    EXPECT_EQ(TileOf(target), Tile2(10, 13));
    EXPECT_EQ(Peek32(target + kEntPixelX), 10u * 6144 + 3072);
    EXPECT_EQ(Peek32(target + kEntHeight), 0u);
    EXPECT_EQ(damage,
              (std::vector<Hit>{{actor, target, kHurt, 0, 0, 0, 600}, {actor, blocker, kHurt, 0, 0, 0, kBlockerB}}));
    EXPECT_EQ(Landed(kVeneerA), (std::vector<u32>{target}));
    ExpectCallsTo(kC4Event, {{target}});
    // Turned back (6 from 2), the sound and text, the hop onto its own tile,
    // and the blocker's instance 4 into the frame, its status cleared by the actor.
    ExpectCallsTo(SetEntityAnimDirect_routine, {{target, 6, 6}});
    ExpectCallsTo(PlaySoundIfSet_routine, {{target, kKnockSound}});
    ExpectCallsTo(LogMessageIfSeen2_routine, {{actor, target, kKnockGoes}});
    ExpectCallsTo(HopEntityToTile_routine, {{target, target + kEntTileX}});
    ExpectCallsTo(DefInstInit_routine, {{kKnockFrame + 4, kKnockDef}});
    ExpectCallsTo(ClearSpecialC4BDStatus_routine, {{actor, blocker}});
}

TEST_F(MovesTest, KnockBackCollisions) {
    struct Case {
        const char* what;
        u32 wallFlags; // the tile beyond, 0 for an entity there
        bool exemptBlocker, leaderFalls;
        size_t hits;
        bool landing;
    } cases[] = {
        {"exempt blocker", 0, true, false, 1, true},
        {"wall of terrain 0", 0x8000, false, false, 1, true},
        {"closed open tile: hop back only", kTerrainOpen | kTerrainClosed, false, false, 0, true},
        {"leader's state changes at the first hit", 0, false, true, 1, false},
    };
    for (const auto& c : cases) {
        Forget();
        damage.clear();
        SetMs8(6, 0);
        Plant32(Tile(11, 13) + kTrOccupant, 0);
        u32 blocker = 0;
        if (c.wallFlags == 0) {
            blocker = Stand(7, 11, 13);
            Exempt(blocker, c.exemptBlocker);
        } else {
            Terrain(11, 13, c.wallFlags & 0x7FFF);
        }
        onDamage = [this, c](u32*) {
            if (c.leaderFalls) SetMs8(6, 1);
        };
        Call(KnockBackEntity_routine, {actor, target, 2});
        EXPECT_EQ(TileOf(target), Tile2(10, 13)) << c.what;
        EXPECT_EQ(FrameTags().size(), 19u) << c.what;
        EXPECT_EQ(damage.size(), c.hits) << c.what;
        // The one hit is the target's, with the same amount and arguments as beside a blocker.
        const std::vector<Hit> hits =
            c.hits ? std::vector<Hit>{{actor, target, kHurt, 0, 0, 0, 600}} : std::vector<Hit>{};
        EXPECT_EQ(damage, hits) << c.what;
        EXPECT_EQ(Landed(kVeneerA).size(), c.landing ? 1u : 0u) << c.what;
        // The blocker asked about with the instance the routine built in its own frame.
        const auto asked = CallsTo(kExempt);
        ASSERT_EQ(asked.size(), c.wallFlags == 0 && !c.leaderFalls ? 1u : 0u) << c.what;
        if (!asked.empty()) {
            ExpectCallsTo(kExempt, {{blocker, kKnockFrame + 4}});
        }
        Terrain(11, 13, kTerrainOpen);
    }
}

TEST_F(MovesTest, KnockBackRunsTenTilesAtMostAndStopsAtTheEdge) {
    Put8(Data(target) + kDataDirection + 1, 0x6D); // the byte after the facing: the turn is a byte store
    RecordCallees();
    Call(KnockBackEntity_routine, {actor, target, 2});
    {
        // Each tile tested at the next-tile pair at the foot of the frame, then entered.
        std::vector<fentest::ArgList> tested, entered;
        for (u32 x = 11; x <= 20; x++) {
            tested.push_back({target, kKnockFrame});
            entered.push_back({target, x, 13, 1});
        }
        ExpectCallsTo(NeighbourTileTestC_routine, tested);
        ExpectCallsTo(MoveEntityToTile_routine, entered);
    }
    EXPECT_EQ(Peek8(Data(target) + kDataDirection), 6u) << "facing back the way it came";
    EXPECT_EQ(Peek8(Data(target) + kDataDirection + 1), 0x6Du);
    EXPECT_EQ(TileOf(target), Tile2(20, 13));
    EXPECT_EQ(FrameTags(), Repeat(kSlideTag, 60));
    EXPECT_TRUE(damage.empty());
    EXPECT_EQ(Landed(kVeneerA), (std::vector<u32>{target}));
    Forget();
    Plant32(Tile(20, 13) + kTrOccupant, 0);
    target = Stand(5, 53, 13, 1);
    Call(KnockBackEntity_routine, {actor, target, 2});
    EXPECT_EQ(TileOf(target), Tile2(55, 13));
    EXPECT_EQ(FrameTags(), Repeat(kSlideTag, 12));
    EXPECT_TRUE(damage.empty());
    // Toward column 0 and row 0: the tile past them is negative, off the
    // grid; down, the last row 31 is the grid's.
    const struct {
        u32 dir;
        Tile2 from, landing;
    } edges[] = {{6, {2, 13}, {0, 13}}, {4, {30, 1}, {30, 0}}, {0, {30, 29}, {30, 31}}};
    for (const auto& c : edges) {
        Forget();
        Plant32(Tile(TileOf(target).first, TileOf(target).second) + kTrOccupant, 0);
        target = Stand(5, c.from.first, c.from.second, 1);
        std::vector<u32> moved;
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(KnockBackEntity_routine, {actor, target, c.dir});
            moved = StoredAt(watch, target + (c.dir == 6 ? kEntPixelX : kEntPixelY));
        }
        // Six pixel steps of 1024 a tile toward the landing (toward column or
        // row 0 but for direction 0): the table's dx and dy are signed.
        const s32 start = c.dir == 6 ? c.from.first * 6144 + 3072 : c.from.second * 6144 + 4096;
        const s32 step = c.dir == 0 ? 1024 : -1024;
        const u32 tiles = static_cast<u32>(
            std::max(std::abs(c.landing.first - c.from.first), std::abs(c.landing.second - c.from.second)));
        std::vector<u32> want;
        for (s32 i = 1; i <= static_cast<s32>(6 * tiles); i++) want.push_back(static_cast<u32>(start + step * i));
        EXPECT_EQ(moved, want) << c.dir;
        EXPECT_EQ(TileOf(target), c.landing) << c.dir;
        EXPECT_EQ(FrameTags(), Repeat(kSlideTag, 6 * tiles)) << c.dir;
        EXPECT_TRUE(damage.empty());
    }
}

TEST_F(MovesTest, DashRunsToTheBorderRingOrTheFirstStop) {
    struct Case {
        const char* what;
        u32 dir;
        Tile2 from, stopAt, landing;
        bool entity;
    } cases[] = {
        {"right to the ring", 2, {10, 13}, {-1, -1}, {54, 13}, false},
        {"own facing (down-right) to row 30", 8, {10, 13}, {-1, -1}, {27, 30}, false},
        {"up to row 1", 4, {10, 13}, {-1, -1}, {10, 1}, false},
        {"left to column 1", 6, {10, 13}, {-1, -1}, {1, 13}, false},
        {"stopped by an entity", 2, {10, 13}, {14, 13}, {13, 13}, true},
        {"stopped by terrain 0", 2, {10, 13}, {14, 13}, {13, 13}, false},
    };
    RecordCallees();
    for (const auto& c : cases) {
        Forget();
        Plant32(Tile(14, 13) + kTrOccupant, 0);
        Terrain(14, 13, kTerrainOpen);
        target = Stand(5, c.from.first, c.from.second, 1);
        Put8(Data(target) + kDataDirection + 1, 0x6D); // the byte after its facing is not the facing's
        if (c.stopAt.first >= 0) {
            if (c.entity)
                Stand(7, c.stopAt.first, c.stopAt.second);
            else
                Terrain(c.stopAt.first, c.stopAt.second, 0);
        }
        SCOPED_TRACE(c.what);
        fentest::MemoryWatch watch = WatchMemory();
        Call(DashEntity_routine, {actor, target, c.dir});
        // Of the target's record: the tile (and the one before it, a step
        // back), the pixel pair, the tile's area, the dash animation facing
        // its way; nothing else.
        const s32 lx = c.landing.first, ly = c.landing.second;
        const s32 sx = c.dir == 2 || c.dir == 8 ? 1 : c.dir == 6 ? -1 : 0, sy = c.dir == 8 ? 1 : c.dir == 4 ? -1 : 0;
        watch.ExpectChangesWithin(
            {{target, target + kGridEntityBytes}},
            {fentest::At16(target + kEntTileX, lx), fentest::At16(target + kEntTileY, ly),
             fentest::At16(target + kEntPrevTileX, lx - sx), fentest::At16(target + kEntPrevTileY, ly - sy),
             fentest::At32(target + kEntPixelX, lx * 6144 + 3072),
             fentest::At32(target + kEntPixelY, ly * 6144 + 4096), fentest::At8(target + kEntArea, 0),
             fentest::At8(target + kEntAnimStep, 0), fentest::At8(target + kEntAnimRequest, 6),
             fentest::At8(target + kEntFacingRequest, c.dir == 8 ? 1 : c.dir)});
        EXPECT_EQ(TileOf(target), c.landing) << c.what;
        const u32 tiles = static_cast<u32>(
            std::max(std::abs(c.landing.first - c.from.first), std::abs(c.landing.second - c.from.second)));
        EXPECT_EQ(FrameTags(), Repeat(kDashTag, tiles)) << c.what;
        // A tile at a time, without the trail's landing flag, each placed at its pixel pair.
        std::vector<fentest::ArgList> entered, placed;
        for (s32 i = 1; i <= static_cast<s32>(tiles); i++) {
            entered.push_back(
                {target, static_cast<u32>(c.from.first + sx * i), static_cast<u32>(c.from.second + sy * i), 0});
            placed.push_back({target, 0});
        }
        ExpectCallsTo(MoveEntityToTile_routine, entered);
        ExpectCallsTo(SetEntityPixelFromTile_routine, placed);
        ExpectCallsTo(SetEntityAnimDirect_routine, {{target, 6, c.dir == 8 ? 1u : c.dir}});
        EXPECT_EQ(Peek32(target + kEntPixelX), static_cast<u32>(c.landing.first * 6144 + 3072)) << c.what;
        EXPECT_EQ(Landed(kVeneerB), (std::vector<u32>{target})) << c.what;
        EXPECT_EQ(Peek8(target + kEntFacingRequest), c.dir == 8 ? 1u : c.dir) << c.what;
        Plant32(Tile(c.landing.first, c.landing.second) + kTrOccupant, 0);
        if (c.entity) Plant32(Tile(c.stopAt.first, c.stopAt.second) + kTrOccupant, 0);
    }
    // The dasher hidden, every other entity shown: no frame waited.
    Forget();
    Terrain(14, 13, kTerrainOpen);
    target = Stand(5, 10, 13, 1);
    seen = [this](u32 e) { return e != target; };
    Call(DashEntity_routine, {actor, target, 2});
    EXPECT_EQ(TileOf(target), Tile2(54, 13));
    EXPECT_TRUE(FrameTags().empty());
    seen = {};
}

TEST_F(MovesTest, DashRefusals) {
    // Not a byte of either entity's records or of the target's tile.
    const std::vector<std::pair<u32, u32>> records = {{target, target + kGridEntityBytes},
                                                      {Data(target), Data(target) + kDataBytes},
                                                      {actor, actor + kGridEntityBytes},
                                                      {Data(actor), Data(actor) + kDataBytes},
                                                      {Tile(10, 13), Tile(10, 13) + kTileBytes}};
    held[target] = {14};
    RecordCallees();
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(DashEntity_routine, {actor, target, 2});
        watch.ExpectChangesWithin(records, {});
    }
    held.clear();
    KindAllows(0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(DashEntity_routine, {actor, target, 2});
        watch.ExpectChangesWithin(records, {});
    }
    EXPECT_EQ(Logged(), (std::vector<u32>{kDashProtected, kDashKind}));
    ExpectCallsTo(LogMessageIfSeen2_routine, {{actor, target, kDashProtected}, {actor, target, kDashKind}});
    EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, Data(target)}})) << "only the protected target is named";
    EXPECT_EQ(TileOf(target), Tile2(10, 13));
    EXPECT_TRUE(Landed(kVeneerB).empty());
}

TEST_F(MovesTest, SlideMovesOneTileOrNothing) {
    struct Case {
        const char* what;
        Tile2 from;
        u32 nextFlags;
        bool occupied, goes;
        u32 checks;
        u32 occupant = 0; // a bare occupant word planted instead of a standing entity
    } cases[] = {
        {"open tile", {10, 13}, kTerrainOpen, false, true, 1},
        // (Its landing checks would warp it off the closed tile.)
        {"closed tile of terrain 1: the test refuses, the terrain lets it",
         {10, 13},
         kTerrainOpen | kTerrainClosed,
         false,
         true,
         0},
        {"terrain 0", {10, 13}, 0, false, false, 1},
        {"occupied", {10, 13}, kTerrainOpen, true, false, 1},
        // A heap record on a 64 KiB boundary still occupies the tile.
        {"occupied by a record at 0x02390000", {10, 13}, kTerrainOpen, true, false, 1, 0x02390000},
        {"off the grid", {55, 13}, kTerrainOpen, false, false, 1},
    };
    RecordCallees();
    for (const auto& c : cases) {
        Forget();
        target = Stand(5, c.from.first, c.from.second, 1);
        const s32 nx = c.from.first + 1, ny = c.from.second;
        if (nx < 56) Terrain(nx, ny, c.nextFlags);
        const u32 blocker = c.occupant ? c.occupant : c.occupied ? Stand(7, nx, ny) : 0;
        if (c.occupant) Plant32(Tile(nx, ny) + kTrOccupant, c.occupant);
        SCOPED_TRACE(c.what);
        // The data block's four-tile history holds tiles of its own.
        const u32 history = Peek32(target + kEntData) + kDataHistory;
        PlantDistinct(history, 16);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(SlideEntityOneTile_routine, {target, 2, c.checks, kSlideText});
            // Of the target's record: the next tile (its old one as the tile
            // before), the pixel pair there, the tile's area; nothing for a
            // refused slide.
            const s32 fx = c.from.first, fy = c.from.second;
            // A slide lands as a jump: the history filled with the new tile.
            std::vector<fentest::ChangedBytes> filled;
            for (u32 i = 0; c.goes && i < 4; i++)
                filled = filled + std::vector<fentest::ChangedBytes>{fentest::At16(history + 4 * i, nx),
                                                                     fentest::At16(history + 4 * i + 2, ny)};
            watch.ExpectChangesWithin(
                {{target, target + kGridEntityBytes}, {history, history + 16}},
                filled +
                    (c.goes ? std::vector<fentest::ChangedBytes>{fentest::At16(target + kEntTileX, nx),
                                                                 fentest::At16(target + kEntTileY, ny),
                                                                 fentest::At16(target + kEntPrevTileX, fx),
                                                                 fentest::At16(target + kEntPrevTileY, fy),
                                                                 fentest::At32(target + kEntPixelX, nx * 6144 + 3072),
                                                                 fentest::At32(target + kEntPixelY, ny * 6144 + 4096),
                                                                 fentest::At8(target + kEntArea, 0)}
                            : std::vector<fentest::ChangedBytes>{}));
            // Six steps of 1024 toward it, x alone.
            std::vector<u32> xs, want;
            xs = StoredAt(watch, target + kEntPixelX);
            for (s32 i = 1; c.goes && i <= 6; i++) want.push_back(fx * 6144 + 3072 + 1024 * i);
            EXPECT_EQ(xs, want);
        }
        EXPECT_EQ(TileOf(target), c.goes ? Tile2(nx, ny) : c.from) << c.what;
        EXPECT_EQ(FrameTags(), c.goes ? Repeat(kSlideTag, 6) : std::vector<u32>{}) << c.what;
        EXPECT_EQ(Logged(), (c.goes ? std::vector<u32>{kSlideText} : std::vector<u32>{})) << c.what;
        EXPECT_EQ(Sounds(), (c.goes ? std::vector<u32>{kSlideSound} : std::vector<u32>{})) << c.what;
        EXPECT_EQ(Landed(kVeneerA), c.goes && c.checks ? std::vector<u32>{target} : std::vector<u32>{}) << c.what;
        EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, Data(target)}})) << c.what;
        if (c.goes) {
            // The next-tile pair at the foot of the frame tested, the sound
            // and text, the tile entered.
            ExpectCallsTo(NeighbourTileTestC_routine, {{target, kStepFrame}});
            ExpectCallsTo(PlaySoundIfSet_routine, {{target, kSlideSound}});
            ExpectCallsTo(LogMessageIfSeen_routine, {{target, kSlideText}});
            ExpectCallsTo(MoveEntityToTile_routine, {{target, static_cast<u32>(nx), static_cast<u32>(ny), 1}});
        } else {
            EXPECT_TRUE(CallsTo(MoveEntityToTile_routine.address).empty());
        }
        Plant32(Tile(TileOf(target).first, TileOf(target).second) + kTrOccupant, 0);
        if (blocker != 0) Plant32(Tile(nx, ny) + kTrOccupant, 0);
        if (nx < 56) Terrain(nx, ny, kTerrainOpen);
    }
    // Without the landing checks, and after the leader's state changed.
    for (const auto& [checks, state] : {std::pair<u32, u32>{0, 0}, {1, 2}}) {
        Forget();
        SetMs8(6, state);
        target = Stand(5, 10, 13, 1);
        Call(SlideEntityOneTile_routine, {target, 2, checks, kSlideText});
        EXPECT_EQ(TileOf(target), Tile2(11, 13));
        EXPECT_TRUE(Landed(kVeneerA).empty());
        Plant32(Tile(11, 13) + kTrOccupant, 0);
    }
    // North and west: six steps of -1024 on the one axis, the table's dy and
    // dx signed.
    const struct {
        u32 dir;
        bool onY;
        Tile2 to;
    } negative[] = {{4, true, {10, 12}}, {6, false, {9, 13}}};
    for (const auto& c : negative) {
        Forget();
        target = Stand(5, 10, 13, 1);
        Terrain(c.to.first, c.to.second, kTerrainOpen);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(SlideEntityOneTile_routine, {target, c.dir, 0, kSlideText});
            std::vector<u32> moved, want;
            moved = StoredAt(watch, target + (c.onY ? kEntPixelY : kEntPixelX));
            const s32 start = c.onY ? 13 * 6144 + 4096 : 10 * 6144 + 3072;
            for (s32 i = 1; i <= 6; i++) want.push_back(static_cast<u32>(start - 1024 * i));
            EXPECT_EQ(moved, want) << c.dir;
        }
        EXPECT_EQ(TileOf(target), c.to) << c.dir;
        Plant32(Tile(c.to.first, c.to.second) + kTrOccupant, 0);
    }
    // The mover hidden, every other entity shown: no frame waited.
    Forget();
    target = Stand(5, 10, 13, 1);
    seen = [this](u32 e) { return e != target; };
    Call(SlideEntityOneTile_routine, {target, 2, 0, kSlideText});
    EXPECT_EQ(TileOf(target), Tile2(11, 13));
    EXPECT_TRUE(FrameTags().empty());
    seen = {};
}

TEST_F(MovesTest, HopArcsToTheTileCentre) {
    const u32 pair = kScratch;
    struct Case {
        const char* what;
        s32 px, py;
        u32 frames;
    } cases[] = {{"at the centre", 10 * 6144 + 3072, 10 * 6144 + 4096, 1},
                 {"11 units off", 10 * 6144 + 3072 + 11, 10 * 6144 + 4096 - 11, 1},
                 {"12 units off", 10 * 6144 + 3072 - 12, 10 * 6144 + 4096, 13},
                 {"12 units right", 10 * 6144 + 3072 + 12, 10 * 6144 + 4096, 13},
                 {"12 units up", 10 * 6144 + 3072, 10 * 6144 + 4096 - 12, 13},
                 {"12 units down", 10 * 6144 + 3072 - 11, 10 * 6144 + 4096 + 12, 13},
                 {"13 and -25 units off", 10 * 6144 + 3072 + 13, 10 * 6144 + 4096 - 25, 13},
                 {"a tile away", 11 * 6144 + 3072, 9 * 6144 + 4096, 13},
                 // The last step still past 0x10000, the centre below it.
                 {"four tiles away", 14 * 6144 + 3072, 10 * 6144 + 4096, 13}};
    Put16(pair, 10);
    Put16(pair + 2, 10);
    // The arc: step i at 12 x sin(170 i), from the real sine, then 0.
    std::vector<u32> arc;
    for (u32 i = 0; i < 12; i++) arc.push_back(Call(Sin4096_routine, {170 * i}).r0 * 12);
    arc.push_back(0);
    for (const auto& c : cases) {
        Forget();
        Plant32(target + kEntPixelX, static_cast<u32>(c.px));
        Plant32(target + kEntPixelY, static_cast<u32>(c.py));
        Plant32(target + kEntHeight, 0x7700004D); // a height of its own, past a halfword
        {
            // The pixel pair at the tile's centre, the height back at 0 (its
            // arc stored on the way), nothing else: the tile position stays.
            fentest::MemoryWatch watch = WatchMemory();
            Call(HopEntityToTile_routine, {target, pair});
            watch.ExpectChanges({fentest::At32(target + kEntPixelX, 10u * 6144 + 3072),
                                 fentest::At32(target + kEntPixelY, 10u * 6144 + 4096),
                                 fentest::At32(target + kEntHeight, 0)});
            std::vector<u32> heights;
            for (const fentest::BusStore& st : watch.Stores())
                if (st.address == target + kEntHeight && st.width == 4) heights.push_back(st.value);
            EXPECT_EQ(heights, c.frames == 1 ? std::vector<u32>{0} : arc) << c.what;
            // A twelfth of the way each step (rounded toward zero), x and y
            // apart, then the centre.
            std::vector<std::pair<u32, u32>> path, want;
            for (const fentest::BusStore& st : watch.Stores())
                if (st.address == target + kEntPixelX)
                    path.emplace_back(st.value, 0);
                else if (st.address == target + kEntPixelY && !path.empty())
                    path.back().second = st.value;
            const s32 dx = (10 * 6144 + 3072 - c.px) / 12, dy = (10 * 6144 + 4096 - c.py) / 12;
            for (s32 i = 1; i < static_cast<s32>(c.frames); i++) want.emplace_back(c.px + dx * i, c.py + dy * i);
            want.emplace_back(10 * 6144 + 3072, 10 * 6144 + 4096);
            EXPECT_EQ(path, want) << c.what;
        }
        EXPECT_EQ(FrameTags(), Repeat(kHopTag, c.frames)) << c.what;
    }
    // Not shown (every other entity is): the twelve steps run without
    // frames; the last one waits. Each step and the centre placed from the
    // running pair at the foot of the frame.
    Forget();
    seen = [this](u32 e) { return e != target; };
    RecordCallees();
    Plant32(target + kEntPixelX, 12 * 6144 + 3072);
    Call(HopEntityToTile_routine, {target, pair});
    EXPECT_EQ(FrameTags(), Repeat(kHopTag, 1));
    const auto placed = CallsTo(SetEntityPixelFromTile_routine.address);
    ASSERT_FALSE(placed.empty());
    ExpectCallsTo(SetEntityPixelFromTile_routine,
                  std::vector<fentest::ArgList>(13, fentest::ArgList{target, kStepFrame}));
    EXPECT_EQ(Peek32(target + kEntPixelX), 10u * 6144 + 3072);
}

TEST_F(MovesTest, LandingChecksOnlyForALiveEntity) {
    // The landing's own routines are doubles or store nothing here.
    CallChanging(EntityLandingChecks_routine, {target}, {});
    EXPECT_EQ(Landed(kVeneerA), (std::vector<u32>{target}));
    ExpectCallsTo(kC4Event, {{target}});
    Forget();
    Free(target);
    CallChanging(EntityLandingChecks_routine, {target}, {});
    CallChanging(EntityLandingChecks_routine, {0}, {});
    EXPECT_TRUE(Landed(kVeneerA).empty());
    EXPECT_TRUE(CallsTo(kC4Event).empty());
}

TEST_F(MovesTest, ArrivalUpdate) {
    // The area reveal for real (the overview map without its glyphs); the
    // leader's event run is asked for by its argument only.
    Ov29Through(kReveal, &RevealAreaAt);
    Ov29Through(kLeaderEvents, &LeaderEventSequence);
    // The leader's track reset clears ModeState byte +5 and word +0x614; its
    // literal word names the ModeState pointer word.
    Plant32(0x022F434C, kModeStatePointerWord);
    SetMs8(kMsByte40C4, 0x81);
    struct Case {
        const char* what;
        u32 entity, turn, leaderUpdate;
        size_t anims, reveals;
    } cases[] = {{"non-leader", target, 0, 1, 0, 0},
                 {"non-leader turned", target, 1, 0, 1, 0},
                 {"leader", leader, 0, 0, 0, 1},
                 {"leader turned and reset", leader, 1, 1, 1, 1}};
    for (const auto& c : cases) {
        Forget();
        SetMs8(kMsFloorFlag005, 7);
        SetMs32(kMsWord614, 0);
        const bool reset = c.entity == leader && c.leaderUpdate != 0;
        {
            // The track reset's two fields, the turn's animation request; the
            // leader's area watch bytes its event run's own.
            fentest::MemoryWatch watch = WatchMemory();
            Call(EntityArrivalUpdate_routine, {c.entity, c.turn, c.leaderUpdate});
            std::vector<fentest::ChangedBytes> rows;
            if (reset) rows = {fentest::At8(Ms(kMsFloorFlag005), 0), fentest::At32(Ms(kMsWord614), 0xFFFFFFFF)};
            if (c.turn)
                rows = rows + std::vector<fentest::ChangedBytes>{fentest::At8(c.entity + kEntAnimStep, 0),
                                                                 fentest::At8(c.entity + kEntAnimRequest, 7)};
            if (c.entity == leader) rows = rows + watch.AsLeftWithin({{Ms(kMsByte7C8), Ms(kMsByte7C9) + 1}});
            watch.ExpectChanges(rows);
        }
        EXPECT_EQ(Ms8(kMsFloorFlag005), reset ? 0u : 7u) << c.what;
        EXPECT_EQ(Ms32(kMsWord614), reset ? 0xFFFFFFFFu : 0u) << c.what;
        SCOPED_TRACE(c.what);
        using Rows = std::vector<fentest::ArgList>;
        // (entity, 8: its own facing); the reveal at its tile pair, then the
        // leader's events, not forced.
        ExpectCallsTo(kAnim, c.anims ? Rows{{c.entity, 8}} : Rows{});
        ExpectCallsTo(kReveal, c.reveals ? Rows{{c.entity + kEntTileX}} : Rows{});
        ExpectCallsTo(kLeaderEvents, c.reveals ? Rows{{0}} : Rows{});
        ExpectCallsTo(kC4Event, {{c.entity}});
        const auto trigger = CallsTo(kTrigger);
        ASSERT_EQ(trigger.size(), 1u) << c.what;
        EXPECT_EQ(std::make_pair(trigger[0].r0, trigger[0].r1), std::make_pair(c.entity, 0x81u)) << c.what;
    }
    Forget();
    CallChanging(EntityArrivalUpdate_routine, {0, 1, 1}, {});
    Free(target);
    CallChanging(EntityArrivalUpdate_routine, {target, 1, 1}, {});
    EXPECT_TRUE(CallsTo(kC4Event).empty());
    EXPECT_TRUE(CallsTo(kAnim).empty());
    // A kind word whose low halfword is 0 but the word is not: no free slot,
    // the updates run.
    Forget();
    Plant32(target + kEntKind, 0x00010000);
    Call(EntityArrivalUpdate_routine, {target, 0, 0});
    ExpectCallsTo(kC4Event, {{target}});
    EXPECT_TRUE(CallsTo(kAnim).empty());
    const auto trigger = CallsTo(kTrigger);
    ASSERT_EQ(trigger.size(), 1u);
    EXPECT_EQ(std::make_pair(trigger[0].r0, trigger[0].r1), std::make_pair(target, 0x81u));
}

} // namespace
} // namespace moves_test
