// The fixture of DispatchEffectById over an effect fixture
// (WithDispatcher<Self>, its step UseDispatcher; DispatcherFixture over the plain one): the
// dispatcher's pool words planted (its prepared values in globals, each
// message word holding its own low halfword as the text id, E1 = 465), a
// target list, the intercept records and the takeover block in ModeState,
// the relation and direction tables, an open grid; the entry tests (an
// empty state list, an entity excluded by its lift state, Exclude), the
// preparation test with no state in place, the accuracy roll (a sure hit by
// every definition), the adjacency test, the turn toward, the neighbour
// search, the status requests and the special id set run for real; the
// overlay-10 visual kind (`pairVisual`, no translation) and, translated but
// doubled, the target and pair animations and the side visual, which play
// and fly overlay 10's effects frame by frame (anim_sequences_test runs
// them over a planted effect system). Id 10's handler runs for real behind
// a recorder: it lowers the second stage of its target's third pair
// (LowerTargetHalfword2C by its contract), which HandledTarget reads back.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "game/overlays/ov29/effects/tests/effect_fixture.h"

namespace dispatcher_fixture {
using namespace effect_fixture;

template <class Self>
class WithDispatcher {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kList = 0x02285000, kRelationTable = 0x02285200, kDirectionTable = 0x02285240,
                         kKinds = 0x02285280, kStateList = 0x022852A0, kDirectionBits = 0x022852B0;
    // Test routines behind pool words: the grid kind's routine and the neighbour's veto.
    static constexpr u32 kGridKindRoutine = 0x02301410, kVetoRoutine = 0x02301420;
    static constexpr u32 kE1 = 465, kSpecialL = 0x2F0;
    static constexpr u32 kClassA = EffectTargetCheck_routine.address, kExcluded = EffectExcludedFor_routine.address,
                         kAccuracy = EffectHitRoll_routine.address, kAdjacent = EntityAdjacentReach_routine.address,
                         kVisualKind = Ov10EffectWord_routine.address,
                         kPairAnim = PlayEffectPairAnimation_routine.address,
                         kTargetAnim = PlayEffectTargetAnimation_routine.address,
                         kSideVisual = ThrowBackObject_routine.address,
                         kTurnToward = TurnEntityToward_routine.address,
                         kRequestsA = ApplyStatusRequestsA_routine.address,
                         kRequestsB = ApplyStatusRequestsB_routine.address,
                         kNeighbour = FindAdjacentWithCondition_routine.address,
                         kStageDrop = AdjustTargetHalfword24_routine.address,
                         kSpecialSet = EffectIdSpecialSet_routine.address;

    static constexpr u32 kId = 10, kHandler = EffectHandler10_routine.address;

    // The prepared values in their globals.
    static constexpr s32 kGuardCost = 3, kReflectPercent = 40, kDeflectThreshold = 30;
    static constexpr u32 kArgA = 0xA1, kArgB = 0xB2, kS1 = 0x51, kS2 = 0x52, kS3 = 0x53;

