// The handlers outside the entity records: the two message handlers on the
// real log (result 0, shown or not), the event counter chosen by the effect
// id, the forward that leaves the dispatcher's registers, stack and return
// address to the routine the game's data names, and the event value written
// into the mode's fields before the turn's ambient update runs. The counter
// roll and the update run for real.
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
        // The counter roll runs for real over its rate record [4, 4], with
        // its start messages; the turn's update for real, the event value it
        // finds in the mode's fields recorded.
        Rate(0x023354B4, 0, 4, 4);
        PlantTexts({0x023354BC, 0x023354C0});
        Ov29Through(kRoll, &AmbientCounterStart);
        Ov29Through(kScript, &AmbientTurnUpdate, [this](u32*) { seenValue = Ms16(kMsEventHalvesCD3A + 2); });
        Plant32(0x0232A274, kModeStatePointerWord);
        Forget();
    }
    u32 seenValue = 0;
};

TEST_F(MessagesEventsTest, AMessageOnlyEffectReports0ShownOrNot) {
    for (auto [handler, pool] :
         {std::pair{EffectHandler227_routine, 0x0232A33Cu}, {EffectHandler229_routine, 0x0232A410u}}) {
        SCOPED_TRACE(pool);
        ForgetCalls();
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(Run(handler), 0u);
        own.ExpectStores({});
        EXPECT_EQ(Texts(), std::vector<u32>{TextOf(pool)});
        ExpectLoggedForTarget(std::vector<u32>{TextOf(pool)});
        hidden = {user, target};
        fentest::MemoryWatch own2 = WatchMemory();
        EXPECT_EQ(Run(handler), 0u);
        own2.ExpectStores({});
        EXPECT_TRUE(Texts().empty()) << "neither entity is shown";
        hidden.clear();
    }
}

TEST_F(MessagesEventsTest, TheEffectIdChoosesTheEventCounter) {
    for (auto [id, which] : {std::pair{212u, 0u}, {307u, 1u}}) {
        Entry(id);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(EffectHandler212_routine), 1u);
        // The chosen counter's turns, nothing else of the event fields or the
        // two data blocks.
        watch.ExpectChangesWithin(
            {{Ms(kMsEventBlock), Ms(kMsEventFields + 0x5A)}, {u, u + kDataBytes}, {t, t + kDataBytes}},
            {fentest::At8(Ms(which == 0 ? kMsEventByteCD5B : kMsEventByteCD5C), 4)});
        ASSERT_EQ(CallsTo(kRoll).size(), 1u) << id;
        EXPECT_EQ(CallsTo(kRoll)[0].r0, which) << id;
        EXPECT_EQ(Ms8(which == 0 ? kMsEventByteCD5B : kMsEventByteCD5C), 4u) << "the counter's turns";
        EXPECT_EQ(Texts(), std::vector<u32>{TextOf(which == 0 ? 0x023354BC : 0x023354C0)});
        ExpectLogCalls(std::vector<u32>{TextOf(which == 0 ? 0x023354BC : 0x023354C0)});
    }
}

TEST_F(MessagesEventsTest, TheForwardLeavesTheWholeCallToTheNamedRoutine) {
    Plant32(0x0232A054, kForwarded);
    for (u32 result : {0u, 7u}) {
        Ov29Fake(kForwarded, [result](u32*) { return result; });
        ForgetCalls();
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(Run(EffectHandler214_routine), result);
        own.ExpectStores({});
        const auto calls = CallsTo(kForwarded);
        ASSERT_EQ(calls.size(), 1u);
        ExpectCallsTo(kForwarded, {{user, target, kEntry, kPassKeepsId}});
        EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "it returns straight to the dispatcher";
        EXPECT_EQ(calls[0].sp, callSp) << "no frame of its own";
    }
}

TEST_F(MessagesEventsTest, TheEventValueIsInPlaceBeforeTheSequenceRefusedOrNot) {
    PlantVariable(0x0232A270, 0xFEFD); // -259 as a signed halfword
    // No ambient override; the view follows nobody (the leader stands for it).
    SetMs8(kMsEventByteCD5D, 0);
    SetMs32(kMsFollowed, 0);
    // Timer 1 takes the value and runs highest: the ambient index becomes 1,
    // a change unless it was 1 already.
    for (bool changed : {true, false}) {
        SCOPED_TRACE(changed);
        SetMs8(kMsEventByteCD38, changed ? 0 : 1);
        PlantZero(kModeStateBlock + kMsEventHalvesCD3A, 0x26); // no other timer running, nor its flags
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(EffectHandler223_routine), 1u);
        EXPECT_EQ(seenValue, 0xFEFDu);
        // The value as a halfword, which the update then counts off a turn;
        // the index and the cycle byte it sets; nothing else of the
        // tile-state fields or the blocks.
        watch.ExpectChangesWithin(
            {{Ms(kMsEventByteCD38), Ms(kMsEventHalvesCD3A + 0x26)}, {u, u + kDataBytes}, {t, t + kDataBytes}},
            {fentest::At16(Ms(kMsEventHalvesCD3A + 2), 0xFEFC), fentest::At8(Ms(kMsEventByteCD38), 1),
             fentest::At8(Ms(kMsEventHalvesCD3A + 0x20), 9)});
        ExpectCallsTo(AmbientTurnUpdate_routine.address,
                      std::vector<std::vector<u32>>{{1, 0, kModeStateBlock + kMsEventBlock, 0xFFFFFEFD}});
        // A change is announced by the fade (text 2629 + index 1), an
        // unchanged index by the handler's own text.
        EXPECT_EQ(Texts(), std::vector<u32>{changed ? 2629 + 1 : TextOf(0x0232A278)});
        ExpectLogCalls(std::vector<u32>{changed ? 2629 + 1 : TextOf(0x0232A278)});
    }
}

} // namespace
} // namespace handlers_messages_events_test
