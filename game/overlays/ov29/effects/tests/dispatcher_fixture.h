// The fixture of DispatchEffectById: the effect fixture with the
// dispatcher's pool words planted (its prepared values in globals, each
// message word holding its own low halfword as the text id, E1 = 465), a
// target list, the intercept records and the takeover block in ModeState,
// the relation and direction tables, and the callees without a translation
// answering by their contracts: the entry tests (none excludes, none of the
// class tests holds), the accuracy roll (`accuracy`), the adjacency test by
// tile distance, the overlay-10 visual kind (`pairVisual`), the animation
// sequences, the side visual, the message argument, the turn toward, the
// status requests, the neighbour search (`neighbour`), the stage drop and the
// special id set over its pool word. Handlers are doubled by the test.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "game/overlays/ov29/effects/tests/effect_fixture.h"

namespace dispatcher_fixture {
using namespace effect_fixture;

class DispatcherFixture : public EffectFixture {
protected:
    static constexpr u32 kList = 0x02285000, kRelationTable = 0x02285200, kDirectionTable = 0x02285240,
                         kKinds = 0x02285280;
    // Test routines behind pool words: the grid kind's routine and the neighbour's veto.
    static constexpr u32 kGridKindRoutine = 0x02301410, kVetoRoutine = 0x02301420, kGridKindAnswer = 0x02301430;
    static constexpr u32 kE1 = 465, kSpecialL = 0x2F0;
    static constexpr u32 kClassB = EffectTargetCheckB_routine.address, kClassA = EffectTargetCheck_routine.address,
                         kExcluded = EffectExcludedFor_routine.address, kAccuracy = EffectHitRoll_routine.address,
                         kAdjacent = EntityAdjacentReach_routine.address,
                         kVisualKind = Ov10EffectWord_routine.address,
                         kPairAnim = PlayEffectPairAnimation_routine.address,
                         kTargetAnim = PlayEffectTargetAnimation_routine.address,
                         kSideVisual = ThrowBackObject_routine.address, kShowArg2 = ShowMessageArg_routine.address,
                         kTurnToward = TurnEntityToward_routine.address,
                         kRequestsA = ApplyStatusRequestsA_routine.address,
                         kRequestsB = ApplyStatusRequestsB_routine.address,
                         kNeighbour = FindAdjacentWithCondition_routine.address,
                         kStageDrop = AdjustTargetHalfword24_routine.address,
                         kSpecialSet = EffectIdSpecialSet_routine.address;

    // The prepared values in their globals.
    static constexpr s32 kGuardCost = 3, kReflectPercent = 40, kDeflectThreshold = 30;
    static constexpr u32 kArgA = 0xA1, kArgB = 0xB2, kS1 = 0x51, kS2 = 0x52, kS3 = 0x53;