    // The set-up step, after the base fixture's.
    void UseDispatcher() {
        // No effect's preparation state is in place.
        self().Fill(self().kStateTable, self().kStateRows * 4, 0);
        self().PlantOverlaySignature(10);
        self().Put16(self().PlantPool(0x0232F7AC, 4), static_cast<u32>(kGuardCost));
        self().Plant32(self().PlantPool(0x0232F7B0, 4), kArgA);
        self().Plant32(self().PlantPool(0x0232F7B4, 4), static_cast<u32>(kReflectPercent));
        self().Plant32(self().PlantPool(0x0232F7B8, 4), kArgB);
        self().Put16(self().PlantPool(0x0232F7BC, 4), static_cast<u32>(kDeflectThreshold));
        self().Put16(self().PlantPool(0x0232F7C0, 4), kS1);
        self().Put16(self().PlantPool(0x0232F7C4, 4), kS2);
        self().Put16(self().PlantPool(0x0232F7D4, 4), kS3);
        cleared = self().PlantPool(0x0232F7D0, 4);
        lastHit = self().PlantPool(0x023329D4, 4);
        userChance = self().PlantPool(0x023329DC, 4);
        refusalByte = self().PlantPool(0x0232F838, 4);
        counterA = self().PlantPool(0x0232F800, 4);
        counterB = self().PlantPool(0x0232F804, 4);
        // No target hit yet and both target counters at their start.
        for (u32 word : {lastHit, counterA, counterB}) self().Plant32(word, 0);
        self().Plant32(0x0232F7D8, kModeStatePointerWord); // the takeover block is ModeState
        self().Plant32(0x0232F7E8, Self::kStepTable);
        self().Plant32(0x0232F7EC, kE1);
        self().Plant32(0x0232F85C, 511);
        for (u32 pool = 0x0232F7DC; pool <= 0x0232F858; pool += 4)
            if (pool != 0x0232F7E8 && pool != 0x0232F7EC && pool != 0x0232F800 && pool != 0x0232F804 &&
                pool != 0x0232F838)
                self().Plant32(pool, pool & 0xFFFF);
        for (u32 pool : {0x0232F81Cu, 0x0232F828u, 0x0232F830u, 0x0232F834u})
            self().Plant32(pool, 0x7400); // ids no test uses
        self().Plant32(0x023329D8, 0x7400);
        self().Plant32(0x023329E0, 0x29E0);
        self().Plant32(0x023329E4, 0x29E4);

        // FindRedirectEntity's block and kinds; the records empty.
        self().Plant32(0x01FFBF74, kModeStatePointerWord);
        self().Plant32(0x01FFBF70, kKinds);
        self().Fill(kKinds, 4, 0);
        // The relation table of EntityConditionState: 1 across sides.
        self().Plant32(0x023018A8, kRelationTable);
        for (u32 i = 0; i < 32; i++) self().Put8(kRelationTable + i, ((i >> 2) & 1) != ((i >> 1) & 1) ? 1 : 0);
        // DirectionBetween by the signs of dy (rows) and dx (columns).
        const u32 directions[9] = {5, 4, 3, 6, 0, 2, 7, 0, 1};
        self().Plant32(0x022E9088, kDirectionTable);
        for (u32 i = 0; i < 9; i++) self().Plant32(kDirectionTable + 4 * i, directions[i]);
        self().Plant32(0x022FB674, 999); // the quarter test's cap
        self().Plant32(0x022E089C, kGridKindRoutine);
        self().Ov29Fake(kGridKindRoutine, [this](u32*) { return gridKindRefuses; });
        self().Plant32(0x02300DC8, kVetoRoutine);
        self().Ov29Fake(kVetoRoutine, [this](u32*) { return veto; });
        self().Plant32(0x023245A0, kSpecialL);

        // The entry tests run for real, their calls recorded: the ROM's state
        // list is empty (the class test never holds); an entity is excluded
        // by its lift state (Exclude).
        self().Plant32(0x02324694, kStateList);
        self().Fill(kStateList, 4, 0);
        self().Ov29Through(kClassA, &EffectTargetCheck);
        self().Ov29Through(kExcluded, &EffectExcludedFor);
        self().Ov29Through(kSpecialSet, &EffectIdSpecialSet);
        // The accuracy roll runs for real: every effect's definition gives a
        // sure hit (accuracy byte +10 above 100) unless a test lowers it.
        for (u32 id = 0; id < self().kDefIds; id++) self().DefByte(id, 10, 0xFF);
        self().Ov29Through(kAccuracy, &EffectHitRoll);
        // The adjacency test and the turn toward run for real: every tile
        // opens toward every side, so that a neighbour may step across.
        self().PlantSteps(0x023012EC, 0x023012F0);
        self().Plant32(0x023012F4, kDirectionBits);
        for (u32 d = 0; d < 8; d++) self().Put8(kDirectionBits + d, 1u << d);
        for (u32 i = 0; i < kGridColumns * kGridRows; i++)
            self().Plant32(self().Ms(kMsTiles) + kTileBytes * i + kTrExitMasks, 0xFFFFFFFF);
        self().Ov29Through(kAdjacent, &EntityAdjacentReach);
        self().Ov29Through(kTurnToward, &TurnEntityToward);
        self().OverlayDouble(10, kVisualKind, fentest::ResultOf([this](u32*) { return pairVisual ? 1u : 0u; }));
        for (u32 a : {kPairAnim, kTargetAnim, kSideVisual}) self().Ov29Double(a);
        // The one-shot status requests run for real (none requested unless a
        // test sets the bits).
        self().Ov29Through(kRequestsA, &ApplyStatusRequestsA);
        self().Ov29Through(kRequestsB, &ApplyStatusRequestsB);
        // The neighbour search runs for real over the step table.
        self().Plant32(0x02338284, self().kStepTable);
        self().Ov29Through(kNeighbour, &FindAdjacentWithCondition);
        RealHandler10();
        self().PlantVariable(0x023260A4, 1); // id 10's stage index
        // Nothing of an earlier use is pending on the user: no status request,
        // no one-shot warp or stage drop, no fired pre-roll, no leader byte. Every actor is
        // a plain one of its side (bytes +0x08 and +0x09 clear) that a
        // redirect may take (lift mode 0), its maximum its base.
        const u32 userData = self().Data(self().user);
        self().Fill(userData + kDataFlags18C, 4, 0);
        self().Fill(userData + kDataFlags192, 2, 0);
        for (u32 field : {kDataWarpRequest, kDataStageRequest, kDataPreRollFired, kDataLeader})
            self().Fill(userData + field, 1, 0);
        for (u32 slot = 0; slot < kActorSlots; slot++) {
            self().Fill(Self::ActorData(slot) + kDataByte08, 2, 0);
            self().Fill(Self::ActorData(slot) + kDataLiftMode, 1, 0);
            self().Fill(Self::ActorData(slot) + kDataBonusMax, 2, 0);
        }
        self().Fill(kList, 65 * 4, 0);
        List({self().target});
        self().ForgetCalls();
    }

