// The effect resolution's own state for any fixture of overlay 29 whose
// entities stand on a grid behind the real tile lookups (WithEffectUse<Self>, with WithStepTests and WithEffectWaits
// beside it):
// - the dispatcher's words (UseDispatchWords): the usability tests' fixed
//   ids out of the way, row n of the grid's index table gives n, the
//   forwarding routine's target records its call;
// - the dispatch by its contract (UseDispatcherContracts): the dispatch
//   itself (every effect handler behind it) records its id, message value,
//   use count and target list (`dispatched`) and runs `onDispatch`; the
//   effect animations (overlay 10's sequences) play and overlay 10's
//   animation flag answers 0;
// - the slot uses (UseSlotEffects): the slot and resolution texts holding
//   ids of their own (TextIdOf), a definition's use text by its id, the log's text veneers, the run state, the
//   secondary entity's cell, no substitution, double pass or take-over unless a test asks, the front swap's id
//   kSlotSwapId, the D0 follow-up's rate 4, the effect resolution, front swap, action mark, handler helper and
//   pending points for real and recorded; the +0xD0 setter A (not translated) recorded, the step toward a neighbour
//   tile by its contract (an open tile, terrain class 1, inside the grid passes; its real form reads every kind's
//   terrain tables) and the grid kind's answer `gridKindAnswer`.
// The base keeps the definitions, conditions, names, message log and frame
// waits; a base without overlay 10's side of the effect waits takes the idle
// one (UseIdleEffects, effect_waits.h).
#pragma once

#include <functional>
#include <vector>

#include "game/declarations/ov10.h"
#include "game/overlays/ov29/layout.h"
#include "game/overlays/ov29/tests/effect_waits.h"
#include "game/overlays/ov29/tests/step_services.h"

namespace ov29effectuse {
using fen::u32;

// The text id a pool word holds: unique per word.
constexpr u32 TextIdOf(u32 pool) { return 0x1000 + (pool & 0xFFF); }

// The run state, GridKindDispatchB's routine and the front swap's id.
constexpr u32 kEffectRunState = 0x0229D000, kGridKindRoutine = 0x0229E000, kSlotSwapId = 40;

template <class Self>
class WithEffectUse {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kPickRowsTable = 0x0228E000, kForwardTarget = 0x0228EA00;
    // The secondary entity's cell, the signed chances and the D0 rate record.
    static constexpr u32 kSecondaryCell = 0x0229E100, kTakeOverChance = 0x0229E110, kD0Rate = 0x0229E120;
    static constexpr u32 kSlotTexts[] = {0x02321A48, 0x02321A4C, 0x02321A50, 0x02321A58, 0x02321A5C, 0x02321A60,
                                         0x02321A64, 0x02321A6C, 0x02321A70, 0x02321430, 0x02321434};
    static constexpr u32 kMidTexts[] = {0x02322D24, 0x02322D2C, 0x02322D30, 0x02322D34,
                                        0x02322D38, 0x02322D3C, 0x02322D40, 0x02322D5C};

    struct Dispatch {
        u32 id, msgValue, countUse;
        std::vector<u32> list;
    };

