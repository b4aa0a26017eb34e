// The fixture of the effect handlers that call status, stage, point and
// outcome routines without the shared hit: the gate fixture (real validity
// copies, blocking tests, condition veneer, naming, message log, effect
// wrappers, frame waits, mask rebuild, rate draws) with the string copies'
// constants, the stage setters' texts and factor bounds, the definition
// table behind its descriptor, and a user and a target (kind-5 entities
// named "someone", both shown). The setters without a translation are
// recording doubles answering by their contracts (no result used); the
// routine behind the slot-level veneer answers level 0.
#pragma once

#include <utility>
#include <vector>

#include "game/main/state/layout.h"
#include "game/overlays/ov29/tests/gate_fixture.h"

namespace direct_handler_fixture {
using namespace gate_fixture;

// The text pools of the stage and factor setters, each holding its own low
// halfword as the text id.
inline constexpr u32 kStageTextPools[] = {0x02313AF0, 0x02313AF4, 0x02313AF8, 0x02313AFC, 0x02313B00, 0x02313B04,
                                          0x02313C5C, 0x02313C60, 0x02313C64, 0x02313C68, 0x02313C6C, 0x02313C70,
                                          0x02314218, 0x0231421C, 0x02314220, 0x02314224, 0x02314228, 0x02313F48,
                                          0x02313F4C, 0x02313F50, 0x02313F54, 0x02313F5C, 0x02313F60, 0x023140CC,
                                          0x023140D0, 0x023140D8, 0x023140DC, 0x023140E0};

inline constexpr u32 kLower2C = LowerTargetHalfword2C_routine.address, kSet119 = SetStatus119_routine.address,
                     kAdjust24 = AdjustTargetHalfword24_routine.address,
                     kAdjust28 = AdjustTargetHalfword28_routine.address, kSetBF = SetStatusBF_C_routine.address,
                     kSetC4 = SetStatusC4_A_routine.address;

// One outcome of a fixed amount as the shared fixed-amount routine received it.
struct AmountOutcome {
    u32 attacker, victim, amount, flag, flagAddress, k2, k3, id, ninth, tenth, eleventh;
};

class DirectHandlerFixture : public GateFixture {
protected:
    // The test's records: the effect entry, the definition table, globals.
    static constexpr u32 kEntry = 0x02280000, kDefDesc = 0x02280100, kDefRecs = 0x02281000, kVias = 0x02288000;
    static constexpr u32 kSlotLevel = 0x0228F000;    // the routine behind the slot-level veneer
    static constexpr u32 kOutcomeClass = 0x0228F010; // OutcomeIdSelect's class routine
    static constexpr u32 kGridKindAnswer = 0x0228F020, kOverviewRecord = 0x0228F040;
    static constexpr u32 kOutcomeIdClass9 = 0x7A1, kOutcomeIdOther = 0x7A2;