    // Id 10's handler for real behind its recorder; `before` runs first, as a
    // handler's own work before its effect would.
    void RealHandler10(std::function<void(u32*)> before = {}) {
        self().Ov29Through(kHandler, &EffectHandler10, std::move(before));
    }
    // The targets id 10's handler got, each seen in what it did.
    std::vector<u32> HandledTargets() {
        std::vector<u32> out;
        for (const auto& c : self().CallsTo(kHandler)) out.push_back(c.r1);
        std::vector<std::vector<u32>> lowered;
        for (const auto& c : self().CallsTo(kHandler)) lowered.push_back({c.r0, c.r1, 1, 1});
        EXPECT_EQ(self().Args(self().kLower2C), lowered) << "a stage lowered on each";
        return out;
    }
    u32 HandledTarget() {
        const std::vector<u32> targets = HandledTargets();
        return targets.size() == 1 ? targets[0] : 0;
    }

    // The target list, ended by 0.
    void List(const std::vector<u32>& targets) {
        self().Fill(kList, 65 * 4, 0);
        for (size_t i = 0; i < targets.size(); i++) self().Plant32(kList + 4 * static_cast<u32>(i), targets[i]);
    }
    // Runs the dispatcher on the list with the entry of `effectId`.
    void Dispatch(u32 effectId, u32 passThrough = 0, u32 mark = 0) {
        self().Forget();
        self().resolves.clear();
        self().applies.clear();
        self().Put16(self().entry + kEeEffectId, effectId);
        self().Before();
        self().CallWith(DispatchEffectById_routine.address, {kList, self().user, self().entry, passThrough}, {mark});
    }
    // The definition's target code (+4) of an id.
    void TargetCode(u32 effectId, u32 code) { self().Put16(self().Def(effectId) + 4, code); }

    u32 cleared = 0, lastHit = 0, userChance = 0, refusalByte = 0, counterA = 0, counterB = 0;
    u32 gridKindRefuses = 0, veto = 0;
    bool pairVisual = false;
    // An entity whose lift state excludes it from every effect, or not.
    void Exclude(u32 entity, bool on = true) { self().Put8(self().Data(entity) + kDataLiftMode, on ? 2 : 0); }
};

class DispatcherFixture : public EffectFixture, public WithDispatcher<DispatcherFixture> {
public:
    void SetUp() override {
        EffectFixture::SetUp();
        UseDispatcher();
    }
};

} // namespace dispatcher_fixture