    void SetUp() override {
        EffectFixture::SetUp();
        PlantOverlaySignature(10);
        Put16(PlantPool(0x0232F7AC, 4), static_cast<u32>(kGuardCost));
        Plant32(PlantPool(0x0232F7B0, 4), kArgA);
        Plant32(PlantPool(0x0232F7B4, 4), static_cast<u32>(kReflectPercent));
        Plant32(PlantPool(0x0232F7B8, 4), kArgB);
        Put16(PlantPool(0x0232F7BC, 4), static_cast<u32>(kDeflectThreshold));
        Put16(PlantPool(0x0232F7C0, 4), kS1);
        Put16(PlantPool(0x0232F7C4, 4), kS2);
        Put16(PlantPool(0x0232F7D4, 4), kS3);
        cleared = PlantPool(0x0232F7D0, 4);
        lastHit = PlantPool(0x023329D4, 4);
        userChance = PlantPool(0x023329DC, 4);
        refusalByte = PlantPool(0x0232F838, 4);
        counterA = PlantPool(0x0232F800, 4);
        counterB = PlantPool(0x0232F804, 4);
        Plant32(0x0232F7D8, kModeStatePointerWord); // the takeover block is ModeState
        Plant32(0x0232F7E8, kStepTable);
        Plant32(0x0232F7EC, kE1);
        Plant32(0x0232F85C, 511);
        for (u32 pool = 0x0232F7DC; pool <= 0x0232F858; pool += 4)
            if (pool != 0x0232F7E8 && pool != 0x0232F7EC && pool != 0x0232F800 && pool != 0x0232F804 &&
                pool != 0x0232F838)
                Plant32(pool, pool & 0xFFFF);
        for (u32 pool : {0x0232F81Cu, 0x0232F828u, 0x0232F830u, 0x0232F834u})
            Plant32(pool, 0x7400); // ids no test uses
        Plant32(0x023329D8, 0x7400);
        Plant32(0x023329E0, 0x29E0);
        Plant32(0x023329E4, 0x29E4);

        // FindRedirectEntity's block and kinds; the records empty.
        Plant32(0x01FFBF74, kModeStatePointerWord);
        Plant32(0x01FFBF70, kKinds);
        Fill(kKinds, 4, 0);
        // The relation table of EntityConditionState: 1 across sides.
        Plant32(0x023018A8, kRelationTable);
        for (u32 i = 0; i < 32; i++) Put8(kRelationTable + i, ((i >> 2) & 1) != ((i >> 1) & 1) ? 1 : 0);
        // DirectionBetween by the signs of dy (rows) and dx (columns).
        const u32 directions[9] = {5, 4, 3, 6, 0, 2, 7, 0, 1};
        Plant32(0x022E9088, kDirectionTable);
        for (u32 i = 0; i < 9; i++) Plant32(kDirectionTable + 4 * i, directions[i]);
        Plant32(0x022FB674, 999); // the quarter test's cap
        Plant32(0x022E089C, kGridKindRoutine);
        Ov29Fake(kGridKindRoutine, [this](u32*) { return gridKindRefuses; });
        // The grid kind's answer behind CallWithGridKindTable's word: no
        // override; and the warp's grid-kind test: the grid refuses warps.
        Plant32(0x02336220, kGridKindAnswer);
        Ov29Returns(kGridKindAnswer, 0);
        Ov29Returns(FixedKindFlagB_routine.address, 0);
        Plant32(0x02300DC8, kVetoRoutine);
        Ov29Fake(kVetoRoutine, [this](u32*) { return veto; });
        Plant32(0x023245A0, kSpecialL);

        Ov29Fake(kClassB, [this](u32*) { return classB; });
        Ov29Fake(kClassA, [](u32*) { return 0u; });
        Ov29Fake(kExcluded, [this](u32* r) { return excluded.count(r[0]) ? 1u : 0u; });
        // EffectHitRoll(user, target, entry, 0; stacked accuracy argument).
        Ov29Fake(kAccuracy, [this](u32* r) { return missed.count(r[1]) ? 0u : 1u; });
        // EntitiesAdjacentReachable(a, b): 0 for a itself, 1 within a tile.
        Ov29Fake(kAdjacent, [](u32* r) {
            if (r[0] == r[1]) return 0u;
            const s32 dx =
                static_cast<s16>(RecompRead16(r[0] + kEntTileX)) - static_cast<s16>(RecompRead16(r[1] + kEntTileX));
            const s32 dy =
                static_cast<s16>(RecompRead16(r[0] + kEntTileY)) - static_cast<s16>(RecompRead16(r[1] + kEntTileY));
            return dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1 ? 1u : 0u;
        });
        OverlayDouble(10, kVisualKind, fentest::ResultOf([this](u32*) { return pairVisual ? 1u : 0u; }));
        for (u32 a : {kPairAnim, kTargetAnim, kSideVisual, kShowArg2, kRequestsA, kRequestsB, kStageDrop})
            Ov29Double(a);
        Ov29Fake(kTurnToward, [](u32* r) { EXPECT_NE(r[0], r[1]) << "an entity turns toward another"; });
        Ov29Fake(kNeighbour, [this](u32*) { return neighbour; });
        // EffectIdSpecialSet(entry): ids 0xEE, 0xEF, 0xF2, 0x110, L, L + 2, L + 0x29.
        Ov29Fake(kSpecialSet, [](u32* r) {
            const u32 id = RecompRead16(r[0] + kEeEffectId), l = RecompRead32(0x023245A0);
            return id == 0xEE || id == 0xEF || id == 0xF2 || id == 0x110 || id == l || id == l + 2 || id == l + 0x29
                       ? 1u
                       : 0u;
        });
        Fill(kList, 65 * 4, 0);
        List({target});
        ForgetCalls();
    }

    // The target list, ended by 0.
    void List(const std::vector<u32>& targets) {
        Fill(kList, 65 * 4, 0);
        for (size_t i = 0; i < targets.size(); i++) Plant32(kList + 4 * static_cast<u32>(i), targets[i]);
    }
    // A handler double at `address` answering `result`.
    void Handler(u32 address, u32 result = 1) { Ov29Returns(address, result); }
    // Runs the dispatcher on the list with the entry of `effectId`.
    void Dispatch(u32 effectId, u32 passThrough = 0, u32 mark = 0) {
        Forget();
        resolves.clear();
        applies.clear();
        Put16(entry + kEeEffectId, effectId);
        CallWith(DispatchEffectById_routine.address, {kList, user, entry, passThrough}, {mark});
    }
    // The recorded calls to the given addresses, in order.
    static std::vector<u32> OrderOf(std::initializer_list<u32> addresses) {
        std::vector<u32> out;
        for (u32 a : CallOrder())
            for (u32 want : addresses)
                if (a == want) out.push_back(a);
        return out;
    }
    // The definition's target code (+4) of an id.
    void TargetCode(u32 effectId, u32 code) { Put16(Def(effectId) + 4, code); }

    u32 cleared = 0, lastHit = 0, userChance = 0, refusalByte = 0, counterA = 0, counterB = 0;
    u32 classB = 0, gridKindRefuses = 0, veto = 0, neighbour = 0;
    bool pairVisual = false;
    std::set<u32> excluded, missed;
};

} // namespace dispatcher_fixture
