// What every fixture of the effect handlers puts around a handler, over
// either of overlay 29's entity fixtures (WithEffectRecords<Self>, its step UseEffectRecords):
// - an EffectEntry built as a driver builds one (Entry, at kEntry), over a
//   definition table for every effect id behind all the definition readers'
//   pool words (Def, Define: the type +2, the strength s16 +0, the byte +15;
//   Definition: bytes +2 and +3; DefByte);
// - OutcomeIdSelect's class routine answering `outcomeClass` (the values it
//   classified kept) with the two fixed ids 0x7A1 (class 9) and 0x7A2;
// - the shared fixed-amount routine ApplyAmountOutcome (no translation), the
//   one below ApplyAmountOutcomeFull: it records its eleven arguments
//   (`outcomes`) and stores the outcome's no-effect byte through its fifth,
//   nonzero from the start for an amount of 0, else `noEffect`;
// - the routine behind the slot-level veneer answering level 0, the grid
//   kind's answer behind CallWithGridKindTable's word (no override);
// - the overview map not loaded: the grid's repaints run and paint nothing;
//   the view's display update (no translation) and redraw (the widescreen
//   hook's, which paints display layers no test plants) doubled;
// - the real tile lookups over ModeState's grid, the real message arguments
//   that name a record;
// - the real carried-record test and action-tile code, the real
//   preparation test over the ROM's state table (PairState) and the real
//   terrain test over layout 0's grid-kind tables;
// - overlay 10 with no effect running (effect_waits.h, the base fixture's
//   frame step kept): WaitEffectsDone, which the stage and counter routines
//   reach, ends at once;
// - helpers: game variables behind pool words, pool words holding their own
//   text ids, the translated routine at an address run for real behind a
//   recorder (Real), and the recorded calls' arguments and order.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "game/main/state/layout.h"
#include "game/overlays/ov29/tests/ambient_fade.h"
#include "game/overlays/ov29/tests/effect_waits.h"
#include "game/tests/fixture/grid_mode_state.h"

namespace effect_records {
using namespace ov29test;

// One call of ApplyAmountOutcome: (attacker, victim, amount, flag; the
// outcome flag's address, type, category, outcome id, ninth..eleventh).
struct AmountOutcome {
    u32 attacker, victim, amount, flag, flagAddress, k2, k3, id, ninth, tenth, eleventh;
    std::vector<u32> Words() const {
        return {attacker, victim, amount, flag, flagAddress, k2, k3, id, ninth, tenth, eleventh};
    }
};

template <class Self>
class WithEffectRecords {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kDefDesc = 0x02280000, kDefs = 0x02280010, kDefBytes = gamestate::kDefRecBytes,
                         kDefIds = 520;
    static constexpr u32 kEmptyDefDesc = 0x02283F00; // the descriptors of the other tables: no records
    static constexpr u32 kEntry = 0x02284000;
    // Test routines behind pool words: OutcomeIdSelect's class routine, the
    // slot-level veneer's routine.
    static constexpr u32 kOutcomeClass = 0x02301400, kSlotLevel = 0x02300110, kGridKindAnswer = 0x02300120;
    static constexpr u32 kOutcomeIdClass9 = 0x7A1, kOutcomeIdOther = 0x7A2;
    static constexpr u32 kOverview = 0x02284E80; // the overview map's records
    static constexpr u32 kStateTable = 0x02287000, kStateRows = 100;
    static constexpr u32 kGridKinds = 0x02287200; // layout 0's grid-kind row and class byte
    static constexpr u32 kTextSlots = 0x02287800; // the text arguments' slot tables and extra blocks
    // The default tile outside the grid, its word and GridCellLookup's scratch copy.
    static constexpr u32 kOutsideTile = 0x02287C00;
    static constexpr u32 kAmount = ApplyAmountOutcome_routine.address, kOutcomeId = EffectOutcomeId_routine.address;