    void SetUp() override {
        GateFixture::SetUp();
        UseFrameSteps();
        UseFormatter(); // the string copies of the setters' texts
        for (u32 a : {kLower2C, kSet119, kAdjust24, kAdjust28, kSetBF, kSetC4}) Ov29Double(a);
        for (u32 pool : kStageTextPools) Plant32(pool, pool & 0xFFFF);
        Plant32(0x02313F58, 0x1000); // the factors' upper bounds
        Plant32(0x023140D4, 0x1000);
        Plant32(0x023155F4, 999); // the points caps of AdjustEntityPoints and AddCurrentPoints
        Plant32(0x023152E0, 999);
        Plant32(0x022FFF58, kSlotLevel);
        Returns(kSlotLevel, 0);
        // The grid kind's answer behind CallWithGridKindTable's word: no
        // override. The overview map not loaded, its draw state behind the
        // accessor's contract: the tile repaints of the moves draw nothing.
        Plant32(0x02336220, kGridKindAnswer);
        Returns(kGridKindAnswer, 0);
        Plant32(0x023398CC, kOverviewRecord);
        Fill(kOverviewRecord, 0x20, 0);
        Ov29Fake(GridGfxStatePtr_routine.address, [](u32*) { return kModeStateBlock + kMsGridDrawState; });
        // The definitions: every record zero (count 0, no bonuses).
        for (u32 pool : {gamestate::kDefDescPool, 0x02013AC0u}) Plant32(pool, kDefDesc);
        Fill(kDefDesc, 0x40, 0);
        Plant32(kDefDesc + gamestate::kDefDescRecords, kDefRecs);
        Fill(kDefRecs, gamestate::kDefRecBytes * 0x200, 0);
        for (u32 i = 0; i < 3; i++) Plant32(0x02013AC4 + 4 * i, kDefDesc + 0x20);
        Fill(kEntry, 8, 0);
        Put8(kEntry + kEeFlags, 1);
        user = Put(1);
        target = Put(5);
        d = Data(target);
        u = Data(user);
        shown = {user, target};
        ForgetCalls();
    }
    // The shared fixed-amount routine behind ApplyAmountOutcomeFull (no
    // translation): it records its arguments and stores the outcome's
    // no-effect byte (where a flag byte is given), nonzero from the start for
    // an amount of 0, else `noEffect`.
    void UseAmountOutcome() {
        Ov29Fake(ApplyAmountOutcome_routine.address, [this](u32* r) {
            u32 w[7];
            for (u32 i = 0; i < 7; i++) w[i] = fen::StackArg(i);
            outcomes.push_back({r[0], r[1], r[2], r[3], w[0], w[1], w[2], w[3], w[4], w[5], w[6]});
            if (w[0] != 0) RecompWrite8(w[0], r[2] == 0 ? 1 : noEffect);
        });
    }
    // The real EffectOutcomeId over OutcomeIdSelect's class routine, which
    // answers `outcomeClass` for the value, and its two fixed ids.
    void UseOutcomeIds() {
        Plant32(0x0200CAF8, kOutcomeClass);
        Plant32(0x0200CA84, kOutcomeIdClass9);
        Plant32(0x0200CA88, kOutcomeIdOther);
        Fake(kOutcomeClass, [this](u32* r) {
            EXPECT_NE(r[0], 0u) << "only a value to classify";
            classified.push_back(r[0]);
            return outcomeClass;
        });
    }
    // The outcome id of pass-through `value` for the entry's effect id.
    u32 OutcomeIdFor(u32 value) const {
        if ((value & 0xFFFF) == 0) return fen::Sext16(RecompRead16(kEntry + kEeEffectId));
        return outcomeClass == 9 ? kOutcomeIdClass9 : kOutcomeIdOther;
    }
    std::vector<AmountOutcome> TakeOutcomes() { return std::exchange(outcomes, {}); }

    // Runs a handler with the dispatcher's arguments; its result.
    u32 Handle(const fen::Routine& handler, u32 passThrough = 0) {
        ForgetCalls();
        Drain();
        outcomes.clear();
        return Call(handler, {user, target, kEntry, passThrough}).r0;
    }
    // A pool word that holds the address of a global word `value`.
    void PlantVia(u32 pool, u32 value) {
        const u32 at = kVias + 4 * nextVia_++;
        Plant32(at, value);
        Plant32(pool, at);
    }
    // Definition record `id` (26 bytes): byte `offset` = value.
    void DefByte(u32 id, u32 offset, u32 value) { Put8(kDefRecs + gamestate::kDefRecBytes * id + offset, value); }
    void EffectId(u32 id) { Put16(kEntry + kEeEffectId, id); }
    // The recorded calls to the given addresses, in order.
    static std::vector<u32> OrderOf(std::initializer_list<u32> addresses) {
        std::vector<u32> out;
        for (u32 a : CallOrder())
            for (u32 want : addresses)
                if (a == want) out.push_back(a);
        return out;
    }

    u32 user = 0, target = 0, d = 0, u = 0;
    std::vector<AmountOutcome> outcomes;
    u32 noEffect = 0, outcomeClass = 0;
    std::vector<u32> classified; // the values OutcomeIdSelect's class routine saw

private:
    u32 nextVia_ = 0;
};

} // namespace direct_handler_fixture
