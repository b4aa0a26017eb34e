// Status +0xD8 value 2: the other third-list holders of 2 or 3 ended with a
// frame after each, the target's old value ended, the holder's record, the
// mode's flag, the texts, and every live third-list entity's plan reset with
// a decision run around which its action halfwords are kept. The D8 clear,
// link cleanup, animation, effect, naming, log, frame waits and mask are
// real; the ITCM decision routine (not built here) is doubled by its
// contract and scribbles over the halfwords it may rewrite.
#include <memory>

#include "game/overlays/ov29/tests/status_gate_fixture.h"
#include "game/overlays/ov29/tests/party_panels.h"
#include "game/overlays/ov29/tests/record_watch.h"

namespace exclusive_d8_test {
namespace {
using namespace status_gate_fixture;

constexpr u32 kAlready = 0x7501, kSet = 0x7502, kRate = 0x0224E400;
constexpr u32 kEnd1 = 0x7511, kEnd2 = 0x7512, kEnd3 = 0x7513, kEnd4 = 0x7514, kEnd5 = 0x7515, kEnd6 = 0x7516;
constexpr u32 kDecide = EntityDecideMove_routine.address;

class ExclusiveD8Test : public StatusGateFixture, public ov29panels::WithPartyPanels<ExclusiveD8Test> {
protected:
    // Fresh actors: in no status group, holding no condition.
    u32 Put(u32 slot) {
        const u32 e = FreshPut(slot), fresh = Data(e);
        Put8(fresh + kDataNoExtraStep, 0);
        Put16(e + kEntGfxResource, 0);
        return e;
    }
    void SetUp() override {
        StatusGateFixture::SetUp();
        SetMs8(kMsEventByteCD38, 0);
        UseRealFrameSteps();
        Plant32(0x023160CC, kAlready);
        Plant32(0x023160D8, kSet);
        Plant32(0x023160D4, kRate);
        Put16(kRate, 2);
        Put16(kRate + 2, 2);
        Ov29Through(StreamRandChance_routine.address, &StreamRandChance); // recorded: whose draw, on which rate
        for (u32 pool : {0x023160D0u, 0x023068B0u, 0x02306724u}) Plant32(pool, kModeStatePointerWord);
        // ClearStatusD8's texts by the value it ends.
        const std::pair<u32, u32> ends[] = {{0x023068A8, kEnd1}, {0x023068B4, kEnd2}, {0x023068AC, kEnd3},
                                            {0x023068B8, kEnd4}, {0x023068BC, kEnd5}, {0x023068C0, kEnd6}};
        for (auto [pool, text] : ends) Plant32(pool, text);
        // EntityDecideMove(entity, 1): may rewrite the action halfwords.
        Ov29Fake(kDecide, [](u32* r) {
            EXPECT_EQ(r[1], 1u);
            const u32 data = RecompRead32(r[0] + kEntData);
            for (u32 i = 0; i < 10; i++) RecompWrite16(data + kDataAction + 2 * i, 0xBEEF);
        });
        user = Put(6);
        target = Put(7);
        d = Data(target);
        shown = {user, target};
    }
    void Third(u32 slot, u32 entity) { Plant32(Ms(kMsThirdListPtrs) + 4 * slot, entity); }
    void Reset() {
        ForgetCalls();
        Drain();
        Plant32(d + kDataStatusMask, 0xFFFFFFFF);
    }
    u32 user = 0, target = 0, d = 0;
};

TEST_F(ExclusiveD8Test, OneHolderInTheThirdList) {
    const u32 a = Put(8), b = Put(9), c = Put(10), leader = Put(11), four = Put(12);
    Put8(Data(a) + kDataByteD8, 2);
    Put8(Data(b) + kDataByteD8, 3);
    Put8(Data(c) + kDataByteD8, 1);
    Put8(Data(four) + kDataByteD8, 4); // past the two values that end
    Put8(Data(leader) + kDataLeader, 1);
    Third(0, a);
    Third(2, target);
    Third(19, b); // the list's last slot
    Third(5, c);
    Third(6, leader);
    Third(9, c); // twice in the list
    Third(12, four);
    // A holder in the word just past the list is not of it.
    const u32 past = Put(13);
    Put8(Data(past) + kDataByteD8, 2);
    Third(kThirdListSlots, past);
    Put8(d + kDataByteD8, 3);
    Put8(d + kDataStatusD2, 1); // the target's own animation is then 11
    shown = {user, target, a, b};
    for (u32 e : {a, b, c, leader, target, four})
        for (u32 i = 0; i < 10; i++) Put16(Data(e) + kDataAction + 2 * i, 100 + i);
    // The target's travel record and the bytes beside its +0xD8 fields hold
    // values of their own.
    PlantBytes(d + kDataTravel, {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C});
    PlantBytes(d + kDataByteD7, {0x51, 3, 0x53, 0x54, 0x55, 0x56, 0x57});
    Reset();
    Ov29Through(StatusD8ThreeCleanup_routine.address, &StatusD8ThreeCleanup); // recorded: (user, target)
    std::unique_ptr<ov29watch::RecordWatch> watch(new ov29watch::RecordWatch(*nds, {{d, kDataBytes}}));
    EXPECT_EQ(Call(SetStatusD8To2_routine, {user, target, 0x1FE, 1}, {0}).r0, 1u);
    watch->ExpectChanges({fentest::At8(d + kDataByteD8, 2), fentest::At8(d + kDataD8Side, 1),
                          fentest::At8(d + kDataD8Cause, 0xFE), fentest::At8(d + kDataCounterDB, 3),
                          fentest::At8(d + kDataByteDC, 0), fentest::At8(d + kDataTravel, 6),
                          fentest::At16(d + kDataPartnerKey, 0), fentest::At32(d + kDataPartner, 0),
                          fentest::At32(d + kDataStatusMask, Mask(target)),
                          fentest::At32(d + kDataStatusMask + 4, Peek32(d + kDataStatusMask + 4))});

    EXPECT_EQ(Peek8(d + kDataByteD8), 2u);
    EXPECT_EQ(Peek8(d + kDataD8Side), 1u) << "the user's side";
    EXPECT_EQ(Peek8(d + kDataD8Cause), 0xFEu);
    EXPECT_EQ(Peek8(d + kDataCounterDB), 3u);
    EXPECT_EQ(Peek8(d + kDataByteDC), 0u);
    ExpectCallsTo(StreamRandChance_routine.address, {{target, kRate, 1}}); // (target, rate record, adjust)
    // b's value 3 and the target's own old 3 ended by the clear clean up
    // their links first; then the set's own cleanup of the target.
    ExpectCallsTo(StatusD8ThreeCleanup_routine, {{user, b}, {user, target}, {user, target}});
    EXPECT_EQ(Peek8(target + kEntAnim), 11u) << "the animation the target's statuses ask for";
    EXPECT_EQ(Ms8(0x3E38), 1u);
    EXPECT_EQ(Peek8(Data(a) + kDataByteD8), 0u);
    EXPECT_EQ(Peek8(Data(b) + kDataByteD8), 0u);
    EXPECT_EQ(Peek8(Data(c) + kDataByteD8), 1u);
    EXPECT_EQ(Peek8(Data(four) + kDataByteD8), 4u);
    EXPECT_EQ(Peek8(Data(past) + kDataByteD8), 2u);
    EXPECT_EQ(FrameTags(), (std::vector<u32>{42, 42})) << "a frame after each holder ended";
    // a's value 2, b's value 3 (in the last slot), the target's own value 3 (2 passed), the set text.
    EXPECT_EQ(Texts(), (std::vector<u32>{kEnd2, kEnd3, kEnd3, kSet}));

    // Every live entity reconsiders, the leader without a decision run, the
    // entity listed twice twice; the action halfwords kept.
    std::vector<u32> decided;
    for (const auto& call : CallsTo(kDecide)) decided.push_back(call.r0);
    EXPECT_EQ(decided, (std::vector<u32>{a, target, c, c, four, b}));
    for (u32 e : {a, b, c, leader, target, four}) {
        EXPECT_EQ(Peek8(Data(e) + kDataTravel), 6u);
        EXPECT_EQ(Peek32(Data(e) + kDataPartner), 0u);
        EXPECT_EQ(Peek16(Data(e) + kDataPartnerKey), 0u);
        for (u32 i = 0; i < 10; i++) EXPECT_EQ(Peek16(Data(e) + kDataAction + 2 * i), 100 + i);
    }
    EXPECT_NE(Mask(target), 0xFFFFFFFFu);
}

// The target's own old status ends first whatever its non-zero value (2
// passed as the matching value); without one nothing ends.
TEST_F(ExclusiveD8Test, TheTargetsOwnOldStatusEndsFirst) {
    shown = {user, target};
    for (const auto& [old, texts] : {std::pair<u32, std::vector<u32>>{1, {kEnd1, kSet}}, {0, {kSet}}}) {
        Put8(d + kDataByteD8, old);
        Reset();
        EXPECT_EQ(Call(SetStatusD8To2_routine, {user, target, 0, 1}, {0}).r0, 1u) << old;
        EXPECT_EQ(Peek8(d + kDataByteD8), 2u) << old;
        EXPECT_EQ(Texts(), texts) << old;
    }
}

TEST_F(ExclusiveD8Test, AlreadyCheckOnlyAndRefused) {
    const u32 other = Put(8);
    Put8(Data(other) + kDataByteD8, 2);
    Third(0, other);
    for (u32 check : {0u, 1u}) {
        Put8(d + kDataByteD8, 2);
        Reset();
        // Neither the target's block nor the other holder's changes.
        ov29watch::RecordWatch kept(*nds, {{d, kDataBytes}, {Data(other), kDataBytes}});
        EXPECT_EQ(Call(SetStatusD8To2_routine, {user, target, 1, 1}, {check}).r0, 1u);
        kept.ExpectUnchanged();
        EXPECT_EQ(Texts(), std::vector<u32>{kAlready});
        EXPECT_EQ(Peek8(Data(other) + kDataByteD8), 2u) << "the list untouched";
        EXPECT_EQ(Mask(target), 0xFFFFFFFFu);
    }
    Put8(d + kDataByteD8, 0);
    Reset();
    EXPECT_EQ(Call(SetStatusD8To2_routine, {user, target, 1, 0}, {0}).r0, 1u);
    EXPECT_TRUE(Texts().empty()) << "no text without the show flag";
    Put8(d + kDataByteD8, 0);
    Put8(Data(other) + kDataByteD8, 2);
    Reset();
    EXPECT_EQ(Call(SetStatusD8To2_routine, {user, target, 1, 1}, {0x101}).r0, 1u);
    EXPECT_EQ(Peek8(d + kDataByteD8), 0u);
    EXPECT_EQ(Peek8(Data(other) + kDataByteD8), 2u);
    Put8(d + kDataStatusD5, 2);
    Reset();
    ov29watch::RecordWatch refused(*nds, {{d, kDataBytes}, {Data(other), kDataBytes}});
    EXPECT_EQ(Call(SetStatusD8To2_routine, {user, target, 1, 1}, {0}).r0, 0u);
    refused.ExpectUnchanged();
    EXPECT_EQ(Texts(), std::vector<u32>{kD5ShieldText});
    EXPECT_EQ(Peek8(d + kDataByteD8), 0u);
}

// A party-side target's panels are refreshed: the target shows on its panel
// under the name of status +0xD8 value 2.
TEST_F(ExclusiveD8Test, APartySideTargetRefreshesThePartyPanels) {
    UsePartyPanels();
    Ov29Through(PartyPanelsRefresh_routine.address, &PartyPanelsRefresh); // recorded: how often
    UseFormatter();
    constexpr u32 kD8Text = 0x7521, kD8Format = 0x0224E500;
    Plant32(0x023002C0, kD8Text);
    ov29services::texts[kD8Text] = "ghost";
    Plant32(0x023002C4, kD8Format);
    PlantString(kD8Format, "[%s]");
    const u32 party = Put(2);
    Third(0, party);
    Reset();
    EXPECT_EQ(Call(SetStatusD8To2_routine, {user, party, 7, 1}, {0}).r0, 1u);
    EXPECT_EQ(Peek8(Data(party) + kDataByteD8), 2u);
    EXPECT_EQ(Peek8(Data(party) + kDataD8Side), 1u) << "the user's side";
    EXPECT_TRUE(PanelUsed(0)) << "the party's one member";
    EXPECT_EQ(PanelName(0), "[ghost]");
    EXPECT_FALSE(PanelUsed(1));
    EXPECT_TRUE(PanelsShown());
    EXPECT_EQ(CallsTo(PartyPanelsRefresh_routine.address).size(), 1u);
    EXPECT_EQ(Texts(), std::vector<u32>{kSet});

    // A second-side target leaves the panels alone.
    Third(0, 0);
    Fill(ov29panels::kPanels, 0x240, 0xEE);
    Reset();
    EXPECT_EQ(Call(SetStatusD8To2_routine, {user, target, 7, 1}, {0}).r0, 1u);
    EXPECT_EQ(Peek8(ov29panels::kPanels + ov29panels::kPbShown), 0xEEu);
    EXPECT_TRUE(CallsTo(PartyPanelsRefresh_routine.address).empty());
}

} // namespace
} // namespace exclusive_d8_test