    // The set-up step, after the base fixture's.
    void UseEffectRecords() {
        self().UseIdleEffects();
        for (u32 pool : {gamestate::kDefDescPool, 0x02013860u, 0x02013B2Cu, 0x02013B6Cu, 0x02013AC0u})
            self().Plant32(pool, kDefDesc);
        self().Fill(kDefDesc, 0x10, 0);
        self().Plant32(kDefDesc + gamestate::kDefDescRecords, kDefs);
        self().Fill(kDefs, kDefBytes * kDefIds, 0);
        self().Fill(kEmptyDefDesc, 0x10, 0);
        for (u32 i = 0; i < 3; i++) self().Plant32(0x02013AC4 + 4 * i, kEmptyDefDesc);
        // Ids of the definition predicates that no test uses.
        self().Plant32(0x02014D14, 0x7000); // the pair of ids that keep their type
        self().Plant32(0x02302318, 0x7100); // the id whose type the held record gives
        self().Plant32(0x02014CE8, 0x7200); // the variant group's id from the game data
        self().Plant32(0x02014D80, 0x7300); // the pair of ids a user does not aim at itself
        entry = Entry(1);

        self().Plant32(0x0200CAF8, kOutcomeClass);
        self().Plant32(0x0200CA84, kOutcomeIdClass9);
        self().Plant32(0x0200CA88, kOutcomeIdOther);
        self().Ov29Fake(kOutcomeClass, [this](u32* r) {
            EXPECT_NE(r[0], 0u) << "only a value to classify";
            classified.push_back(r[0]);
            return outcomeClass;
        });
        self().Ov29Fake(kAmount, [this](u32* r) {
            u32 w[7];
            for (u32 i = 0; i < 7; i++) w[i] = fen::StackArg(i);
            const AmountOutcome o{r[0], r[1], r[2], r[3], w[0], w[1], w[2], w[3], w[4], w[5], w[6]};
            outcomes.push_back(o);
            if (o.flagAddress != 0) RecompWrite8(o.flagAddress, o.amount == 0 ? 1 : noEffect);
        });
        // The routine behind the slot-level veneer EntityShownCheck1's word:
        // (entity, weight 1) -> the entity's slot level, 0 here.
        self().Plant32(0x022FFF58, kSlotLevel);
        self().Ov29Returns(kSlotLevel, 0);
        // The grid kind's answer behind CallWithGridKindTable's word: no override.
        self().Plant32(0x02336220, kGridKindAnswer);
        self().Ov29Returns(kGridKindAnswer, 0);
        // The overview map not loaded (no glyphs, not drawing) and the key
        // position unset: the tile repaints and the redraw of the whole grid
        // run for real and paint nothing; the view's display and redraw (no
        // translation) doubled.
        self().Plant32(0x023398C4, kOverview + 0x00); // the default glyphs
        self().Plant32(0x023398CC, kOverview + 0x10); // the overview record
        self().Plant32(0x023398D0, kOverview + 0x30); // its switches
        self().Plant32(0x02339D78, kOverview + 0x40); // the layer record
        self().Plant32(0x0204AECC, kOverview + 0x50); // the game's byte record
        self().Fill(kOverview, 0x60, 0);
        self().Plant32(self().kModeStateBlock + kMsKeyPos2, 0xFFFFFFFF);
        for (u32 a : {UpdateViewDisplay_routine.address, DrawGridView_routine.address}) self().Ov29Double(a);
        UseTileLookups();
        // The message arguments that name a record run for real over the text
        // module's argument slots (20 bytes each in three tables) and the
        // extra blocks behind their words.
        self().Plant32(0x02025070, kTextSlots);
        self().Plant32(0x02025074, kTextSlots + 0x100);
        self().Plant32(0x02025078, kTextSlots + 0x200);
        u32 extra = kTextSlots + 0x300;
        for (u32 pool : {0x02344B6Cu, 0x02344B98u, 0x02344BCCu}) self().Plant32(pool, extra += 16);
        self().Fill(kTextSlots, 0x340, 0);
        self().Ov29Through(ShowMessageArg_routine.address, &ShowMessageArg);
        self().Ov29Through(SetMessageArgRecord_routine.address, &SetMessageArgRecord);
        // The carried-record test and the action-tile code (ModeState
        // +0xCD38, 0 for an entity carrying record 52 that condition 0x6F does
        // not hide) run for real, their calls recorded.
        self().Ov29Through(EntityFlags62_routine.address, &EntityFlags62);
        self().Ov29Through(AmbientIndexFor_routine.address, &AmbientIndexFor);
        // The turn's ambient update runs for real over ModeState's timers, its
        // calls recorded, and so does the colour fade it runs on a change
        // (announce flag), toward the zeroed colour records.
        self().Ov29Through(AmbientTurnUpdate_routine.address, &AmbientTurnUpdate);
        self().UseAmbientFade();
        self().Ov29Through(AmbientColourFade_routine.address, &AmbientColourFade);
        // The terrain test runs for real over the grid-kind tables of layout
        // 0: no table byte, class byte 0 (classes 0, 1 and 3 allowed).
        self().Plant32(0x02337EBC, kGridKinds);
        self().Plant32(0x02337E90, kGridKinds + 0x10);
        self().Fill(kGridKinds, 0x20, 0);
        self().Put16(self().kModeStateBlock + kMsLayoutId, 0);
        self().Ov29Through(TileTerrainCheck_routine.address, &TileTerrainCheck);
        // The preparation test runs for real over the ROM's state table,
        // empty until a test pairs an effect with a +0xD2 value.
        self().Plant32(0x02324618, kStateTable);
        self().Fill(kStateTable, kStateRows * 4, 0);
        stateRows = 0;
        self().Ov29Through(EffectTargetCheckB_routine.address, &EffectTargetCheckB);
    }


