// The fixture of the moves (warps, knock-backs, slides, dashes, hops, hurls,
// strikes, gathering, terrain rewrites): the status-clear fixture (real
// message log ending in recorded lines, real names, frame waits and effect
// wrappers, the game heap) with the condition test behind its word, the
// mode's real random generator, a 56 x 32 grid of open tiles behind the
// real tile lookups, and the amount outcome under the damage entries
// recorded. The frame wait is
// recorded so that its tags show; the sight test answers from `seen`, else
// from the status-clear fixture's hidden set.
#pragma once

#include <cmath>
#include <functional>
#include <vector>

#include "game/main/state/layout.h"
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/status_clear_fixture.h"

namespace move_fixture {
using namespace status_clear_fixture;

// Steps by direction 0..7: down, down-right, right, up-right, up, up-left,
// left, down-left.
inline constexpr s32 kMoveStepX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
inline constexpr s32 kMoveStepY[8] = {1, 1, 0, -1, -1, -1, 0, 1};

template <class Self>
class MoveFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kDefaultTile = 0x02241000, kDefaultTileWord = 0x02241020, kTileScratch = 0x02241040,
                         kSteps = 0x02241100, kSightTest = 0x02241200, kViewRecord = 0x02241300,
                         kRemapTables = 0x02241400, kDefDesc = 0x02241600, kDefRecs = 0x02244000,
                         kSoundRequest = 0x02241700, kRelations = 0x02241800, kSine = 0x02248000,
                         kDirections = 0x02241900, kTargetStates = 0x02241080;
    static constexpr u32 kDirectionBySigns[9] = {5, 4, 3, 6, 0, 2, 7, 0, 1};
    static constexpr u32 kDamage = ApplyAmountOutcome_routine.address;
    static constexpr u32 kFrame = ModeWaitFrame_routine.address, kFrames = ModeWaitFrames_routine.address;
    static constexpr u32 kTileLookup = GetTilePtr_routine.address, kCellLookup = GridCellLookup_routine.address;