    void UseDispatchWords() {
        for (u32 pool : {0x02324BE4u, 0x02324C98u}) self().Plant32(pool, 0xFFFFFFFF);
        self().Plant32(0x02328108, ov29::kModeStatePointerWord);
        self().Plant32(0x0232810C, kPickRowsTable);
        for (u32 row = 0; row < 199; row++) self().Put16(kPickRowsTable + 12 * row, row);
        self().Plant32(0x023383B4, kForwardTarget);
        self().Plant32(0x023383B8, 0x4D);
        self().Fake(kForwardTarget, [](u32* r) { EXPECT_EQ(r[1], 0x4Du) << "the forwarding routine's constant"; });
    }
    void UseDispatcherContracts(u32 user) {
        (void)user;
        UseDispatchWords();
        self().Ov29Fake(DispatchEffectById_routine.address, [this](u32* r) {
            std::vector<u32> list;
            for (u32 k = 0; k < 65 && RecompRead32(r[0] + 4 * k) != 0; k++)
                list.push_back(RecompRead32(r[0] + 4 * k));
            dispatched.push_back({RecompRead16(r[2] + ov29::kEeEffectId), r[3], fen::StackArg(0), list});
            if (onDispatch) onDispatch(r);
        });
        self().Ov29Returns(PlayEffectLeadAnimation_routine.address, 0x55);
        self().Ov29Double(PlayEffectUseAnimation_routine.address);
        self().OverlayDouble(10, Ov10EffectAnimFlag_routine.address, fentest::ReturnsValue(0));
    }
    // The step tests for real (step_services.h), the one toward a
    // neighbour tile recorded, with every exit of every tile of the grid
    // open: a step is open unless its target tile is closed or held by an
    // entity of another kind than 1.
    void UseRealStepTests() {
        self().UseStepTests();
        self().Ov29Through(NeighbourTileTestB_routine.address, &NeighbourTileTestB);
        const u32 table = RecompRead32(ov29::kModeStatePointerWord) + ov29::kMsTilePtrTable;
        for (u32 y = 0; y < ov29::kGridRows; y++)
            for (u32 x = 0; x < ov29::kGridColumns; x++)
                self().AllExits(RecompRead32(table + y * ov29::kTilePtrRowBytes + 4 * x));
    }
    // The slot uses on the real effect resolution (see above); the user must
    // stand on an open tile.
    void UseSlotEffects(u32 user) {
        for (u32 pool : kSlotTexts) self().Plant32(pool, TextIdOf(pool));
        for (u32 pool : kMidTexts) self().Plant32(pool, TextIdOf(pool));
        for (u32 pool : {0x02322D44u, 0x02321A54u}) self().Plant32(pool, kEffectRunState);
        self().Fill(kEffectRunState, 0x20, 0);
        self().Plant32(0x02322D58, kSecondaryCell);
        self().Plant32(kSecondaryCell, 0);
        // No id is substituted or takes a double pass.
        for (u32 pool : {0x02322D18u, 0x02322D48u, 0x02322D54u, 0x02322D60u}) self().Plant32(pool, 0xFFFF);
        self().Plant32(0x02322D50, kTakeOverChance);
        self().Put16(kTakeOverChance, 0);
        self().Plant32(0x02322D4C, kTakeOverChance);
        // The use text of a definition continues at the text by id, the
        // log's two text veneers at the real line append.
        self().Plant32(0x02013C60, TextByIdToScratch_routine.address);
        for (u32 pool : {0x0234B34Cu, 0x0234B4C8u}) self().Plant32(pool, LogAppend_routine.address);
        self().Plant32(0x02321A68, kSlotSwapId);
        self().Plant32(0x02321A74, kD0Rate);
        self().Put16(kD0Rate, 4);
        self().Put16(kD0Rate + 2, 4);
        UseDispatcherContracts(user);
        self().Ov29Through(ResolveEffectMid_routine.address, &ResolveEffectMid);
        self().Ov29Through(ResolveEffectFrontSwap_routine.address, &ResolveEffectFrontSwap);
        self().Ov29Through(MarkActionRecord_routine.address, &MarkActionRecord);
        self().Ov29Double(SetStatusD0_A_routine.address);
        self().Ov29Through(EffectHandlerHelperA_routine.address, &EffectHandlerHelperA);
        self().Ov29Through(ApplyPendingPoints_routine.address, &ApplyPendingPoints);
        UseRealStepTests();
        self().Plant32(0x022ED884, kGridKindRoutine); // GridKindDispatchB's routine
        self().Fake(kGridKindRoutine, [this](u32*) { return gridKindAnswer; });
    }
    std::vector<u32> DispatchedIds() const {
        std::vector<u32> out;
        for (const auto& d : dispatched) out.push_back(d.id);
        return out;
    }
    // An entry no usability test lets through.
    void Unusable(u32 entry) { self().Put8(entry + ov29::kEeFlags, self().Peek8(entry + ov29::kEeFlags) | 0x20); }

    std::vector<Dispatch> dispatched;
    std::function<void(u32*)> onDispatch;
    u32 gridKindAnswer = 1;
};

} // namespace ov29effectuse