    // The entry a driver builds for a one-off use of `effectId`: in use, one
    // use, no bonus.
    u32 Entry(u32 effectId, u32 at = kEntry) {
        self().Put8(at + kEeFlags, 1);
        self().Put8(at + 1, 0);
        self().Put16(at + kEeState, 0);
        self().Put16(at + kEeEffectId, effectId);
        self().Put8(at + kEeUses, 1);
        self().Put8(at + kEeBonus, 0);
        return at;
    }
    void EffectId(u32 id) { self().Put16(kEntry + kEeEffectId, id); }
    u32 EffectId() { return self().Peek16(kEntry + kEeEffectId); }

    static constexpr u32 Def(u32 effectId) { return kDefs + kDefBytes * effectId; }
    // The type (+2), strength (s16 +0) and byte +15 of an id's definition.
    void Define(u32 effectId, u32 type, s32 strength, u32 byte15 = 0) {
        self().Put8(Def(effectId) + 2, type);
        self().Put16(Def(effectId), static_cast<u32>(strength));
        self().Put8(Def(effectId) + 15, byte15);
    }
    // Definition `id`'s bytes +2 and +3.
    void Definition(u32 id, u32 byte2, u32 byte3) {
        self().Put8(Def(id) + 2, byte2);
        self().Put8(Def(id) + 3, byte3);
    }
    void DefByte(u32 id, u32 offset, u32 value) { self().Put8(Def(id) + offset, value); }

    // The tile records of ModeState's grid.
    static constexpr u32 GridTile(s32 x, s32 y) {
        return ov29test::ModeStateTest::kModeStateBlock + kMsTiles + kTileRowBytes * static_cast<u32>(y) +
               kTileBytes * static_cast<u32>(x);
    }
    // The real tile lookups over ModeState's grid, through the pointer table
    // as InitTileTable builds it; outside the grid the default tile (a copy
    // in the scratch record for GridCellLookup).
    void UseTileLookups() {
        self().RemoveRow(GetTilePtr_routine.address);
        self().RemoveRow(GridCellLookup_routine.address);
        for (u32 pool : {0x0233615Cu, 0x023361C8u}) self().Plant32(pool, kOutsideTile + 0x20);
        self().Plant32(kOutsideTile + 0x20, kOutsideTile);
        self().Plant32(0x023361CC, kOutsideTile + 0x40);
        self().Fill(kOutsideTile, kTileBytes, 0);
        self().Fill(kOutsideTile + 0x40, kTileBytes, 0);
        for (s32 y = 0; y < static_cast<s32>(kGridRows); y++)
            for (s32 x = 0; x < static_cast<s32>(kGridColumns); x++)
                self().Plant32(self().kModeStateBlock + kMsTilePtrTable + static_cast<u32>(y) * kTilePtrRowBytes +
                                   4 * static_cast<u32>(x),
                               GridTile(x, y));
    }