    // MoveFixture's set-up: StatusClearFixture's, then its own.
    void SetUpMoveFixture() {
        self().SetUpStatusClearFixture();
        self().UseConditionTest();
        self().UseGenerator();
        // The kind-1 leader test is translated now: the real one answers.
        self().RemoveRow(EntityKind1LeaderTest_routine.address);
        // EffectTargetCheck's list of the +0xD2 states that make an effect
        // target: every non-zero state.
        self().Plant32(0x02324694, kTargetStates);
        for (u32 s = 0; s < 32; s++) self().Put8(kTargetStates + s, s < 31 ? s + 1 : 0);
        self().PlantSeed(1);
        for (s32 y = 0; y < static_cast<s32>(kGridRows); y++)
            for (s32 x = 0; x < static_cast<s32>(kGridColumns); x++) {
                self().Fill(Tile(x, y), kTileBytes, 0);
                self().Put16(Tile(x, y) + kTrFlags, kTerrainOpen);
            }
        self().Fill(kDefaultTile, kTileBytes, 0);
        for (u32 d = 0; d < 8; d++) {
            self().Put16(kSteps + 4 * d, static_cast<u32>(kMoveStepX[d]));
            self().Put16(kSteps + 4 * d + 2, static_cast<u32>(kMoveStepY[d]));
        }
        self().PlantTileLookups(Ms(kMsTiles), kDefaultTile, kDefaultTileWord, kTileScratch);
        self().Plant32(0x022E2738, kSightTest);
        self().Ov29Fake(kSightTest, [this](u32* r) {
            if (seen) return seen(r[0]) ? 1u : 0u;
            const auto it = self().hidden.find(r[0]);
            return it == self().hidden.end() || !it->second ? 1u : 0u;
        });
        // The tile move's redraws and the leader's mark on the overview map,
        // which has no glyphs loaded.
        self().UseOverviewWithoutGlyphs();
        self().Plant32(0x022F87BC, kViewRecord);
        // The class byte a move refreshes: the tile lookup behind
        // CallWithEntityXY, the kind table behind every accessor's word, the
        // grid kind's table byte (`GridKindByte`) and the remap tables.
        self().Plant32(0x022E163C, kTileLookup);
        for (u32 pool : entity_grid_fixture::kKindTablePools) self().Plant32(pool, Self::kKindPointer);
        self().UseGridKindTable(0);
        // The grid kind's ROM routine behind CallWithGridKindTable: nonzero,
        // so that the kind's terrain class decides (class 0 of the zeroed kind
        // table: terrain 1 only).
        self().UseGridKindTableTarget(1);
        self().Fill(kRemapTables, 0x200, 0);
        self().Plant32(0x02304C30, kRemapTables);
        self().Plant32(0x02304C38, kRemapTables + 0x100);
        // The definitions DefInstInit reads: every count 3, no bonuses.
        // Every routine's own word for the one descriptor (the target codes'
        // halfwords, bytes +15 and +20 read theirs).
        for (u32 pool : {gamestate::kDefDescPool, 0x02013AC0u, 0x02013860u, 0x02013B2Cu, 0x02013B6Cu})
            self().Plant32(pool, kDefDesc);
        self().Plant32(kDefDesc + gamestate::kDefDescRecords, kDefRecs);
        self().Fill(kDefRecs, gamestate::kDefRecBytes * 0x200, 0);
        for (u32 i = 0; i < 3; i++) {
            self().Plant32(0x02013AC4 + 4 * i, kDefDesc + 0x20);
            self().Put16(kDefDesc + 0x20, 0);
        }
        // The damage: ApplyAmountOutcomeCat3 runs for real up to the amount
        // outcome, which has no translation: ApplyAmountOutcome (acting,
        // affected, amount, award flag; stacked out-byte address, type byte,
        // category byte, s16 action id, effect kind, after-effects and display
        // flags). Its result, the blocked byte, is 0: nothing blocks.
        self().Ov29Fake(kDamage, [this](u32* r) {
            EXPECT_NE(r[1], 0u) << "an affected entity";
            EXPECT_LT(fen::StackArg(1), 0x100u) << "a type byte";
            EXPECT_EQ(fen::StackArg(2), 3u) << "the entry's own category";
            EXPECT_EQ(fen::StackArg(3), static_cast<u32>(fen::Sext16(fen::StackArg(3)))) << "a signed action id";
            for (u32 i = 4; i < 7; i++) EXPECT_EQ(fen::StackArg(i), 0u) << "the damage's last words";
            damage.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1), fen::StackArg(3)});
            if (fen::StackArg(0) != 0) RecompWrite8(fen::StackArg(0), 0);
            if (onDamage) onDamage(r);
            return 0u;
        });
        // The sound request behind the sound veneer's word.
        self().Plant32(0x02017C7C, kSoundRequest);
        self().Spy(kSoundRequest);
        // The relation table of EntityConditionState: state 1 between the two
        // sides (the side bits at index bits 2 and 1 differ), else 0.
        self().Plant32(0x023018A8, kRelations);
        for (u32 i = 0; i < 32; i++) self().Put8(kRelations + i, ((i >> 2) & 1) != ((i >> 1) & 1) ? 1 : 0);
        // Sin4096's quarter wave, amplitude 4096.
        self().Plant32(0x02001978, kSine);
        self().Plant32(0x0200197C, 0x3FF);
        for (u32 k = 0; k < 1024; k++)
            self().Put16(kSine + 2 * k,
                         static_cast<u32>(static_cast<s32>(std::lround(4096 * std::sin(2 * M_PI * k / 4096)))));
        // DirectionBetween's table, by the signs of dy (rows) and dx (columns).
        self().Plant32(0x022E9088, kDirections);
        for (u32 i = 0; i < 9; i++) self().Plant32(kDirections + 4 * i, kDirectionBySigns[i]);
        self().Ov29Through(kFrame, &ModeWaitFrame);
        self().Ov29Through(kFrames, &ModeWaitFrames);
        self().Forget();
        damage.clear();
    }

    static constexpr u32 Tile(s32 x, s32 y) {
        return Self::kModeStateBlock + kMsTiles +
               kTileBytes * static_cast<u32>(y * static_cast<s32>(kGridColumns) + x);
    }
    static constexpr u32 Ms(u32 offset) { return Self::kModeStateBlock + offset; }
    // A healthy actor of slot `slot` standing on (x, y), its tile's occupant,
    // its pixel position at the tile's centre.
    u32 Stand(u32 slot, s32 x, s32 y, u32 dir = 0) {
        const u32 e = self().Healthy(slot);
        self().Put16(e + kEntTileX, static_cast<u32>(x));
        self().Put16(e + kEntTileY, static_cast<u32>(y));
        self().Plant32(e + kEntPixelX, static_cast<u32>(x * 6144 + 3072));
        self().Plant32(e + kEntPixelY, static_cast<u32>(y * 6144 + 4096));
        self().Put8(self().Data(e) + kDataDirection, dir);
        self().Plant32(Tile(x, y) + kTrOccupant, e);
        return e;
    }
    void Third(u32 k, u32 entity) { self().Plant32(Ms(kMsThirdListPtrs) + 4 * k, entity); }
    void Terrain(s32 x, s32 y, u32 flags) { self().Put16(Tile(x, y) + kTrFlags, flags); }
    // Every tile of the grid with these flags.
    void AllTerrain(u32 flags) {
        for (s32 y = 0; y < static_cast<s32>(kGridRows); y++)
            for (s32 x = 0; x < static_cast<s32>(kGridColumns); x++) Terrain(x, y, flags);
    }
    std::pair<s32, s32> TileOf(u32 e) { return {self().S16(e + kEntTileX), self().S16(e + kEntTileY)}; }
    // A neighbour step test's three pool words: the steps and a bit per direction.
    void PlantStepTest(u32 xPool, u32 yPool, u32 bitsPool) {
        self().Plant32(xPool, kSteps);
        self().Plant32(yPool, kSteps + 2);
        self().Plant32(bitsPool, kDirectionBits);
        for (u32 d = 0; d < 8; d++) self().Put8(kDirectionBits + d, 1u << d);
    }
    // Every exit of a tile open, for each terrain class.
    void OpenExits(s32 x, s32 y) {
        for (u32 c = 0; c < 4; c++) self().Put8(Tile(x, y) + kTrExitMasks + c, 0xFF);
    }
    static constexpr u32 kDirectionBits = 0x02241A00;

    static std::vector<u32> Repeat(u32 tag, u32 n) { return std::vector<u32>(n, tag); }

    // The sounds requested, by id.
    std::vector<u32> Sounds() {
        std::vector<u32> out;
        for (const auto& c : self().CallsTo(kSoundRequest)) out.push_back(c.r0);
        return out;
    }

    struct Hit {
        u32 attacker, victim, amount, flag, record, a, b;
        bool operator==(const Hit&) const = default;
    };
    std::vector<Hit> damage;
    std::function<void(u32*)> onDamage;
    std::function<bool(u32 entity)> seen;
    // The grid kind's table byte GridKindTableByte reads.
    void GridKindByte(u32 byte) { self().UseGridKindTable(byte); }
};

class MoveFixture : public ov29test::ModeStateTest,
                    public EntityFixturePart<MoveFixture>,
                    public fentest::ClibFormat<MoveFixture>,
                    public ov29services::MainServices<MoveFixture>,
                    public ov29planted::WithPlantedNames<MoveFixture>,
                    public StatusClearFixturePart<MoveFixture>,
                    public ov29conditions::WithConditions<MoveFixture>,
                    public ov29generator::WithGenerator<MoveFixture>,
                    public MoveFixturePart<MoveFixture> {
public:
    using MoveFixturePart<MoveFixture>::Ms;
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpMoveFixture();
    }
};

} // namespace move_fixture
