// Status +0xBD value 1 for a count of turns: the group's gate with the log
// flag, the two values that refuse it, then the display, the store (with
// its halving under condition 47) and the animation, and the message by
// what the store found. The gate, names, log, the effect wrapper, the store,
// the animation, the follow-up and the mask rebuild are real.
#include <memory>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_setter_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace bd_turns_test {
namespace {
using namespace status_setter_fixture;

constexpr u32 kGatePools[] = {0x02311B80, 0x02311B84, 0x02311B88, 0x02311B8C, 0x02311B90};
constexpr u32 kHeld2 = 0x19D0, kHeld5 = 0x19D4, kAlready = 0x19D8, kHeld3 = 0x19DC, kSet = 0x19E0;
constexpr u32 kStore = StoreStatusBD_1_routine.address, kAnim = SetEntityAnimation_routine.address,
              kGate = StatusGateBD_routine.address;
constexpr u32 kDisplayEffect = 37;
// The message pool words hold their own low halfword as the id, with a high
// halfword the text lookup leaves out: only the log's argument shows a
// halfword read.
constexpr u32 kIdHigh = 0x00010000;
constexpr u32 kOwnPools[] = {0x023119D0, 0x023119D4, 0x023119D8, 0x023119DC, 0x023119E0};
// The id the log is handed for text `text`: a pool's whole word, or a literal id.
u32 Sent(u32 text) {
    for (const auto* pools : {&kGatePools, &kOwnPools})
        for (u32 p : *pools)
            if ((p & 0xFFFF) == text) return kIdHigh | text;
    return text;
}

class BDTurnsTest : public StatusSetterFixture {
protected:
    // Fresh actors: in no other status group, holding no condition.
    u32 Actor(u32 slot) { return FreshActor(slot); }
    void SetUp() override {
        StatusSetterFixture::SetUp();
        shownOfRecordsOnly = true;
        for (u32 p : kGatePools) Plant32(p, kIdHigh | (p & 0xFFFF));
        for (u32 p : kOwnPools) Plant32(p, kIdHigh | (p & 0xFFFF));
        Plant32(0x022E3ECC, 0x0777); // the display's sound
        Ov29Through(kStore, &StoreStatusBD_1);
        Ov29Through(kAnim, &SetEntityAnimation);
        Ov29Through(kGate, &StatusGateBD);
        user = Actor(4);
        target = Actor(5);
        d = Data(target);
        Put8(d + kDataStatusBD + 2, 0x5A); // the byte past the group
    }
    void Turns(u32 turns, u32 log) {
        Forget();
        Plant32(d + kDataStatusMask, 0xFFFFFFFF);
        watch_.reset(); // never two watches at once
        watch_ = std::make_unique<ov29watch::MemoryRecordWatch>(
            *nds,
            std::initializer_list<ov29watch::Span>{
                {user, kGridEntityBytes}, {Data(user), kDataBytes}, {target, kGridEntityBytes}, {d, kDataBytes}});
        for (u32 i = 4; i <= 11; i++) nds->arm9.R[i] = 0xCC000000u | i << 16 | turns;
        Call(SetStatusBD_Turns_routine, {user, target, turns, log});
        for (u32 i = 4; i <= 11; i++) EXPECT_EQ(nds->arm9.R[i], 0xCC000000u | i << 16 | turns) << "r" << i;
        EXPECT_EQ(nds->arm9.R[13], kStackTop) << "SP";
        const auto gates = CallsTo(kGate);
        ASSERT_EQ(gates.size(), 1u);
        EXPECT_EQ((std::vector<u32>{gates[0].r0, gates[0].r1, gates[0].r2, gates[0].r3, gates[0].stack[0]}),
                  (std::vector<u32>{user, target, 1, 1, log}))
            << "StatusGateBD(user, target, B gate, D5 gate, stacked log flag)";
    }
    std::unique_ptr<ov29watch::MemoryRecordWatch> watch_;
    // Every id logged through LogMessageIfSeen2 for (user, target or `on`), in order.
    void ExpectLog2(const std::vector<u32>& ids, u32 on = 0) {
        std::vector<u32> sent;
        for (u32 id : ids) sent.push_back(Sent(id));
        ov29log::ExpectLog2Calls(sent, user, on != 0 ? on : target);
    }
    u32 user = 0, target = 0, d = 0;
};

TEST_F(BDTurnsTest, StoresValueOneAndSaysWhatItFound) {
    const struct {
        const char* what;
        u32 old, turns, log;
        bool halves; // condition 47
        u32 status, counter;
        std::vector<u32> texts;
        bool reacted;
    } cases[] = {
        {"new", 0, 9, 0, false, 1, 9, {kSet}, true},
        {"halved", 0, 9, 1, true, 1, 4, {kSet}, true},
        {"halved, at least 1", 0, 1, 1, true, 1, 1, {kSet}, true},
        {"permanent, never halved", 0, 127, 1, true, 1, 127, {kSet}, true},
        {"over value 4", 4, 6, 0, false, 1, 6, {kSet}, true},
        {"already 1: the counter runs on", 1, 9, 0, false, 1, 0x33, {kAlready}, false},
        {"value 3 stays", 3, 9, 0, false, 3, 0x33, {kHeld3}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put8(d + kDataStatusBD, c.old);
        Put8(d + kDataStatusBE, 0x33);
        Condition(target, 47, c.halves);
        Turns(c.turns, c.log);
        // Within both actors' records: the group's two bytes, the rebuilt
        // mask and the animation the pick gives a +0xBD status (5, from its
        // first frame), nothing else.
        watch_->ExpectChanges({fentest::At8(d + kDataStatusBD, c.status), fentest::At8(d + kDataStatusBE, c.counter),
                               fentest::At32(d + kDataStatusMask, Peek32(d + kDataStatusMask)),
                               fentest::At32(d + kDataStatusMask + 4, Peek32(d + kDataStatusMask + 4)),
                               fentest::At8(target + kEntAnimRequest, 5), fentest::At8(target + kEntAnimStep, 0)});
        EXPECT_EQ(Logged(), c.texts);
        ExpectLog2(c.texts);
        ASSERT_EQ(effects.size(), 1u) << "the display before the store";
        EXPECT_EQ(effects[0], (std::pair<u32, u32>{target, kDisplayEffect}));
        const auto stores = CallsTo(kStore);
        ASSERT_EQ(stores.size(), 1u);
        EXPECT_EQ(stores[0].r0, target);
        EXPECT_EQ(stores[0].r1, c.turns);
        const auto anims = CallsTo(kAnim);
        ASSERT_EQ(anims.size(), 1u);
        EXPECT_EQ(anims[0].r0, target);
        EXPECT_EQ(anims[0].r1, 8u) << "the facing kept";
        const auto reactions = CallsTo(kReact);
        ASSERT_EQ(reactions.size(), c.reacted ? 1u : 0u);
        if (c.reacted) {
            EXPECT_EQ(reactions[0].r0, user);
            EXPECT_EQ(reactions[0].r1, target);
        }
        EXPECT_NE(Peek32(d + kDataStatusMask), 0xFFFFFFFFu) << "the store rebuilds the mask";
    }
}

TEST_F(BDTurnsTest, ValuesTwoAndFiveAndTheGateRefuse) {
    const struct {
        u32 old, log, d5;
        std::vector<u32> texts;
    } cases[] = {
        {2, 1, 0, {kHeld2}}, {2, 0, 0, {}}, {5, 1, 0, {kHeld5}}, {5, 0, 0, {}}, {0, 1, 2, {0x1990}}, {0, 0, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.old << " log " << c.log << " d5 " << c.d5);
        Put8(d + kDataStatusBD, c.old);
        Put8(d + kDataStatusBE, 0x33);
        Put8(d + kDataStatusD5, c.d5);
        Turns(9, c.log);
        watch_->ExpectUnchanged();
        EXPECT_EQ(Logged(), c.texts);
        ExpectLog2(c.texts);
        EXPECT_TRUE(effects.empty());
        EXPECT_TRUE(CallsTo(kStore).empty());
        EXPECT_TRUE(CallsTo(kAnim).empty());
        EXPECT_EQ(Peek32(d + kDataStatusMask), 0xFFFFFFFFu) << "no mask rebuild";
    }
}

} // namespace
} // namespace bd_turns_test