    // Layout 0's grid-kind table byte: nonzero lets entities stand on class 0 only.
    void GridKindTableByte(u32 value) { self().Put8(kGridKinds, value); }

    // A row of the state table: an entity whose +0xD2 holds `value` is in
    // the state effect `effectId` prepares.
    void PairState(u32 effectId, u32 value) {
        ASSERT_LT(stateRows, kStateRows - 1);
        self().Put16(kStateTable + 4 * stateRows, effectId);
        self().Put8(kStateTable + 4 * stateRows + 2, value);
        stateRows++;
    }

    // The outcome id of pass-through `value` for the entry's effect id.
    u32 OutcomeIdFor(u32 value) const {
        if ((value & 0xFFFF) == 0) return fen::Sext16(RecompRead16(kEntry + kEeEffectId));
        return outcomeClass == 9 ? kOutcomeIdClass9 : kOutcomeIdOther;
    }
    std::vector<AmountOutcome> TakeOutcomes() { return std::exchange(outcomes, {}); }

    // A pool word holding the address of a game variable with `value`.
    u32 PlantVariable(u32 pool, u32 value) {
        const u32 at = self().PlantPool(pool, 4);
        self().Plant32(at, value);
        return at;
    }
    u32 PlantVariable16(u32 pool, s32 value) {
        const u32 at = self().PlantPool(pool, 4);
        self().Put16(at, static_cast<u32>(value));
        return at;
    }
    // Pool words holding their own text ids ("T<id>" lines).
    static constexpr u32 TextOf(u32 pool) { return 0x5000 + (pool & 0xFFF); }
    void PlantTexts(std::initializer_list<u32> pools) {
        for (u32 pool : pools) self().Plant32(pool, TextOf(pool));
    }

    // The translated routine at `routine` run for real, its calls recorded.
    void Real(const fen::Routine& routine, void (*native)()) {
        self().OverlayThrough(routine.overlay, routine.address & ~1u, native);
    }
    // The recorded calls to the given addresses, in order.
    static std::vector<u32> OrderOf(std::initializer_list<u32> addresses) {
        std::vector<u32> out;
        for (u32 a : Self::CallOrder())
            for (u32 want : addresses)
                if (a == want) out.push_back(a);
        return out;
    }
    // r0..r3 and the first `stackWords` stacked words of each recorded call.
    static std::vector<std::vector<u32>> Args(u32 address, u32 stackWords = 0) {
        std::vector<std::vector<u32>> out;
        for (const fentest::Call& c : Self::CallsTo(address)) {
            out.push_back({c.r0, c.r1, c.r2, c.r3});
            for (u32 i = 0; i < stackWords && i < 3; i++) out.back().push_back(c.stack[i]);
        }
        return out;
    }
    static std::vector<std::vector<u32>> Args(const fen::Routine& routine, u32 stackWords = 0) {
        return Args(routine.address, stackWords);
    }
    static u32 Count(u32 address) { return static_cast<u32>(Self::CallsTo(address).size()); }
    static u32 Count(const fen::Routine& routine) { return Count(routine.address); }

    u32 entry = 0, stateRows = 0;
    u32 outcomeClass = 0, noEffect = 0;
    std::vector<u32> classified; // the values OutcomeIdSelect's class routine saw
    std::vector<AmountOutcome> outcomes;
};

} // namespace effect_records
