// The handlers outside the entity records: the two message handlers on the
// real log (result 0, shown or not), the event counter chosen by the effect
// id, the forward that leaves the dispatcher's registers, stack and return
// address to the routine the game's data names, and the event value written
// into the mode's fields before its sequence runs. The mode's counter roll
// and event sequence have no translation and answer by their contracts.
#include "game/overlays/ov29/effects/tests/effect_fixture.h"

namespace handlers_messages_events_test {
namespace {
using namespace effect_fixture;

constexpr u32 kRoll = AmbientCounterStart_routine.address, kScript = AmbientTurnUpdate_routine.address;
constexpr u32 kForwarded = 0x02300200; // the routine behind 214's pool word: a test address

class MessagesEventsTest : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        PlantTexts({0x0232A33C, 0x0232A410, 0x0232A278});
        // AmbientCounterStart(which): no result.
        Ov29Double(kRoll);
        // AmbientTurnUpdate(flag, second word, ...): 1 when the tile state
        // changed or the second word is nonzero, else 0; here the test's
        // answer, with the event value it finds in the mode's fields.
        Ov29Fake(kScript, [this](u32*) {
            seenValue = Ms16(kMsEventHalvesCD3A + 2);
            return scriptResult;
        });
        Plant32(0x0232A274, kModeStatePointerWord);
        Forget();
    }
    u32 scriptResult = 1, seenValue = 0;
};

TEST_F(MessagesEventsTest, AMessageOnlyEffectReports0ShownOrNot) {
    for (auto [handler, pool] :
         {std::pair{EffectHandler227_routine, 0x0232A33Cu}, {EffectHandler229_routine, 0x0232A410u}}) {
        SCOPED_TRACE(pool);
        EXPECT_EQ(Run(handler), 0u);
        EXPECT_EQ(Texts(), std::vector<u32>{TextOf(pool)});
        hidden = {user, target};
        EXPECT_EQ(Run(handler), 0u);
        EXPECT_TRUE(Texts().empty()) << "neither entity is shown";
        hidden.clear();
    }
}

TEST_F(MessagesEventsTest, TheEffectIdChoosesTheEventCounter) {
    for (auto [id, which] : {std::pair{212u, 0u}, {307u, 1u}}) {
        Entry(id);
        ForgetCalls();
        EXPECT_EQ(Run(EffectHandler212_routine), 1u);
        ASSERT_EQ(CallsTo(kRoll).size(), 1u) << id;
        EXPECT_EQ(CallsTo(kRoll)[0].r0, which) << id;
    }
}

TEST_F(MessagesEventsTest, TheForwardLeavesTheWholeCallToTheNamedRoutine) {
    Plant32(0x0232A054, kForwarded);
    for (u32 result : {0u, 7u}) {
        Ov29Fake(kForwarded, [result](u32*) { return result; });
        ForgetCalls();
        EXPECT_EQ(Run(EffectHandler214_routine), result);
        const auto calls = CallsTo(kForwarded);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3}),
                  (std::vector<u32>{user, target, kEntry, kPassKeepsId}));
        EXPECT_EQ(calls[0].lr, fen::kFallbackReturn) << "it returns straight to the dispatcher";
        EXPECT_EQ(calls[0].sp, callSp) << "no frame of its own";
    }
}

TEST_F(MessagesEventsTest, TheEventValueIsInPlaceBeforeTheSequenceRefusedOrNot) {
    PlantVariable(0x0232A270, 0xFFFD); // -3 as a signed halfword
    for (u32 answer : {1u, 0u}) {
        SCOPED_TRACE(answer);
        scriptResult = answer;
        SetMs16(kMsEventHalvesCD3A + 2, 0);
        ForgetCalls();
        EXPECT_EQ(Run(EffectHandler223_routine), 1u);
        EXPECT_EQ(seenValue, 0xFFFDu);
        EXPECT_EQ(Args(AmbientTurnUpdate_routine),
                  (std::vector<std::vector<u32>>{{1, 0, kModeStateBlock + kMsEventBlock, 0xFFFFFFFD}}));
        EXPECT_EQ(Texts(), answer ? std::vector<u32>{} : std::vector<u32>{TextOf(0x0232A278)});
    }
}

} // namespace
} // namespace handlers_messages_events_test
